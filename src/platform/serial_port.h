#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A serial port on termios: raw 8-bit line, no flow control, opened exclusively and
// non-blocking; the time-outs become poll() deadlines. Nothing raises: a failed call returns
// false, sets Failed() and keeps errno in LastError().
class COM
{
public:
    // Escape codes (EscapeFunction) and purge flags (PurgeFlags), numbered as the callers know them.
    enum Escape { SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6 };
    enum Purge { PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8 };
    enum ModemStatus { MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80 };

    // Baud rate of a baud index, 0 for an index outside the table.
    static unsigned BaudRate(int baudIndex);
    // Milliseconds per byte that the time-outs allow at a baud index.
    static int MsPerByte(int baudIndex);
    // The device of port index i (0 = COM1): /dev/ttyS<i>.
    static std::string DeviceForIndex(int portIndex);

    COM() = default;
    ~COM() { Close(); }
    COM(const COM &) = delete;
    COM &operator=(const COM &) = delete;

    bool IsOpen() const { return fd_.Valid(); }
    // Opens DevicePath, or the device of PortIndex when DevicePath is empty; false when open already.
    bool Open();
    // Discards both queues, drops DTR and RTS and closes; true when not open or the close worked.
    bool Close();
    bool SetTimeout(int ms);
    bool WriteByte(uint8_t byte);
    bool Write(const void *buffer, size_t n);
    // Writes the request, then reads until replySize bytes came or ms passed after the write.
    bool Exchange(const void *request, size_t requestSize, void *reply, size_t replySize, int ms,
                  bool purgeFirst);
    bool ReadByte(uint8_t &byte);
    bool ReadByteAlt(uint8_t &byte) { return ReadByte(byte); }
    // True only when exactly n bytes arrived within the time-outs.
    bool Read(void *buffer, size_t n);
    uint8_t GetByte();
    bool PutByte(uint8_t byte) { return WriteByte(byte); }
    bool EscapeFunction(int code);
    bool PurgeFlags(int flags);
    int GetModemStatus();
    // Refreshes the error bits and the bytes waiting; errors -1 and status 0 on failure.
    bool ClearError();

    bool ApplyTimeouts();
    bool SetDtr(bool on);
    bool SetRts(bool on);
    // Bytes waiting in the input queue, 0 when closed.
    size_t InQueue();
    // Aborts and discards the output, discards the input.
    bool Purge();

    // Settings, read by Open.
    int PortIndex = 1;
    std::string DevicePath;
    int BaudIndex = 7;
    int Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int StopBits = 2; // 0 one, 1 one and a half (no termios form), 2 two
    int InQueueSize = 4096;
    int OutQueueSize = 4096;
    // Trace number n (0: no trace) writes each transfer to <TraceFolder>Debug/Stream<n>.log.
    int TraceNumber = 0;
    std::string TraceFolder;

    int Handle() const { return fd_.Get(); }
    size_t BytesWritten() const { return written_; }
    size_t BytesRead() const { return read_; }
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }
    bool Failed() const { return failed_; }
    int LastError() const { return lastError_; }
    int CommErrors() const { return commErrors_; }
    size_t CommStatus() const { return commStatus_; }
    int Timeout() const { return timeout_; }
    const std::string &TraceLine() const { return traceLine_; }

private:
    bool Fail(int error);
    bool WriteBytes(const uint8_t *bytes, size_t n, bool single);
    bool ApplyLine();
    bool SetModemLine(int bit, bool on);
    // Reads up to n bytes until n came or the deadline; the count read.
    size_t ReadUntil(uint8_t *buffer, size_t n, int totalMs, int intervalMs);
    void Trace(const std::string &line);

    UniqueFd fd_;
    size_t written_ = 0;
    size_t read_ = 0;
    bool dtr_ = false;
    bool rts_ = false;
    bool failed_ = false;
    int lastError_ = 0;
    int commErrors_ = 0;
    size_t commStatus_ = 0;
    int timeout_ = 100;
    int readInterval_ = 100;
    int perByte_ = 1;
    std::string traceLine_;
};

// One serial device of the machine.
struct SerialPortEntry {
    std::string name;   // "ttyS0", "ttyUSB0", ...
    std::string device; // "/dev/ttyS0"
    int comNumber = 0;  // n of "COM n" for ttyS<n-1>, else 0
};

// Lists the serial devices (ttyS* with hardware behind them, ttyUSB*, ttyACM*) found under
// sysClassTty, sorted by name; false when the folder cannot be read.
bool EnumSerialPorts(std::vector<SerialPortEntry> &list, const std::string &sysClassTty = "/sys/class/tty");
