/*
 * Checks the text protocol of the devices: building a frame, parsing one, and deciding whether a
 * reply answers a request. A frame is a start character, an address, a word and parameters, with
 * colons between. Frames starting with & or * end in a check sum: the bytes up to and including
 * the colon before it are added, and the sum modulo 256 is written in hex. Frames starting with #
 * or $ have none. The tests build or parse an ADAM_MSG and compare its fields; matching takes the
 * parsed reply and the request together.
 */
#include "control/adam_protocol.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The parse result is dropped here, so a refused text returns a message as well; Parses is the one
// that reports success. strncpy stops one byte short of the buffer.
ADAM_MSG Parsed(const std::string& text)
{
    ADAM_MSG m;
    std::strncpy(m.text, text.c_str(), sizeof m.text - 1);
    AdamParse(m);
    return m;
}

bool Parses(const std::string& text)
{
    ADAM_MSG m;
    std::strncpy(m.text, text.c_str(), sizeof m.text - 1);
    return AdamParse(m);
}

ADAM_MSG Request(int address, const char* word, const char* params)
{
    ADAM_MSG m;
    AdamBuild(m, static_cast<std::uint8_t>(address), word, params, true);
    return m;
}

// Takes the reply through the parser first, because the matcher is given a parsed message.
bool Answers(const std::string& reply, const ADAM_MSG& request)
{
    ADAM_MSG r = Parsed(reply);
    return AdamAnswerMatches(r, request);
}

} // namespace

TEST(AdamBuild, CarrierStatePollGoldenFrame)
{
    // '&'38 '1'49 ':'58 'S'83 'T'84 'A'65 'T'84 'E'69 ':'58 'X'88 ':'58
    // 38+49+58+83+84+65+84+69+58+88+58 = 734; 734 - 512 = 222 = 0xde
    ADAM_MSG m;
    ASSERT_TRUE(AdamBuild(m, 1, "STATE", "X", true));
    EXPECT_STREQ(m.text, "&1:STATE:X:de");
    EXPECT_TRUE(m.summed);
    EXPECT_EQ(m.address, 1);
    EXPECT_STREQ(m.command, "STATE");
    EXPECT_EQ(m.commandIndex, ADAM_STATE);
    EXPECT_STREQ(m.params, "X");
    // X has no equals sign, so the parameters stay one text with no key or value.
    EXPECT_FALSE(m.hasKeyValue);
}

TEST(AdamBuild, SumBelowSixteenHasNoLeadingZero)
{
    // "&1:GO:" = 38+49+58+71+79+58 = 353; 'j'106; ':'58 -> 517; 517 - 512 = 5
    ADAM_MSG m;
    AdamBuild(m, 1, "GO", "j", true);
    // The sum is written as a plain hex number: 5, not 05.
    EXPECT_STREQ(m.text, "&1:GO:j:5");
}

TEST(AdamBuild, PlainFrameAndKeyValueParams)
{
    ADAM_MSG m;
    AdamBuild(m, 3, "GO", "F=2", false);
    EXPECT_STREQ(m.text, "#3:GO:F=2");
    // F=2 is split at the equals sign when a frame is built, just as when one is parsed.
    EXPECT_TRUE(m.hasKeyValue);
    EXPECT_STREQ(m.key, "F");
    EXPECT_STREQ(m.value, "2");
}

TEST(AdamBuild, TooLongForTheTextIsRefusedAndLeavesNothingToSend)
{
    ADAM_MSG m;
    // 1100 characters do not fit the 1024 of the text. The refused build leaves the text empty and
    // the address 0, so nothing of a cut frame remains.
    std::string params(1100, 'A');
    EXPECT_FALSE(AdamBuild(m, 1, "WRITE", params, true));
    EXPECT_STREQ(m.text, "");
    EXPECT_EQ(m.address, 0);
}

