/*
 * Builds, parses and matches controller text frames, which run marker, address, colon, command,
 * colon, parameters and, when summed, one more colon and a hexadecimal byte sum. Building ends by
 * parsing its own result, so a request passes the same checks and fills the same ADAM_MSG fields
 * as a received line. Matching needs two messages that have already been parsed, because it reads
 * the derived fields and not the text. Nothing is kept between calls; results live in the caller's
 * message or buffers.
 */
#include "control/adam_protocol.h"

#include <cstring>

namespace {

// A word's position is its AdamCommand value, so table and enum must change together: READFLASH
// stands at 12 because ADAM_READFLASH is 12. With fewer words than AdamCommandCount the remaining
// entries would be null, and LookUpCommand would hand them to strcmp.
constexpr const char* kCommandWords[AdamCommandCount] = {
    "STATE",     "GO",         "STOP",     "RESET",  "RESUME", "MOTORCMD",  "MOTORANSWER",
    "READ",      "WRITE",      "PACK",     "UPDATE", "%",      "READFLASH", "CLEARFLASH",
    "RECFLASH",  "BACK",       "ACTUATORS", "NOSIT", "ZAHVAT", "LIFT",
};

// Copies at most size - 1 characters of [src, src + len) and terminates.
void CopyBounded(char* dst, std::size_t size, const char* src, std::size_t len)
{
    // With a size of 0, size - 1 would wrap to the largest size_t and the bound below would no
    // longer limit the copy.
    if (size == 0)
        return;
    if (len > size - 1)
        len = size - 1;
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

std::uint8_t ByteSum(const char* begin, std::size_t len)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < len; ++i)
        sum += static_cast<unsigned char>(begin[i]);
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

// Compares the whole word including case, so "go" gives ADAM_UNKNOWN.
int LookUpCommand(const char* word)
{
    for (int i = 0; i < AdamCommandCount; ++i)
        if (std::strcmp(word, kCommandWords[i]) == 0)
            return i;
    return ADAM_UNKNOWN;
}

// Exactly one character is accepted: "1" passes, "10" and "1 " do not. SplitKeyValue leaves
// trailing blanks in the value, so they count here.
bool IsFlagValue(const char* v) { return (v[0] == '0' || v[0] == '1') && v[1] == '\0'; }

bool KeyIs(const ADAM_MSG& reply, const char* key)
{
    return reply.hasKeyValue && std::strcmp(reply.key, key) == 0;
}

bool KeyWithFlag(const ADAM_MSG& reply, const char* key)
{
    return KeyIs(reply, key) && IsFlagValue(reply.value);
}

// Letters stand as written; 'h' is one hex digit of either case.
bool FollowsPattern(const char* value, const char* pattern)
{
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
        char c = value[i];
        if (c == '\0')
            return false;
        if (pattern[i] == 'h') {
            if (!IsHexDigit(c))
                return false;
        } else if (c != pattern[i]) {
            return false;
        }
    }
    return true;
}

constexpr const char* kCarrierState = "ShhEhhIhLhhhh";
constexpr const char* kGripperState = "ShhEhhIhhhLhhhh";
constexpr const char* kLiftState = "ShhEhhFhIhhhhOhh";

bool StateMatches(const ADAM_MSG& reply, int address)
{
    if (!KeyIs(reply, "STATE"))
        return false;
    // FollowsPattern stops at the end of the pattern and ignores what follows, so the length is
    // tested separately. At address 1, "S01E00I3L00FF" has 13 characters and matches; one more
    // character and it would not. At address 3 text after the first 16 characters is accepted.
    std::size_t len = std::strlen(reply.value);
    switch (address) {
    case 1: return len == 13 && FollowsPattern(reply.value, kCarrierState);
    case 2: return len == 15 && FollowsPattern(reply.value, kGripperState);
    case 3: return len >= 16 && FollowsPattern(reply.value, kLiftState);
    default: return false;
    }
}

bool IsRecFlashValue(const char* v) { return v[0] >= '0' && v[0] <= '2' && v[1] == '\0'; }

} // namespace

