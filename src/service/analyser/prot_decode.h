#pragma once

// The protocol analyser's core: the exchange-log lines that a history snapshot carries,
// turned back into rows of controller frames (a command row per request, an answer row
// per reply), each device's answers decoded into readable columns and the numbers the
// hardware panel and the reports need kept beside the cells. No window is involved:
// the analyser window shows the rows, the reports read them.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/adam_protocol.h"

// Which frames the analyser shows; every box is on at first.
struct PROT_FILTER {
    bool Nositel = true; // carrier frames
    bool Zahvat = true;  // gripper frames
    bool Lift = true;    // lift frames
    bool State = true;   // state requests and error-free state answers
    bool Raspak = true;  // unpacker frames and the unpacker half of the lift's letters
};

enum class ProtDevice : std::uint8_t { Other, Carrier, Gripper, Lift, Workstation };

// Columns of the grid (row 0 holds these titles).
inline constexpr int ProtColumnCount = 11;
const char *ProtColumnTitle(int column);

// The numbers each row keeps beside its cells.
enum ProtValue : int {
    ProtColour = 0,       // row colour 0x00RRGGBB, 0 = white
    ProtNosSensors = 1,   // carrier sensor byte
    ProtZahSensors = 2,   // gripper sensor word
    ProtLiftSensors = 3,  // lift sensor word
    ProtNosCode = 4,      // carrier rangefinder code
    ProtZahCode = 5,      // gripper rangefinder code
};

// A row's text: up to 23 bytes in the row itself (every answer a device gives fits), a
// longer one on the heap. A recording holds a million rows: a heap block for each of them
// would be that many allocations and as much fresh memory again.
class PROT_TEXT
{
public:
    PROT_TEXT() = default;
    PROT_TEXT(const PROT_TEXT &other) { Assign(other.View()); }
    // A text moved away from reads empty.
    PROT_TEXT(PROT_TEXT &&other) noexcept { Take(other); }
    PROT_TEXT &operator=(const PROT_TEXT &other)
    {
        Assign(other.View());
        return *this;
    }
    PROT_TEXT &operator=(PROT_TEXT &&other) noexcept
    {
        if (this != &other)
            Take(other);
        return *this;
    }
    PROT_TEXT &operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }

    std::string_view View() const;
    operator std::string_view() const { return View(); }
    bool operator==(std::string_view text) const { return View() == text; }

private:
    static constexpr std::size_t Room = 23; // the longest text held in the row
    void Assign(std::string_view text);
    void Take(PROT_TEXT &other) noexcept
    {
        heap_ = std::move(other.heap_);
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[Room] = 0;
    }

    std::unique_ptr<char[]> heap_; // a longer text; its size then at the start of bytes_
    char bytes_[Room + 1] = {};    // the text, its size last
};
std::ostream &operator<<(std::ostream &out, const PROT_TEXT &text);

// One decoded frame. The texts that follow from the numbers (state, error, sensor
// letters) are made when a cell is asked for, so a long recording costs little memory.
struct PROT_ROW {
    static constexpr std::size_t TimeChars = 13;
    char TimeBuf[TimeChars * 2 + 1] = {}; // column 0: 13 characters (UTF-8: up to 2 bytes each)
    // The one-byte members fill the time's last word: a recording holds millions of rows.
    ProtDevice Device = ProtDevice::Other;
    bool Answer = false;
    bool StateAnswer = false;   // an answer with the key STATE
    bool HasSensors = false;    // column 5 has letters
    bool LiftUnpackerLetters = false; // the lift's letters include the unpacker half
    PROT_TEXT Params;         // column 4
    // Column 3 in a command row (the command word); column 8 in an answer row whose
    // explanation is not one of the fixed texts.
    std::string Extra;
    const char *Fixed = nullptr; // column 8: a fixed text, or null
    int Values[6] = {};
    int Code = -1;              // column 6: the rangefinder code (carrier, gripper), -1 none
    int Floor = -1;             // column 6: the lift's floor digit, -1 none
    int StateNumber = -1;       // column 7, -1 none
    int Error = 0;              // column 9 when not 0
    int File = -1;              // index into the analyser's file list (column 10)

    std::string_view Time() const { return TimeBuf; }
    void SetTime(std::string_view t);
};

// The device's name as the grid shows it ("Носит", "Захват", "Подъём", "ПК", empty).
const char *ProtDeviceName(ProtDevice device);
// The text of one cell; `files` are the names the rows' File indexes point into.
std::string ProtCellText(const PROT_ROW &row, int column, const std::vector<std::string> &files);

// Ends the text at its first blank or ";" and returns that end.
std::size_t CutAtSeparator(std::string_view text);
// A time of day from a time text "hh:mm:ss:zzz": the decimal numbers that start at the
// character positions 0, 3, 6 and 9 (each 0 when missing), in milliseconds.
int ParseLogTime(std::string_view text);

// Decodes the lines of one exchange log. Each accepted frame that the filter lets through
// becomes one row at the end of `rows`, stamped with `file`.
class TProtDecoder
{
public:
    explicit TProtDecoder(const PROT_FILTER &filter) : filter_(filter) {}

    // Files larger than this are refused whole: a snapshot holds a few megabytes at most.
    static constexpr std::uint64_t MaxFileBytes = 512ull << 20;

    enum class FileResult { Read, Missing, Unreadable, TooLarge };

    // One log line (UTF-8). False when it yields no row.
    bool DecodeLine(std::string_view line, int file, std::vector<PROT_ROW> &rows);

    // The [Log] lines of a snapshot's bytes (code page 1251) as the INI reader would give
    // them: the first [Log] section, its keys "0" .. Count-1 in key order (the first of a
    // repeated key wins), empty values left out. Views into `bytes`, nothing copied.
    static std::vector<std::string_view> LogLines(std::string_view bytes);

    // Every line of the snapshot file (only a regular file is opened: a FIFO or device
    // would never end); progress (0..1000) is stored while it runs and `cancel` stops it.
    FileResult DecodeFile(const std::string &path, int file, std::vector<PROT_ROW> &rows,
                    std::atomic<int> *progress = nullptr, const std::atomic<bool> *cancel = nullptr);

private:
    FileResult DecodeWholeFile(const std::string &path, int file, std::vector<PROT_ROW> &rows,
                               std::atomic<int> *progress, const std::atomic<bool> *cancel);
    bool ShowCommand(const ADAM_MSG &msg, std::string_view time, int file, std::vector<PROT_ROW> &rows);
    bool ShowAnswer(const ADAM_MSG &msg, std::string_view time, int file, std::vector<PROT_ROW> &rows);

    PROT_FILTER filter_;
    ADAM_MSG msg_; // scratch of the line being decoded
};