TEST(AdamParse, CheckSumInEitherCaseOnly)
{
    EXPECT_TRUE(Parses("&1:STATE:X:de"));
    EXPECT_TRUE(Parses("&1:STATE:X:DE"));
    EXPECT_TRUE(Parses("&1:STATE:X:0de"));  // a number, leading zeros allowed
    EXPECT_FALSE(Parses("&1:STATE:X:df"));
    // An empty sum is refused just like a wrong one.
    EXPECT_FALSE(Parses("&1:STATE:X:"));
    EXPECT_FALSE(Parses("&1:STATE:X"));  // no third colon
}

TEST(AdamParse, GoldenCarrierReply)
{
    // '*'42 '1'49 ':'58 'N'78 'O'79 'S'83 'I'73 'T'84 ':'58 'G'71 'O'79 '='61 '1'49 ':'58
    // 42+49+58 = 149; +78+79+83+73+84 = 546; +58 = 604; +71+79+61+49 = 864; +58 = 922
    // 922 - 768 = 154 = 0x9a
    ADAM_MSG r = Parsed("*1:NOSIT:GO=1:9a");
    EXPECT_EQ(r.commandIndex, ADAM_NOSIT);
    EXPECT_TRUE(r.hasKeyValue);
    EXPECT_STREQ(r.key, "GO");
    EXPECT_STREQ(r.value, "1");
    EXPECT_TRUE(AdamIsAnswer(r.text));
    // The device word is the one expected at address 1, and the key repeats the command.
    EXPECT_TRUE(AdamAnswerMatches(r, Request(1, "GO", "X")));
}

TEST(AdamParse, StartCharacterAndAddress)
{
    // Addresses 1 and 4 are taken, 0 and 5 are not; a letter after the digit, a missing number and
    // a number too large for an int are refused too. #1:STATE fails because the second colon is
    // missing, which a frame without a sum needs as well.
    struct Case {
        const char* text;
        bool ok;
        int address;
    } cases[] = {
        {"#1:STATE:X", true, 1},  {"$4:LIFT:X=1", true, 4},  {"#0:STATE:X", false, 0},
        {"#5:STATE:X", false, 0}, {"#:STATE:X", false, 0},   {"#1x:STATE:X", false, 0},
        {"#1STATE", false, 0},    {"#1:STATE", false, 0},    {"!1:STATE:X", false, 0},
        {"", false, 0},           {"#99999999999:A:B", false, 0},
    };
    for (const Case& c : cases) {
        ADAM_MSG m;
        std::strcpy(m.text, c.text);
        EXPECT_EQ(AdamParse(m), c.ok) << c.text;
        // After a refusal the address is not looked at.
        if (c.ok) {
            EXPECT_EQ(m.address, c.address) << c.text;
        }
    }
}

TEST(AdamParse, EmergencyStopWhateverFollows)
{
    // The % alone decides: the stray colons behind it do no harm, and the address is 0.
    ADAM_MSG m = Parsed("%garbage:::");
    EXPECT_EQ(m.commandIndex, ADAM_EMERGENCY);
    EXPECT_EQ(m.address, 0);
    EXPECT_TRUE(Parses("%"));
}

TEST(AdamParse, UnknownWordParsesWithIndexMinusOne)
{
    ADAM_MSG m = Parsed("#2:HELLO:X");
    EXPECT_EQ(m.commandIndex, ADAM_UNKNOWN);
    EXPECT_STREQ(m.command, "HELLO");
    // Words are case-sensitive.
    EXPECT_EQ(Parsed("#2:state:X").commandIndex, ADAM_UNKNOWN);
    // Only 31 characters of a long word are kept.
    EXPECT_EQ(std::strlen(Parsed("#2:" + std::string(40, 'W') + ":X").command), 31u);
}

TEST(AdamParse, ColonsInParameters)
{
    // Without a sum the parameters run to the end of the text, colons included.
    EXPECT_STREQ(Parsed("#1:WRITE:A:B:C").params, "A:B:C");
    // Summed: the first colon after the word ends the parameters; the sum covers
    // "&1:GO:j:" (517 -> 5) and the rest "5:x" reads as hex 0x50 with ':' as 0 -> no.
    EXPECT_FALSE(Parses("&1:GO:j:5:x"));
    EXPECT_STREQ(Parsed("&1:GO:j:5").params, "j");
}

