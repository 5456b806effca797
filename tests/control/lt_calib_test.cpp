#include "control/lt_calib.h"

#include <chrono>

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

// k = 10 codes per cm, c0 = 0: code 1000 is 100 cm, 1500 is 150 cm.
LT_CALIB TenPerCm()
{
    LT_CALIB c;
    c.LtCode1 = 1000;
    c.LtPos1 = 100;
    c.LtCode2 = 2000;
    c.LtPos2 = 200;
    return c;
}

} // namespace

TEST(LtCalib, DefaultLine)
{
    // k = (9484 - 3195) / (362 - 36) = 6289 / 326 = 19.2914...
    // c0 = 3195 - rint(36 * 19.2914) = 3195 - rint(694.49) = 3195 - 694 = 2501
    // code 3195 -> (3195 - 2501) / k = 694 * 326 / 6289 = 35.975...
    // 36 cm -> rint(694.49 + 2501) = 3195
    LT_CALIB c;
    EXPECT_NEAR(c.CodeToPos(3195), 694.0 * 326.0 / 6289.0, 1e-9);
    EXPECT_EQ(c.PosToCode(36), 3195);
    EXPECT_EQ(c.PosToCode(0), 2501);
    c.SetCode(3195);
    EXPECT_EQ(c.roundedPosition, 35);
    EXPECT_EQ(c.rawCode, 3195);
}

TEST(LtCalib, CarrierStartingCalibration)
{
    // k = (8554 - 3176) / (244 - 18) = 5378 / 226 = 23.7965...
    // c0 = 3176 - rint(18 * 23.7965) = 3176 - rint(428.34) = 2748
    // 36 cm -> rint(856.67 + 2748) = rint(3604.67) = 3605 = 0x0E15
    LT_CALIB c;
    c.LtCode1 = 3176;
    c.LtPos1 = 18;
    c.LtCode2 = 8554;
    c.LtPos2 = 244;
    EXPECT_EQ(c.PosToCode(36), 0x0E15);
}

// Lines whose slopes end in a half, so that the code at 0 cm and the codes of half-centimetre
// positions fall on or beside a half: the nearest code is taken, a half going to the even one.
// Every value here is a multiple of 0.25 and exact in binary.
TEST(LtCalib, CodesRoundToTheNearestAndHalvesToEven)
{
    struct Case {
        std::uint16_t c1, p1, c2, p2;
        double position;
        int code;
    } cases[] = {
        // k = 21 / 2 = 10.5, c0 = 1000 - rint(10.5) = 1000 - 10 = 990
        {1000, 1, 1021, 3, 0.0, 990},
        {1000, 1, 1021, 3, 1.0, 1000}, // 1000.5
        {1000, 1, 1021, 3, 1.5, 1006}, // 1005.75
        {1000, 1, 1021, 3, 3.0, 1022}, // 1021.5
        // k = 23 / 2 = 11.5, c0 = 1000 - rint(11.5) = 1000 - 12 = 988
        {1000, 1, 1023, 3, 0.0, 988},
        {1000, 1, 1023, 3, 0.5, 994},  // 993.75
        {1000, 1, 1023, 3, 1.0, 1000}, // 999.5
        {1000, 1, 1023, 3, 2.5, 1017}, // 1016.75
    };
    for (const Case &k : cases) {
        LT_CALIB c;
        c.LtCode1 = k.c1;
        c.LtPos1 = k.p1;
        c.LtCode2 = k.c2;
        c.LtPos2 = k.p2;
        EXPECT_EQ(c.PosToCode(k.position), k.code) << k.c2 << " at " << k.position << " cm";
    }
}

TEST(LtCalib, SwappedPointsConvertLikeTheDefaults)
{
    LT_CALIB c;
    c.LtCode1 = 9484;
    c.LtPos1 = 362;
    c.LtCode2 = 3195;
    c.LtPos2 = 36;
    EXPECT_EQ(c.PosToCode(36), 3195);
    EXPECT_EQ(c.LtCode1, 3195);  // stays swapped
    EXPECT_EQ(c.LtPos1, 36);
}

