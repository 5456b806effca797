/*
 * Tests the error catalogue and the splitter that turns its details text into styled lines. One
 * test walks the whole table for structural rules, others compare chosen entries word for word,
 * and the rest cover lookups, highlighting and the danger code. The splitter is also the tool for
 * checking the table, so a fault in it shows up in the catalogue tests too.
 */
#include "base/error_catalogue.h"

#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

// Counts UTF-16 units, which equals the number of characters for Cyrillic text; the byte length
// would be about twice that.
int CharCount(const std::string &s)
{
    return int(QString::fromStdString(s).size());
}

bool EndsWith(const std::string &s, const std::string &tail)
{
    // The size test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    for (const DetailsLine &l : SplitDetails(text))
        out.push_back(l.text);
    return out;
}

} // namespace

TEST(ErrorCatalogue, IntegrityOfEveryEntry)
{
    struct Range {
        int first, last;
    };
    // The numbers have gaps between these ranges. Their sizes are 16 + 26 + 35 + 30 = 107, which
    // must equal the table size. A new entry needs its range extended here.
    const Range ranges[] = {{2, 17}, {51, 76}, {100, 134}, {200, 229}};
    std::set<int> expected;
    for (const Range &r : ranges)
        for (int n = r.first; n <= r.last; ++n)
            expected.insert(n);
    ASSERT_EQ(expected.size(), ErrorCatalogueSize);

    std::set<int> seen;
    int previous = 0;
    for (std::size_t i = 0; i < ErrorCatalogueSize; ++i) {
        const ERROR_INFO &e = ErrorCatalogue[i];
        SCOPED_TRACE(e.Number);
        // Starting from 0, the strict comparison also rules out duplicates and numbers that are
        // not positive.
        EXPECT_GT(e.Number, previous) << "ascending order";
        previous = e.Number;
        seen.insert(e.Number);
        EXPECT_FALSE(std::string(e.Header).empty());
        EXPECT_EQ(std::string(e.Header).find('\n'), std::string::npos) << "one-line header";
        EXPECT_TRUE(EndsWith(e.Text, "...")) << e.Text;

        const std::string details = e.Details;
        EXPECT_EQ(details.find('\r'), std::string::npos);
        EXPECT_FALSE(EndsWith(details, "\n"));
        const auto lines = Lines(details);
        ASSERT_FALSE(lines.empty());
        int causes = 0, actions = 0, danger = 0;
        for (const std::string &l : lines) {
            causes += l == kCausesHeading;
            actions += l == kActionsHeading;
            danger += l == kDangerLine;
            // The splitter has already cut long lines by now, so an overlong one would appear as a
            // piece of exactly 511 characters. That is why 511 itself must fail.
            EXPECT_LT(CharCount(l), 511) << "no line is cut by the details window";
        }
        EXPECT_EQ(actions, 1);
        // Entry 215 is the only one with a danger line, and 119 the only one without a causes
        // heading. The first-line checks below follow the same two exceptions.
        EXPECT_EQ(danger, e.Number == 215 ? 1 : 0);
        EXPECT_EQ(causes, e.Number == 119 ? 0 : 1);
        // The first item after each heading is numbered "1) ", the actions name a button.
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
            // The loop stops one line early so that lines[k + 1] stays valid.
            if (lines[k] == kCausesHeading || lines[k] == kActionsHeading) {
                EXPECT_EQ(lines[k + 1].rfind("1) ", 0), 0u) << lines[k + 1];
            }
        }
        EXPECT_TRUE(details.find("ПРОДОЛЖИТЬ") != std::string::npos ||
                    details.find("ОСТАНОВИТЬ") != std::string::npos);
        if (e.Number == 215)
            EXPECT_EQ(lines.front(), kDangerLine);
        else if (e.Number == 119)
            EXPECT_EQ(lines.front(), kActionsHeading);
        else
            EXPECT_EQ(lines.front(), kCausesHeading);
    }
    // The order check cannot notice a missing number; comparing the sets does, and it names extra
    // ones as well.
    EXPECT_EQ(seen, expected);

    // The closing entry sits one past the counted ones, so ErrorCatalogueSize is a valid index
    // into the table though not an error.
    const ERROR_INFO &closing = ErrorCatalogue[ErrorCatalogueSize];
    EXPECT_EQ(closing.Number, 0);
    EXPECT_STREQ(closing.Header, "");
    EXPECT_STREQ(closing.Text, "");
    EXPECT_STREQ(closing.Details, "");
}

