// The simulator's own frame reading and writing.

#include <gtest/gtest.h>

#include "ctlsim/sim_frame.h"
#include "ctlsim/sim_types.h"

using namespace ctlsim;

// Checks the text frames, the hex conversion and the calibration between codes and centimetres
// against fixed values. The two hex digits that end a summed frame are the low byte of the sum of
// the characters before them, last colon included: "&1:STATE:X:" adds up to 734, which is 0x2DE,
// hence de. Frames led by & or * carry the sum, those led by # or $ do not.
TEST(SimFrame, SumOfTheStatePollIsDe)
{
    EXPECT_EQ(BuildRequest(1, "STATE", "X"), "&1:STATE:X:de");
    EXPECT_EQ(BuildReply(1, "NOSIT", "GO=1", true), "*1:NOSIT:GO=1:9a");
    EXPECT_EQ(BuildReply(1, "NOSIT", "GO=1", false), "$1:NOSIT:GO=1");
}

TEST(SimFrame, ParsesRequests)
{
    // The address, command and params columns are compared only in the Ok rows. FOO is Ok because
    // parsing does not judge the command.
    struct Case {
        const char* text;
        ParseResult result;
        int address;
        const char* command;
        const char* params;
    } cases[] = {
        {"&1:STATE:X:de", ParseResult::Ok, 1, "STATE", "X"},
        {"&1:STATE:X:DE", ParseResult::Ok, 1, "STATE", "X"},
        {"&1:STATE:X:df", ParseResult::BadSum, 1, "STATE", "X"},
        {"&1:STATE:X:", ParseResult::BadSum, 1, "STATE", "X"},
        {"&1:STATE:X", ParseResult::NoParams, 1, "STATE", ""},
        {"#3:WRITE:A=1:2", ParseResult::Ok, 3, "WRITE", "A=1:2"},
        {"#0:STATE:X", ParseResult::BadAddress, 0, "", ""},
        {"#5:STATE:X", ParseResult::BadAddress, 0, "", ""},
        {"#4:FOO:X", ParseResult::Ok, 4, "FOO", "X"},
        {"#1STATE", ParseResult::BadAddress, 0, "", ""},
        {"*1:NOSIT:GO=1:9a", ParseResult::NotARequest, 0, "", ""},
        {"", ParseResult::NotARequest, 0, "", ""},
    };
    for (const auto& c : cases) {
        SimRequest r;
        EXPECT_EQ(ParseRequest(c.text, r), c.result) << c.text;
        if (c.result == ParseResult::Ok) {
            EXPECT_EQ(r.address, c.address) << c.text;
            EXPECT_EQ(r.command, c.command) << c.text;
            EXPECT_EQ(r.params, c.params) << c.text;
        }
    }
    SimRequest r;
    ASSERT_EQ(ParseRequest("%whatever", r), ParseResult::Ok);
    EXPECT_EQ(r.kind, SimRequest::Kind::EmergencyStop);
}

TEST(SimFrame, HexBothWays)
{
    std::vector<uint8_t> b;
    ASSERT_TRUE(FromHex("0aFF", b));
    EXPECT_EQ(b, (std::vector<uint8_t>{10, 255}));
    EXPECT_EQ(ToHex(b), "0AFF");
    EXPECT_FALSE(FromHex("0A1", b));
    EXPECT_FALSE(FromHex("0G", b));
}

TEST(SimFrame, CalibrationMatchesTheSystemsVectors)
{
    Calibration def;                      // 3195/36/9484/362
    EXPECT_EQ(def.CmToCode(36), 3195);
    EXPECT_NEAR(def.CodeToCm(3195), 35.97, 0.01);
    Calibration ltx{3176, 18, 8554, 244}; // [LtX] starting values
    // The line through the two points gives 3176 + 18 * 5378 / 226 = 3604.3, yet the expected code
    // is 3605, so interpolation rounded to nearest would fail here.
    EXPECT_EQ(ltx.CmToCode(36), 0x0E15);
}
