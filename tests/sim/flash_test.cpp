// Setpoint flash, set-up blocks, the lift's speed settings, its firmware update
// and its drive's registers.

#include <gtest/gtest.h>

#include "sim_fixture.h"

using namespace simtest;
using ctlsim::ControllerSim;

namespace {

// A new simulator for each test, so records, settings and counters from one test do not reach the
// next.
class Flash : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        client = std::make_unique<Client>(sim);
    }
    // Cuts 36 bytes out of a record and gives them as 72 hex digits, the length that WRITE takes.
    // The caller must leave 36 bytes after the offset; the blocks used here start at 16 and at 16
    // + 36 = 52.
    std::string BlockHex(const std::vector<uint8_t>& rec, size_t at) const
    {
        return Hex(std::vector<uint8_t>(rec.begin() + long(at), rec.begin() + long(at) + 36));
    }
    ControllerSim sim{TestOptions()};
    std::unique_ptr<Client> client;
};

} // namespace

// RECFLASH answers 1 for a new record, 2 for a replaced one and 0 for a refusal. The refused short
// USTL must not disturb the good block written before it, which the comparison of the stored
// record confirms.
TEST_F(Flash, WriteRecordReadBack)
{
    const auto rec = CarrierRecord(sim.Options().geometry.carrierLt, 12, 800);
    const std::string right = BlockHex(rec, 16), left = BlockHex(rec, 52);
    EXPECT_EQ(client->Value(Device::Carrier, "CLEARFLASH", "X"), "1");
    EXPECT_EQ(client->Value(Device::Carrier, "RECFLASH", "X=X12"), "0"); // nothing written yet
    EXPECT_EQ(client->Value(Device::Carrier, "WRITE", "USTR=" + right), "1");
    EXPECT_EQ(client->Value(Device::Carrier, "WRITE", "USTL=" + left), "1");
    EXPECT_EQ(client->Value(Device::Carrier, "WRITE", "USTL=" + left.substr(2)), "0"); // 70 characters
    EXPECT_EQ(client->Value(Device::Carrier, "RECFLASH", "X=X12"), "1");
    EXPECT_EQ(client->Value(Device::Carrier, "RECFLASH", "X=X12"), "2"); // replaced
    EXPECT_EQ(client->Value(Device::Carrier, "RECFLASH", "Y=X12"), "0"); // the gripper's key
    // One name: the replacement added no second entry, and the refused key left none.
    EXPECT_EQ(sim.FlashNames(Device::Carrier), std::vector<std::string>{"X12"});

    EXPECT_EQ(client->Value(Device::Carrier, "READFLASH", "X13"), "0");
    // The block reads as 36 zero bytes after the failed READFLASH, so the values read next come
    // from flash and are not left over from WRITE.
    EXPECT_EQ(client->Value(Device::Carrier, "READ", "USTR", "USTR"), std::string(72, '0'));
    EXPECT_EQ(client->Value(Device::Carrier, "READFLASH", "X12"), "1");
    EXPECT_EQ(client->Value(Device::Carrier, "READ", "USTR", "USTR"), right);
    EXPECT_EQ(client->Value(Device::Carrier, "READ", "USTL", "USTL"), left);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(sim.FlashRecord(Device::Carrier, "X12", &stored));
    // The first 16 bytes of the record were in neither WRITE, so equality also covers the part
    // that the simulator fills in itself.
    EXPECT_EQ(stored, rec);

    EXPECT_EQ(client->Value(Device::Carrier, "CLEARFLASH", "X"), "1");
    EXPECT_TRUE(sim.FlashNames(Device::Carrier).empty());
}

// The expected record is built with its get flag on, so WRITE GET=1 has to reach the stored bytes
// along with the two blocks. The gripper clears with Z and records under Y, where the carrier uses
// X for both.
TEST_F(Flash, GripperRecordsCarryTheirGetWord)
{
    const auto rec = GripperRecord(sim.Options().geometry.gripperLt, 7, true, 200, 36);
    EXPECT_EQ(client->Value(Device::Gripper, "CLEARFLASH", "Z"), "1");
    EXPECT_EQ(client->Value(Device::Gripper, "WRITE", "USTR=" + BlockHex(rec, 16)), "1");
    EXPECT_EQ(client->Value(Device::Gripper, "WRITE", "USTL=" + BlockHex(rec, 52)), "1");
    EXPECT_EQ(client->Value(Device::Gripper, "WRITE", "GET=1"), "1");
    EXPECT_EQ(client->Value(Device::Gripper, "RECFLASH", "Y=Y7GET"), "1");
    std::vector<uint8_t> stored;
    ASSERT_TRUE(sim.FlashRecord(Device::Gripper, "Y7GET", &stored));
    EXPECT_EQ(stored, rec);
}

