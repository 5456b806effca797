/*
 * Drives a serial line through a non-blocking descriptor and lists the serial devices found in
 * sysfs. Opening configures the line first and the time-outs second, and gives the descriptor up
 * again if either step fails. Writes and reads then go through one loop each, which tries the
 * system call, waits in poll() when nothing moved and stops at a deadline computed from the byte
 * count. Both loops share the byte counters and the error state, which the public calls reset
 * before a transfer. After it the input queue count is refreshed, and most calls also leave a
 * trace line.
 */
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

bool SetSerialCustomBaud(int fd, unsigned rate);

namespace
{

// The position in this table is the baud index, so the order matters: index 7 is 19200. MsPerByte
// has its own table in the same order.
const unsigned kBaudTable[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

speed_t SpeedConstant(unsigned rate)
{
    switch (rate) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    // B0 marks a rate without a termios constant. 56000 ends here, and ApplyLine then sets it
    // through SetSerialCustomBaud.
    default:
        return B0;
    }
}

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so a remainder below 1 ms already counts as expired; a passed
// deadline gives 0, never a negative value that poll() would take as "wait forever".
int MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Both numbers are always passed; a format that uses only the first ignores the second. Text
// beyond 63 characters is cut off.
std::string Format(const char *format, long a, long b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

unsigned COM::BaudRate(int baudIndex)
{
    if (baudIndex < 0 || baudIndex >= static_cast<int>(std::size(kBaudTable)))
        return 0;
    return kBaudTable[baudIndex];
}

// The values roughly follow 11 bits per byte: at 110 baud that is 100 ms, at 1200 baud about 9 ms.
// Index 7 and above, and a negative index, get 1 ms.
int COM::MsPerByte(int baudIndex)
{
    static const int table[] = {100, 35, 18, 9, 5, 3, 2};
    if (baudIndex >= 0 && baudIndex < static_cast<int>(std::size(table)))
        return table[baudIndex];
    return 1;
}

std::string COM::DeviceForIndex(int portIndex)
{
    return "/dev/ttyS" + std::to_string(portIndex);
}

// Always returns false, so that a caller can record the error and leave in one statement.
bool COM::Fail(int error)
{
    failed_ = true;
    lastError_ = error;
    return false;
}

bool COM::Open()
{
    if (IsOpen())
        return Fail(EBUSY);
    failed_ = false;
    lastError_ = 0;
    const std::string device = DevicePath.empty() ? DeviceForIndex(PortIndex) : DevicePath;
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        return Fail(errno);
    // ENOTTY is tolerated because a device without this request can still carry data.
    if (::ioctl(fd.Get(), TIOCEXCL) != 0 && errno != ENOTTY)
        return Fail(errno);
    // Linux sizes its queues itself: the queue sizes have nothing to set.
    if (InQueueSize == 0)
        InQueueSize = 4096;
    if (OutQueueSize == 0)
        OutQueueSize = 4096;
    // The descriptor moves into the member before the line is set up, because ApplyLine and
    // ApplyTimeouts work on fd_.
    fd_ = std::move(fd);
    ::tcflush(fd_.Get(), TCIOFLUSH);
    if (!ApplyLine() || !ApplyTimeouts()) {
        int error = lastError_;
        // Without this, IsOpen() would report true for a port whose set-up failed.
        fd_.Reset();
        return Fail(error);
    }
    return true;
}

bool COM::ApplyLine()
{
    termios t{};
    if (::tcgetattr(fd_.Get(), &t) != 0)
        return Fail(errno);
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With both at 0 a read returns at once with whatever is there; the waiting is left to poll()
    // in ReadUntil.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    switch (Parity) {
    case 0:
        break;
    case 1:
        t.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        t.c_cflag |= PARENB;
        break;
    // CMSPAR turns the parity bit into a constant: with PARODD it is always 1 (mark), without it
    // always 0 (space).
    case 3:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        return Fail(EINVAL);
    }
    if (Parity != 0)
        t.c_iflag |= INPCK;
    switch (StopBits) {
    case 0:
        break;
    case 2:
        t.c_cflag |= CSTOPB;
        break;
    default:
        return Fail(EINVAL); // one and a half stop bits do not exist with 8 data bits
    }
    const unsigned rate = BaudRate(BaudIndex);
    if (rate == 0)
        return Fail(EINVAL);
    const speed_t speed = SpeedConstant(rate);
    // For a rate without a constant, t keeps the speed that tcgetattr reported, and only the other
    // settings go out with tcsetattr.
    if (speed != B0) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    if (::tcsetattr(fd_.Get(), TCSANOW, &t) != 0)
        return Fail(errno);
    // Must follow tcsetattr: the helper reads the line settings back and replaces only the rate,
    // whereas a later tcsetattr with t would put the old speed back.
    if (speed == B0 && !SetSerialCustomBaud(fd_.Get(), rate))
        return Fail(errno);
    // The converters expect both modem lines low; a pseudo-terminal has none, which is no failure.
    SetModemLine(TIOCM_DTR, false);
    SetModemLine(TIOCM_RTS, false);
    dtr_ = false;
    rts_ = false;
    return true;
}

bool COM::Close()
{
    if (!IsOpen())
        return true;
    ::tcflush(fd_.Get(), TCIOFLUSH);
    SetModemLine(TIOCM_DTR, false);
    SetModemLine(TIOCM_RTS, false);
    // The output was flushed above, so no unsent bytes are left for the close to wait for.
    if (fd_.Reset() != 0)
        return Fail(errno);
    return true;
}

// The value is kept even when the port is closed: the call then returns false with EBADF, but the
// next Open applies it. A negative time counts as 0.
bool COM::SetTimeout(int ms)
{
    timeout_ = ms < 0 ? 0 : ms;
    return ApplyTimeouts();
}

bool COM::ApplyTimeouts()
{
    if (!IsOpen())
        return Fail(EBADF);
    // The time-outs are poll() deadlines taken at each call: read interval T, read and write
    // totals of m per byte plus T.
    readInterval_ = timeout_;
    // At index 6 (9600 baud, 2 ms per byte) and a time-out of 100 ms, a transfer of 10 bytes may
    // take 2 * 10 + 100 = 120 ms. A BaudIndex changed on an open port alters only this allowance,
    // not the line rate.
    perByte_ = MsPerByte(BaudIndex);
    return true;
}

// Changes just the given line and leaves the other as it is. A failed ioctl is not recorded here;
// errno stays for the caller to judge.
bool COM::SetModemLine(int bit, bool on)
{
    if (!IsOpen())
        return false;
    return ::ioctl(fd_.Get(), on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

// The wanted state is stored even when the port is closed, but Open lowers both lines again, so it
// has to be set after opening. A device without modem lines (ENOTTY or EINVAL) counts as success.
bool COM::SetDtr(bool on)
{
    dtr_ = on;
    if (IsOpen() && !SetModemLine(TIOCM_DTR, on) && errno != ENOTTY && errno != EINVAL)
        return Fail(errno);
    return true;
}

bool COM::SetRts(bool on)
{
    rts_ = on;
    if (IsOpen() && !SetModemLine(TIOCM_RTS, on) && errno != ENOTTY && errno != EINVAL)
        return Fail(errno);
    return true;
}

bool COM::EscapeFunction(int code)
{
    switch (code) {
    case SETRTS:
        return SetRts(true);
    case CLRRTS:
        return SetRts(false);
    case SETDTR:
        return SetDtr(true);
    case CLRDTR:
        return SetDtr(false);
    default:
        return Fail(EINVAL);
    }
}

bool COM::PurgeFlags(int flags)
{
    if (!IsOpen())
        return Fail(EBADF);
    // tcflush knows no difference between aborting and clearing, so either flag of a direction
    // discards that queue.
    const bool out = flags & (PURGE_TXABORT | PURGE_TXCLEAR);
    const bool in = flags & (PURGE_RXABORT | PURGE_RXCLEAR);
    if (!out && !in)
        return true;
    if (::tcflush(fd_.Get(), out && in ? TCIOFLUSH : (out ? TCOFLUSH : TCIFLUSH)) != 0)
        return Fail(errno);
    return true;
}

bool COM::Purge()
{
    if (!IsOpen())
        return false;
    return PurgeFlags(PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
}

// A result of 0 can mean that no line is raised, that the port is closed or that the query failed.
int COM::GetModemStatus()
{
    if (!IsOpen())
        return 0;
    int bits = 0;
    if (::ioctl(fd_.Get(), TIOCMGET, &bits) != 0)
        return 0;
    return ((bits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) ? MS_DSR_ON : 0) |
           ((bits & TIOCM_RNG) ? MS_RING_ON : 0) | ((bits & TIOCM_CAR) ? MS_RLSD_ON : 0);
}

// Leaves Failed() and LastError() alone, so the transfers can call it at their end without losing
// their own error.
bool COM::ClearError()
{
    if (!IsOpen())
        return false;
    // Linux keeps no pending line-error state that blocks the port: the bits stay 0.
    int waiting = 0;
    if (::ioctl(fd_.Get(), TIOCINQ, &waiting) != 0) {
        commErrors_ = -1;
        commStatus_ = 0;
        return false;
    }
    commErrors_ = 0;
    commStatus_ = static_cast<size_t>(waiting > 0 ? waiting : 0);
    return true;
}

size_t COM::InQueue()
{
    if (!IsOpen() || !ClearError())
        return 0;
    return commStatus_;
}

bool COM::WriteByte(uint8_t byte)
{
    written_ = 0;
    if (!IsOpen()) {
        Trace(Format("P=%02lX Not opened...\r\n", byte));
        return Fail(EBADF);
    }
    return WriteBytes(&byte, 1, true);
}

bool COM::Write(const void *buffer, size_t n)
{
    written_ = 0;
    if (!IsOpen()) {
        Trace(Format("W=%ld Not opened...\r\n", static_cast<long>(n)));
        return Fail(EBADF);
    }
    return WriteBytes(static_cast<const uint8_t *>(buffer), n, false);
}

// The deadline covers the whole transfer and is not extended by progress. Success means that the
// system accepted all bytes, not that they have left the line; after a failure written_ holds the
// part that was accepted.
bool COM::WriteBytes(const uint8_t *bytes, size_t n, bool single)
{
    failed_ = false;
    lastError_ = 0;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(perByte_ * static_cast<long>(n) + timeout_);
    while (written_ < n) {
        ssize_t rc = ::write(fd_.Get(), bytes + written_, n - written_);
        if (rc > 0) {
            written_ += static_cast<size_t>(rc);
            continue;
        }
        // EAGAIN (queue full) and EINTR are no errors here: they fall through to the wait below
        // and the write is tried again.
        if (rc < 0 && errno != EAGAIN && errno != EINTR) {
            Fail(errno);
            break;
        }
        const int left = MsLeft(deadline);
        pollfd p{fd_.Get(), POLLOUT, 0};
        // A poll() interrupted by a signal returns -1 and just repeats the loop; the time left is
        // computed anew, so signals cannot stretch the deadline.
        if (left == 0 || ::poll(&p, 1, left) == 0) {
            Fail(ETIMEDOUT);
            break;
        }
    }
    ClearError();
    const bool ok = written_ == n;
    if (single)
        Trace(ok ? Format("P=%02lX\r\n", bytes[0]) : Format("P=%02lX Err=%ld\r\n", bytes[0], lastError_));
    else
        Trace(ok ? Format("W=%ld\r\n", static_cast<long>(n))
                 : Format("W=%ld Err=%ld\r\n", static_cast<long>(n), lastError_));
    return ok;
}

// Running out of time is not recorded as an error: the caller sees it from a count below n. Only a
// real read error calls Fail, and the bytes read before it still count.
size_t COM::ReadUntil(uint8_t *buffer, size_t n, int totalMs, int intervalMs)
{
    size_t got = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    while (got < n) {
        ssize_t rc = ::read(fd_.Get(), buffer + got, n - got);
        if (rc > 0) {
            got += static_cast<size_t>(rc);
            continue;
        }
        if (rc < 0 && errno != EAGAIN && errno != EINTR) {
            Fail(errno);
            break;
        }
        int left = MsLeft(deadline);
        // The interval applies only after the first byte. With a total of 120 ms and an interval
        // of 50 ms, the first byte may take 120 ms, but then a silence of 50 ms ends the read. A
        // negative interval turns this off.
        if (got > 0 && intervalMs >= 0)
            left = std::min(left, intervalMs);
        pollfd p{fd_.Get(), POLLIN, 0};
        if (left == 0 || ::poll(&p, 1, left) == 0)
            break;
    }
    return got;
}

bool COM::ReadByte(uint8_t &byte)
{
    read_ = 0;
    if (!IsOpen()) {
        Trace("G: Not opened...\r\n");
        return Fail(EBADF);
    }
    failed_ = false;
    lastError_ = 0;
    read_ = ReadUntil(&byte, 1, perByte_ + timeout_, readInterval_);
    ClearError();
    if (read_ == 1) {
        Trace(Format("G=%02lX\r\n", byte));
        return true;
    }
    // ReadUntil left no error, so the byte simply did not come in time.
    if (lastError_ == 0)
        Fail(ETIMEDOUT);
    Trace(Format("G: Err=%ld\r\n", lastError_));
    return false;
}

bool COM::Read(void *buffer, size_t n)
{
    read_ = 0;
    if (!IsOpen()) {
        Trace(Format("R=%ld Not opened...\r\n", static_cast<long>(n)));
        return Fail(EBADF);
    }
    failed_ = false;
    lastError_ = 0;
    read_ = ReadUntil(static_cast<uint8_t *>(buffer), n, perByte_ * static_cast<int>(n) + timeout_,
                      readInterval_);
    ClearError();
    // Three outcomes are told apart: an error, a full read and a short one. A short read by
    // time-out returns false with Failed() still false; BytesRead() tells how much came, traced
    // for example as "R=10 (4)".
    if (failed_)
        Trace(Format("R=%ld Err=%ld\r\n", static_cast<long>(n), lastError_));
    else if (read_ == n)
        Trace(Format("R=%ld\r\n", static_cast<long>(n)));
    else
        Trace(Format("R=%ld (%ld)\r\n", static_cast<long>(n), static_cast<long>(read_)));
    return read_ == n;
}

// A received zero byte and a failed read both give 0; Failed() tells them apart.
uint8_t COM::GetByte()
{
    uint8_t byte = 0;
    return ReadByte(byte) ? byte : 0;
}

bool COM::Exchange(const void *request, size_t requestSize, void *reply, size_t replySize, int ms,
                   bool purgeFirst)
{
    // Drops leftovers of an earlier reply that would otherwise be taken for the start of this one.
    // A closed port is caught by the Write below.
    if (purgeFirst)
        Purge();
    if (!Write(request, requestSize))
        return false;
    // Interval -1 lets the reply pause between bytes as long as the total of ms holds. The reply
    // is not traced, so TraceLine() still shows the request.
    read_ = ReadUntil(static_cast<uint8_t *>(reply), replySize, ms, -1);
    ClearError();
    return read_ == replySize;
}

void COM::Trace(const std::string &line)
{
    // Kept even when no trace file is written, so TraceLine() works with TraceNumber 0.
    traceLine_ = line;
    if (TraceNumber == 0)
        return;
    // "Debug" is appended directly, so TraceFolder needs its own trailing slash; when empty, the
    // folder is relative to the working directory.
    const std::string folder = TraceFolder + "Debug";
    ::mkdir(folder.c_str(), 0777);
    char name[32];
    std::snprintf(name, sizeof name, "/Stream%d.log", TraceNumber);
    UniqueFd file(::open((folder + name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file.Valid())
        return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d: ", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    const std::string text = stamp + line;
    // One append per line; a failed trace write never fails the transfer.
    [[maybe_unused]] ssize_t rc = ::write(file.Get(), text.data(), text.size());
}

bool EnumSerialPorts(std::vector<SerialPortEntry> &list, const std::string &sysClassTty)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(sysClassTty, ec);
    if (ec)
        return false;
    // Collected apart from the caller's list, which stays unchanged when the function returns
    // false.
    std::vector<SerialPortEntry> found;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        const std::string name = it->path().filename().string();
        const bool legacy = name.rfind("ttyS", 0) == 0;
        if (!legacy && name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0)
            continue;
        // The kernel lists every possible 8250 port; only those with hardware have a known type.
        std::error_code dec;
        if (!fs::exists(it->path() / "device", dec))
            continue;
        if (legacy) {
            std::ifstream type(it->path() / "type");
            int value = 0;
            // A port whose type cannot be read is kept; only a readable 0 drops it.
            if (type && (type >> value) && value == 0)
                continue;
        }
        SerialPortEntry entry;
        entry.name = name;
        entry.device = "/dev/" + name;
        if (legacy) {
            const std::string digits = name.substr(4);
            // Fewer than six digits, and nothing else, keep std::stoi from throwing. "ttyS0" gives
            // 1 and "ttyS12" gives 13; other names keep 0.
            if (!digits.empty() && digits.size() < 6 &&
                std::all_of(digits.begin(), digits.end(),
                            [](unsigned char c) { return c >= '0' && c <= '9'; }))
                entry.comNumber = std::stoi(digits) + 1;
        }
        found.push_back(entry);
    }
    // Plain text order puts "ttyS10" before "ttyS2".
    std::sort(found.begin(), found.end(),
              [](const SerialPortEntry &a, const SerialPortEntry &b) { return a.name < b.name; });
    list = std::move(found);
    return true;
}
