#include "operations/ex_wizard_rules.h"

#include <gtest/gtest.h>

namespace
{

EX_WIZARD_ROW Row(const char *oper, int inSection, int ask, int free, int done = 0)
{
    EX_WIZARD_ROW r;
    r.Oper = oper;
    r.SectionQuantity = inSection;
    r.AskQuantity = ask;
    r.FreeSpace = free;
    r.OperDone = done;
    return r;
}

const char *const P = "Комплектация";
const char *const R = "Размещение";

} // namespace

TEST(WizardRules, ProposalIsWhatIsAskedWithinStockOrRoom)
{
    struct Case {
        const char *oper;
        int inSection, ask, free, done;
        int proposed;
    } cases[] = {
        {P, 400, 20, 0, 0, 20},        // enough stock
        {P, 4, 20, 900, 0, 4},         // asks more than the section holds
        {P, 0, 20, 900, 0, 0},         // empty section
        {R, 10, 50, 600, 0, 50},       // enough room
        {R, 10, 50, 30, 0, 30},        // asks more than the section can take
        {R, 10, 50, 30, 25, 5},        // the row placed 25 before a stop: 5 of the room are left
        {R, 10, 50, 30, 40, 0},        // never below 0
        {R, 10, 0, 30, 0, 0},          // nothing asked any more
        {"Прочее", 10, 50, 30, 0, 30}, // any other operation counts as a placement
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProposedQuantity(Row(c.oper, c.inSection, c.ask, c.free, c.done)), c.proposed)
            << c.oper << " " << c.inSection << "/" << c.ask << "/" << c.free << "/" << c.done;
}

TEST(WizardRules, RedLimitsAndTheirReasons)
{
    const std::string ask20 = "Требуется не более 20", ask50 = "Требуется не более 50";
    struct Case {
        const char *oper;
        int inSection, ask, free, done;
        int entered;
        bool red;
        std::string why;
    } cases[] = {
        {P, 400, 20, 0, 0, 20, false, ""},
        {P, 400, 20, 0, 0, 21, true, ask20}, // above the asked quantity
        {P, 4, 20, 0, 0, 4, false, ""},
        {P, 4, 20, 0, 0, 5, true, "В секции числится только 4"}, // above the section's stock
        {P, 4, 20, 0, 0, 0, false, ""},                          // zero is accepted
        {P, 4, 20, -3, 0, 4, false, ""},                         // the free space means nothing here
        {P, 4, 3, 0, 0, 5, true, "Требуется не более 3"},        // both: the asked quantity first
        {R, 10, 50, 30, 0, 30, false, ""},
        {R, 10, 50, 30, 0, 31, true, "Свободного места в секции только на 30"}, // above the free space
        {R, 10, 20, 30, 0, 21, true, ask20},                                    // above the asked quantity
        {R, 10, 50, 30, 25, 6, true, "Свободного места в секции только на 5"},
        {R, 10, 50, 30, 25, 5, false, ""},   // room left after an earlier placement
        {R, 1000, 50, 30, 0, 30, false, ""}, // the stock means nothing here
        {R, 1000, 50, 30, 0, 51, true, ask50},
    };
    for (const Case &c : cases) {
        const EX_WIZARD_ROW row = Row(c.oper, c.inSection, c.ask, c.free, c.done);
        EXPECT_EQ(QuantityOverLimit(row, c.entered), c.red)
            << c.oper << " " << c.inSection << "/" << c.ask << "/" << c.free << "/" << c.done << " entered "
            << c.entered;
        EXPECT_EQ(QuantityRefusal(row, std::to_string(c.entered)), c.why) << c.oper << " entered " << c.entered;
    }
    EXPECT_EQ(QuantityRefusal(Row(P, 4, 20, 0), "abc"), "Количество \"abc\" не является числом");
}

TEST(WizardRules, TypedQuantityIsItsLeadingDigits)
{
    struct Case {
        const char *text;
        int value;
    } cases[] = {{"12", 12}, {"  7", 7}, {"12abc", 12}, {"", 0},
                 {"abc", 0}, {"-5", 0},  {"3,5", 3},    {"99999999999", INT_MAX}};
    for (const Case &c : cases)
        EXPECT_EQ(QuantityFromText(c.text), c.value) << c.text;
}

TEST(WizardRules, ScannedCodeAgainstTheDisplayedBarcode)
{
    struct Case {
        const char *entered, *displayed;
        bool match;
    } cases[] = {
        {"4600000000015", "4600000000015", true},
        {"]E04600000000015", "4600000000015", true}, // a scanner's prefix
        {"X4600000000015", "4600000000015", true},
        {"4600000000015 ", "4600000000015", true},  // a blank the scanner adds
        {"46000000000150", "4600000000015", false}, // characters after the barcode
        {"460000000001", "4600000000015", false},   // incomplete
        {"0000000000042", "42", true},              // the system's label: 13 digits, leading zeros
        {"]E00000000000042", "42", true},
        {"42", "42", true},
        {"0000000000142", "42", false}, // a different, longer number
        {"142", "42", false},
        {"A142", "42", false},
        {"", "42", false},
        {"42", "", false},
        {"0000000000000", "0", true},
        {"abc42", "ABC42", true}, // letters without regard to case
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BarcodeMatches(c.entered, c.displayed), c.match)
            << "'" << c.entered << "' vs '" << c.displayed << "'";
        EXPECT_EQ(BarcodeRefusal(c.entered, c.displayed).empty(), c.match) << c.entered;
    }
    EXPECT_EQ(BarcodeRefusal("142", "42"), "Штрих-код 142 не совпадает со штрих-кодом НП 42");
}

TEST(WizardRules, StartTimeOfTheVideoRow)
{
    const QDateTime evening(QDate(2026, 12, 14), QTime(23, 58, 0));
    EXPECT_TRUE(StartTimeStale(QDateTime(), evening)); // never set
    EXPECT_FALSE(StartTimeStale(evening, evening.addSecs(60)));
    EXPECT_TRUE(StartTimeStale(evening, evening.addSecs(180))); // over midnight, minutes later
    EXPECT_TRUE(StartTimeStale(evening, evening.addDays(3)));
}