TEST_F(Flash, RefusesWhenFull)
{
    auto opt = TestOptions();
    // Set before the simulator is built from these options; the fixture's own simulator keeps its
    // capacity.
    opt.geometry.flashCapacity = 1;
    ControllerSim small(opt);
    ASSERT_TRUE(small.Start());
    Client c(small);
    const auto rec = CarrierRecord(opt.geometry.carrierLt, 1, 300);
    c.Value(Device::Carrier, "WRITE", "USTR=" + BlockHex(rec, 16));
    c.Value(Device::Carrier, "WRITE", "USTL=" + BlockHex(rec, 52));
    EXPECT_EQ(c.Value(Device::Carrier, "RECFLASH", "X=X1"), "1");
    // The written blocks stay usable after a RECFLASH, so X2 is refused for want of room.
    // Replacing X1 needs no free place and still works.
    EXPECT_EQ(c.Value(Device::Carrier, "RECFLASH", "X=X2"), "0");
    EXPECT_EQ(c.Value(Device::Carrier, "RECFLASH", "X=X1"), "2");
}

TEST_F(Flash, SetupBlocks)
{
    // The carrier's block with the [LtX] starting calibration (words 12267, 9887, ...).
    EXPECT_EQ(client->Value(Device::Carrier, "WRITE", "SETUP=EB2F9F26150E680C12006A21F4009909"), "1");
    std::vector<uint8_t> b;
    ASSERT_TRUE(sim.SetupBlock(Device::Carrier, &b));
    // Words are sent low byte first: EB 2F is 0x2FEB = 12267. A block is 16 bytes, 32 digits, so
    // the two bytes sent next are refused.
    EXPECT_EQ(b[0] | (b[1] << 8), 12267);
    EXPECT_EQ(client->Value(Device::Carrier, "WRITE", "SETUP=EB2F"), "0");
    // The gripper's block carries the drum threshold in word 3: 772.
    EXPECT_EQ(client->Value(Device::Gripper, "WRITE", "SETUP=0000102704037B0C24000C256A016219"), "1");
    // The third word of the block is 04 03, that is 0x0304 = 772.
    EXPECT_EQ(client->Value(Device::Gripper, "READ", "DRUMPOROG", "DRUMPOROG"), "772");
}

TEST_F(Flash, LiftSpeedSettings)
{
    EXPECT_EQ(client->Value(Device::Lift, "READ", "FAST", "FAST"), "0200050006400007D096"); // 100 %, 2000 ms, address 0
    // Here the high byte comes first: 0x0666 = 1638 is 10 % of 0x4000 = 16384, and 0x09C4 = 2500.
    // The last byte is the XOR of the nine before it, here AC.
    const std::string tenPct = "0200050006066609C4AC";                    // 10 %, 2500 ms
    EXPECT_EQ(client->Value(Device::Lift, "WRITE", "FAST=" + tenPct), "1");
    EXPECT_EQ(client->Value(Device::Lift, "READ", "FAST", "FAST"), tenPct);
    EXPECT_EQ(client->Value(Device::Lift, "WRITE", "SLOW=0200050006066609C4AD"), "0"); // wrong check byte
    EXPECT_EQ(client->Value(Device::Lift, "WRITE", "ULTRASLOW=0200"), "0");
}

