#include "control/sew_telegram.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(SewPd, GoldenMoveTelegram)
{
    // 02 01 05 | control 0006 | speed 50 % * 16384 / 100 = 8192 = 0x2000 | ramp 2000 = 0x07D0
    // check: 02^01=03 ^05=06 ^00=06 ^06=00 ^20=20 ^00=20 ^07=27 ^D0=F7
    SEW_PD t;
    t.Init(1);
    t.Set(50.0, 2000);
    EXPECT_EQ(t.ToHex(), "0201050006200007D0F7");
    EXPECT_TRUE(t.IsValid());
    EXPECT_FALSE(t.IsReply());
    EXPECT_DOUBLE_EQ(t.SpeedPercent(), 50.0);
    EXPECT_EQ(t.Ramp(), 2000);
}

TEST(SewPd, GoldenStopTelegram)
{
    // 02 01 05 | control 0002 | speed 0000 | ramp 1000 = 0x03E8
    // check: 02^01=03 ^05=06 ^00=06 ^02=04 ^00 ^00=04 ^03=07 ^E8=EF
    SEW_PD t;
    t.Stop(1, 1000);
    EXPECT_EQ(t.ToHex(), "0201050002000003E8EF");
}

TEST(SewPd, MoreHandVectors)
{
    // address 2, +3.5 %: 3.5 * 163.84 = 573.44 -> 573 = 0x023D; ramp 1000 = 03E8
    // check: 02^02=00 ^05=05 ^00 ^06=03 ^02=01 ^3D=3C ^03=3F ^E8=D7
    SEW_PD t(2);
    t.Set(3.5, 1000);
    EXPECT_EQ(t.ToHex(), "0202050006023D03E8D7");
    // address 1, -2.0 %: -327.68 -> -328 = 0xFEB8
    // check: 02^01=03 ^05=06 ^00 ^06=00 ^FE=FE ^B8=46 ^03=45 ^E8=AD
    SEW_PD u(1);
    u.Set(-2.0, 1000);
    EXPECT_EQ(u.ToHex(), "0201050006FEB803E8AD");
}

TEST(SewPd, ConstructedTelegramIsValid)
{
    SEW_PD t(1);
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.ControlWord(), 0x0006);
    EXPECT_EQ(t.SpeedWord(), 0);
}

TEST(SewPd, SpeedWords)
{
    struct Case {
        double percent;
        int word;
    } cases[] = {
        {4.0, 655},     // 655.36
        {0.5, 82},      // 81.92
        {-25.0, -4096}, // F000
        {150.0, 16384}, // limited to 100 %
        {-150.0, -16384},
        {50.0 / 16384.0, 0},   // exactly 0.5 -> even 0
        {150.0 / 16384.0, 2},  // exactly 1.5 -> 2
        {250.0 / 16384.0, 2},  // exactly 2.5 -> even 2
        {std::numeric_limits<double>::quiet_NaN(), -16384},
    };
    for (const Case& c : cases) {
        SEW_PD t(1);
        t.SetSpeed(c.percent);
        EXPECT_EQ(t.SpeedWord(), c.word) << c.percent;
        EXPECT_TRUE(t.IsValid());
    }
    SEW_PD t(1);
    t.SetSpeed(-25.0);
    EXPECT_EQ(t.bytes[5], 0xF0);
    EXPECT_EQ(t.bytes[6], 0x00);
}

TEST(SewPd, RampAndAddressLimits)
{
    SEW_PD t(1);
    t.SetRamp(50);
    EXPECT_EQ(t.Ramp(), 100);
    t.SetRamp(20000);
    EXPECT_EQ(t.Ramp(), 10000);
    t.SetAddress(3);
    EXPECT_EQ(t.Address(), 0);
    t.SetAddress(2);
    EXPECT_EQ(t.Address(), 2);
    EXPECT_TRUE(t.IsValid());
}

TEST(SewPd, FromHex)
{
    SEW_PD t;
    EXPECT_TRUE(t.FromHex("0201050006200007D0F7"));
    EXPECT_EQ(t.Ramp(), 2000);
    SEW_PD before = t;
    EXPECT_FALSE(t.FromHex("0201050006200007D0F8"));  // wrong check byte
    EXPECT_FALSE(t.FromHex("0201050006200007D0"));    // 18 characters
    EXPECT_FALSE(t.FromHex("0201050006200007D0F700"));  // 11 bytes
    EXPECT_FALSE(t.FromHex("0301050006200007D0F6"));  // start byte 03, check right
    EXPECT_FALSE(t.Differs(before));                  // failures leave it unchanged
}

TEST(SewPd, ReplyAndActualValues)
{
    // 1D 01 05 0006 | actual speed 0x0064 = 100 -> 20.0 | current 0xFFF6 = -10 -> -1.0
    // check: 1D^01=1C ^05=19 ^00 ^06=1F ^00 ^64=7B ^FF=84 ^F6=72
    SEW_PD r;
    ASSERT_TRUE(r.FromHex("1D010500060064FFF672"));
    EXPECT_TRUE(r.IsReply());
    EXPECT_DOUBLE_EQ(r.ActualSpeed(), 20.0);
    EXPECT_DOUBLE_EQ(r.ActualCurrent(), -1.0);
    // A correct check byte but start 0x02 is no reply.
    SEW_PD q(1);
    EXPECT_FALSE(q.IsReply());
}

TEST(SewPd, Differs)
{
    SEW_PD a(1), b(1);
    EXPECT_FALSE(a.Differs(b));
    b.SetSpeed(1.0);
    EXPECT_TRUE(a.Differs(b));
}

TEST(SewParam, HandVectors)
{
    // read (0x31) of index 8461 = 0x00210D at address 0, data 0
    // 02 00 86 31 00 21 0D 00 00 00 00 | check: 02^00=02 ^86=84 ^31=B5 ^00 ^21=94 ^0D=99
    SEW_PARAM p(0, 0x31);
    p.SetIndex(8461);
    EXPECT_EQ(p.ToHex(), "0200863100210D0000000099");
    EXPECT_TRUE(p.IsValid());
    // the same at address 254: 99 ^ FE = 67
    p.SetRawAddress(254);
    EXPECT_EQ(p.ToHex(), "02FE863100210D0000000067");
    // write (0x32) of 2 to index 8594 = 0x002192: 02^86=84 ^32=B6 ^21=97 ^92=05 ^02=07
    SEW_PARAM w(7, 0x32);
    w.SetIndex(8594);
    w.SetData(2);
    EXPECT_EQ(w.ToHex(), "020086320021920000000207");
    EXPECT_EQ(w.Index(), 8594u);
    EXPECT_EQ(w.Data(), 2u);
}

TEST(SewParam, InitKeepsIndexAndValidity)
{
    SEW_PARAM p(1, 0x31);
    p.SetIndex(0x123456);
    p.SetData(99);
    p.Init(2, 0x32);
    EXPECT_EQ(p.Index(), 0x123456u);
    EXPECT_EQ(p.Data(), 0u);
    EXPECT_TRUE(p.IsValid());
    p.bytes[0] = 0x03;
    p.UpdateCheck();
    EXPECT_FALSE(p.IsValid());
    SEW_PARAM q;
    EXPECT_TRUE(q.FromHex("020086320021920000000207"));
    EXPECT_FALSE(q.FromHex("020086320021920000000208"));
}
