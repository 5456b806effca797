#include "control/setpoint.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "control/adam_protocol.h"
#include "support/temp_dir.h"

namespace {

// Code = 10 * cm + 1000 (k = 10, c0 = 1000): easy to follow by hand.
LT_CALIB TenPerCm()
{
    LT_CALIB c;
    c.LtCode1 = 1000;
    c.LtPos1 = 0;
    c.LtCode2 = 11000;
    c.LtPos2 = 1000;
    return c;
}

MOTION_PROFILE DefaultProfile()
{
    MOTION_PROFILE p;
    p.Name = "P";
    SetDefaultProfileHalf(p.Right);
    SetDefaultProfileHalf(p.Left);
    return p;
}

std::string Hex(const SETPOINT_RECORD& r) { return SetpointRecordToHex(r); }

} // namespace

TEST(Setpoint, GoldenCarrierRecord)
{
    // Stop 12 at 500 cm, both halves the defaults, Get 1; code = 10 * cm + 1000.
    // b = 500 - 36 = 464
    // right Stop 464 - (-50) = 514 -> 6140 = 0x17FC -> FC 17
    //       Temp 464 - 300   = 164 -> 2640 = 0x0A50 -> 50 0A
    //       Slow 464 - 50    = 414 -> 5140 = 0x1414 -> 14 14
    // left  Stop 464 + (-50) = 414 -> 14 14; Temp 464 + 300 = 764 -> 8640 = 0x21C0 -> C0 21
    //       Slow 464 + 50 = 514 -> FC 17
    // telegrams at address 1 (02 01 05 00 06, running XOR 00 after these five bytes):
    //   +100 % = 16384 = 4000, ramp 2000 = 07D0: 00^40^00^07^D0 = 97
    //   +25 %  = 4096  = 1000, ramp 2000:        00^10^00^07^D0 = C7
    //   +4 %   = 655.36 -> 655 = 028F, ramp 3500 = 0DAC: 00^02^8F^0D^AC = 2C
    //   -100 % = C000: 00^C0^00^07^D0 = 17;  -25 % = F000: 27
    //   -4 %   = -655 = FD71: 00^FD^71^0D^AC = 2D
    // name "X12" = 58 31 32, 13 zero bytes; Get = 01 00
    MOTION_PROFILE p = DefaultProfile();
    p.Get = 1;
    SETPOINT_RECORD r;
    ASSERT_TRUE(BuildCarrierSetpoint(12, 500, p, r, TenPerCm()));
    EXPECT_EQ(Hex(r),
              "583132000000000000000000000000" "00"
              "FC17500A1414"
              "0201050006400007D097" "0201050006100007D0C7" "0201050006028F0DAC2C"
              "1414C021FC17"
              "0201050006C00007D017" "0201050006F00007D027" "0201050006FD710DAC2D"
              "0100");
    EXPECT_TRUE(IsSetpointValid(r));
    EXPECT_EQ(r.NameText(), "X12");
}

TEST(Setpoint, CarrierBlockWithTheCarrierStartingCalibration)
{
    // [LtX] start: k = 5378 / 226 = 23.7965, c0 = 2748 (see the calibration test).
    // right Stop 514 cm -> rint(23.7965 * 514 + 2748) = rint(14979.4) = 14979 = 0x3A83 -> 83 3A
    //       Temp 164 cm -> rint(3902.6 + 2748) = 6651 = 0x19FB -> FB 19
    //       Slow 414 cm -> rint(9851.8 + 2748) = 12600 = 0x3138 -> 38 31
    LT_CALIB c;
    c.LtCode1 = 3176;
    c.LtPos1 = 18;
    c.LtCode2 = 8554;
    c.LtPos2 = 244;
    SETPOINT_RECORD r;
    ASSERT_TRUE(BuildCarrierSetpoint(3, 500, DefaultProfile(), r, c));
    EXPECT_EQ(SetpointBlockToHex(r.Right),
              "833AFB193831"
              "0201050006400007D097" "0201050006100007D0C7" "0201050006028F0DAC2C");
    ADAM_MSG m;
    AdamBuild(m, 1, "WRITE", "USTR=" + SetpointBlockToHex(r.Right), true);
    EXPECT_STREQ(m.text, "&1:WRITE:USTR=833AFB1938310201050006400007D0970201050006100007D0C7"
                         "0201050006028F0DAC2C:f7");
}

