// Decoding recorded exchange-log lines into analyser rows: a table of recorded lines, the
// filter, short values and hex fields longer than 16 bits, and whole snapshot files.
#include "service/analyser/prot_decode.h"

#include "base/error_catalogue.h"
#include "base/file.h"
#include "control/device_states.h"
#include "support/temp_dir.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

const std::vector<std::string> kNoFiles;

std::vector<PROT_ROW> Decode(const std::string &line, PROT_FILTER filter = {})
{
    std::vector<PROT_ROW> rows;
    TProtDecoder(filter).DecodeLine(line, 0, rows);
    return rows;
}

std::string Cell(const PROT_ROW &r, int c) { return ProtCellText(r, c, kNoFiles); }

struct LineCase {
    const char *line;
    const char *device; // column 1 for commands, 2 for answers
    bool answer;
    const char *sensors;
    const char *range;
    std::string state;
    std::string explanation;
    std::string error;
};

} // namespace

TEST(ProtDecode, RecordedLinesBecomeRows)
{
    const LineCase cases[] = {
        {"12:00:01:250:  CMD>#1:STATE:X        ;poll note", "Носит", false, "", "", "", "Запрос стостояния", ""},
        {"12:00:01:260:  ANS>$2:ZAHVAT:STATE=S02E00I045L01F4", "Захват", true, "П - В Г - - - - ", "500",
         GRIPPER_STATE::StateText(2), "Состояние захватчика", ""},
        {"12:00:01:270:  ANS>$1:NOSIT:STATE=S0DE35I9L0C80", "Носит", true, "Д - - T ", "3200",
         CARRIER_STATE::StateText(13), "Состояние носителя", "53:" + GetErrorText(53)},
        {"ANS>$1:NOSIT:STATE=S0EE00I0L0000", "Носит", true, "- - - - ", "0", "14", "Состояние носителя", ""},
        {"ANS>$3:LIFT:STATE=S10E00F2I0041O00", "Подъём", true, "н - - - - - V- - - - - - - - - ", "Э=2",
         LIFT_STATE::StateText(16), "Состояние подъёмника", ""},
        {"CMD>%", "", false, "", "", "", "Экстренная остановка", ""},
        {"CMD>&1:STATE:X:de", "Носит", false, "", "", "", "Запрос стостояния", ""},
        {"CMD>#4:GO:1", "ПК", false, "", "", "", "Поехали", ""},
        {"CMD>#2:NOSIT:1", "Захват", false, "", "", "", "", ""},
        {"ANS>$1:NOSIT:GO=1", "Носит", true, "", "", "", "Носитель поехал", ""},
        {"ANS>$1:NOSIT:READFLASH=0", "Носит", true, "", "", "", "ОТКАЗ - нет флага", ""},
        {"ANS>$2:ZAHVAT:BACK=1", "Захват", true, "", "", "", "Возврат захватчика начат", ""},
        {"ANS>$3:LIFT:MOTORANSWER=0A0B", "Подъём", true, "", "", "", "ответ мотора: 0A0B", ""},
        {"ANS>$3:LIFT:READ=812", "Подъём", true, "", "", "", "параметр: 812", ""},
        {"ANS>$3:LIFT:ACTUATORS=0", "Подъём", true, "", "", "", "ОТКАЗ упр. актуаторами", ""},
        {"ANS>$1:NOSIT:NOEQUALSIGN", "Носит", true, "", "", "", "NOEQUALSIGN", ""},
        {"ANS>$1:NOSIT:BACK=1", "Носит", true, "", "", "", "BACK=1", ""},
        {"ANS>$1:OTHER:GO=1", "", true, "", "", "", "", ""},
        // Short values: fields past the end are absent, nothing is read beyond.
        {"ANS>$1:NOSIT:STATE=S0", "Носит", true, "", "", CARRIER_STATE::StateText(0), "Состояние носителя", ""},
        {"ANS>$2:ZAHVAT:STATE=S01E", "Захват", true, "", "", GRIPPER_STATE::StateText(1), "Состояние захватчика", ""},
        {"ANS>$3:LIFT:STATE=S1", "Подъём", true, "", "", LIFT_STATE::StateText(1), "Состояние подъёмника", ""},
        {"ANS>$2:ZAHVAT:STATE=X", "Захват", true, "", "", "", "Состояние захватчика", ""},
        // A rangefinder field longer than four digits keeps its low 16 bits (0x...6789).
        {"ANS>$1:NOSIT:STATE=S00E00I8L123456789", "Носит", true, "Д - - - ", "26505", CARRIER_STATE::StateText(0),
         "Состояние носителя", ""},
        // Every sensor bit (a ninth one too) and a long code field in a gripper answer.
        {"ANS>$2:ZAHVAT:STATE=S02E00I1FFL0000FFFF1", "Захват", true, "П Л В Г Н Ц Д Б ", "65521",
         GRIPPER_STATE::StateText(2), "Состояние захватчика", ""},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<PROT_ROW> rows = Decode(c.line);
        ASSERT_EQ(rows.size(), 1u);
        const PROT_ROW &r = rows[0];
        EXPECT_EQ(r.Answer, c.answer);
        EXPECT_EQ(Cell(r, c.answer ? 2 : 1), c.device);
        EXPECT_EQ(Cell(r, c.answer ? 1 : 2), "");
        EXPECT_EQ(Cell(r, 5), c.sensors);
        EXPECT_EQ(Cell(r, 6), c.range);
        EXPECT_EQ(Cell(r, 7), c.state);
        EXPECT_EQ(Cell(r, 8), c.explanation);
        EXPECT_EQ(Cell(r, 9), c.error);
    }
}

