// The analyser's CSV reports: the bytes of small recorded fixtures.
#include "base/codepage.h"
#include "base/error_catalogue.h"
#include "control/device_states.h"
#include "service/analyser/prot_reports.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace
{

// One decoder takes the lines in order and appends to the same vector, so whatever it keeps from
// one line to the next carries through a fixture. A fresh call starts with a fresh decoder.
std::vector<PROT_ROW> Rows(const std::vector<std::string> &lines)
{
    std::vector<PROT_ROW> rows;
    TProtDecoder decoder{PROT_FILTER{}};
    for (const std::string &l : lines)
        decoder.DecodeLine(l, 0, rows);
    return rows;
}

// The lines after the two header lines, back in UTF-8.
std::vector<std::string> Body(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        // A tail without CR LF fails here and must also stop the loop: npos + 2 wraps round to 1,
        // and the scan would start again from the second byte without end.
        EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
        if (end == std::string::npos)
            break;
        // The split is done on the code page bytes and each line is converted on its own.
        lines.push_back(Cp1251ToUtf8(bytes.substr(at, end - at)));
        at = end + 2;
    }
    // ASSERT macros can't be used in a function that returns a value, so this only records the
    // failure, and the check below keeps erase inside the vector.
    EXPECT_GE(lines.size(), 2u);
    if (lines.size() >= 2)
        lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

} // namespace

TEST(ProtReports, GripperReport)
{
    const auto rows = Rows({"12:00:00:000:  ANS>$2:ZAHVAT:STATE=S02E00I045L0C7B", "12:00:00:500:  CMD>#2:STATE:X",
                            "12:00:01:000:  ANS>$2:ZAHVAT:STATE=S05E00I000L250C"});
    // The range 1 to 3 is 1-based and takes in both ends. The command in the middle gives no line,
    // so three records make two.
    const std::string bytes = ProtReportBytes(ProtReport::Gripper, rows, 1, 3, LT_CALIB());
    const auto body = Body(bytes);
    ASSERT_EQ(body.size(), 2u);
    // L0C7B is hex for 3195. Sensor word 045 has bits 0, 2 and 6 set, which fill fields 9, 10 and
    // 8. The first line has nothing to compare with, so its changes are 0 and its speed is empty.
    EXPECT_EQ(body[0], "12:00:00.000;0,000;3195;0;36,0;0,0;;1;1;1;;;;;" + GRIPPER_STATE::StateText(2) + ";;;");
    // 250C is 9484, and 9484 - 3195 = 6289. The position moves from 36,0 to 362,0, which is 326,0
    // in one second, hence the same number as speed.
    EXPECT_EQ(body[1], "12:00:01.000;1,000;9484;6289;362,0;326,0;;;;;;;;;" + GRIPPER_STATE::StateText(5) + ";326,0;;");
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              Utf8ToCp1251("Время;Время;Дальн;Дальн;Полож;Изм.полож;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;"
                           "Состояние;Скорость;Ошибка;"));
    // Latin C and c in the second header line.
    EXPECT_NE(bytes.find(Utf8ToCp1251("Ч:М:") + "C;"), std::string::npos);
    EXPECT_NE(bytes.find(Utf8ToCp1251("см/") + "c;"), std::string::npos);
    EXPECT_STREQ(ProtReportDefaultName(ProtReport::Gripper), "ReportZahvat");
}

TEST(ProtReports, CarrierRowWithoutCodeAndLiftBits)
{
    const auto rows = Rows({"12:00:00:000:  ANS>$1:NOSIT:STATE=S0AE00IFL0C7B",
                            "12:00:02:000:  ANS>$1:NOSIT:STATE=S0AE00IF", "12:00:02:100:  ANS>$2:ZAHVAT:GO=1"});
    // The end of the range, 99, lies past the last row and is accepted. The gripper's answer
    // inside the range stays out of the carrier's report.
    const auto carrier = Body(ProtReportBytes(ProtReport::Carrier, rows, 1, 99, LT_CALIB()));
    ASSERT_EQ(carrier.size(), 2u);
    const std::string done = CARRIER_STATE::StateText(10);
    EXPECT_EQ(carrier[0], "12:00:00.000;0,000;3195;0;36,0;0,0;1;1;1;1;" + done + ";;;");
    // An answer without the L part leaves the four distance and position cells empty, but still
    // gets its elapsed time, its sensors and a speed of 0,0.
    EXPECT_EQ(carrier[1], "12:00:02.000;2,000;;;;;1;1;1;1;" + done + ";0,0;;");

    const auto lift = Body(ProtReportBytes(ProtReport::Lift, Rows({"07:08:09:010:  ANS>$3:LIFT:STATE=S10E33F2I8001O00"}),
                                           1, 1, LT_CALIB()));
    ASSERT_EQ(lift.size(), 1u);
    // I8001 sets bits 0 and 15, which land in fields 11 and 9. S10 is state 16 and E33 is error
    // 51, both hex in the answer and decimal here.
    EXPECT_EQ(lift[0], "07:08:09.010;0,000;;;;;;;1;;1;;;;;;;;" + LIFT_STATE::StateText(16) + ";51:" +
                           GetErrorText(51) + ";");
}