TEST(LtCalib, DegenerateCalibrationFallsBackAndIsReported)
{
    struct Case {
        std::uint16_t c1, p1, c2, p2;
    } cases[] = {{5000, 10, 5000, 20}, {5000, 10, 6000, 10}, {0, 10, 6000, 20}, {5000, 10, 0, 20}};
    for (const Case& k : cases) {
        LT_CALIB c;
        c.LtCode1 = k.c1;
        c.LtPos1 = k.p1;
        c.LtCode2 = k.c2;
        c.LtPos2 = k.p2;
        EXPECT_FALSE(c.IsCalibrationValid());
        EXPECT_EQ(c.PosToCode(36), 3195);
        EXPECT_TRUE(c.IsCalibrationValid());
    }
}

TEST(LtCalib, CodeAtZeroIsSigned)
{
    // k = (1100 - 100) / (300 - 200) = 10; c0 = 100 - 2000 = -1900, not 63636
    LT_CALIB c;
    c.LtCode1 = 100;
    c.LtPos1 = 200;
    c.LtCode2 = 1100;
    c.LtPos2 = 300;
    EXPECT_EQ(c.PosToCode(250), 600);
    EXPECT_DOUBLE_EQ(c.CodeToPos(600), 250.0);
    EXPECT_EQ(c.PosToCode(21), -1690);
}

TEST(LtCalib, CodesAboveInt16ReadUnsigned)
{
    LT_CALIB c = TenPerCm();
    c.SetCode(40000);
    EXPECT_DOUBLE_EQ(c.Position(), 4000.0);
    c.SetCode(40000 - 65536);  // the same 16 bits
    EXPECT_DOUBLE_EQ(c.Position(), 4000.0);
}

TEST(LtCalib, SpeedFromSamples)
{
    const auto t0 = LT_CALIB::Clock::time_point{} + 100s;
    LT_CALIB c = TenPerCm();
    c.Update(1000, t0);  // first sample: no speed
    EXPECT_EQ(c.speed, 0.0);
    c.Update(1500, t0 + 500ms);  // (150 - 100) / 0.5 s
    EXPECT_DOUBLE_EQ(c.speed, 100.0);
    c.Update(1600, t0 + 530ms);  // 0.03 s later: unchanged
    EXPECT_DOUBLE_EQ(c.speed, 100.0);
    EXPECT_DOUBLE_EQ(c.previousPosition, 160.0);
}

TEST(LtCalib, PredictWritesNothing)
{
    const auto t0 = LT_CALIB::Clock::time_point{} + 100s;
    LT_CALIB c = TenPerCm();
    c.Update(1000, t0);
    c.Update(1500, t0 + 500ms);  // 150 cm at 100 cm/s
    int out = 0;
    EXPECT_TRUE(c.Predict(out, t0 + 550ms));  // 0.05 s * 100 = 5 -> 155
    EXPECT_EQ(out, 155);
    EXPECT_EQ(c.roundedPosition, 150);
    EXPECT_FALSE(c.Predict(out, t0 + 700ms));  // 0.2 s after the sample
    EXPECT_EQ(out, 150);
    EXPECT_FALSE(c.Predict(out, t0 + 505ms));  // d = 0.5 cm truncates to 0
    LT_CALIB fresh;
    EXPECT_FALSE(fresh.Predict(out, t0));
}

TEST(LtCalibFile, LoadAndSave)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "a.ini", true);
    LT_CALIB x;
    x.Load(ini, "LtX");  // no section: the carrier's starting values
    EXPECT_EQ(x.LtCode1, 3176);
    EXPECT_EQ(x.LtPos1, 18);
    EXPECT_EQ(x.LtCode2, 8554);
    EXPECT_EQ(x.LtPos2, 244);
    LT_CALIB y;
    y.LtCode1 = 1111;
    y.Load(ini, "LtY");  // no section: unchanged
    EXPECT_EQ(y.LtCode1, 1111);
    EXPECT_EQ(y.LtPos2, 362);

    y.Save(ini, "Lt");
    EXPECT_EQ(ini.ReadString("Lt", "LtCode1", ""), "1111");
    ini.WriteInteger("Lt", "LtPos2", 400);
    LT_CALIB z;
    z.Load(ini, "Lt");
    EXPECT_EQ(z.LtCode1, 1111);
    EXPECT_EQ(z.LtPos2, 400);

    LT_CALIB w;
    w.CopyCalibration(z);
    EXPECT_EQ(w.LtCode1, 1111);
    EXPECT_EQ(w.LtPos2, 400);
}