const char* AdamCommandWord(int index)
{
    return index >= 0 && index < AdamCommandCount ? kCommandWords[index] : "";
}

bool AdamParamsCarried(std::string_view params)
{
    for (char c : params) {
        // As a signed char, a byte of 128 or more would be negative and be refused as a control
        // character.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '%' || c == '*' || c == '$' || c == ':')
            return false;
    }
    return true;
}

bool AdamBuild(ADAM_MSG& msg, std::uint8_t address, std::string_view command,
               std::string_view params, bool summed)
{
    // The frame is completed here before msg is touched, so command and params may point into
    // msg's own fields.
    char buf[ADAM_MSG::TextSize + 8];
    std::size_t cap = ADAM_MSG::TextSize - 1;
    std::size_t n = 0;
    bool fits = true;
    auto put = [&](std::string_view s) {
        // n never exceeds cap, so the subtraction cannot wrap. Once one piece is refused, fits
        // stays false and shorter later pieces are refused too; otherwise a frame could be put
        // together with a part missing from its middle.
        if (!fits || s.size() > cap - n) {
            fits = false;
            return;
        }
        std::memcpy(buf + n, s.data(), s.size());
        n += s.size();
    };
    char num[8];
    int numLen = 0;
    unsigned a = address;
    char rev[4];
    // The digits come out lowest first and are turned round below. The loop runs at least once, so
    // address 0 is written as "0"; AdamParse then rejects it, as it does any address above 4.
    do {
        rev[numLen++] = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    for (int i = 0; i < numLen; ++i)
        num[i] = rev[numLen - 1 - i];

    put(summed ? "&" : "#");
    put(std::string_view(num, static_cast<std::size_t>(numLen)));
    put(":");
    put(command);
    put(":");
    put(params);
    if (summed) {
        put(":");
        if (fits) {
            static const char* digits = "0123456789abcdef";
            // The sum covers everything from the marker up to and including the third colon, the
            // same range AdamParse adds up. For "&1:STATE::" the bytes add up to 646, which leaves
            // 134 in the low byte, so the frame becomes "&1:STATE::86".
            std::uint8_t sum = ByteSum(buf, n);
            char hex[3];
            std::size_t hexLen = 0;
            // A sum below 16 is sent as a single digit, without a leading zero.
            if (sum >= 16)
                hex[hexLen++] = digits[sum >> 4];
            hex[hexLen++] = digits[sum & 0x0F];
            put(std::string_view(hex, hexLen));
        }
    }
    if (!fits)
        n = 0;
    std::memcpy(msg.text, buf, n);
    msg.text[n] = '\0';
    // The parse comes first so that it runs even when the frame did not fit: it then sees an empty
    // text and clears the fields left from an earlier use of msg.
    return AdamParse(msg) && fits;
}

bool AdamParse(ADAM_MSG& msg)
{
    // The derived fields are cleared before any check can fail, so none survives from the previous
    // frame.
    msg.commandIndex = ADAM_UNKNOWN;
    msg.address = 0;
    msg.command[0] = '\0';
    msg.params[0] = '\0';
    msg.key[0] = '\0';
    msg.value[0] = '\0';
    msg.hasKeyValue = false;
    msg.summed = false;

    // The copy is bounded even when text was filled without a terminator.
    char text[ADAM_MSG::TextSize];
    std::size_t len = strnlen(msg.text, ADAM_MSG::TextSize - 1);
    std::memcpy(text, msg.text, len);
    text[len] = '\0';

    if (len == 0)
        return false;
    switch (text[0]) {
    case '#':
    case '$': msg.summed = false; break;
    case '&':
    case '*': msg.summed = true; break;
    // The first character alone decides; the rest of the line is not looked at, and the address
    // stays 0 although the parse succeeds.
    case '%': msg.commandIndex = ADAM_EMERGENCY; return true;
    default: return false;
    }

    const char* end = text + len;
    const char* p = text + 1;
    const char* colon1 = static_cast<const char*>(std::memchr(p, ':', static_cast<std::size_t>(end - p)));
    if (colon1 == nullptr || colon1 == p)
        return false;
    unsigned addr = 0;
    for (const char* q = p; q < colon1; ++q) {
        if (*q < '0' || *q > '9')
            return false;
        addr = addr * 10 + static_cast<unsigned>(*q - '0');
        // Tested after each digit, which also keeps a long run of digits from overflowing addr.
        // Leading zeros pass: "003" gives 3.
        if (addr > 4)
            return false;
    }
    if (addr < 1)
        return false;
    msg.address = static_cast<std::uint8_t>(addr);

    const char* wordBegin = colon1 + 1;
    const char* colon2 =
        static_cast<const char*>(std::memchr(wordBegin, ':', static_cast<std::size_t>(end - wordBegin)));
    if (colon2 == nullptr) {
        msg.address = 0;
        return false;
    }
    CopyBounded(msg.command, ADAM_MSG::WordSize, wordBegin, static_cast<std::size_t>(colon2 - wordBegin));
    // An unknown word does not fail the parse; the caller finds ADAM_UNKNOWN in commandIndex.
    msg.commandIndex = LookUpCommand(msg.command);

    const char* paramBegin = colon2 + 1;
    if (msg.summed) {
        const char* colon3 =
            static_cast<const char*>(std::memchr(paramBegin, ':', static_cast<std::size_t>(end - paramBegin)));
        if (colon3 == nullptr)
            return false;
        CopyBounded(msg.params, ADAM_MSG::TextSize, paramBegin, static_cast<std::size_t>(colon3 - paramBegin));
        std::uint8_t sum = ByteSum(text, static_cast<std::size_t>(colon3 + 1 - text));
        int given = HexToInt(colon3 + 1);
        // Only the low byte is compared. On a mismatch the address, command and params stay filled
        // in, so the return value must be checked before they are used. The text must carry no
        // line end: a trailing carriage return counts as digit 0 and turns "86" into 0x860, whose
        // low byte is 0x60.
        if ((static_cast<unsigned>(given) & 0xFFu) != sum)
            return false;
    } else {
        // Without a sum the parameters run to the end of the text, so they may contain colons.
        CopyBounded(msg.params, ADAM_MSG::TextSize, paramBegin, static_cast<std::size_t>(end - paramBegin));
    }

    msg.hasKeyValue = SplitKeyValue(msg.params, msg.key, msg.value);
    return true;
}

bool AdamIsAnswer(const char* line)
{
    return line != nullptr && (line[0] == '*' || line[0] == '$');
}

bool SplitKeyValue(const char* params, char* key, char* value)
{
    key[0] = '\0';
    value[0] = '\0';
    const char* p = params;
    while (*p == ' ')
        ++p;
    const char* eq = std::strchr(p, '=');
    if (eq == nullptr)
        return false;
    std::size_t keyLen = static_cast<std::size_t>(eq - p);
    // "KEY=" is refused, but "KEY= " is accepted and gives an empty value, because blanks are
    // skipped only after this test. Only the first "=" splits, so the value may contain others.
    if (keyLen < 1 || keyLen > ADAM_MSG::WordSize - 1 || eq[1] == '\0')
        return false;
    CopyBounded(key, ADAM_MSG::WordSize, p, keyLen);
    const char* v = eq + 1;
    while (*v == ' ')
        ++v;
    CopyBounded(value, ADAM_MSG::TextSize, v, std::strlen(v));
    return true;
}

bool AdamAnswerMatches(const ADAM_MSG& reply, const ADAM_MSG& request)
{
    int device;
    // The request's address selects the device word the reply must carry as its command. Address 4
    // parses but has no device word here, and an emergency frame has address 0, so neither is ever
    // matched.
    switch (request.address) {
    case 1: device = ADAM_NOSIT; break;
    case 2: device = ADAM_ZAHVAT; break;
    case 3: device = ADAM_LIFT; break;
    default: return false;
    }
    if (reply.commandIndex != device)
        return false;
    const int a = request.address;
    const bool gripper = a == 2, lift = a == 3;

    // In the cases with "||", the left side names the devices for which the device word alone is
    // enough; the others must also return the key in the expected form. STOP from address 3
    // matches on LIFT alone, while address 1 needs STOP=0 or STOP=1.
    switch (request.commandIndex) {
    case ADAM_STATE: return StateMatches(reply, a);
    case ADAM_GO: return KeyWithFlag(reply, "GO");
    case ADAM_STOP: return lift || KeyWithFlag(reply, "STOP");
    case ADAM_RESET: return KeyWithFlag(reply, "RESET");
    case ADAM_RESUME: return !gripper || KeyWithFlag(reply, "RESUME");
    case ADAM_MOTORCMD: return !lift || KeyWithFlag(reply, "MOTORCMD");
    case ADAM_MOTORANSWER: return !lift || KeyIs(reply, "MOTORANSWER");
    // The reply must repeat the requested parameter text as its key: a request with params "P7" is
    // answered by "P7=...".
    case ADAM_READ: return gripper || KeyIs(reply, request.params);
    case ADAM_WRITE: return gripper || KeyWithFlag(reply, "WRITE");
    case ADAM_PACK: return !lift || KeyWithFlag(reply, "PACK");
    case ADAM_ACTUATORS: return !lift || KeyWithFlag(reply, "ACTUATORS");
    case ADAM_READFLASH: return lift || KeyWithFlag(reply, "READFLASH");
    case ADAM_CLEARFLASH: return lift || KeyWithFlag(reply, "CLEARFLASH");
    case ADAM_RECFLASH: return lift || (KeyIs(reply, "RECFLASH") && IsRecFlashValue(reply.value));
    case ADAM_BACK: return !gripper || KeyWithFlag(reply, "BACK");
    // Commands without a case, such as UPDATE, match on the device word alone.
    default: return true;
    }
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexToInt(const char* text)
{
    // Unsigned arithmetic wraps where a signed one would overflow on long texts.
    std::uint32_t v = 0;
    // Each character shifts the value by four bits, so only the last eight count: "12" gives 18
    // and "FFFFFFFF" gives -1.
    for (const char* p = text; *p != '\0'; ++p)
        v = (v << 4) | static_cast<std::uint32_t>(HexDigitValue(*p));
    return static_cast<int>(v);
}

int HexCharsToBytes(const char* chars, std::size_t length, std::uint8_t* bytes, int n)
{
    if (n <= 0)
        return 0;
    // An odd last character is dropped: "A1B" yields the single byte 0xA1. Characters beyond the n
    // pairs are not checked.
    std::size_t pairs = length / 2;
    if (pairs > static_cast<std::size_t>(n))
        pairs = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < pairs; ++i) {
        char hi = chars[2 * i], lo = chars[2 * i + 1];
        if (!IsHexDigit(hi) || !IsHexDigit(lo))
            return 0;
        bytes[i] = static_cast<std::uint8_t>(HexDigitValue(hi) << 4 | HexDigitValue(lo));
    }
    return static_cast<int>(pairs);
}

int HexTextToBytes(const char* text, std::uint8_t* bytes, int n)
{
    std::size_t len = strnlen(text, 256);
    if (len >= 256)
        return 0;
    return HexCharsToBytes(text, len, bytes, n);
}

char* BytesToHex(const std::uint8_t* bytes, std::size_t count, char* buffer)
{
    static const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        buffer[2 * i] = digits[bytes[i] >> 4];
        buffer[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    buffer[2 * count] = '\0';
    return buffer;
}

std::string BytesToHex(const std::uint8_t* bytes, std::size_t count)
{
    std::string s(2 * count, '\0');
    static const char* digits = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        s[2 * i] = digits[bytes[i] >> 4];
        s[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return s;
}

char* AdamCopyText(char* buffer, const char* text)
{
    // The cast keeps bytes of 128 and above from counting as blank where char is signed.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const char* b = text;
    while (*b != '\0' && blank(*b))
        ++b;
    const char* e = b + std::strlen(b);
    while (e > b && blank(e[-1]))
        --e;
    // The copy is a memcpy, so buffer and text must not overlap.
    CopyBounded(buffer, ADAM_MSG::TextSize, b, static_cast<std::size_t>(e - b));
    return buffer;
}