TEST(ErrorCatalogue, GivenEntriesStandAsWritten)
{
    const ERROR_INFO *e2 = FindErrorInfo(2);
    // Stops the test here, because the lines below dereference the pointer.
    ASSERT_NE(e2, nullptr);
    EXPECT_STREQ(e2->Header, "Остановка подъёмника оператором");
    EXPECT_EQ(
        Lines(e2->Details),
        (std::vector<std::string>{
            "Возможные причины ошибки:",
            "1) Оператор прервал выполнение грузовой операции нажатием кнопки \"Остановить\".",
            "Действия оператора:",
            "1) Нажать кнопку ПРОДОЛЖИТЬ, если причина, потребовавшая экстренной остановки установлена и "
            "устранена.",
            "2) Нажать кнопку ОСТАНОВИТЬ, если требуется прервать выполнение всей грузовой операции и "
            "вызвать технического специалиста."}));

    EXPECT_EQ(Lines(FindErrorInfo(119)->Details),
              (std::vector<std::string>{"Действия оператора:", "1) Нажать кнопку ПРОДОЛЖИТЬ"}));

    const ERROR_INFO *e215 = FindErrorInfo(215);
    EXPECT_STREQ(e215->Text,
                 "При выполнении операции инициализации склада определено, что дальномер носителя не "
                 "работает...\nВНИМАНИЕ! ОПАСНАЯ СИТУАЦИЯ!...");
    // Danger line, causes with four items, actions with two numbered items each
    // followed by unnumbered paragraphs.
    const auto l = Lines(e215->Details);
    // Guards the fixed indexes that follow, the highest of which is 8.
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l[0], kDangerLine);
    EXPECT_EQ(l[1], kCausesHeading);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(l[2 + i].rfind(std::to_string(i + 1) + ") ", 0), 0u);
    EXPECT_EQ(l[6], kActionsHeading);
    EXPECT_EQ(l[7].rfind("1) ", 0), 0u);
    // The line after the first action must be an unnumbered paragraph, not the second action.
    EXPECT_NE(l[8].rfind("2) ", 0), 0u);
    std::size_t second = 8;
    // The number of paragraphs between the two actions is left open, so the second one is searched
    // for.
    while (second < l.size() && l[second].rfind("2) ", 0) != 0)
        ++second;
    // Fails both when no second action was found and when nothing follows it, which keeps the next
    // access in range.
    ASSERT_LT(second + 1, l.size());
    EXPECT_NE(l[second + 1].rfind("3) ", 0), 0u);

    EXPECT_STREQ(FindErrorInfo(218)->Text, "Ошибка в работе программного модуля перестановщика палет...");
    EXPECT_EQ(Lines(FindErrorInfo(218)->Details),
              (std::vector<std::string>{
                  "Возможные причины ошибки:", "1) Нет места на складе для операции перестановки.",
                  "2) Внутренняя ошибка программного обеспечения.",
                  "Действия оператора:", "1) Нажать кнопку ОСТАНОВИТЬ и вызвать технического специалиста"}));
    const auto l219 = Lines(FindErrorInfo(219)->Details);
    const auto act = std::find(l219.begin(), l219.end(), std::string(kActionsHeading));
    ASSERT_NE(act + 1, l219.end());
    EXPECT_EQ(act[1], "1) Нажать кнопку ПРОДОЛЖИТЬ - запрошенная операция будет отменена.");
    EXPECT_STREQ(FindErrorInfo(115)->Header,
                 "Препятствие на пути захватчика во время операции \"Положить груз\"");
    EXPECT_STREQ(FindErrorInfo(134)->Header, "Нет захватчика на носителе  по дальномеру захватчика");
}