TEST(ProtDecode, CommandRowHoldsTimeWordAndParameters)
{
    const auto rows = Decode("12:00:01:250:  CMD>&1:STATE:X:de        ;a note");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Cell(rows[0], 0), "12:00:01:250:");
    EXPECT_EQ(Cell(rows[0], 3), "STATE");
    EXPECT_EQ(Cell(rows[0], 4), "X");
    EXPECT_EQ(rows[0].Values[ProtColour], 0xFFFFC6); // 255, 255, 198
    const auto answer = Decode("12:00:01:260:  ANS>$2:ZAHVAT:STATE=S02E00I045L01F4");
    EXPECT_EQ(answer[0].Values[ProtZahCode], 500);
    EXPECT_EQ(answer[0].Values[ProtZahSensors], 0x45);
    EXPECT_EQ(answer[0].Values[ProtColour], 0xD9FFD9); // 217, 255, 217
    EXPECT_EQ(Decode("CMD>%")[0].Values[ProtColour], 0xFFFFFF);
}

TEST(ProtDecode, LinesWithoutAnAcceptedFrameGiveNoRow)
{
    for (const char *line : {"", "12:00:00:000:  nothing here", "CMD>&1:STATE:X:00", "CMD>#9:STATE:X",
                             "CMD>#1STATE", "ANS>garbage", "CMD>", "ANS>$1"})
        EXPECT_TRUE(Decode(line).empty()) << line;
    // A line holding both tags is a command line.
    const auto both = Decode("CMD>#1:GO:1 ANS>$1:NOSIT:GO=1");
    ASSERT_EQ(both.size(), 1u);
    EXPECT_FALSE(both[0].Answer);
}

TEST(ProtDecode, TheFilterDropsWhatIsSwitchedOff)
{
    PROT_FILTER noState;
    noState.State = false;
    EXPECT_TRUE(Decode("ANS>$1:NOSIT:STATE=S00E00I8L0C80", noState).empty());
    EXPECT_TRUE(Decode("CMD>#1:STATE:X", noState).empty());
    const auto error = Decode("ANS>$1:NOSIT:STATE=S00E35I8L0C80", noState);
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(Cell(error[0], 9), "53:" + GetErrorText(53));

    PROT_FILTER noUnpacker;
    noUnpacker.Raspak = false;
    EXPECT_TRUE(Decode("CMD>#3:PACK:1", noUnpacker).empty());
    EXPECT_TRUE(Decode("ANS>$3:LIFT:PACK=1", noUnpacker).empty());
    const auto lift = Decode("ANS>$3:LIFT:STATE=S10E00F2I0041O00", noUnpacker);
    ASSERT_EQ(lift.size(), 1u);
    EXPECT_EQ(Cell(lift[0], 5), "н - - - - - V- - ");
    EXPECT_EQ(lift[0].Values[ProtLiftSensors], 0x41);

    PROT_FILTER noCarrier;
    noCarrier.Nositel = false;
    EXPECT_TRUE(Decode("CMD>#1:GO:1", noCarrier).empty());
    EXPECT_TRUE(Decode("ANS>$1:NOSIT:GO=1", noCarrier).empty());
    EXPECT_EQ(Decode("ANS>$2:ZAHVAT:GO=1", noCarrier).size(), 1u);
}

