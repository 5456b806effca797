/*
 * Checks motion profiles as display text, cut names, INI sections and computed gripper defaults.
 * In the file tests ProfileFile supplies a TFastIniFile parsed from text, the function under test
 * fills a profile or a half from it, and ExpectPoint compares single points. A point holds its
 * time, Temp, in milliseconds, while the Razgon keys of the gripper sections are in seconds. Some
 * gripper tests reuse one half for several calls, so a later call has to overwrite what an earlier
 * one left.
 */
#include "control/motion_profile.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "support/temp_dir.h"

namespace {

// gtest builds a new fixture for each test, so no test sees another's folder or file.
class ProfileFile : public ::testing::Test {
protected:
    // An INI object on a file of the test's own folder, filled from text.
    std::unique_ptr<TFastIniFile> Ini(const std::string& text = "")
    {
        auto ini = std::make_unique<TFastIniFile>(dir.path() + "p.ini", true);
        ini->ParseBytes(text);
        return ini;
    }
    vexa3::test::TempDir dir;
};

// Temp must match exactly, while Pos and F may differ by a few units in the last place. A mismatch
// is reported at a line of this helper, not at the call.
void ExpectPoint(const PROFILE_POINT& p, double pos, double f, int temp)
{
    EXPECT_DOUBLE_EQ(p.Pos, pos);
    EXPECT_DOUBLE_EQ(p.F, f);
    EXPECT_EQ(p.Temp, temp);
}

} // namespace

TEST(ProfileTexts, RussianDecimalComma)
{
    PROFILE_POINT p{0, 100, 2000};
    EXPECT_EQ(ProfilePointSpeedText(p), "100,0");
    EXPECT_EQ(ProfilePointTimeText(p), "2,00");
    EXPECT_EQ(ProfilePointText(p), " 100,0 % 2,00 c ");
    PROFILE_POINT q{0, 12.34, 1500};
    EXPECT_EQ(ProfilePointSpeedText(q), "12,3");
    EXPECT_EQ(ProfilePointTimeText(q), "1,50");
    PROFILE_POINT big{0, 1234.5, 12345};
    EXPECT_EQ(ProfilePointSpeedText(big), "1234,5");  // no digit groups
}

TEST(ProfileDefaults, CarrierHalf)
{
    PROFILE_HALF h;
    // These are not the values ReadMotionProfile gives for absent keys: there Temp.F is 50 and
    // Slow has 10 and 1000, against 25, 4 and 3500 here.
    SetDefaultProfileHalf(h);
    ExpectPoint(h.Start, 0, 100, 2000);
    ExpectPoint(h.Temp, 300, 25, 2000);
    ExpectPoint(h.Slow, 50, 4, 3500);
    ExpectPoint(h.Stop, -50, 0, 1000);
}

TEST(ProfileNames, CutAtThirtyOneCharacters)
{
    std::string cyr;
    for (int i = 0; i < 40; ++i)
        cyr += "Ж";
    std::string cut = CutProfileName(cyr);
    EXPECT_EQ(cut.size(), 31u * 2u);  // 31 characters of two bytes each
    EXPECT_EQ(CutProfileName("short"), "short");
}

TEST_F(ProfileFile, WriteThenReadGivesTheSameProfile)
{
    MOTION_PROFILE p;
    p.Name = "Профиль";
    SetProfilePoint(p.Right.Start, 1, 2.5, 3);
    SetProfilePoint(p.Right.Temp, 4, 5, 6);
    SetProfilePoint(p.Right.Slow, 7, 8, 9);
    SetProfilePoint(p.Right.Stop, -10, 0, 11);
    SetProfilePoint(p.Left.Start, 12, 13, 14);
    SetProfilePoint(p.Left.Temp, 15, 16, 17);
    SetProfilePoint(p.Left.Slow, 18, 19, 20);
    SetProfilePoint(p.Left.Stop, 21, 22, 23);
    p.Get = 1;
    auto ini = Ini();
    WriteMotionProfile(p, *ini, "NosProfile0");
    auto keys = ini->ReadSection("NosProfile0");
    // One name, 2 halves * 4 points * 3 values = 24, and Get make 26 keys. The right half takes
    // indices 1 to 12, the left 13 to 24, so the checks below also fix the written order.
    ASSERT_EQ(keys.size(), 26u);
    EXPECT_EQ(keys[0].first, "Name");
    EXPECT_EQ(keys[1].first, "RightStartPos");
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>("RightStartF", "2.500000")));
    EXPECT_EQ(keys[3], (std::pair<std::string, std::string>("RightStartTemp", "3")));
    EXPECT_EQ(keys[13].first, "LeftStartPos");
    EXPECT_EQ(keys[25], (std::pair<std::string, std::string>("Get", "1")));

    MOTION_PROFILE r;
    ReadMotionProfile(r, *ini, "NosProfile0");
    EXPECT_EQ(r.Name, "Профиль");
    ExpectPoint(r.Right.Start, 1, 2.5, 3);
    ExpectPoint(r.Left.Stop, 21, 22, 23);
    EXPECT_EQ(r.Get, 1);
}

