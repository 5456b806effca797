/*
 * Drives the serial port class through a pseudo-terminal, so line settings, transfers, time-outs
 * and tracing run without hardware. A test opens the port on the slave name and then reads or
 * writes the master as the device would. Bytes cross between the two sides with a delay, so tests
 * wait on a descriptor before they look at what arrived. The device listing is checked separately
 * on a folder tree built to look like the system's own.
 */
#include "platform/serial_port.h"
#include "platform/socket_address.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace
{

// A pseudo-terminal: the port opens the slave, the test plays the device on the master.
struct Pty {
    UniqueFd master;
    std::string slave;
    // A constructor cannot return an error, so a failed step shows as an empty slave name, which a
    // test can assert on.
    Pty()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
        if (master.Valid() && ::grantpt(master.Get()) == 0 && ::unlockpt(master.Get()) == 0)
            slave = ::ptsname(master.Get());
        // Keep the master side raw so bytes pass unchanged.
        termios t{};
        if (master.Valid() && ::tcgetattr(master.Get(), &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(master.Get(), TCSANOW, &t);
        }
    }
    // Gathers chunks until at least n bytes are in, waiting up to 1000 ms for each. On a time-out
    // or read error it returns what it has, so a comparison shows the short text. A chunk is
    // appended whole, so the result can be longer than n.
    std::string Read(size_t n)
    {
        std::string out;
        while (out.size() < n && WaitDescriptor(master.Get(), true, false, false, 1000) == 1) {
            char buf[256];
            ssize_t rc = ::read(master.Get(), buf, sizeof buf);
            if (rc <= 0)
                break;
            out.append(buf, static_cast<size_t>(rc));
        }
        return out;
    }
    void Write(const std::string &s)
    {
        ASSERT_EQ(::write(master.Get(), s.data(), s.size()), (ssize_t)s.size());
    }
};

std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST(SerialPort, OpensRawAt19200With8N2AndNoFlowControl)
{
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    COM port;
    port.DevicePath = pty.slave;
    ASSERT_TRUE(port.Open()) << port.LastError();
    termios t{};
    ASSERT_EQ(::tcgetattr(port.Handle(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B19200);
    // CSIZE is a mask over several bits, so the masked value is compared instead of tested for
    // non-zero.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(::fcntl(port.Handle(), F_GETFL) & O_NONBLOCK);
    // A second open of the same object is refused and keeps the port.
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(port.IsOpen());
}

TEST(SerialPort, ParityAndBaudTable)
{
    EXPECT_EQ(COM::BaudRate(0), 110u);
    EXPECT_EQ(COM::BaudRate(7), 19200u);
    EXPECT_EQ(COM::BaudRate(9), 56000u);
    EXPECT_EQ(COM::BaudRate(11), 115200u);
    EXPECT_EQ(COM::BaudRate(12), 0u);
    // A byte with start bit, 8 data bits and 2 stop bits is 11 bits: 100 ms at 110 baud. At 19200
    // baud it is 0.57 ms, and the expected value is 1, not 0.
    EXPECT_EQ(COM::MsPerByte(0), 100);
    EXPECT_EQ(COM::MsPerByte(6), 2);
    EXPECT_EQ(COM::MsPerByte(7), 1);
    EXPECT_EQ(COM::DeviceForIndex(0), "/dev/ttyS0");

    Pty pty;
    COM port;
    port.DevicePath = pty.slave;
    port.Parity = 2;
    port.BaudIndex = 11;
    ASSERT_TRUE(port.Open());
    termios t{};
    ASSERT_EQ(::tcgetattr(port.Handle(), &t), 0);
    // A pseudo-terminal drops the hardware parity bits; the input check stays.
    EXPECT_TRUE(t.c_iflag & INPCK);
    EXPECT_EQ(::cfgetospeed(&t), B115200);
}

TEST(SerialPort, InvalidLineSettingsCloseTheDeviceAgain)
{
    struct Case {
        int baud, parity, stop;
    } cases[] = {{12, 0, 2}, {-1, 0, 2}, {7, 5, 2}, {7, 0, 1}};
    for (const Case &c : cases) {
        Pty pty;
        COM port;
        port.DevicePath = pty.slave;
        port.BaudIndex = c.baud;
        port.Parity = c.parity;
        port.StopBits = c.stop;
        EXPECT_FALSE(port.Open()) << c.baud << " " << c.parity << " " << c.stop;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(port.Failed());
        // The error must outlive the closing of the device inside the failed Open.
        EXPECT_EQ(port.LastError(), EINVAL);
    }
}

TEST(SerialPort, MissingDeviceFailsWithItsError)
{
    COM port;
    port.DevicePath = "/dev/vexa3-no-such-tty";
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.LastError(), ENOENT);
    // Closing a port that never opened counts as success, while transfers fail and the queries
    // give zero.
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Write("x", 1));
    EXPECT_EQ(port.InQueue(), 0u);
    EXPECT_EQ(port.GetModemStatus(), 0);
}

TEST(SerialPort, WritesReadsAndCountsWaitingBytes)
{
    Pty pty;
    COM port;
    port.DevicePath = pty.slave;
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.Write("&1:STATE:X:de\r", 14));
    EXPECT_EQ(port.BytesWritten(), 14u);
    EXPECT_EQ(pty.Read(14), "&1:STATE:X:de\r");

    pty.Write("*1:OK\r");
    // The wait returns as soon as one byte is there, so the loop goes on until all six are queued.
    for (int i = 0; i < 100 && port.InQueue() < 6; ++i)
        WaitDescriptor(port.Handle(), true, false, false, 10);
    EXPECT_EQ(port.InQueue(), 6u);
    char buf[16] = {};
    EXPECT_FALSE(port.Read(buf, 8)); // only 6 come within the time-out
    EXPECT_EQ(port.BytesRead(), 6u);
    // A failed Read still leaves the bytes that came in the buffer, and BytesRead says how many
    // are valid.
    EXPECT_EQ(std::string(buf, 6), "*1:OK\r");

    uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(byte));
    EXPECT_EQ(port.LastError(), ETIMEDOUT);
    pty.Write("Z");
    EXPECT_EQ(port.GetByte(), 'Z');
}