TEST(Setpoint, GoldenGripperRecord)
{
    // Stop 7, taking, flag at 300 cm, Get 1; code = 10 * cm + 1000; address 2.
    // right codes: Stop 300 - 0 = 300 -> 4000 = 0FA0 -> A0 0F; Temp 300 - 150 = 150 -> 2500
    //   = 09C4 -> C4 09; Slow 300 - 40 = 260 -> 3600 = 0E10 -> 10 0E
    // left codes (absolute): Stop 20 -> 1200 = 04B0 -> B0 04; Temp 130 -> 2300 = 08FC -> FC 08;
    //   Slow 52 -> 1520 = 05F0 -> F0 05
    // telegrams 02 02 05 00 06 (running XOR 03):
    //   +15 % = 2457.6 -> 2458 = 099A, ramp 500 raised to 1000 = 03E8: 03^09^9A^03^E8 = 7B
    //   +10 % = 1638.4 -> 1638 = 0666, ramp 1500 = 05DC:               03^06^66^05^DC = BA
    //   +5 %  = 819.2 -> 819 = 0333, ramp 500 stays = 01F4:            03^03^33^01^F4 = C6
    //   -20 % = -3276.8 -> -3277 = F333, ramp 2000 = 07D0:             03^F3^33^07^D0 = 14
    //   -12.5 % = -2048 = F800, ramp 1500:                              03^F8^00^05^DC = 22
    //   -3 %  = -491.52 -> -492 = FE14, ramp 800 = 0320:               03^FE^14^03^20 = CA
    // name "Y7GET" = 59 37 47 45 54, 11 zero bytes; Get = 01 00
    MOTION_PROFILE p;
    SetProfilePoint(p.Right.Start, 0, 15, 500);
    SetProfilePoint(p.Right.Temp, 150, 10, 1500);
    SetProfilePoint(p.Right.Slow, 40, 5, 500);
    SetProfilePoint(p.Right.Stop, 0, 0, 1000);
    SetProfilePoint(p.Left.Start, 0, 20, 2000);
    SetProfilePoint(p.Left.Temp, 130, 12.5, 1500);
    SetProfilePoint(p.Left.Slow, 52, 3, 800);
    SetProfilePoint(p.Left.Stop, 20, 0, 1000);
    p.Get = 1;
    SETPOINT_RECORD r;
    ASSERT_TRUE(BuildGripperSetpoint(7, 300, p, true, r, TenPerCm()));
    EXPECT_EQ(Hex(r),
              "5937474554000000000000000000" "0000"
              "A00FC409100E"
              "0202050006099A03E87B" "0202050006066605DCBA" "0202050006033301F4C6"
              "B004FC08F005"
              "0202050006F33307D014" "0202050006F80005DC22" "0202050006FE140320CA"
              "0100");
    EXPECT_EQ(r.NameText(), "Y7GET");
    EXPECT_TRUE(IsSetpointValid(r));
}

TEST(Setpoint, BuilderEdgeCases)
{
    LT_CALIB c = TenPerCm();
    MOTION_PROFILE p = DefaultProfile();
    p.Right.Stop.Pos = 0;
    p.Right.Start.F = 150;
    p.Left.Start.F = 150;
    p.Right.Start.Temp = 500;
    p.Right.Slow.Temp = 500;
    SETPOINT_RECORD r;
    ASSERT_TRUE(BuildCarrierSetpoint(12, 50, p, r, c));
    EXPECT_EQ(r.Right.StopCode, 10 * 21 + 1000);  // 50 - 36 = 14, raised to 21
    EXPECT_EQ(r.Right.Start.SpeedWord(), 16384);
    EXPECT_EQ(r.Left.Start.SpeedWord(), -16384);
    EXPECT_EQ(r.Right.Start.Ramp(), 2000);
    EXPECT_EQ(r.Right.Slow.Ramp(), 500);

    ASSERT_TRUE(BuildGripperSetpoint(7, 300, p, false, r, c));
    EXPECT_EQ(r.Right.Start.Ramp(), 1000);
    EXPECT_EQ(r.Right.Slow.Ramp(), 500);
    EXPECT_EQ(r.NameText(), "Y7PUT");
    EXPECT_EQ(r.Left.StopCode, 1000);  // -50 cm raised to 0
    EXPECT_EQ(r.Right.Start.Address(), 2);
}

