/*
 * Builds a semicolon-separated report from decoded answer rows and writes it to disk. The main
 * pass filters the requested grid rows by device, measures time from the first row used and
 * distance from the first non-zero rangefinder code, and appends one converted line per row. The
 * title strings, the bit-order tables and the order of the field calls together fix the columns,
 * so a change to one needs the same change in the others. Saving is a separate step that takes the
 * finished bytes.
 */
#include "service/analyser/prot_reports.h"

#include "base/codepage.h"
#include "base/file.h"
#include "base/serial_log.h"
#include "base/text_numbers.h"

#include <cstdio>
#include <cstring>

namespace
{

// The C, c and A of the second lines are Latin letters, as the spreadsheets of the
// service engineers expect them.
constexpr const char *kGripperHead1 = "Время;Время;Дальн;Дальн;Полож;Изм.полож;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;"
                                      "Состояние;Скорость;Ошибка;";
constexpr const char *kGripperHead2 = "Ч:М:C;Относ;Код;Изм;см;см;УЗЛ;УЗП;Г;В;Ц;Б;Н;Д;Состояние;см/c;;";
constexpr const char *kCarrierHead1 = "Время;Время;Дальн;Дальн;Полож;Изм.полож;Датч;Датч;Датч;Датч;Состояние;Скорость;"
                                      "Ошибка;";
constexpr const char *kCarrierHead2 = "Ч:М:C;Относ;Код;Изм;см;см;Д;П;Н;ТО;Состояние;см/c;;";
constexpr const char *kLiftHead1 = "Время;Время;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;Датч;"
                                   "Датч;Датч;Состояние;Ошибка;";
constexpr const char *kLiftHead2 = "Ч:М:C;Относ;ДC;ТО;ЗВН;ЗВВ;ПП;ПС;РЕ;ВЫС;A1У;A1В;A2У;A2В;РГ;РА;РП;РПЛ;;;";

// Sensor bits in the column order of the second header line: bit 1 goes under УЗЛ, bit 6 under
// УЗП, bit 0 under Г. Reordering the titles means reordering this table.
constexpr int kGripperBits[] = {1, 6, 0, 2, 5, 3, 7, 4};
constexpr int kCarrierBits[] = {3, 2, 1, 0};
// A permutation of bits 0 to 15, so each bit of the lift's sensor word gets one column; bit 4
// comes first, under ДC.
constexpr int kLiftBits[] = {4, 5, 6, 7, 13, 14, 15, 8, 0, 1, 2, 3, 9, 10, 11, 12};

// The separator follows the last field too, which is why the header lines also end with one.
void Field(std::string &line, const std::string &text)
{
    line += text;
    line += ';';
}

// Hours are not wrapped at 24. For example, 3723004 ms gives 01:02:03.004.
std::string TimeText(int ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return buf;
}

std::string SecondsText(double seconds)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    std::string s = buf;
    return DotToComma(s);
}

// A clear bit still produces an empty field, so the columns after it stay in place. The array
// length comes from the table, and its entries must be valid bit numbers for an int.
template <std::size_t N> void Bits(std::string &line, const int (&order)[N], int bits)
{
    for (int bit : order)
        Field(line, (bits >> bit) & 1 ? "1" : "");
}

} // namespace

const char *ProtReportDefaultName(ProtReport kind)
{
    switch (kind) {
    case ProtReport::Gripper: return "ReportZahvat";
    case ProtReport::Carrier: return "ReportNosit";
    default: return "ReportLift";
    }
}

ProtDevice ProtReportDevice(ProtReport kind)
{
    switch (kind) {
    case ProtReport::Gripper: return ProtDevice::Gripper;
    case ProtReport::Carrier: return ProtDevice::Carrier;
    default: return ProtDevice::Lift;
    }
}

// Commands fail the first test. Answers to other requests fail the prefix test, so their numbers
// never enter a report or set its starting time.
bool ProtReportUses(ProtReport kind, const PROT_ROW &row)
{
    return row.Answer && row.Device == ProtReportDevice(kind) && row.Params.View().starts_with("STATE=");
}