TEST(AdamParse, UnterminatedTextIsReadBounded)
{
    ADAM_MSG m;
    // The buffer is full of letters, so a parser that relied on strlen would read past the end of
    // the text.
    std::memset(m.text, 'A', sizeof m.text);  // no terminator at all
    m.text[0] = '#';
    EXPECT_FALSE(AdamParse(m));
    // memcpy puts in 5 characters and no terminator. The last of the 1024 bytes is kept for the
    // end, so 1023 - 5 = 1018 letters are left as parameters.
    std::memcpy(m.text, "#1:X:", 5);
    EXPECT_TRUE(AdamParse(m));
    EXPECT_EQ(std::strlen(m.params), 1023u - 5u);
}

TEST(SplitKeyValue, Rules)
{
    char key[32], value[1024];
    // Blanks before the key and before the value are dropped.
    EXPECT_TRUE(SplitKeyValue("  KEY  =   VAL", key, value));
    EXPECT_STREQ(key, "KEY  ");  // trailing blanks stay part of the key
    EXPECT_STREQ(value, "VAL");
    EXPECT_FALSE(SplitKeyValue("=1", key, value));
    EXPECT_FALSE(SplitKeyValue("KEY=", key, value));
    EXPECT_FALSE(SplitKeyValue("NOEQUALS", key, value));
    // The key array holds 32 characters with the terminator, so 31 fit, and 32 are refused rather
    // than cut.
    EXPECT_TRUE(SplitKeyValue((std::string(31, 'K') + "=1").c_str(), key, value));
    EXPECT_FALSE(SplitKeyValue((std::string(32, 'K') + "=1").c_str(), key, value));
    // The first equals sign splits; later ones belong to the value.
    EXPECT_TRUE(SplitKeyValue("A=B=C", key, value));
    EXPECT_STREQ(value, "B=C");
}

TEST(AdamAnswerMatches, StatePatterns)
{
    ADAM_MSG carrier = Request(1, "STATE", "X");
    ADAM_MSG gripper = Request(2, "STATE", "Y");
    ADAM_MSG lift = Request(3, "STATE", "Z");
    EXPECT_TRUE(Answers("$1:NOSIT:STATE=S0AE00IFL0E15", carrier));
    EXPECT_TRUE(Answers("$1:NOSIT:STATE=s0aE00IfL0e15", carrier) == false);  // letters as written
    EXPECT_TRUE(Answers("$1:NOSIT:STATE=S0aE00IfL0e15", carrier));          // digits either case
    EXPECT_FALSE(Answers("$1:NOSIT:STATE=S0AE00IFL0E1", carrier));          // 12 characters
    EXPECT_FALSE(Answers("$1:NOSIT:STATE=S0AE00IFL0E150", carrier));        // 14 characters
    EXPECT_FALSE(Answers("$1:NOSIT:STATE=S0AE00IGL0E15", carrier));         // G is no hex digit
    EXPECT_FALSE(Answers("$1:ZAHVAT:STATE=S0AE00IFL0E15", carrier));        // wrong device
    EXPECT_TRUE(Answers("$2:ZAHVAT:STATE=S09E00I090L0C7B", gripper));
    // One digit short after I: 14 characters instead of 15.
    EXPECT_FALSE(Answers("$2:ZAHVAT:STATE=S09E00I09L0C7B", gripper));
    EXPECT_TRUE(Answers("$3:LIFT:STATE=S10E00F1I1A7AO00", lift));
    EXPECT_TRUE(Answers("$3:LIFT:STATE=S10E00F1I1A7AO00A0201", lift));  // more allowed
    EXPECT_FALSE(Answers("$3:LIFT:STATE=S10E00F1I1A7AO0", lift));
    // The device is right, but the key is not STATE.
    EXPECT_FALSE(Answers("$3:LIFT:GO=1", lift));
}

