// The rules of the gripper's profile editors: the diagram's scale, the limits, a dropped
// pin, and the default sets as the wizard writes them and the control thread reads them.
#include "base/ini_file.h"
#include "control/motion_profile.h"
#include "devicesetup/gripper/zprofile_rules.h"
#include "devicesetup/ini_text.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

TEST(GripperProfileRules, DiagramScale)
{
    EXPECT_EQ(ZYofSpeed(100, 247), 40);
    EXPECT_EQ(ZYofSpeed(0, 247), 199);
    EXPECT_EQ(ZYofSpeed(50, 247), 120);
    EXPECT_EQ(ZYofSpeed(150, 247), 40); // beyond the band
    EXPECT_DOUBLE_EQ(ZSpeedOfY(40, 247), 100.0);
    EXPECT_DOUBLE_EQ(ZSpeedOfY(199, 247), 0.0);
    EXPECT_DOUBLE_EQ(ZSpeedOfY(10, 88), 0.0); // no band at all
}

TEST(GripperProfileRules, SpeedAndTimeLimits)
{
    EXPECT_EQ(ClampZSpeed(0.2), 0.5);
    EXPECT_EQ(ClampZSpeed(150), 100.0);
    EXPECT_EQ(ClampZSpeed(std::nan("")), 0.5);
    EXPECT_EQ(ClampZSpeed(12.34), 12.34);
    struct Step {
        int ms;
        bool up;
        ZTimeBox box;
        int expected;
    };
    const Step steps[] = {
        {200, false, ZTimeBox::Slow, 200},   {1000, false, ZTimeBox::Start, 1000},
        {1000, false, ZTimeBox::Temp, 1000}, {9950, true, ZTimeBox::Temp, 10000},
        {1200, false, ZTimeBox::Slow, 1100}, {4100, true, ZTimeBox::Start, 4200},
        {2010, true, ZTimeBox::Slow, 2110},  {300, false, ZTimeBox::Slow, 200},
    };
    for (const Step &s : steps)
        EXPECT_EQ(ZTimeStep(s.ms, s.up, s.box), s.expected) << s.ms << (s.up ? " up" : " down");
    EXPECT_FALSE(ZTimeTyped("0,5"));
    EXPECT_FALSE(ZTimeTyped("10.5"));
    EXPECT_FALSE(ZTimeTyped("abc"));
    EXPECT_EQ(ZTimeTyped("2.5"), 2500);
    EXPECT_EQ(ZTimeTyped("1"), 1000);
    EXPECT_EQ(ZTimeTyped("10"), 10000);
    EXPECT_EQ(ZTimeTyped("2,01"), 2010); // not the 2009 of a truncated binary fraction
}

TEST(GripperProfileRules, DroppedPins)
{
    const int h = 247, pin = 31;
    PROFILE_HALF half;
    int flagPos = 500;
    // Right side: the Temp pin's foot at x 400 gives a Temp point 100 cm before the flag.
    ZPIN_DROP at = DropZPin(half, flagPos, true, 1, 399, ZYofSpeed(50, h) - pin, pin, h);
    EXPECT_EQ(half.Temp.Pos, 100);
    EXPECT_NEAR(half.Start.F, 50.0, 0.7);
    EXPECT_EQ(at.Left, 399);
    // Above the band: 100 % and back onto the line.
    at = DropZPin(half, flagPos, true, 2, 450, -200, pin, h);
    EXPECT_EQ(half.Temp.F, 100.0);
    EXPECT_EQ(at.Top, 40 - pin);
    EXPECT_EQ(half.Slow.Pos, 49);
    // Below it: 0.5 %.
    at = DropZPin(half, flagPos, true, 3, 470, 1000, pin, h);
    EXPECT_EQ(half.Slow.F, 0.5);
    EXPECT_EQ(at.Top, ZYofSpeed(0.5, h) - pin);
    // The right side's Stop pin moves the drawing's flag, not its point.
    EXPECT_EQ(flagPos, 471);
    EXPECT_EQ(half.Stop.Pos, 0);
    // Left side: positions are the foot's x; a Stop pin left of 0 stops at 0.
    at = DropZPin(half, flagPos, false, 3, -20, 100, pin, h);
    EXPECT_EQ(half.Stop.Pos, 0);
    EXPECT_EQ(at.Left, -1);
    DropZPin(half, flagPos, false, 1, 139, 100, pin, h);
    EXPECT_EQ(half.Temp.Pos, 140);
}