TEST_F(ProfileFile, ReadDefaults)
{
    auto ini = Ini("[P]\r\nRightTempF=77\r\n");
    MOTION_PROFILE r;
    // Name and Get are preset because absent keys leave them as they were, whereas absent point
    // values are overwritten with defaults.
    r.Name = "keep";
    r.Get = 5;
    ReadMotionProfile(r, *ini, "P");
    EXPECT_EQ(r.Name, "keep");
    EXPECT_EQ(r.Get, 5);
    for (const PROFILE_HALF* h : {&r.Right, &r.Left}) {
        ExpectPoint(h->Start, 0, 100, 2000);
        ExpectPoint(h->Slow, 50, 10, 1000);
        ExpectPoint(h->Stop, -50, 0, 1000);
    }
    ExpectPoint(r.Right.Temp, 300, 77, 2000);
    ExpectPoint(r.Left.Temp, 300, 50, 2000);
}

TEST_F(ProfileFile, GripperPutRight)
{
    auto ini = Ini();
    PROFILE_HALF h;
    GripperDefaultPutRight(h, 200, *ini, 20);
    ExpectPoint(h.Start, 0, 15, 2000);
    ExpectPoint(h.Temp, 140, 10, 2000);
    ExpectPoint(h.Slow, 40, 5, 2000);
    ExpectPoint(h.Stop, 0, 0, 1000);
    GripperDefaultPutRight(h, 10, *ini, 20);  // a < d
    EXPECT_EQ(h.Temp.Pos, 15);
    EXPECT_EQ(h.Slow.Pos, 10);
}

TEST_F(ProfileFile, GripperPutRightFromItsSection)
{
    // "2.010000" * 1000 is 2009.99...: rounded to whole milliseconds, not truncated.
    auto ini = Ini("[ZDEFAULT_PUT_RIGHT]\r\nStartF=20.5\r\nStartRazgon=2.010000\r\nSlowRazgon=nan\r\n");
    PROFILE_HALF h;
    GripperDefaultPutRight(h, 200, *ini, 20);
    ExpectPoint(h.Start, 0, 20.5, 2010);
    EXPECT_EQ(h.Slow.Temp, 2000);  // a text that is no number takes the default
}

TEST_F(ProfileFile, GripperPutLeftBranches)
{
    auto ini = Ini();
    PROFILE_HALF h;
    const int d = 20;
    GripperDefaultPutLeft(h, 23, *ini, d);  // a < d + 4
    ExpectPoint(h.Start, 0, 5, 1500);
    ExpectPoint(h.Temp, 145, 5, 1500);
    ExpectPoint(h.Slow, 120, 2, 1500);
    ExpectPoint(h.Stop, 20, 0, 1000);

    // In the traced cases w starts as a - 130: 300 gives 170, 140 gives 10, 110 gives -20 and 175
    // gives 45. Slow lies at w but no further than 52. Temp.F tells the branches apart: 15 here, 5
    // where the start values are taken.
    GripperDefaultPutLeft(h, 300, *ini, d);  // w = 170 >= d, s = 52
    ExpectPoint(h.Temp, 170, 15, 1500);
    ExpectPoint(h.Slow, 52, 2, 1500);

    GripperDefaultPutLeft(h, 140, *ini, d);  // w = 10 < d: w = 40, start values; 40 < 52: s = 40
    ExpectPoint(h.Temp, 40, 5, 1500);
    ExpectPoint(h.Slow, 40, 2, 1500);

    GripperDefaultPutLeft(h, 110, *ini, d);  // w = -20 < d, a - 100 = 10 < d: w = 30; s = 30
    ExpectPoint(h.Temp, 30, 5, 1500);
    ExpectPoint(h.Slow, 30, 2, 1500);

    GripperDefaultPutLeft(h, 175, *ini, d);  // w = 45 >= d but < 52: s = 45, start values
    ExpectPoint(h.Temp, 45, 5, 1500);
    ExpectPoint(h.Slow, 45, 2, 1500);
}

TEST_F(ProfileFile, GripperGetRight)
{
    auto ini = Ini();
    PROFILE_HALF h;
    GripperDefaultGetRight(h, 300, *ini, 20);  // h = 150
    ExpectPoint(h.Start, 0, 15, 1500);
    ExpectPoint(h.Temp, 150, 10, 1500);
    ExpectPoint(h.Slow, 100, 5, 1500);
    ExpectPoint(h.Stop, 0, 0, 1000);
    // Integer division makes 199 the largest a whose half lies below 100. Temp is then held at 100
    // and Start.F falls from 15 to 5.
    GripperDefaultGetRight(h, 199, *ini, 20);  // 199 / 2 = 99 < 100
    ExpectPoint(h.Start, 0, 5, 1500);
    ExpectPoint(h.Temp, 100, 5, 1500);
}

TEST_F(ProfileFile, GripperGetLeft)
{
    auto ini = Ini("[ZDEFAULT_GET_LEFT]\r\nTempRazgon=3\r\n");
    PROFILE_HALF h;
    GripperDefaultGetLeft(h, 20, *ini, 20);  // a < d + 4; x from GET_RIGHT SlowF, default 10
    ExpectPoint(h.Start, 0, 10, 3000);      // Start keeps the uncapped time
    ExpectPoint(h.Temp, 49, 10, 1000);
    ExpectPoint(h.Slow, 49, 2, 1000);
    ExpectPoint(h.Stop, 20, 0, 1000);
    GripperDefaultGetLeft(h, 300, *ini, 20);
    ExpectPoint(h.Start, 0, 15, 2000);
    // TempRazgon=3 arrives in full as 3000 ms, while the short branch above limited Temp and Slow
    // to 1000.
    ExpectPoint(h.Temp, 120, 10, 3000);
    ExpectPoint(h.Slow, 52, 2, 2000);
    GripperDefaultGetLeft(h, 100, *ini, 20);
    EXPECT_EQ(h.Temp.Pos, 100);
}