TEST(AdamAnswerMatches, GoldenStateReplies)
{
    // Carrier "*1:NOSIT:STATE=S0AE00IFL0E15:"
    //   "*1:NOSIT:" = 42+49+58+78+79+83+73+84+58 = 604
    //   "STATE=" = 83+84+65+84+69+61 = 446 -> 1050
    //   "S0AE00IFL0E15" = 83+48+65+69+48+48+73+70+76+48+69+49+53 = 799 -> 1849
    //   ':' 58 -> 1907; 1907 - 7*256 = 115 = 0x73
    EXPECT_TRUE(Answers("*1:NOSIT:STATE=S0AE00IFL0E15:73", Request(1, "STATE", "X")));
    // Gripper "*2:ZAHVAT:STATE=S09E00I090L0C7B:"
    //   "*2:ZAHVAT:" = 42+50+58+90+65+72+86+65+84+58 = 670; "STATE=" 446 -> 1116
    //   "S09E00I090L0C7B" = 83+48+57+69+48+48+73+48+57+48+76+48+67+55+66 = 891 -> 2007
    //   ':' -> 2065; 2065 - 8*256 = 17 = 0x11
    EXPECT_TRUE(Answers("*2:ZAHVAT:STATE=S09E00I090L0C7B:11", Request(2, "STATE", "Y")));
    // Lift "*3:LIFT:STATE=S10E00F1I1A7AO00:"
    //   "*3:LIFT:" = 42+51+58+76+73+70+84+58 = 512; "STATE=" 446 -> 958
    //   "S10E00F1I1A7AO00" = 83+49+48+69+48+48+70+49+73+49+65+55+65+79+48+48 = 946 -> 1904
    //   ':' -> 1962; 1962 - 7*256 = 170 = 0xaa
    EXPECT_TRUE(Answers("*3:LIFT:STATE=S10E00F1I1A7AO00:aa", Request(3, "STATE", "Z")));
}

TEST(AdamAnswerMatches, ByCommandAndDevice)
{
    // How strict the check is depends on both the command and the device. WRITE at address 1 needs
    // the key WRITE and the value exactly 1, so 2 and 10 fail; at address 2 a reply with the right
    // device word is enough. READ at 1 needs the whole key that was asked for, so VERS does not
    // answer VER, while at 2 another key passes. RECFLASH at 1 takes the value 2 but not 3.
    struct Case {
        int address;
        const char* word;
        const char* params;
        const char* reply;
        bool match;
    } cases[] = {
        {2, "WRITE", "CHAIN=1", "$2:ZAHVAT:ANYTHING", true},
        {1, "WRITE", "SETUP=00", "$1:NOSIT:ANYTHING", false},
        {1, "WRITE", "SETUP=00", "$1:NOSIT:WRITE=1", true},
        {1, "WRITE", "SETUP=00", "$1:NOSIT:WRITE=2", false},
        {1, "WRITE", "SETUP=00", "$1:NOSIT:WRITE=10", false},
        {3, "STOP", "Y", "$3:LIFT:X", true},
        {1, "STOP", "X", "$1:NOSIT:STOP=0", true},
        {1, "STOP", "X", "$1:NOSIT:GO=0", false},
        {1, "READ", "VER", "$1:NOSIT:VER=1.23", true},
        {1, "READ", "VER", "$1:NOSIT:VERS=1.23", false},
        {3, "READ", "FAST", "$3:LIFT:FAST=0201050006200007D0F7", true},
        {2, "READ", "CARGO", "$2:ZAHVAT:OTHER=5", true},
        {3, "MOTORCMD", "0201", "$3:LIFT:MOTORCMD=1", true},
        {3, "MOTORCMD", "0201", "$3:LIFT:OTHER=1", false},
        {1, "MOTORCMD", "0201", "$1:NOSIT:OTHER", true},
        {3, "MOTORANSWER", "Z", "$3:LIFT:MOTORANSWER=1D0105", true},
        {1, "RECFLASH", "X=X12", "$1:NOSIT:RECFLASH=2", true},
        {1, "RECFLASH", "X=X12", "$1:NOSIT:RECFLASH=3", false},
        {3, "RECFLASH", "X", "$3:LIFT:Q", true},
        {2, "RESUME", "Y", "$2:ZAHVAT:RESUME=1", true},
        {2, "RESUME", "Y", "$2:ZAHVAT:RESUMEX=1", false},
        {2, "BACK", "Y", "$2:ZAHVAT:BACK=0", true},
        {3, "PACK", "LOAD=1", "$3:LIFT:PACK=1", true},
        {3, "ACTUATORS", "OUT", "$3:LIFT:ACTUATORS=x", false},
        {3, "UPDATE", "END", "$3:LIFT:UPDATE=1", true},
        {3, "RESET", "Y", "$3:LIFT:RESET=1", true},
        {4, "STATE", "X", "$4:LIFT:STATE=S10E00F1I1A7AO00", false},  // no device at 4
        {1, "GO", "X", "$3:NOSIT:GO=1", true},                        // reply address not looked at
    };
    for (const Case& c : cases) {
        ADAM_MSG req;
        // Plain requests and replies, so the rows need no check sums.
        AdamBuild(req, static_cast<std::uint8_t>(c.address), c.word, c.params, false);
        EXPECT_EQ(Answers(c.reply, req), c.match) << c.word << " " << c.reply;
    }
}