TEST(GripperProfileRules, RedLabelAndOrder)
{
    EXPECT_TRUE(StartDistanceTooShort(false, 80, 90));
    EXPECT_TRUE(StartDistanceTooShort(false, 90, 90));
    EXPECT_FALSE(StartDistanceTooShort(false, 91, 90));
    EXPECT_FALSE(StartDistanceTooShort(true, 80, 90));
    PROFILE_HALF h;
    h.Temp.Pos = 140;
    h.Slow.Pos = 40;
    EXPECT_FALSE(TempPastSlow(h));
    h.Temp.Pos = 30;
    EXPECT_TRUE(TempPastSlow(h));
}

TEST(GripperProfileRules, WizardSets)
{
    const ZDEFAULT_SETS fast = StandardZDefaults(1.5, 0.8);
    EXPECT_DOUBLE_EQ(fast.Half[0].StartF, 45);
    EXPECT_DOUBLE_EQ(fast.Half[0].TempF, 30);
    EXPECT_DOUBLE_EQ(fast.Half[0].SlowF, 10);
    EXPECT_DOUBLE_EQ(fast.Half[0].SlowRazgon, 1.6);
    EXPECT_DOUBLE_EQ(fast.Half[1].StartF, 10); // PUT left's start is fixed
    const ZDEFAULT_SETS slow = StandardZDefaults(0.5, 1.2);
    EXPECT_DOUBLE_EQ(slow.Half[0].StartF, 15);
    EXPECT_DOUBLE_EQ(slow.Half[0].TempF, 10);
    EXPECT_DOUBLE_EQ(slow.Half[0].StartRazgon, 2.4);

    ZDEFAULT_SETS s = StandardZDefaults();
    s.Half[0].StartF = 1.0;
    s.Half[1].StartF = 7;
    s = ShiftZDefaultSpeeds(s, -1);
    EXPECT_EQ(s.Half[0].StartF, 0.5); // not 0.0
    EXPECT_EQ(s.Half[1].StartF, 7);   // PUT left's start keeps its value
    EXPECT_EQ(s.Half[1].TempF, 29);
    EXPECT_EQ(s.Half[2].SlowF, 10); // the braking speeds keep theirs
    EXPECT_EQ(s.Half[3].StartF, 29);
}

class GripperDefaults : public ::testing::Test, protected IniTextFile
{
};

TEST_F(GripperDefaults, MissingKeysShowTheStandardSetAndStoredValuesAreLimited)
{
    auto empty = Ini();
    const ZDEFAULT_SETS s = ReadZDefaults(*empty);
    EXPECT_EQ(s.Half[1].StartRazgon, 1.5);
    EXPECT_EQ(s.Half[3].SlowF, 4);
    auto ini = Ini("[ZDEFAULT_PUT_RIGHT]\r\nStartF=0.3\r\nTempRazgon=12\r\nSlowRazgon=0.1\r\n");
    const ZDEFAULT_SETS l = ReadZDefaults(*ini);
    EXPECT_EQ(l.Half[0].StartF, 0.5);
    EXPECT_EQ(l.Half[0].TempRazgon, 10.0);
    EXPECT_EQ(l.Half[0].SlowRazgon, 0.2);
}

TEST_F(GripperDefaults, WrittenSetsAreWhatTheControlThreadReads)
{
    auto ini = Ini();
    ZDEFAULT_SETS s = StandardZDefaults();
    s.Half[0] = {45, 2.3, 30, 1.5, 10, 2.01};
    s.Half[3] = {12, 1.1, 8, 4.02, 3, 2.03};
    WriteZDefaults(*ini, s);
    EXPECT_EQ(ini->ReadString("ZDEFAULT_PUT_RIGHT", "TempRazgon", ""), "1.500000");
    int keys = 0;
    for (const char *section : GripperDefaultSections)
        for (const char *key : {"StartF", "StartRazgon", "TempF", "TempRazgon", "SlowF", "SlowRazgon"})
            keys += ini->ReadString(section, key, "").empty() ? 0 : 1;
    EXPECT_EQ(keys, 24);
    PROFILE_HALF put;
    GripperDefaultPutRight(put, 300, *ini, 20);
    EXPECT_EQ(put.Start.F, 45);
    EXPECT_EQ(put.Start.Temp, 2300);
    EXPECT_EQ(put.Temp.F, 30);
    EXPECT_EQ(put.Temp.Temp, 1500);
    EXPECT_EQ(put.Slow.Temp, 2010);
    PROFILE_HALF get;
    GripperDefaultGetLeft(get, 300, *ini, 20);
    EXPECT_EQ(get.Start.Temp, 1100);
    EXPECT_EQ(get.Temp.Temp, 4020);
    EXPECT_EQ(get.Slow.Temp, 2030);
    EXPECT_EQ(get.Slow.F, 3);
}