TEST(SerialPort, ExchangeWaitsForTheExpectedCount)
{
    Pty pty;
    COM port;
    port.DevicePath = pty.slave;
    ASSERT_TRUE(port.Open());
    pty.Write("stale");
    WaitDescriptor(port.Handle(), true, false, false, 500);
    char reply[4] = {};
    // Nothing answers: false after the given time, stale bytes purged first.
    EXPECT_FALSE(port.Exchange("?", 1, reply, 4, 30, true));
    // Zero shows that the five stale bytes were not counted as a reply.
    EXPECT_EQ(port.BytesRead(), 0u);
    EXPECT_EQ(pty.Read(1), "?");
    // The reply is queued before the request goes out, so Exchange must run without the purge here
    // or it would discard ABCD.
    pty.Write("ABCD");
    EXPECT_TRUE(port.Exchange("!", 1, reply, 4, 500, false));
    EXPECT_EQ(std::string(reply, 4), "ABCD");
}

TEST(SerialPort, TraceWritesOneLinePerTransfer)
{
    vexa3::test::TempDir dir;
    Pty pty;
    COM port;
    port.DevicePath = pty.slave;
    port.TraceNumber = 3;
    port.TraceFolder = dir.path();
    EXPECT_FALSE(port.WriteByte(0x41)); // not open yet
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.WriteByte(0x41));
    ASSERT_TRUE(port.Write("abc", 3));
    pty.Write("xy");
    WaitDescriptor(port.Handle(), true, false, false, 500);
    char buf[4];
    EXPECT_FALSE(port.Read(buf, 3));
    const std::string trace = ReadFile(dir.path() + "Debug/Stream3.log");
    // The R line holds the count asked for and, in brackets, the count that came: 3 asked, 2
    // received.
    const char *expected[] = {"P=41 Not opened...\r\n", "P=41\r\n", "W=3\r\n", "R=3 (2)\r\n"};
    size_t at = 0;
    for (const char *line : expected) {
        // Each line: "dd.MM.yyyy HH:mm:ss: " then the text.
        ASSERT_GE(trace.size(), at + 21) << trace;
        EXPECT_EQ(trace[at + 2], '.');
        EXPECT_EQ(trace.substr(at + 19, 2), ": ");
        EXPECT_EQ(trace.substr(at + 21, std::strlen(line)), line);
        at += 21 + std::strlen(line);
    }
    // Ending exactly at the file's size proves that nothing else, such as the opening, wrote a
    // line.
    EXPECT_EQ(at, trace.size());
}

TEST(SerialPort, ListsDevicesWithHardwareSortedByName)
{
    vexa3::test::TempDir dir;
    // A null type leaves the type file out, as for the USB and ACM entries below. The lambda
    // returns nothing because ASSERT needs a void function.
    auto make = [&](const std::string &name, const char *type) {
        const std::string d = dir.path() + name;
        ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((d + "/device").c_str(), 0755), 0);
        if (type)
            std::ofstream(d + "/type") << type << "\n";
    };
    make("ttyS0", "4");
    make("ttyS1", "0"); // no UART behind it
    make("ttyS10", "4");
    make("ttyS2", "4");
    make("ttyUSB0", nullptr);
    make("ttyACM1", nullptr);
    ASSERT_EQ(::mkdir((dir.path() + "tty5").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir.path() + "ttyS7").c_str(), 0755), 0); // no device link

    // The old entry must be gone afterwards: the listing replaces the content and does not append.
    std::vector<SerialPortEntry> list{{"old", "/dev/old", 9}};
    ASSERT_TRUE(EnumSerialPorts(list, dir.path()));
    std::vector<std::string> names;
    for (const auto &e : list)
        names.push_back(e.name);
    // The order is by plain text, so ttyS10 comes before ttyS2.
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM1", "ttyS0", "ttyS10", "ttyS2", "ttyUSB0"}));
    EXPECT_EQ(list[1].device, "/dev/ttyS0");
    // The number is the ttyS number plus one, so ttyS0 gives 1 and ttyS10 gives 11; a ttyUSB name
    // gives 0.
    EXPECT_EQ(list[1].comNumber, 1);
    EXPECT_EQ(list[2].comNumber, 11);
    EXPECT_EQ(list[4].comNumber, 0);

    EXPECT_FALSE(EnumSerialPorts(list, dir.path() + "missing"));
}