TEST(Setpoint, BuildersRefuseWhatWouldSendTheMachineWrong)
{
    MOTION_PROFILE p = DefaultProfile();
    SETPOINT_RECORD r;
    LT_CALIB equalCodes = TenPerCm();
    equalCodes.LtCode2 = equalCodes.LtCode1;
    EXPECT_FALSE(BuildCarrierSetpoint(1, 500, p, r, equalCodes));
    EXPECT_FALSE(IsSetpointValid(r));
    EXPECT_FALSE(BuildGripperSetpoint(1, 300, p, true, r, equalCodes));
    EXPECT_EQ(equalCodes.LtCode2, equalCodes.LtCode1);  // the caller's record untouched

    // Code of 0 cm below zero: 21 cm gives 210 - 1900 = -1690, never a small u16 code.
    LT_CALIB low;
    low.LtCode1 = 100;
    low.LtPos1 = 200;
    low.LtCode2 = 1100;
    low.LtPos2 = 300;
    EXPECT_FALSE(BuildCarrierSetpoint(1, 50, p, r, low));
    // 7000 cm would be code 71000, beyond 16 bits.
    EXPECT_FALSE(BuildCarrierSetpoint(1, 7000, p, r, TenPerCm()));
    EXPECT_TRUE(BuildCarrierSetpoint(1, 6000, p, r, TenPerCm()));

    MOTION_PROFILE nan = p;
    nan.Right.Temp.F = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(BuildCarrierSetpoint(1, 500, nan, r, TenPerCm()));

    // The edges of 100..65535: the record's lowest (highest) code, 10 codes a cm under
    // TenPerCm, put on the edge and just past it by a calibration of the same slope through
    // that point, so every other code of the record stays inside.
    ASSERT_TRUE(BuildCarrierSetpoint(1, 500, p, r, TenPerCm()));
    int lowest = 65535, highest = 0;
    for (const SETPOINT_BLOCK *b : {&r.Left, &r.Right})
        for (int code : {b->StopCode, b->TempCode, b->SlowCode}) {
            lowest = std::min(lowest, code);
            highest = std::max(highest, code);
        }
    struct {
        int code; // what the record's lowest or highest code becomes
        bool low;
        bool built;
    } edges[] = {{99, true, false}, {100, true, true}, {65535, false, true}, {65536, false, false}};
    for (const auto &e : edges) {
        const int cm = ((e.low ? lowest : highest) - 1000) / 10; // its position under TenPerCm
        // Two points 10 codes a cm apart on the line through (cm, code), both inside 16 bits.
        LT_CALIB through;
        through.LtPos1 = static_cast<std::uint16_t>(e.low ? cm : cm - 100);
        through.LtCode1 = static_cast<std::uint16_t>(e.low ? e.code : e.code - 1000);
        through.LtPos2 = static_cast<std::uint16_t>(e.low ? cm + 100 : cm - 1);
        through.LtCode2 = static_cast<std::uint16_t>(e.low ? e.code + 1000 : e.code - 10);
        SETPOINT_RECORD edge;
        EXPECT_EQ(BuildCarrierSetpoint(1, 500, p, edge, through), e.built) << e.code;
    }
}

TEST(Setpoint, ValidityNeedsCodesOfAtLeast100)
{
    SETPOINT_RECORD r;
    ASSERT_TRUE(BuildCarrierSetpoint(1, 500, DefaultProfile(), r, TenPerCm()));
    r.Right.SlowCode = 99;
    EXPECT_FALSE(IsSetpointValid(r));
    r.Right.SlowCode = 100;
    EXPECT_TRUE(IsSetpointValid(r));
    r.Left.Temp.bytes[5] ^= 1;  // a broken telegram
    EXPECT_FALSE(IsSetpointValid(r));
}

