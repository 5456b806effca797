/*
 * Exchanges datagrams with a running simulator over real UDP sockets and builds the binary
 * setpoint records the tests store in it. Client keeps one connected UdpClient per device; Value
 * goes through Ask, which clears old replies, sends a request with its sum and waits for one
 * answer. The simulator must have started before a Client is built, because its port is read at
 * that moment. CarrierRecord and GripperRecord turn distances into codes through a calibration and
 * share one 90-byte layout.
 */
#include "sim_fixture.h"

#include "ctlsim/sim_frame.h"
#include "support/setpoint_block.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simtest
{

ctlsim::SimOptions TestOptions(bool manualClock)
{
    ctlsim::SimOptions o;
    // Port 0 lets the system choose a free port; sim.Port() tells which one after Start.
    o.port = 0;
    o.manualClock = manualClock;
    return o;
}

UdpClient::UdpClient(const std::string &address, uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Takes a numeric IPv4 address only, no host name. The connect that follows sends nothing for
    // UDP: it fixes the destination and makes the kernel drop datagrams from any other sender.
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    ::connect(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
}

UdpClient::~UdpClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool UdpClient::Send(const std::string &bytes)
{
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), 0);
    // Cleared on success, so LastErrno after a Send speaks of that Send alone.
    lastErrno_ = n < 0 ? errno : 0;
    return n == ssize_t(bytes.size());
}

std::string UdpClient::Receive(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return {};
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        lastErrno_ = errno;
        return {};
    }
    std::string s(buf, size_t(n));
    // A datagram holding nothing but line ends comes back empty, the same as a time-out.
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

Client::Client(const ctlsim::ControllerSim &sim)
{
    const auto &a = sim.Options().addresses;
    const bool shared = sim.Options().transport == ctlsim::Transport::UdpShared;
    // The sockets stand in the order of ctlsim::Index. On the shared transport all three go to the
    // third address, yet each device keeps its own socket.
    for (int i = 0; i < 3; ++i)
        sockets_.push_back(std::make_unique<UdpClient>(shared ? a[2] : a[size_t(i)], sim.Port()));
}

std::string Client::Ask(Device d, const std::string &command, const std::string &params, int timeoutMs)
{
    UdpClient &s = Socket(d);
    // Drops replies left from earlier requests, such as one that came after its time-out, so that
    // they are not taken for the answer to this one.
    while (!s.Receive(0).empty()) {
    }
    s.Send(ctlsim::BuildRequest(int(d), command, params) + "\r");
    return s.Receive(timeoutMs);
}

std::string Client::Value(Device d, const std::string &command, const std::string &params,
                          const std::string &key)
{
    static const char *words[] = {"NOSIT", "ZAHVAT", "LIFT"};
    const std::string r = Ask(d, command, params);
    const std::string want = key.empty() ? command : key;
    // For GO on the lift with no key given the head is "*3:LIFT:GO=", and the reply must begin
    // with it.
    const std::string head = "*" + std::to_string(int(d)) + ":" + words[ctlsim::Index(d)] + ":" + want + "=";
    if (r.rfind(head, 0) != 0)
        return "<none>";
    // The last colon parts the text from its sum, and the sum covers that colon too. The value is
    // what lies between the head and this colon.
    const size_t c = r.rfind(':');
    if (ctlsim::SumHex(r.substr(0, c + 1)) != r.substr(c + 1))
        return "<none>";
    return r.substr(head.size(), c - head.size());
}

std::vector<uint8_t> Block(int stopCode, int tempCode, int slowCode, double startPct, double tempPct,
                           double slowPct, int drive)
{
    return vexa3::test::SetpointBlock(stopCode, tempCode, slowCode, startPct, tempPct, slowPct, drive, 2000);
}

namespace
{

std::vector<uint8_t> Record(const std::string &name, const std::vector<uint8_t> &right,
                            const std::vector<uint8_t> &left, uint16_t get)
{
    // Layout: name from 0, right block 16 to 51, left block 52 to 87, and the get word at 88, low
    // byte first. Each block must be 36 bytes, or it would run into what follows.
    std::vector<uint8_t> r(90, 0);
    for (size_t i = 0; i < name.size(); ++i)
        r[i] = uint8_t(name[i]);
    std::copy(right.begin(), right.end(), r.begin() + 16);
    std::copy(left.begin(), left.end(), r.begin() + 52);
    r[88] = uint8_t(get & 0xFF);
    r[89] = uint8_t(get >> 8);
    return r;
}

} // namespace

std::vector<uint8_t> CarrierRecord(const ctlsim::Calibration &cal, int stop, double atCm)
{
    // Distances below 21 cm are raised to 21. With atCm 36 the right block gets the codes of 86,
    // 21 and 21 cm, the left block those of 21, 336 and 86 cm.
    auto code = [&](double cm) { return cal.CmToCode(std::max(21.0, cm)); };
    return Record("X" + std::to_string(stop),
                  Block(code(atCm + 50), code(atCm - 300), code(atCm - 50), 100, 25, 4, 1),
                  Block(code(atCm - 50), code(atCm + 300), code(atCm + 50), -100, -25, -4, 1), 0);
}

std::vector<uint8_t> GripperRecord(const ctlsim::Calibration &cal, int stop, bool take, double outCm,
                                   double homeCm)
{
    // Distances below 0 are raised to 0. With outCm 150 and homeCm 36 the right block gets the
    // codes of 150, 10 and 110 cm, the left block those of 36, 145 and 68 cm.
    auto code = [&](double cm) { return cal.CmToCode(std::max(0.0, cm)); };
    return Record("Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                  Block(code(outCm), code(outCm - 140), code(outCm - 40), 15, 10, 5, 2),
                  Block(code(homeCm), code(145), code(homeCm + 32), -15, -10, -5, 2), take ? 1 : 0);
}

std::string Hex(const std::vector<uint8_t> &b)
{
    return ctlsim::ToHex(b);
}

bool RunUntil(ctlsim::ControllerSim &sim, const std::function<bool()> &pred, double maxMs, double stepMs)
{
    // The condition is tested before each step, so one that already holds uses no time. With maxMs
    // 5000 and steps of 10 there are at most 501 steps, and the last is followed by a final test.
    // stepMs must be above zero.
    for (double t = 0; t <= maxMs; t += stepMs) {
        if (pred())
            return true;
        sim.Advance(stepMs);
    }
    return pred();
}

} // namespace simtest