// Two hex digits make a byte, so the pieces hold 256, 256 and 88 bytes, 600 in all. The refused
// piece 2 does not spoil the sequence: piece 1 is still accepted after it. END alone does not
// count as an update; the RESET that follows does.
TEST_F(Flash, FirmwareUpdateInPieces)
{
    EXPECT_EQ(client->Value(Device::Lift, "UPDATE", "0=" + std::string(512, 'A')), "1");
    EXPECT_EQ(client->Value(Device::Lift, "UPDATE", "2=00"), "0"); // out of order
    EXPECT_EQ(client->Value(Device::Lift, "UPDATE", "1=" + std::string(512, 'B')), "1");
    EXPECT_EQ(client->Value(Device::Lift, "UPDATE", "2=" + std::string(176, 'C')), "1");
    EXPECT_EQ(client->Value(Device::Lift, "UPDATE", "END"), "1");
    EXPECT_EQ(sim.FirmwareUpdates(), 0);
    EXPECT_EQ(client->Value(Device::Lift, "UPDATE", "RESET"), "1");
    const auto fw = sim.Firmware();
    ASSERT_EQ(fw.size(), 600u);
    EXPECT_EQ(fw[0], 0xAA);
    EXPECT_EQ(fw[599], 0xCC);
    EXPECT_EQ(sim.FirmwareUpdates(), 1);
    EXPECT_EQ(sim.Lift().error, 15); // restarted
    EXPECT_EQ(client->Value(Device::Lift, "READ", "RESETCOUNTER", "RESETCOUNTER"), "1");
}

TEST_F(Flash, DriveRegistersAnswerThroughTheExtendedState)
{
    // Read of index 8461 at address 0, then write 2 into it.
    EXPECT_EQ(client->Value(Device::Lift, "MOTORCMD", "0200863100210D0000000099"), "1");
    // The drive's answer is ready after this delay, so it has to pass before STATE is asked.
    sim.Advance(sim.Options().geometry.driveAnswerMs);
    EXPECT_EQ(client->Value(Device::Lift, "STATE", "Z").size(), 16u); // no answer without "ZA"
    const std::string withAnswer = client->Value(Device::Lift, "STATE", "ZA");
    // The usual 16 characters, the letter A, then the 12-byte answer as 24 digits. Its value is 1,
    // just before the check byte 87.
    ASSERT_EQ(withAnswer.size(), 16u + 1 + 24);
    EXPECT_EQ(withAnswer.substr(16), "A1D00863100210D0000000187");
    EXPECT_EQ(client->Value(Device::Lift, "STATE", "ZA").size(), 16u); // carried once
    // MOTORANSWER still returns the answer that STATE has already carried.
    EXPECT_EQ(client->Value(Device::Lift, "MOTORANSWER", "Z"), "1D00863100210D0000000187");

    std::vector<uint8_t> w{0x02, 0x00, 0x86, 0x32, 0x00, 0x21, 0x0D, 0, 0, 0, 2, 0};
    // The check byte starts at 0 and collects the XOR of the 11 bytes before it, here 0x98.
    for (int i = 0; i < 11; ++i) w[11] ^= w[size_t(i)];
    EXPECT_EQ(client->Value(Device::Lift, "MOTORCMD", Hex(w)), "1");
    EXPECT_EQ(sim.DriveRegister(8461), 2);
    // Factory reset: write 2 to index 8594.
    EXPECT_EQ(client->Value(Device::Lift, "MOTORCMD", "020086320021920000000207"), "1");
    // Index 8594 is 0x2192 in the command. The reset takes register 8461 from 2 back to 1, the
    // value read at the start.
    EXPECT_EQ(sim.DriveRegister(8461), 1);
}

// Sends the drive the same 10 % telegram that the speed settings use, with no floor as a target;
// the lift reports state 17 while it runs.
TEST_F(Flash, DirectDriveOfTheLift)
{
    EXPECT_EQ(client->Value(Device::Lift, "MOTORCMD", "0200050006066609C4AC"), "1"); // +10 %
    EXPECT_EQ(sim.Lift().state, 17);
    sim.Advance(1000);
    EXPECT_NEAR(sim.Lift().heightCm, 10, 0.1);
    const std::string a = client->Value(Device::Lift, "MOTORANSWER", "Z");
    ASSERT_EQ(a.size(), 20u);
    EXPECT_EQ(a.substr(0, 2), "1D");
    // The fifth byte of the answer; 07 is its three lowest bits, one for each condition named
    // here.
    EXPECT_EQ(a.substr(8, 2), "07"); // output stage enabled, ready, process data on
    EXPECT_EQ(client->Value(Device::Lift, "MOTORCMD", "0200050002000003E8EE"), "1"); // stop, 1000 ms
    // State 0 is reported at once, with no simulated time passed, although the stop telegram gives
    // 0x03E8 = 1000 ms.
    EXPECT_EQ(sim.Lift().state, 0);
}