TEST(Setpoint, BlockHexRoundTrip)
{
    SETPOINT_RECORD r;
    ASSERT_TRUE(BuildCarrierSetpoint(1, 500, DefaultProfile(), r, TenPerCm()));
    std::string hex = SetpointBlockToHex(r.Left);
    ASSERT_EQ(hex.size(), 72u);
    SETPOINT_BLOCK b;
    EXPECT_TRUE(SetpointBlockFromHex(b, hex.c_str()));
    EXPECT_EQ(SetpointBlockToHex(b), hex);
    SETPOINT_BLOCK untouched;
    EXPECT_FALSE(SetpointBlockFromHex(untouched, hex.substr(0, 70).c_str()));
    EXPECT_FALSE(SetpointBlockFromHex(untouched, (hex + "00").c_str()));
    EXPECT_EQ(untouched.StopCode, 0);
    std::string badCheck = hex;
    badCheck[71] = badCheck[71] == '0' ? '1' : '0';
    EXPECT_FALSE(SetpointBlockFromHex(untouched, badCheck.c_str()));
}

TEST(Setpoint, ClearKeepsTheDriveAddress)
{
    std::uint8_t bytes[SETPOINT_RECORD::Size];
    std::memset(bytes, 0xAB, sizeof bytes);
    bytes[23] = 2;
    SETPOINT_RECORD r;
    r.FromBytes(bytes);
    ClearSetpoint(r);
    r.ToBytes(bytes);
    for (std::size_t i = 0; i < SETPOINT_RECORD::Size; ++i) {
        bool address = i == 23 || i == 33 || i == 43 || i == 59 || i == 69 || i == 79;
        EXPECT_EQ(bytes[i], address ? 2 : 0) << i;
    }
    SetSetpointDriveAddress(r, 3);
    EXPECT_EQ(r.Left.Slow.Address(), 0);
    EXPECT_EQ(r.Left.Slow.bytes[9], r.Left.Slow.ComputeCheck());  // check byte recomputed
}

TEST(Setpoint, LayoutRoundTrip)
{
    std::uint8_t in[SETPOINT_RECORD::Size], out[SETPOINT_RECORD::Size];
    for (std::size_t i = 0; i < sizeof in; ++i)
        in[i] = static_cast<std::uint8_t>(i * 7 + 1);
    in[15] = 0;  // the name's terminator
    SETPOINT_RECORD r;
    r.FromBytes(in);
    r.ToBytes(out);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    EXPECT_EQ(r.Right.StopCode, in[16] | in[17] << 8);
    EXPECT_EQ(r.Get, in[88] | in[89] << 8);
}

namespace {

const char* kFlags =
    "[NosFlag]\r\nNosFlagCount=3\r\n"
    "[NosFlag0]\r\nPName=Slow\r\nPos=300\r\nStopX=4\r\n"
    "[NosFlag1]\r\nPName=Fast\r\nPos=500\r\nStopX=12\r\n"
    "[NosFlag2]\r\nPName=Fast\r\nPos=900\r\nStopX=12\r\n"
    "[NosProfile]\r\nNosProfileCount=2\r\n"
    "[NosProfile0]\r\nName=fast\r\nRightTempF=99\r\n"
    "[NosProfile1]\r\nName=Fast\r\nRightStartPos=0\r\nRightStartF=100\r\nRightStartTemp=2000\r\n"
    "RightTempPos=300\r\nRightTempF=25\r\nRightTempTemp=2000\r\nRightSlowPos=50\r\nRightSlowF=4\r\n"
    "RightSlowTemp=3500\r\nRightStopPos=-50\r\nRightStopF=0\r\nRightStopTemp=1000\r\n"
    "LeftStartPos=0\r\nLeftStartF=100\r\nLeftStartTemp=2000\r\nLeftTempPos=300\r\nLeftTempF=25\r\n"
    "LeftTempTemp=2000\r\nLeftSlowPos=50\r\nLeftSlowF=4\r\nLeftSlowTemp=3500\r\nLeftStopPos=-50\r\n"
    "LeftStopF=0\r\nLeftStopTemp=1000\r\nGet=1\r\n"
    "[ZahFlag]\r\nZahFlagCount=2\r\n"
    "[ZahFlag0]\r\nStopY=3\r\nPos=200\r\n"
    "[ZahFlag1]\r\nStopY=7\r\nPos=300\r\n"
    "[ZahFlagGet1]\r\nRightStartF=15\r\nRightStartTemp=500\r\nRightTempPos=150\r\nRightTempF=10\r\n"
    "RightTempTemp=1500\r\nRightSlowPos=40\r\nRightSlowF=5\r\nRightSlowTemp=500\r\nRightStopPos=0\r\n"
    "LeftStartF=20\r\nLeftStartTemp=2000\r\nLeftTempPos=130\r\nLeftTempF=12.5\r\nLeftTempTemp=1500\r\n"
    "LeftSlowPos=52\r\nLeftSlowF=3\r\nLeftSlowTemp=800\r\nLeftStopPos=20\r\nGet=1\r\n";

class SetpointIni : public ::testing::Test {
protected:
    SetpointIni() : ini(dir.path() + "Vexa.ini", true) { ini.ParseBytes(kFlags); }
    vexa3::test::TempDir dir;
    TFastIniFile ini;
};

} // namespace

