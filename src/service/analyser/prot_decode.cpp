/*
 * Turns exchange-log lines into table rows, and rows into cell texts. DecodeFile streams the [Log]
 * section through LogStream into DecodeLine, which cuts out the frame, has AdamParse split it in
 * msg_ and passes it to ShowCommand or ShowAnswer; these apply the filter and append at most one
 * PROT_ROW. A file with keys out of order, or with more keys than its positive count, is read
 * again by DecodeWholeFile through LogLines. Rows keep numbers and short texts, and ProtCellText
 * words a cell when asked. Calls on one decoder share msg_, so they must not overlap.
 */
#include "service/analyser/prot_decode.h"

#include "base/codepage.h"
#include "base/error_catalogue.h"
#include "base/ini_file.h"
#include "base/text_numbers.h"
#include "control/device_states.h"
#include "model/warehouse_history.h"
#include "platform/memory.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

namespace
{

// Indexed by the same column numbers as the switch in ProtCellText, so a column moved here must
// move there too.
constexpr const char *kTitles[ProtColumnCount] = {"Время",     "Кому",      "От",         "Команда",
                                                   "Параметр",  "Датчики",   "Дальн.",     "Состояние",
                                                   "Пояснение", "Ошибка",    "Имя файла"};

// Red goes in the high byte: Rgb(255, 255, 198) is 0xFFFFC6.
constexpr int Rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }
constexpr int kWhite = Rgb(255, 255, 255);

constexpr std::size_t kLineChars = 1023;

// Explanations of the command words by their table index.
constexpr const char *kCommandTexts[] = {
    "Запрос стостояния",
    "Поехали",
    "Остановить",
    "Сброс ошибок",
    "Возобновить движение",
    "Управление мотором",
    "Получить ответ мотора",
    "Чтение",
    "Запись",
    "Выполнение операции распаковщика",
    "Обновление ПО",
    "Экстренная остановка",
    "Инициализировать грузовую операцию",
    "Очистить все уставки в FLASH памяти",
    "Записать данные об операции в FLASH",
    "Возврат захватчика на носитель",
    "Управление актуаторами",
};

// Wording for an answer of the form key and number: `ok` is shown for a nonzero value, `failed`
// for zero.
struct ANSWER_TEXT {
    const char *key;
    const char *ok;
    const char *failed;
};

constexpr ANSWER_TEXT kCarrierAnswers[] = {
    {"GO", "Носитель поехал", "ОТКАЗ движения"},
    {"READFLASH", "Флаг носителя найден", "ОТКАЗ - нет флага"},
    {"STOP", "Носитель остановлен", "ОТКАЗ остановки"},
    {"RESET", "Ошибка носителя сброшена", "ОТКАЗ сброса ошибки"},
    {"CLEARFLASH", "Очистка Flash носителя выполнена", "ОТКАЗ очистки Flash носителя"},
    {"RECFLASH", "Запись носителя выполнена", "ОТКАЗ записи в Flash"},
    {"WRITE", "Запись параметра носителя выполнена", "ОТКАЗ записи параметра"},
};

constexpr ANSWER_TEXT kGripperAnswers[] = {
    {"GO", "Захватчик поехал", "ОТКАЗ движения захватчика"},
    {"READFLASH", "Флаг захватчика найден", "ОТКАЗ - нет флага захватчика"},
    {"STOP", "Захватчик остановлен", "ОТКАЗ остановки захватчика"},
    {"RESET", "Ошибка захватчика сброшена", "ОТКАЗ сброса ошибки захватчика"},
    {"BACK", "Возврат захватчика начат", "ОТКАЗ возврата захватчика"},
    {"RESUME", "Продолжение операции захватчика", "ОТКАЗ продолжения захватчика"},
    {"CLEARFLASH", "Очистка Flash захватчика выполнена", "ОТКАЗ очистки Flash захватчика"},
    {"RECFLASH", "Запись захватчика выполнена", "ОТКАЗ записи в Flash захватчика"},
    {"WRITE", "Запись параметра захватчика выполнена", "ОТКАЗ записи параметра захватчика"},
};

