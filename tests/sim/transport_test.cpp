// The transports: UDP per controller and shared, TCP, the pty; ports and
// addresses chosen by the test.

#include "ctlsim/sim_frame.h"
#include "sim_fixture.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;
using ctlsim::ControllerSim;
using ctlsim::Transport;

namespace
{

// Reads from a stream until `lines` carriage returns came or the time is up.
std::string ReadLines(int fd, int lines, int timeoutMs)
{
    std::string got;
    // One deadline for the whole call, so data arriving in small pieces does not prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A stream keeps no message borders: one read may bring half a line or several. Counting the
    // carriage returns in all that has come copes with both, and the result may hold more than was
    // asked for.
    while (std::count(got.begin(), got.end(), '\r') < lines) {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        // Leaving here also keeps a negative time from poll, which would take it as waiting
        // without end.
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            break;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero means the other side closed, a negative value an error; what came before is still
        // returned.
        if (n <= 0)
            break;
        got.append(buf, size_t(n));
    }
    return got;
}

std::string Request(int addr, const char *cmd, const char *params)
{
    // The carriage return ends the request, and on a stream it is what parts one request from the
    // next.
    return ctlsim::BuildRequest(addr, cmd, params) + "\r";
}

void Move(ControllerSim &sim, Client &c)
{
    // The lift is left under way towards floor 2 after one simulated second. A failed ASSERT here
    // returns from Move only and does not end the calling test.
    ASSERT_EQ(c.Value(Device::Lift, "GO", "F=2"), "1");
    sim.Advance(1000);
}

} // namespace

TEST(Transport, PerControllerSocketsShareOneFreePortOnChosenAddresses)
{
    auto opt = TestOptions();
    opt.addresses = {"127.0.0.21", "127.0.0.22", "127.0.0.23"};
    ControllerSim sim(opt);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    // The port asked for was 0; this is the one actually bound, the same on all three addresses.
    ASSERT_NE(sim.Port(), 0);
    Client c(sim); // connected sockets: a reply from another address would not arrive
    EXPECT_EQ(c.Value(Device::Carrier, "READ", "VER", "VER"), "CTLSIM NOSIT 1.0");
    EXPECT_EQ(c.Value(Device::Gripper, "READ", "VER", "VER"), "CTLSIM ZAHVAT 1.0");
    EXPECT_EQ(c.Value(Device::Lift, "READ", "VER", "VER"), "CTLSIM LIFT 1.0");

    auto taken = opt;
    // The first simulator still holds this port on the same addresses, so the second must fail at
    // bind and say so.
    taken.port = sim.Port();
    ControllerSim second(taken);
    EXPECT_FALSE(second.Start());
    EXPECT_NE(second.LastError().find("bind"), std::string::npos);
}

TEST(Transport, EmergencyStopPerControllerAndShared)
{
    ControllerSim sim(TestOptions());
    ASSERT_TRUE(sim.Start());
    Client c(sim);
    Move(sim, c);
    ASSERT_TRUE(sim.Lift().moving);
    // The stop frame carries neither address nor sum, so the socket it arrives on decides which
    // controller it is for.
    c.Socket(Device::Carrier).Send("%\r\r"); // the carrier's controller only
    // Three frames are the GO, its reply and this stop. Without the wait, the check that the lift
    // still moves could pass before the stop had even arrived.
    ASSERT_TRUE(sim.WaitFor([&] { return sim.FrameCount() >= 3; }, 1000));
    EXPECT_TRUE(sim.Lift().moving);
    c.Socket(Device::Lift).Send("%\r\r");
    ASSERT_TRUE(sim.WaitFor([&] { return !sim.Lift().moving; }, 1000));
    EXPECT_EQ(sim.Lift().error, 2);

    auto opt = TestOptions();
    // One address now serves all three devices, so the stop sent below reaches the lift's
    // controller along with the others.
    opt.transport = Transport::UdpShared;
    ControllerSim shared(opt);
    ASSERT_TRUE(shared.Start());
    Client cs(shared);
    EXPECT_EQ(cs.Value(Device::Carrier, "READ", "VER", "VER"), "CTLSIM NOSIT 1.0"); // all on one socket
    EXPECT_EQ(cs.Value(Device::Gripper, "READ", "VER", "VER"), "CTLSIM ZAHVAT 1.0");
    Move(shared, cs);
    cs.Socket(Device::Lift).Send("%\r\r");
    ASSERT_TRUE(shared.WaitFor([&] { return !shared.Lift().moving; }, 1000));
}