TEST(ProtReports, UnsetOrInvertedRangeWritesTheHeadersOnly)
{
    const auto rows = Rows({"12:00:00:000:  ANS>$1:NOSIT:STATE=S0AE00IFL0C7B"});
    for (auto kind : {ProtReport::Gripper, ProtReport::Carrier, ProtReport::Lift}) {
        // Body itself expects the two header lines, so an empty result means headers without rows,
        // not an empty file.
        EXPECT_TRUE(Body(ProtReportBytes(kind, rows, 0, 0, LT_CALIB())).empty());
        EXPECT_TRUE(Body(ProtReportBytes(kind, rows, 1, 0, LT_CALIB())).empty());
    }
}

// Each sensor bit alone, in each device's report: the "1" stands in that bit's own column and
// nowhere else, so two columns swapped show even where a fixture's bits read the same.
TEST(ProtReports, EachSensorBitHasAColumnOfItsOwn)
{
    struct Device {
        ProtReport kind;
        const char *prefix;          // the answer up to the sensor word
        int digits;                  // hex digits of the sensor word
        const char *suffix;          // the rest of the answer
        std::vector<int> bitToField; // bit -> 1-based field of the line
    };
    const Device devices[] = {
        {ProtReport::Gripper, "$2:ZAHVAT:STATE=S02E00I", 3, "L0C7B", {9, 7, 10, 12, 14, 11, 8, 13}},
        {ProtReport::Carrier, "$1:NOSIT:STATE=S0AE00I", 1, "L0C7B", {10, 9, 8, 7}},
        {ProtReport::Lift,
         "$3:LIFT:STATE=S10E00F2I",
         4,
         "O00",
         {11, 12, 13, 14, 3, 4, 5, 6, 10, 15, 16, 17, 18, 7, 8, 9}},
    };
    for (const Device &d : devices) {
        // The table has one entry per bit, so its size is both the number of bits to try and the
        // number of sensor columns.
        const int fields = static_cast<int>(d.bitToField.size());
        for (int bit = 0; bit < fields; ++bit) {
            char word[8];
            // Padded to the width the device sends: bit 3 of the gripper gives 008, expected in
            // field 12.
            std::snprintf(word, sizeof word, "%0*X", d.digits, 1u << bit);
            const std::string line = std::string("12:00:00:000:  ANS>") + d.prefix + word + d.suffix;
            SCOPED_TRACE(line);
            const auto body = Body(ProtReportBytes(d.kind, Rows({line}), 1, 1, LT_CALIB()));
            ASSERT_EQ(body.size(), 1u);
            std::vector<std::string> cells;
            std::size_t at = 0;
            // Each cell ends with a semicolon, so text after the last one would not be collected.
            for (std::size_t semi; (semi = body[0].find(';', at)) != std::string::npos; at = semi + 1)
                cells.push_back(body[0].substr(at, semi - at));
            // The sensor columns are taken as one unbroken block starting at the lowest field: 7
            // to 14 for the gripper, 7 to 10 for the carrier, 3 to 18 for the lift.
            const int first = *std::min_element(d.bitToField.begin(), d.bitToField.end());
            // Must stop the test here, because the loop below indexes cells up to this count.
            ASSERT_GE(static_cast<int>(cells.size()), first - 1 + fields);
            for (int field = first; field < first + fields; ++field)
                EXPECT_EQ(cells[field - 1], field == d.bitToField[bit] ? "1" : "") << "field " << field;
        }
    }
}