TEST(ProtDecode, TimeTextsAndSeparators)
{
    EXPECT_EQ(ParseLogTime("12:00:01:250:"), ((12 * 60 + 0) * 60 + 1) * 1000 + 250);
    EXPECT_EQ(ParseLogTime("01:02"), (1 * 60 + 2) * 60 * 1000);
    EXPECT_EQ(ParseLogTime(""), 0);
    EXPECT_EQ(CutAtSeparator("#1:GO:1 ;x"), 7u);
    EXPECT_EQ(CutAtSeparator("#1:GO:1;x"), 7u);
    EXPECT_EQ(CutAtSeparator("#1:GO:1"), 7u);
}

TEST(ProtDecode, SnapshotFilesTruncatedGarbageAndMissing)
{
    vexa3::test::TempDir dir;
    const std::string good = dir.path() + "good.his";
    ASSERT_TRUE(ReplaceFileContents(good, "[Warehouse]\r\nSize=1,1,1\r\n[Log]\r\n1=12:00:00:001:  ANS>$1:NOSIT:GO=1\r\n"
                                          "0=12:00:00:000:  CMD>#1:GO:1\r\n1=ignored duplicate\r\n5=beyond count\r\n"
                                          "Count=3\r\n2=\r\n"));
    std::vector<PROT_ROW> rows;
    TProtDecoder decoder{PROT_FILTER{}};
    EXPECT_EQ(decoder.DecodeFile(good, 0, rows), TProtDecoder::FileResult::Read);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Time(), "12:00:00:000:"); // key order, not file order
    EXPECT_EQ(rows[1].Time(), "12:00:00:001:");

    const std::string cut = dir.path() + "cut.his";
    ASSERT_TRUE(ReplaceFileContents(cut, "[Log]\r\nCount=2\r\n0=12:00:00:000:  ANS>$2:ZAHVAT:STATE=S0"));
    rows.clear();
    EXPECT_EQ(decoder.DecodeFile(cut, 0, rows), TProtDecoder::FileResult::Read);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].StateNumber, 0);

    const std::string junk = dir.path() + "junk.his";
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 7919) & 0xFF);
    ASSERT_TRUE(ReplaceFileContents(junk, bytes));
    rows.clear();
    EXPECT_EQ(decoder.DecodeFile(junk, 0, rows), TProtDecoder::FileResult::Read);

    EXPECT_EQ(decoder.DecodeFile(dir.path() + "missing.his", 0, rows), TProtDecoder::FileResult::Missing);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.path() + "missing.his"))); // nothing created
    EXPECT_EQ(decoder.DecodeFile(dir.path(), 0, rows), TProtDecoder::FileResult::Unreadable);
}