TEST(Transport, TcpCarriesAllThreeAndDropsOnLinkLoss)
{
    auto opt = TestOptions();
    opt.transport = Transport::Tcp;
    ControllerSim sim(opt);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(sim.Port());
    // The TCP connection is made to the third address, and that one connection serves all three
    // devices.
    inet_pton(AF_INET, opt.addresses[2].c_str(), &sa.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    // Three requests go out in a single send, so the simulator has to split them at the carriage
    // returns.
    const std::string req = Request(1, "READ", "VER") + Request(2, "READ", "VER") + Request(3, "READ", "VER");
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test program.
    ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));
    const std::string got = ReadLines(fd, 3, 1000);
    EXPECT_NE(got.find("*1:NOSIT:VER="), std::string::npos) << got;
    EXPECT_NE(got.find("*2:ZAHVAT:VER="), std::string::npos) << got;
    EXPECT_NE(got.find("*3:LIFT:VER="), std::string::npos) << got;

    sim.SetLinkUp(false);
    char b;
    pollfd p{fd, POLLIN, 0};
    // poll also reports a closed connection as readable. The replies were read above, so the read
    // that follows meets the end of the stream and returns 0.
    ASSERT_EQ(::poll(&p, 1, 1000), 1);
    EXPECT_EQ(::read(fd, &b, 1), 0); // the controller closed the connection
    ::close(fd);
    // The same address and port are used to connect again below, so the link must come back on the
    // old port.
    sim.SetLinkUp(true);
    EXPECT_EQ(sim.LastError(), "");
    const int again = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(again, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0) << std::strerror(errno);
    ::close(again);
}

TEST(Transport, PseudoTerminalForTheSerialLink)
{
    auto opt = TestOptions();
    opt.transport = Transport::Pty;
    ControllerSim sim(opt);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    // O_NOCTTY keeps the pty from becoming the test program's controlling terminal.
    const int fd = ::open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << sim.PtyPath();
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    // Raw mode must be set before any traffic. A terminal's usual settings turn an incoming
    // carriage return into a newline, which ReadLines would not count, and echo input back to the
    // simulator.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const std::string req = Request(3, "STATE", "Z");
    ASSERT_EQ(::write(fd, req.data(), req.size()), ssize_t(req.size()));
    const std::string got = ReadLines(fd, 1, 1000);
    // "*3:LIFT:STATE=" has 14 characters. The state after it is left unchecked, and an empty
    // answer simply compares unequal.
    EXPECT_EQ(got.substr(0, 14), "*3:LIFT:STATE=");
    ::close(fd);
}

TEST(Transport, RefusesAnythingButLoopback)
{
    auto opt = TestOptions();
    // A single address outside loopback is enough for Start to refuse, though the other two are
    // fine.
    opt.addresses[1] = "192.168.2.102";
    ControllerSim sim(opt);
    EXPECT_FALSE(sim.Start());
    EXPECT_NE(sim.LastError().find("loopback"), std::string::npos);
}

TEST(Transport, EqualAddressesShareOneSocket)
{
    auto opt = TestOptions();
    // Carrier and gripper share the first address and are told apart by the number in the request;
    // the lift has its own.
    opt.addresses = {"127.0.0.71", "127.0.0.71", "127.0.0.72"};
    ControllerSim sim(opt);
    ASSERT_TRUE(sim.Start()) << sim.LastError();
    UdpClient shared("127.0.0.71", sim.Port());
    shared.Send(Request(1, "READ", "VER"));
    EXPECT_EQ(shared.Receive().substr(0, 13), "*1:NOSIT:VER=");
    shared.Send(Request(2, "READ", "VER"));
    EXPECT_EQ(shared.Receive().substr(0, 14), "*2:ZAHVAT:VER=");
    shared.Send(Request(3, "READ", "VER")); // the lift lives elsewhere
    // Silence is the expected result, so the wait is kept short.
    EXPECT_EQ(shared.Receive(150), "");
    Client c(sim);
    EXPECT_EQ(c.Value(Device::Lift, "READ", "VER", "VER"), "CTLSIM LIFT 1.0");
}
