// The program's settings file read for addresses, geometry and the pallets.

#include <gtest/gtest.h>

#include <fstream>

#include "ctlsim/controller_sim.h"
#include "support/temp_dir.h"

using namespace ctlsim;

// Writes small settings files into a temporary directory, reads them with OptionsFromIni and
// checks the options it fills. The first file sets connection, geometry and pallets; the later
// ones show what becomes of an address that is absent or not loopback. The second read reuses the
// same options, so it also shows that earlier values are replaced.
TEST(SimIni, ReadsConnectionGeometryAndPallets)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "Vexa.ini";
    // The unnamed stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(path) << "[Connection]\r\nType=1\r\nRemotePort=5123\r\nIpAdrLift=127.0.0.33\r\n"
                           "IpAdrNosit=127.0.0.31\r\nIpAdrZahvat=192.168.2.102\r\n"
                           "[Setup]\r\nSize=2,3,3\r\nPaletaSize=140,90,250\r\nDistXOnLift=40\r\nUseRaspak=1\r\n"
                           "UseActuators=0\r\n"
                           "[LtX]\r\nLtCode1=3000\r\n"
                           "[NosFlag]\r\nNosFlagCount=1\r\n[NosFlag0]\r\nStopX=7\r\nPName=P\r\nPos=536.000000\r\n"
                           "[StopZ1]\r\nStopX=5,6\r\nStopY=1,2,4\r\n"
                           "[Row1_1]\r\nCargo=0,0,77\r\n[Row0_0]\r\nCargo=12\r\n"
                           "[Warehouse]\r\nLoadingStopX=90\r\nLoadingStopY=90\r\nZahvatCargoNumber=66\r\n"
                           "[LoadingPaleta]\r\nCargo=55\r\n";
    SimOptions o;
    std::map<PlaceKey, int> pallets;
    int gripper = 0;
    ASSERT_TRUE(OptionsFromIni(path, o, &pallets, &gripper));
    EXPECT_EQ(o.transport, Transport::UdpPerController);
    EXPECT_EQ(o.port, 5123);
    EXPECT_EQ(o.addresses[0], "127.0.0.31");
    EXPECT_EQ(o.addresses[1], "127.0.0.2"); // not loopback: the default stays
    EXPECT_EQ(o.addresses[2], "127.0.0.33");
    EXPECT_EQ(o.geometry.distXOnLift, 40);
    EXPECT_TRUE(o.geometry.unpackerPresent);
    EXPECT_FALSE(o.geometry.useActuators);
    EXPECT_EQ(o.geometry.floorHeightCm[2], 500);
    EXPECT_EQ(o.geometry.carrierLt.code1, 3000);
    EXPECT_EQ(o.geometry.carrierLt.pos1, 18); // [LtX] starting values under what the file gives
    // Pos 536 in the file is kept as 500, 36 less.
    EXPECT_EQ(o.geometry.carrierFlags.at(7), 500);
    // In Row1_1 the 77 has index 2: the lists of StopZ1 turn indexes 1 and 2 into stops 6 and 4.
    // Row0_0 has no such lists, so index 0 becomes stop 1. Cells holding 0 give no entry.
    const std::map<PlaceKey, int> want{{{1, 6, 4}, 77}, {{0, 1, 1}, 12}, {{0, 90, 90}, 55}};
    EXPECT_EQ(pallets, want);
    EXPECT_EQ(gripper, 66);

    std::ofstream(path) << "[Connection]\r\nType=2\r\n";
    ASSERT_TRUE(OptionsFromIni(path, o));
    EXPECT_EQ(o.transport, Transport::Tcp);
    EXPECT_EQ(o.addresses[2], "127.0.0.1"); // an empty address is the local host

    std::ofstream(path) << "[Connection]\r\nIpAdrLift=192.168.2.101\r\n";
    // Fresh options are needed because o now holds the local host for the lift, which would hide
    // whether the default is kept.
    SimOptions fresh;
    std::string note;
    ASSERT_TRUE(OptionsFromIni(path, fresh, nullptr, nullptr, &note));
    EXPECT_EQ(fresh.addresses[2], "127.0.0.3");
    EXPECT_NE(note.find("IpAdrLift 192.168.2.101"), std::string::npos);
    EXPECT_FALSE(OptionsFromIni(dir.path() + "missing.ini", o));
}