// The log lines of a snapshot as the INI reader gives them, whether the keys come in the
// writer's order or not: keys 0 .. Count-1 by their number, the first of a repeated key,
// empty values left out, the first [Log] section alone.
TEST(ProtDecode, LogLinesTakeTheKeysBelowCountInTheirOrder)
{
    const struct {
        const char *bytes;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"[Log]\r\n0=a\r\n1=\r\n2=c\r\nCount=3\r\n", {"a", "c"}},
        {"[Log]\r\n0=a\r\n1=b\r\n2=c\r\nCount=2\r\n", {"a", "b"}},
        {"[Log]\r\n0=a\r\n1=b\r\n1=dup\r\n2=c\r\nCount=3\r\n", {"a", "b", "c"}},
        {"[Log]\r\n0=a\r\n2=c\r\n1=b\r\nCount=3\r\n", {"a", "b", "c"}},
        {"[Log]\r\n1=b\r\n2=c\r\nCount=3\r\n", {"b", "c"}},
        {"[Log]\r\n0=a\r\n01=x\r\n1=b\r\nCount=5\r\n", {"a", "b"}},
        {"[Log]\r\n0=a\r\n1=b\r\n", {}},
        {"[Log]\r\nCount=-1\r\n0=a\r\n", {}},
        {"[Log]\r\n0=a\r\n[Log]\r\n1=b\r\nCount=2\r\n", {}},
        {"[Row]\r\n0=x\r\n[log]\r\n0=a\r\nCount=1\r\n[Next]\r\n1=y\r\n", {"a"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(TProtDecoder::LogLines(c.bytes), c.lines);
    }
}

// A recording of several hundred kilobytes, read piece by piece: lines that cross the
// pieces' edges, one line longer than a piece, lines with letters of code page 1251, and
// the count written after the lines (as the writer puts it), below them, or not at all.
TEST(ProtDecode, LongRecordingsDecodeEveryLineWhereverThePiecesEnd)
{
    constexpr int kLines = 2000;
    auto time = [](int i) {
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:%02d:%03d:", i / 3600000 % 24, i / 60000 % 60, i / 1000 % 60, i % 1000);
        return std::string(t);
    };
    // Lines of every length, most of each line in the field that is checked.
    auto Params = [](int i) { return std::to_string(i) + std::string(static_cast<std::size_t>(i * 7 % 900), 'p'); };
    std::string log = "[Warehouse]\r\nSize=1,1,1\r\n[Log]\r\n";
    for (int i = 0; i < kLines; ++i) {
        log += std::to_string(i) + "=" + time(i) + "  CMD>#1:GO:" + Params(i) + " ;";
        if (i % 7 == 0)
            log += "\xCD\xEE\xF1\xE8\xF2\xE5\xEB\xFC"; // "Носитель" in code page 1251
        if (i == 900)
            log += std::string(300 * 1024, 'y');
        log += "\r\n";
    }
    vexa3::test::TempDir dir;
    const struct {
        const char *count;
        std::size_t rows;
    } cases[] = {{"Count=2000\r\n", kLines}, {"Count=1500\r\n", 1500}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        const std::string path = dir.path() + "long.his";
        ASSERT_TRUE(ReplaceFileContents(path, log + c.count + "[Next]\r\n5=12:00:00:000:  CMD>#1:GO:1\r\n"));
        std::vector<PROT_ROW> rows(1); // rows already there stay
        std::atomic<int> progress{0};
        ASSERT_EQ(TProtDecoder{PROT_FILTER{}}.DecodeFile(path, 3, rows, &progress), TProtDecoder::FileResult::Read);
        EXPECT_EQ(progress.load(), 1000);
        ASSERT_EQ(rows.size(), c.rows + 1);
        for (std::size_t i = 0; i < c.rows; ++i) {
            const PROT_ROW &r = rows[i + 1];
            ASSERT_EQ(r.Time(), time(static_cast<int>(i))) << "row " << i;
            ASSERT_EQ(r.Params, Params(static_cast<int>(i))) << "row " << i;
            ASSERT_EQ(r.File, 3);
        }
    }
}

// A row's text held in the row or on the heap, copied, moved and given its own text.
TEST(ProtDecode, RowTextsOfEveryLengthCopyAndMove)
{
    for (const std::size_t n : {0u, 1u, 23u, 24u, 900u}) {
        SCOPED_TRACE(n);
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += static_cast<char>('a' + i % 26);
        PROT_TEXT t;
        t = text;
        EXPECT_EQ(t.View(), text);
        PROT_TEXT copy(t);
        EXPECT_EQ(copy.View(), text);
        t = t.View(); // its own text
        EXPECT_EQ(t.View(), text);
        t = t.View().substr(n / 2); // a part of its own text
        EXPECT_EQ(t.View(), text.substr(n / 2));
        PROT_TEXT moved(std::move(copy));
        EXPECT_EQ(moved.View(), text);
        EXPECT_EQ(copy.View(), ""); // NOLINT(bugprone-use-after-move): a text moved away from reads empty
        copy = moved;
        moved = PROT_TEXT();
        EXPECT_EQ(copy.View(), text);
        EXPECT_EQ(moved.View(), "");
    }
}