TEST_F(SetpointIni, CarrierExpectedRecordIsTheFirstMatchingFlagAndProfile)
{
    SETPOINT_RECORD r, built;
    int pos = 0;
    ASSERT_TRUE(LoadCarrierSetpointFromIni(ini, r, pos, 12, TenPerCm()));
    EXPECT_EQ(pos, 500);  // NosFlag1, not NosFlag2
    MOTION_PROFILE p = DefaultProfile();
    p.Get = 1;
    ASSERT_TRUE(BuildCarrierSetpoint(12, 500, p, built, TenPerCm()));
    EXPECT_EQ(Hex(r), Hex(built));  // the golden carrier record
}

TEST_F(SetpointIni, CarrierFailures)
{
    SETPOINT_RECORD r;
    int pos = 0;
    r.Right.Start.SetAddress(1);
    EXPECT_FALSE(LoadCarrierSetpointFromIni(ini, r, pos, 99, TenPerCm()));  // no flag
    EXPECT_EQ(pos, -1);
    EXPECT_FALSE(IsSetpointValid(r));
    EXPECT_EQ(r.Left.Slow.Address(), 1);  // cleared, drive address kept

    ini.WriteString("NosFlag0", "PName", "Missing");
    EXPECT_FALSE(LoadCarrierSetpointFromIni(ini, r, pos, 4, TenPerCm()));  // no profile
    EXPECT_EQ(pos, 300);

    ini.EraseSection("NosFlag0");
    EXPECT_FALSE(LoadCarrierSetpointFromIni(ini, r, pos, 12, TenPerCm()));  // a counted section missing

    LT_CALIB broken = TenPerCm();
    broken.LtPos2 = broken.LtPos1;
    EXPECT_FALSE(LoadCarrierSetpointFromIni(ini, r, pos, 4, broken));
}

TEST_F(SetpointIni, GripperExpectedRecord)
{
    SETPOINT_RECORD r;
    int pos = 0;
    ASSERT_TRUE(LoadGripperSetpointFromIni(ini, r, pos, 7, true, TenPerCm()));
    EXPECT_EQ(pos, 300);
    // The same bytes as the golden gripper record above.
    EXPECT_EQ(SetpointBlockToHex(r.Right), "A00FC409100E"
                                           "0202050006099A03E87B" "0202050006066605DCBA" "0202050006033301F4C6");
    EXPECT_EQ(SetpointBlockToHex(r.Left), "B004FC08F005"
                                          "0202050006F33307D014" "0202050006F80005DC22" "0202050006FE140320CA");
    EXPECT_EQ(r.NameText(), "Y7GET");
    // The putting profile has no section: every key takes its default.
    ASSERT_TRUE(LoadGripperSetpointFromIni(ini, r, pos, 7, false, TenPerCm()));
    EXPECT_EQ(r.NameText(), "Y7PUT");
    EXPECT_FALSE(LoadGripperSetpointFromIni(ini, r, pos, 8, true, TenPerCm()));
    EXPECT_EQ(pos, -1);
}