constexpr ANSWER_TEXT kLiftAnswers[] = {
    {"MOTORCMD", "Прямое управление мотором", "ОТКАЗ прямого управления мотором"},
    {"GO", "Подъёмник поехал", "ОТКАЗ движения"},
    {"WRITE", "Запись параметра подъёмника выполнена", "ОТКАЗ записи параметра подъёмника"},
    {"PACK", "Управление распаковщиком", "ОТКАЗ управления распаковщиком"},
    {"ACTUATORS", "Управление актуаторами", "ОТКАЗ упр. актуаторами"},
    {"RESET", "Ошибка подъёмника сброшена", "ОТКАЗ сброса ошибки подъёмника"},
};

// A sensor bit and the text shown while it is set. The order of a table is the order on screen,
// which need not be the order of the bits.
struct LETTER {
    int bit;
    const char *text;
};

// Sensor value 9 has bits 3 and 0 set and reads "Д - - T ".
constexpr LETTER kCarrierLetters[] = {{3, "Д "}, {2, "П "}, {1, "З "}, {0, "T "}};
constexpr LETTER kGripperLetters[] = {{6, "П "}, {1, "Л "}, {2, "В "}, {0, "Г "},
                                      {7, "Н "}, {5, "Ц "}, {4, "Д "}, {3, "Б "}};
constexpr LETTER kLiftLetters[] = {{0, "н "}, {1, "1 "}, {2, "Н "}, {3, "2 "}, {4, "С "}, {5, "Т "},
                                   {6, "V"},  {7, "^"},  {8, "В "}, {9, "г "}, {10, "а "}, {11, "u "},
                                   {12, "о "}, {13, "П "}, {14, "С "}, {15, "Р "}};
constexpr int kLiftPlainLetters = 9; // the letters before the unpacker's half

// Each entry adds its text or a dash, so a clear bit keeps its place in the cell. `count` may stop
// short of the table's end.
template <std::size_t N> void AppendLetters(std::string &out, const LETTER (&letters)[N], int bits, int count = N)
{
    for (int i = 0; i < count; ++i)
        out += (bits >> letters[i].bit) & 1 ? letters[i].text : "- ";
}

// Hex digits of value[from, end) of at most 16 bits: every digit is shifted into an
// unsigned word, so a long field wraps instead of overflowing, and the low 16 bits stay.
int HexField(std::string_view value, std::size_t from)
{
    std::uint32_t v = 0;
    for (std::size_t i = from; i < value.size(); ++i)
        v = (v << 4) | static_cast<std::uint32_t>(HexDigitValue(value[i]));
    // The result lies in 0..65535 and is never negative, which leaves negative numbers free to
    // mean "no such field" in ProtCellText. The digits 12345 give 0x2345.
    return static_cast<int>(v & 0xFFFFu);
}

// Tests the letter at `pos` and then ends the value there, whether it matched or not, so
// that the field before it runs up to this letter. Nothing is read past a short value.
bool TakeField(std::string_view &value, std::size_t pos, char letter, int &field)
{
    // A value too short to hold the letter is left uncut, so fields further left can still be
    // taken from it. `field` changes only on a match.
    if (value.size() <= pos)
        return false;
    const bool here = value[pos] == letter;
    if (here)
        field = HexField(value, pos + 1);
    value = value.substr(0, pos);
    return here;
}

// Gives null for a key the device's table lacks and for a device without a table; ShowAnswer then
// shows the raw parameters. Keys are compared exactly, case included.
const ANSWER_TEXT *FindAnswer(ProtDevice device, std::string_view key)
{
    auto find = [key](const auto &table) -> const ANSWER_TEXT * {
        for (const ANSWER_TEXT &a : table)
            if (key == a.key)
                return &a;
        return nullptr;
    };
    switch (device) {
    case ProtDevice::Carrier: return find(kCarrierAnswers);
    case ProtDevice::Gripper: return find(kGripperAnswers);
    case ProtDevice::Lift: return find(kLiftAnswers);
    default: return nullptr;
    }
}