TEST(ErrorCatalogue, Lookups)
{
    EXPECT_EQ(GetErrorHeader(2), "Остановка подъёмника оператором");
    // An unknown number gives a generic text with the number in it rather than an empty string,
    // and negative numbers are treated alike.
    EXPECT_EQ(GetErrorHeader(300), "Номер ошибки: 300");
    EXPECT_EQ(GetErrorText(300), "Номер ошибки: 300 Описание отсутствует...");
    EXPECT_EQ(GetErrorHeader(-5), "Номер ошибки: -5");
    EXPECT_EQ(FindErrorInfo(0), nullptr) << "the closing entry is never found";
    EXPECT_EQ(FindErrorInfo(1), nullptr);
    EXPECT_EQ(FindErrorInfo(18), nullptr);
    ASSERT_NE(FindErrorInfo(229), nullptr);
    EXPECT_EQ(FindErrorInfo(229)->Number, 229);
}

TEST(SplitDetails, HeadingsAndButtonWords)
{
    const auto lines = SplitDetails(FindErrorInfo(2)->Details);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].style, DetailsStyle::Causes);
    EXPECT_EQ(lines[2].style, DetailsStyle::Actions);
    EXPECT_EQ(lines[1].style, DetailsStyle::Plain);
    // The line does contain the word "Остановить", but in mixed case, and only the capitalised
    // button words count. A start of 0 means no highlight.
    EXPECT_EQ(lines[1].wordStart, 0) << "no button word";
    // "1) Нажать кнопку " is 17 characters, not 30 bytes.
    EXPECT_EQ(lines[3].wordStart, 17);
    // The end is exclusive: the word has 10 letters, so 17 + 10 = 27.
    EXPECT_EQ(lines[3].wordEnd, 27);
    EXPECT_EQ(lines[4].wordStart, 17);
}

TEST(SplitDetails, EdgeCases)
{
    // A 600-character line shows as 511 + 89.
    std::string longLine;
    // The letter takes two bytes in UTF-8, so a limit counted in bytes would cut the 1200 bytes
    // elsewhere and fail the checks below.
    for (int i = 0; i < 600; ++i)
        longLine += "ж";
    auto lines = SplitDetails(longLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(CharCount(lines[0].text), 511);
    EXPECT_EQ(CharCount(lines[1].text), 89);

    // Only the word that ends last is highlighted; one at the very start never is.
    lines = SplitDetails("Нажать ОСТАНОВИТЬ или ПРОДОЛЖИТЬ\nПРОДОЛЖИТЬ\n");
    ASSERT_EQ(lines.size(), 2u) << "a trailing line feed adds no empty line";
    // The second word starts after 7 + 10 + 5 = 22 characters; the earlier button word at 7 is
    // passed over.
    EXPECT_EQ(lines[0].wordStart, 22);
    EXPECT_EQ(lines[0].wordEnd, 32);
    EXPECT_EQ(lines[1].wordStart, 0);

    EXPECT_EQ(SplitDetails("a\n\nb").size(), 3u) << "an empty line in the middle stays";
    EXPECT_TRUE(SplitDetails("").empty());
}

TEST(ErrorCatalogue, OnlyTheDangerCodeRefusesEnter)
{
    // Takes the numbers from the table itself, so an entry added later is covered without changing
    // this test.
    for (std::size_t i = 0; i < ErrorCatalogueSize; ++i)
        EXPECT_EQ(IsDangerError(ErrorCatalogue[i].Number), ErrorCatalogue[i].Number == 215);
}
