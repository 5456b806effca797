/*
 * Pins down an unpacker operation's three forms: the parameter text, the packed integer it is
 * compared with, and the RaspakOperation section of an INI file. Also checks that the running
 * state counts only while the unpacker option is on.
 */
#include "model/unpacker.h"

#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "support/temp_dir.h"

namespace {

TEST(UnpackerOp, ParamText)
{
    struct Case {
        UNPACKER_OP op;
        bool useRaspak;
        // Text takes the box number from one, so box 2 gives 3, but it is 0 when the option or the
        // second flag is off. Box 7 keeps 7 & 3 = 3 and prints 4.
        const char *text;
    } cases[] = {
        {{true, true, 2}, false, "UNLOAD=0"},
        {{false, true, 2}, false, "LOAD=0"},
        {{true, true, 2}, true, "UNLOAD=3"},
        {{true, false, 2}, true, "UNLOAD=0"},
        {{false, true, 0}, true, "LOAD=1"},
        {{false, true, 7}, true, "LOAD=4"}, // the box index keeps its low two bits
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.op.ParamText(c.useRaspak), c.text);
}

TEST(UnpackerOp, EqualsPackedBytes)
{
    UNPACKER_OP op(true, false, 3);
    // Low byte is the first flag, the next byte the second, the third the box.
    EXPECT_TRUE(op.Equals(0x030001));
    EXPECT_FALSE(op.Equals(0x030101));
    EXPECT_FALSE(op.Equals(0x020001));
    EXPECT_TRUE(UNPACKER_OP().Equals(0));
}

TEST(Unpacker, IsRunningOnlyWithTheOption)
{
    UNPACKER u;
    u.state = UNPACKER::Running;
    EXPECT_FALSE(u.IsRunning(false));
    EXPECT_TRUE(u.IsRunning(true));
    u.state = UNPACKER::Idle;
    EXPECT_FALSE(u.IsRunning(true));
}

TEST(Unpacker, OperationRoundTripAndDefaults)
{
    vexa3::test::TempDir dir;
    TFastIniFile file(dir.path() + "Vexa.ini", true);
    UNPACKER u;
    u.LoadOperation(file);
    EXPECT_EQ(u.done, UNPACKER_OP(false, false, 0));

    u.done = UNPACKER_OP(true, true, 2);
    u.SaveOperation(file);
    EXPECT_EQ(file.ReadSection("RaspakOperation"),
              (std::vector<std::pair<std::string, std::string>>{{"Unload", "1"}, {"Mk", "1"}, {"Adr", "2"}}));

    UNPACKER back;
    back.LoadOperation(file);
    EXPECT_EQ(back.done, UNPACKER_OP(true, true, 2));
    EXPECT_EQ(back.active, back.done);

    file.WriteInteger("RaspakOperation", "Adr", 6);
    back.LoadOperation(file);
    EXPECT_EQ(back.done.box, 2);
}

} // namespace