std::string ProtReportBytes(ProtReport kind, const std::vector<PROT_ROW> &rows, int start, int end,
                            const LT_CALIB &calibration)
{
    // Conversion runs on a local copy, so the caller's calibration stays as it was.
    LT_CALIB lt;
    lt.CopyCalibration(calibration);
    // Only cells 7 and 9 are asked for below; file names belong to column 10, so an empty list is
    // enough.
    const std::vector<std::string> noFiles;
    std::string out;
    const char *head1 = kind == ProtReport::Gripper ? kGripperHead1
                        : kind == ProtReport::Carrier ? kCarrierHead1
                                                      : kLiftHead1;
    const char *head2 = kind == ProtReport::Gripper ? kGripperHead2
                        : kind == ProtReport::Carrier ? kCarrierHead2
                                                      : kLiftHead2;
    out += Utf8ToCp1251(head1);
    out += "\r\n";
    out += Utf8ToCp1251(head2);
    out += "\r\n";

    // The two baselines are set separately, because the first row used may carry no rangefinder
    // code.
    bool haveTime = false, haveCode = false;
    int firstTime = 0, firstCode = 0;
    double firstPos = 0.0;
    const int last = static_cast<int>(rows.size()); // grid rows 1 .. size
    // Grid row 0 holds the titles, so grid row r is rows[r - 1]. A start below 1 is raised to 1,
    // and an end below the start skips the loop.
    for (int r = start < 1 ? 1 : start; r <= end && r <= last; ++r) {
        const PROT_ROW &row = rows[static_cast<std::size_t>(r - 1)];
        if (!ProtReportUses(kind, row))
            continue;
        const int t = ParseLogTime(row.Time());
        if (!haveTime) {
            haveTime = true;
            firstTime = t;
        }
        const double seconds = (t - firstTime) / 1000.0;
        std::string line;
        Field(line, TimeText(t));
        Field(line, SecondsText(seconds));
        // The lift has no distance or speed columns, so its line is finished here.
        if (kind == ProtReport::Lift) {
            Bits(line, kLiftBits, row.Values[ProtLiftSensors]);
            Field(line, ProtCellText(row, 7, noFiles));
            Field(line, ProtCellText(row, 9, noFiles));
            out += Utf8ToCp1251(line);
            out += "\r\n";
            continue;
        }
        const int code = row.Values[kind == ProtReport::Gripper ? ProtZahCode : ProtNosCode];
        double change = 0.0;
        // Code 0 is written as four empty fields, which keeps the sensor columns aligned, and it
        // never becomes the baseline.
        if (code == 0) {
            for (int i = 0; i < 4; ++i)
                Field(line, "");
        } else {
            const double pos = lt.CodeToPos(static_cast<std::uint16_t>(code));
            if (!haveCode) {
                haveCode = true;
                firstCode = code;
                firstPos = pos;
            }
            change = pos - firstPos;
            Field(line, std::to_string(code));
            Field(line, std::to_string(code - firstCode));
            Field(line, FloatToStrTenths(pos));
            Field(line, FloatToStrTenths(change));
        }
        if (kind == ProtReport::Gripper)
            Bits(line, kGripperBits, row.Values[ProtZahSensors]);
        else
            Bits(line, kCarrierBits, row.Values[ProtNosSensors]);
        Field(line, ProtCellText(row, 7, noFiles));
        // The first row used has zero seconds and gets an empty speed instead of a division by
        // zero; so does a row whose time is earlier than the first. A position going from 120 to
        // 170 cm in 2 s gives 25 cm/s.
        Field(line, seconds > 0 ? FloatToStrTenths(change / seconds) : std::string());
        Field(line, ProtCellText(row, 9, noFiles));
        out += Utf8ToCp1251(line);
        out += "\r\n";
    }
    return out;
}

std::string ProtReportWriteFailureText(const std::string &path)
{
    return "Невозможно открыть файл\n" + path;
}

bool SaveProtReport(const std::string &path, const std::string &bytes)
{
    int err = 0;
    if (ReplaceFileContents(path, bytes, &err))
        return true;
    // The log object may be absent; the caller learns of the failure from the result either way.
    if (SerialLog)
        SerialLog->Write("\nREPORT: Невозможно открыть файл " + path + " (" + std::strerror(err) + ")");
    return false;
}