std::string StateCellText(const PROT_ROW &row)
{
    // A negative number means the answer held no state, and the cell stays empty. Numbers past a
    // device's last named state are shown as digits, so carrier state 14 reads "14".
    const int st = row.StateNumber;
    if (st < 0)
        return {};
    switch (row.Device) {
    case ProtDevice::Carrier:
        if (st <= 13)
            return CARRIER_STATE::StateText(st);
        break;
    case ProtDevice::Gripper:
        if (st <= 15)
            return GRIPPER_STATE::StateText(st);
        break;
    case ProtDevice::Lift:
        if (st <= 26)
            return LIFT_STATE::StateText(static_cast<std::uint32_t>(st));
        break;
    default: break;
    }
    return std::to_string(st);
}

std::string SensorCellText(const PROT_ROW &row)
{
    std::string out;
    // Tells a missing sensor field, which gives an empty cell, from one with no bit set, which
    // gives a row of dashes.
    if (!row.HasSensors)
        return out;
    switch (row.Device) {
    case ProtDevice::Carrier: AppendLetters(out, kCarrierLetters, row.Values[ProtNosSensors]); break;
    case ProtDevice::Gripper: AppendLetters(out, kGripperLetters, row.Values[ProtZahSensors]); break;
    case ProtDevice::Lift:
        AppendLetters(out, kLiftLetters, row.Values[ProtLiftSensors],
                      row.LiftUnpackerLetters ? 16 : kLiftPlainLetters);
        break;
    default: break;
    }
    return out;
}

} // namespace

// Without a heap block the text sits in bytes_ with its length in the last byte, read as unsigned
// so that lengths above 127 stay positive. With one, bytes_ holds the size instead, copied out by
// memcpy because a char array promises no alignment for size_t. The view ends with the next Assign
// or the object.
std::string_view PROT_TEXT::View() const
{
    if (!heap_)
        return {bytes_, static_cast<unsigned char>(bytes_[Room])};
    std::size_t size = 0;
    std::memcpy(&size, bytes_, sizeof size);
    return {heap_.get(), size};
}

void PROT_TEXT::Assign(std::string_view text)
{
    if (text.size() <= Room) {
        std::memmove(bytes_, text.data(), text.size()); // the text may be a view of this one
        bytes_[Room] = static_cast<char>(text.size());
        // Released after the copy, since the source may lie in this very block.
        heap_.reset();
        return;
    }
    // Made whole before the old text goes: the text may be a view of it.
    auto made = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(made.get(), text.data(), text.size());
    const std::size_t size = text.size();
    std::memcpy(bytes_, &size, sizeof size);
    bytes_[Room] = 0; // what the text reads once moved away: empty
    heap_ = std::move(made);
}

std::ostream &operator<<(std::ostream &out, const PROT_TEXT &text)
{
    return out << text.View();
}

void PROT_ROW::SetTime(std::string_view t)
{
    // Longer stamps are cut to the buffer, with one byte kept for the terminator.
    const std::size_t n = std::min(t.size(), sizeof TimeBuf - 1);
    std::memcpy(TimeBuf, t.data(), n);
    TimeBuf[n] = '\0';
}

const char *ProtColumnTitle(int column)
{
    return column >= 0 && column < ProtColumnCount ? kTitles[column] : "";
}

const char *ProtDeviceName(ProtDevice device)
{
    switch (device) {
    case ProtDevice::Carrier: return "Носит";
    case ProtDevice::Gripper: return "Захват";
    case ProtDevice::Lift: return "Подъём";
    case ProtDevice::Workstation: return "ПК";
    default: return "";
    }
}