TEST(Hex, Helpers)
{
    std::uint8_t b[8] = {};
    EXPECT_EQ(HexTextToBytes("0A1b", b, 8), 2);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 27);
    // A single digit left at the end is dropped, while a pair with a bad digit, as in the next
    // call, makes the count 0.
    EXPECT_EQ(HexTextToBytes("0A1", b, 8), 1);
    EXPECT_EQ(HexTextToBytes("0G", b, 8), 0);
    b[0] = 0;
    EXPECT_EQ(HexTextToBytes("FF0G", b, 8), 0);
    EXPECT_EQ(b[0], 0xFF);  // decoded before the bad pair stays
    // Five pairs are offered, but the limit of 2 bytes decides.
    EXPECT_EQ(HexTextToBytes("0102030405", b, 2), 2);
    // 255 characters are still accepted and fill the 8 bytes; 256 are refused as a whole. The
    // variant that is given its length has no such bound, as 300 characters show.
    EXPECT_EQ(HexTextToBytes(std::string(255, '0').c_str(), b, 8), 8);
    EXPECT_EQ(HexTextToBytes(std::string(256, '0').c_str(), b, 8), 0);
    EXPECT_EQ(HexCharsToBytes(std::string(300, '1').c_str(), 300, b, 8), 8);

    const std::uint8_t in[] = {10, 255};
    EXPECT_EQ(BytesToHex(in, 2), "0AFF");
    // Two digits for each of the 2 bytes and the terminator make 5.
    char buf[5];
    EXPECT_STREQ(BytesToHex(in, 2, buf), "0AFF");

    EXPECT_EQ(HexToInt("1F"), 31);
    EXPECT_EQ(HexToInt("1g"), 16);  // a non-digit counts as 0
    EXPECT_EQ(HexToInt(""), 0);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('x'), 0);
    EXPECT_TRUE(IsHexDigit('A'));
    EXPECT_FALSE(IsHexDigit('g'));
}

TEST(AdamCopyText, TrimsBlanksAndControlsAndBounds)
{
    // Room for 1023 characters and the terminator; the 2000 letters below are cut to that.
    char buf[1024];
    EXPECT_STREQ(AdamCopyText(buf, "  \t*1:NOSIT:GO=1 \r\n"), "*1:NOSIT:GO=1");
    EXPECT_STREQ(AdamCopyText(buf, "   "), "");
    std::string longText(2000, 'a');
    EXPECT_EQ(std::strlen(AdamCopyText(buf, longText.c_str())), 1023u);
}