// The device name goes under "Кому" for a command and under "От" for an answer. Extra likewise has
// two uses: the command word in a command row, and a free explanation in an answer row that has no
// fixed one.
std::string ProtCellText(const PROT_ROW &row, int column, const std::vector<std::string> &files)
{
    switch (column) {
    case 0: return std::string(row.Time());
    case 1: return row.Answer ? std::string() : ProtDeviceName(row.Device);
    case 2: return row.Answer ? ProtDeviceName(row.Device) : std::string();
    case 3: return row.Answer ? std::string() : row.Extra;
    case 4: return std::string(row.Params.View());
    case 5: return SensorCellText(row);
    case 6:
        // Columns share this cell: a position code goes first, and the floor is shown only when
        // there is no code.
        if (row.Code >= 0)
            return std::to_string(row.Code);
        if (row.Floor >= 0)
            return "Э=" + std::to_string(row.Floor);
        return {};
    case 7: return StateCellText(row);
    case 8: return row.Fixed ? std::string(row.Fixed) : row.Answer ? row.Extra : std::string();
    case 9: return row.Error != 0 ? std::to_string(row.Error) + ":" + GetErrorText(row.Error) : std::string();
    case 10:
        // `File` is an index into the caller's list; one outside it gives an empty cell instead of
        // a read past the end.
        return row.File >= 0 && row.File < static_cast<int>(files.size()) ? files[static_cast<std::size_t>(row.File)]
                                                                          : std::string();
    default: return {};
    }
}

// Gives the length of the text up to the first blank or semicolon, or the whole length when
// neither occurs: "GO;5" gives 2.
std::size_t CutAtSeparator(std::string_view text)
{
    const std::size_t end = text.find_first_of(" ;");
    return end == std::string_view::npos ? text.size() : end;
}

// Gives milliseconds since midnight from fixed positions: "01:02:03:045" is (62 * 60 + 3) * 1000 +
// 45 = 3723045. A part that is missing or does not start with a digit counts as 0.
int ParseLogTime(std::string_view text)
{
    auto number = [text](std::size_t pos) {
        int v = 0;
        for (std::size_t i = pos; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    return ((number(0) * 60 + number(3)) * 60 + number(6)) * 1000 + number(9);
}

// Returns true when a row was added. A line without a tag, one that does not parse and one the
// filter hides all return false and leave `rows` as it was.
bool TProtDecoder::DecodeLine(std::string_view line, int file, std::vector<PROT_ROW> &rows)
{
    if (line.empty())
        return false;
    // Owns the shortened text that `line` and `frame` then point into, so it must live to the end
    // of the function.
    std::string cut;
    if (line.size() > kLineChars) {
        cut = Utf8Left(line, kLineChars);
        line = cut;
    }
    bool command = true;
    // "CMD>" is looked for first, so a line holding both tags is taken as a command.
    std::size_t tag = line.find("CMD>");
    if (tag == std::string_view::npos) {
        tag = line.find("ANS>");
        if (tag == std::string_view::npos)
            return false;
        command = false;
    }
    // The stamp "hh:mm:ss:zzz:" before the tag, without the blanks the log puts after it.
    const std::string time = Utf8Left(line.substr(0, tag), 13);
    std::string_view frame = line.substr(tag + 4);
    frame = frame.substr(0, CutAtSeparator(frame));
    // Bounded as AdamCopyText takes it (no bytes up to 32 at either end), copied once.
    frame = frame.substr(0, std::min(frame.size(), ADAM_MSG::TextSize - 1));
    frame = frame.substr(0, frame.find('\0'));
    // Compared as unsigned, or bytes from 128 up would count as blanks where char is signed.
    // Spaces have already ended the frame, so what this trims is tabs and other control bytes.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!frame.empty() && blank(frame.front()))
        frame.remove_prefix(1);
    while (!frame.empty() && blank(frame.back()))
        frame.remove_suffix(1);
    std::memcpy(msg_.text, frame.data(), frame.size());
    msg_.text[frame.size()] = '\0';
    if (!AdamParse(msg_))
        return false;
    return command ? ShowCommand(msg_, time, file, rows) : ShowAnswer(msg_, time, file, rows);
}

// The address picks the device, its filter and its colour. Every filter is tested before the row
// is added, so a hidden command leaves nothing to undo. An unlisted address is still shown, in
// white and without a device name.
bool TProtDecoder::ShowCommand(const ADAM_MSG &msg, std::string_view time, int file, std::vector<PROT_ROW> &rows)
{
    ProtDevice device = ProtDevice::Other;
    int colour = kWhite;
    switch (msg.address) {
    case 1:
        if (!filter_.Nositel)
            return false;
        device = ProtDevice::Carrier;
        colour = Rgb(255, 255, 198);
        break;
    case 2:
        if (!filter_.Zahvat)
            return false;
        device = ProtDevice::Gripper;
        colour = Rgb(193, 255, 193);
        break;
    case 3:
        if (!filter_.Lift)
            return false;
        device = ProtDevice::Lift;
        colour = Rgb(215, 235, 255);
        break;
    case 4: device = ProtDevice::Workstation; break;
    default: break;
    }
    if (!filter_.State && msg.commandIndex == ADAM_STATE)
        return false;
    if (!filter_.Raspak && msg.commandIndex == ADAM_PACK)
        return false;
    PROT_ROW &row = rows.emplace_back();
    row.SetTime(time);
    row.File = file;
    row.Device = device;
    row.Values[ProtColour] = colour;
    row.Params = msg.params;
    row.Extra = msg.command;
    // An index outside the table leaves the explanation empty; the command word in Extra still
    // shows.
    if (msg.commandIndex >= 0 && msg.commandIndex < static_cast<int>(std::size(kCommandTexts)))
        row.Fixed = kCommandTexts[msg.commandIndex];
    return true;
}

// Here the device comes from the command index, not from the address. The colours are paler than
// those of the commands to the same device.
bool TProtDecoder::ShowAnswer(const ADAM_MSG &msg, std::string_view time, int file, std::vector<PROT_ROW> &rows)
{
    ProtDevice device = ProtDevice::Other;
    int colour = kWhite;
    switch (msg.commandIndex) {
    case ADAM_NOSIT:
        if (!filter_.Nositel)
            return false;
        device = ProtDevice::Carrier;
        colour = Rgb(255, 255, 232);
        break;
    case ADAM_ZAHVAT:
        if (!filter_.Zahvat)
            return false;
        device = ProtDevice::Gripper;
        colour = Rgb(217, 255, 217);
        break;
    case ADAM_LIFT:
        if (!filter_.Lift)
            return false;
        device = ProtDevice::Lift;
        colour = Rgb(234, 244, 255);
        break;
    default: break;
    }
    // Both views point into `msg`, so they hold only until the next line is parsed.
    const std::string_view key = msg.hasKeyValue ? std::string_view(msg.key) : std::string_view();
    std::string_view value = msg.hasKeyValue ? std::string_view(msg.value) : std::string_view();
    // With state messages off, state answers are hidden only while their error is zero, so faults
    // stay visible. The value is cut to 6 characters so that just the two digits after E count:
    // "S05E00I9" is hidden, "S05E02I9" is kept.
    if (!filter_.State && key == "STATE" && value.size() > 3 && value[3] == 'E' &&
        HexField(value.substr(0, std::min<std::size_t>(value.size(), 6)), 4) == 0)
        return false;
    if (!filter_.Raspak && key == "PACK")
        return false;

    PROT_ROW &row = rows.emplace_back();
    row.SetTime(time);
    row.File = file;
    row.Device = device;
    row.Answer = true;
    row.Values[ProtColour] = colour;
    row.Params = msg.params;
    if (device == ProtDevice::Other)
        return true;

    if (key == "STATE") {
        row.StateAnswer = true;
        int field = 0;
        switch (device) {
        case ProtDevice::Carrier:
            row.Fixed = "Состояние носителя";
            if (TakeField(value, 8, 'L', field)) {
                row.Code = field;
                row.Values[ProtNosCode] = field;
            }
            if (TakeField(value, 6, 'I', field)) {
                row.Values[ProtNosSensors] = field;
                row.HasSensors = true;
            }
            break;
        case ProtDevice::Gripper:
            row.Fixed = "Состояние захватчика";
            // L stands two places further right than in the carrier's answer, which leaves room
            // for three sensor digits instead of one.
            if (TakeField(value, 10, 'L', field)) {
                row.Code = field;
                row.Values[ProtZahCode] = field;
            }
            if (TakeField(value, 6, 'I', field)) {
                row.Values[ProtZahSensors] = field;
                row.HasSensors = true;
            }
            break;
        default: // the lift; its output field (O at 13) carries nothing shown here
            row.Fixed = "Состояние подъёмника";
            // Ending the value at 13 leaves four digits after I, the 16 bits that kLiftLetters
            // names.
            value = value.substr(0, std::min<std::size_t>(value.size(), 13));
            if (TakeField(value, 8, 'I', field)) {
                row.Values[ProtLiftSensors] = field;
                row.HasSensors = true;
                // The filter's setting is kept with the row, so its sensor cell goes on reading
                // the same if the filter changes later.
                row.LiftUnpackerLetters = filter_.Raspak;
            }
            if (TakeField(value, 6, 'F', field))
                row.Floor = field;
            break;
        }
        // E and S stand at the same places for all three devices, so they are taken once, after
        // the fields to their right are gone.
        if (TakeField(value, 3, 'E', field))
            row.Error = field;
        if (TakeField(value, 0, 'S', field))
            row.StateNumber = field;
        return true;
    }

    if (device == ProtDevice::Lift && key == "MOTORANSWER") {
        row.Extra = "ответ мотора: " + std::string(value);
        return true;
    }
    if (device == ProtDevice::Lift && key == "READ") {
        row.Extra = "параметр: " + std::string(value);
        return true;
    }
    const ANSWER_TEXT *text = msg.hasKeyValue ? FindAnswer(device, key) : nullptr;
    // A carrier's GO with value 1 reads "Носитель поехал", with 0 "ОТКАЗ движения". A key without
    // wording shows the parameters as they came.
    if (text)
        row.Fixed = AnsiToInt(value) != 0 ? text->ok : text->failed;
    else
        row.Extra = row.Params.View();
    return true;
}

namespace
{

// Bytes below 0x80 mean the same in CP1251 and in UTF-8, so such a line can be decoded without
// conversion.
bool AsciiOnly(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

// The INI reader's rules on the bytes themselves: a recording of tens of megabytes is
// read without making a key and value string for every line. The writer puts the keys
// 0, 1, 2, ... in order, and while they come so the values are taken as they stand;
// keys in any other order are sorted by their index.
std::vector<std::string_view> TProtDecoder::LogLines(std::string_view bytes)
{
    // Gathers the values as views into `bytes`, so the caller must keep the bytes for as long as
    // it uses the returned lines.
    struct LogScanner : TIniScanner {
        bool inLog = false, haveCount = false, inOrder = true;
        long long count = 0;
        std::vector<std::string_view> ordered; // value i is key i's, while inOrder
        std::vector<std::pair<long long, std::string_view>> byIndex;
        bool OnSection(std::string_view name, bool) override
        {
            if (inLog)
                return false; // only the first [Log] counts
            inLog = IniNameEquals(name, "Log");
            return true;
        }
        bool OnParam(std::string_view key, std::string_view value, bool) override
        {
            if (!inLog)
                return true;
            long long index = 0;
            if (history::LogIndex(key, index)) {
                // While the keys come in order, a value's position is its key, and no index need
                // be stored.
                if (inOrder && index == static_cast<long long>(ordered.size())) {
                    ordered.push_back(value);
                    return true;
                }
                // The first key out of turn moves what was gathered into indexed form: after keys
                // 0 and 1, a key 3 turns the two values into pairs 0 and 1 and is then added as
                // pair 3.
                if (inOrder) {
                    inOrder = false;
                    byIndex.reserve(ordered.capacity());
                    for (std::size_t i = 0; i < ordered.size(); ++i)
                        byIndex.emplace_back(static_cast<long long>(i), ordered[i]);
                    // Swapping with an empty vector gives the memory back at once; clear() would
                    // keep it.
                    std::vector<std::string_view>().swap(ordered);
                }
                byIndex.emplace_back(index, value);
            } else if (!haveCount && IniNameEquals(key, "Count")) {
                haveCount = true;
                count = AnsiToInt(value.substr(0, std::min<std::size_t>(value.size(), 32)));
            }
            return true;
        }
    } scan;
    // Every key is a line of its own: the count of line ends bounds them, so the list
    // is allocated once rather than copied as it grows.
    scan.ordered.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    ScanIniBytes(bytes, scan);
    if (scan.inOrder) {
        std::vector<std::string_view> &lines = scan.ordered;
        // Drops keys at or above the count. A missing, zero or negative count leaves no lines.
        if (static_cast<long long>(lines.size()) > std::max(scan.count, 0LL))
            lines.resize(static_cast<std::size_t>(std::max(scan.count, 0LL)));
        // Empty values go only after the cut above, which relies on position and key being equal.
        std::erase_if(lines, [](std::string_view v) { return v.empty(); });
        // `lines` is a reference, so a plain return would copy the vector.
        return std::move(lines);
    }
    // Stable, so that of equal keys the one first in the file comes first and is the one kept
    // below. With a count of 2, keys 2, 0, 0, 1 give the first 0 and then 1.
    std::stable_sort(scan.byIndex.begin(), scan.byIndex.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string_view> lines;
    lines.reserve(scan.byIndex.size());
    long long last = -1;
    for (const auto &[index, value] : scan.byIndex) {
        if (index == last || index >= scan.count)
            continue;
        // Noted before the test for an empty value, so an empty first entry still shuts out later
        // ones with the same key.
        last = index;
        if (!value.empty())
            lines.push_back(value);
    }
    return lines;
}

namespace
{

// The [Log] lines of a snapshot fed to a decoder while the file is read, for the layout
// the writer makes: keys 0, 1, 2, ... in order, "Count" after them. Anything else (a key
// out of order, a count below the keys seen) is left to the reader of the whole file.
struct LogStream : TIniScanner {
    TProtDecoder &decoder;
    const int file;
    std::vector<PROT_ROW> &rows;
    const std::atomic<bool> *cancel;
    bool inLog = false, haveCount = false, stop = false, unordered = false, cancelled = false;
    long long count = 0;
    long long next = 0; // the key the next line must have
    std::string utf8;

    LogStream(TProtDecoder &d, int f, std::vector<PROT_ROW> &r, const std::atomic<bool> *c)
        : decoder(d), file(f), rows(r), cancel(c)
    {
    }
    bool OnSection(std::string_view name, bool) override
    {
        if (inLog)
            return !(stop = true); // only the first [Log] counts
        inLog = IniNameEquals(name, "Log");
        return true;
    }
    bool OnParam(std::string_view key, std::string_view value, bool ascii) override
    {
        if (!inLog)
            return true;
        long long index = 0;
        if (history::LogIndex(key, index)) {
            // The rows made so far are no loss to the result: DecodeFile drops them and reads the
            // file again.
            if (index != next) {
                unordered = true;
                return !(stop = true);
            }
            ++next;
            // Looked at once in 1024 lines to keep the cost low. Relaxed order is enough, as the
            // flag guards no other data.
            if ((index & 1023) == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
                cancelled = true;
                return !(stop = true);
            }
            // The key is digits, so the line's flag is the value's.
            if (ascii) {
                decoder.DecodeLine(value, file, rows);
            } else {
                utf8 = Cp1251ToUtf8(value);
                decoder.DecodeLine(utf8, file, rows);
            }
        } else if (!haveCount && IniNameEquals(key, "Count")) {
            haveCount = true;
            count = AnsiToInt(value.substr(0, std::min<std::size_t>(value.size(), 32)));
        }
        return true;
    }
};

} // namespace

// Appends to `rows`, which may already hold other files' rows. Every result but Read leaves the
// row count as it was; a cancelled read also returns Read and keeps the rows made so far, so the
// caller must look at its own flag.
TProtDecoder::FileResult TProtDecoder::DecodeFile(const std::string &path, int file, std::vector<PROT_ROW> &rows,
                                                  std::atomic<int> *progress, const std::atomic<bool> *cancel)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) != 0)
        return FileResult::Missing;
    // Tested before open(), which could block on a named pipe.
    if (!S_ISREG(st.st_mode))
        return FileResult::Unreadable;
    if (static_cast<std::uint64_t>(st.st_size) > MaxFileBytes)
        return FileResult::TooLarge;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return FileResult::Unreadable;

    // The mark to which a failed or repeated read cuts the list back.
    const std::size_t start = rows.size();
    // Each line makes at most one row: the lines a file of this size can hold at the
    // least length a frame line has bound the rows, so the list is not copied as it grows.
    constexpr std::size_t kShortestLine = 24;
    rows.reserve(start + static_cast<std::size_t>(st.st_size) / kShortestLine + 1);
    // A long recording's rows fill hundreds of megabytes of fresh memory: in large
    // pages its first touch costs a fraction of the faults.
    AdviseLargeBuffer(rows.data() + start, (rows.capacity() - start) * sizeof(PROT_ROW));

    LogStream log(*this, file, rows, cancel);
    bool tooLarge = false;
    const int err = ScanIniFile(fd.Get(), log, [&](std::uint64_t total) {
        if (total > MaxFileBytes) // grew since it was looked at
            return !(tooLarge = true);
        // Progress is in thousandths: 5 MB of 20 MB gives 250. It is held at 999 until the rows
        // are final, and an empty file would divide by zero.
        if (progress && st.st_size > 0)
            progress->store(static_cast<int>(std::min<std::uint64_t>(total * 1000 / st.st_size, 999)),
                            std::memory_order_relaxed);
        return true;
    });
    if (err != 0 || tooLarge) {
        rows.resize(start);
        return err != 0 ? FileResult::Unreadable : FileResult::TooLarge;
    }
    // A cancelled scan skips both repeats below, which would read the whole file again against the
    // user's wish.
    if (!log.cancelled && log.unordered) {
        rows.resize(start);
        return DecodeWholeFile(path, file, rows, progress, cancel);
    }
    // Keys below the count only: none without a count, all when the count covers them.
    if (!log.cancelled && log.count < log.next) {
        // With keys 0 to 4 and a count of 3, two lines too many were decoded. The rows cannot
        // simply be cut to 3, because a line may have given no row, so the file is read again with
        // the count known.
        if (log.count > 0) {
            rows.resize(start);
            return DecodeWholeFile(path, file, rows, progress, cancel);
        }
        // No usable count means no lines, yet the file itself was read, so the result is still
        // Read.
        rows.resize(start);
    }
    if (progress)
        progress->store(1000, std::memory_order_relaxed);
    return FileResult::Read;
}

// The INI reader's rules on the whole file, for keys out of the writer's order.
TProtDecoder::FileResult TProtDecoder::DecodeWholeFile(const std::string &path, int file, std::vector<PROT_ROW> &rows,
                                                       std::atomic<int> *progress, const std::atomic<bool> *cancel)
{
    // The views in `lines` point into this string, so it must outlive the loop.
    std::string bytes;
    if (!history::ReadLogBytes(path, bytes))
        return FileResult::Unreadable;
    if (bytes.size() > MaxFileBytes) // grew since it was looked at
        return FileResult::TooLarge;

    const std::vector<std::string_view> lines = LogLines(bytes);
    const std::size_t n = lines.size();
    rows.reserve(rows.size() + n);
    std::string utf8;
    for (std::size_t i = 0; i < n; ++i) {
        if ((i & 1023) == 0) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                break;
            // Starts again from 0, even though the first pass may already have moved the progress
            // on. `n` is not zero inside the loop.
            if (progress)
                progress->store(static_cast<int>(i * 1000 / n), std::memory_order_relaxed);
        }
        // The views carry no flag from the scanner, unlike the values LogStream gets, so each line
        // is tested here.
        if (AsciiOnly(lines[i])) {
            DecodeLine(lines[i], file, rows);
        } else {
            utf8 = Cp1251ToUtf8(lines[i]);
            DecodeLine(utf8, file, rows);
        }
    }
    // Also reached after a cancel, so 1000 means that the work has ended, not that every line was
    // decoded.
    if (progress)
        progress->store(1000, std::memory_order_relaxed);
    return FileResult::Read;
}
