/*
 * Plays a terminal as a TCP server for one workstation at a time, recording the lines, tracking
 * the screens shown, acknowledging lines and answering them by rules. One thread in Run() polls a
 * wake event, the listener and the connection; received bytes are cut into lines, and each line
 * updates the screens and sends or queues replies. Callers on other threads share this state under
 * mu_, which methods ending in Locked expect to be held already. Delayed lines wait in pending_
 * until Run() sends them. Text is UTF-8 inside and code page 1251 on the wire.
 */
#include "termsim/terminal_sim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace termsim
{
namespace
{

// The terminal speaks code page 1251; the simulator converts with iconv of its own so that it
// shares no conversion code with the workstation.
std::string Convert(const std::string &in, const char *to, const char *from)
{
    // When no converter can be opened, the text is returned unconverted.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    // A code page 1251 byte needs at most three bytes in UTF-8, and the other direction does not
    // grow, so four per input byte leave room to spare.
    std::string out(in.size() * 4 + 4, '\0');
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break;
        // An unconvertible or malformed byte: one "?" for it, then go on.
        if (dstLeft == 0)
            break;
        *dst++ = '?';
        --dstLeft;
        ++src;
        --srcLeft;
    }
    iconv_close(cd);
    // dstLeft is what was not written, so this cuts the buffer to the converted text.
    out.resize(out.size() - dstLeft);
    return out;
}

std::string ToWire(const std::string &utf8)
{
    return Convert(utf8, "CP1251", "UTF-8");
}

std::string FromWire(const std::string &cp1251)
{
    return Convert(cp1251, "UTF-8", "CP1251");
}

// Splits "A=1,B" into A -> "1" and B -> "". Each pair is cut at its first '=', so a value may
// contain more of them, and for a repeated key the last value wins.
std::map<std::string, std::string> ParseFields(const std::string &line)
{
    std::map<std::string, std::string> fields;
    // These two carry free text, so the rest of the line is one value, commas included:
    // "INF=a,b=c" gives INF -> "a,b=c".
    if (line.rfind("INF=", 0) == 0 || line.rfind("SCN=", 0) == 0) {
        fields[line.substr(0, 3)] = line.substr(4);
        return fields;
    }
    size_t start = 0;
    while (start <= line.size()) {
        size_t comma = line.find(',', start);
        if (comma == std::string::npos)
            comma = line.size();
        const std::string pair = line.substr(start, comma - start);
        const size_t eq = pair.find('=');
        if (eq == std::string::npos)
            fields[pair] = "";
        else
            fields[pair.substr(0, eq)] = pair.substr(eq + 1);
        start = comma + 1;
    }
    return fields;
}

// Replaces {KEY} in a rule's reply with that field of the received line: "X={N}" with N=5 gives
// "X=5". An unknown key becomes nothing, a '{' without a '}' stays as it is, and inserted values
// are not expanded again.
std::string Expand(const std::string &reply, const std::map<std::string, std::string> &fields)
{
    std::string out;
    for (size_t i = 0; i < reply.size();) {
        if (reply[i] == '{') {
            const size_t close = reply.find('}', i);
            if (close != std::string::npos) {
                auto it = fields.find(reply.substr(i + 1, close - i - 1));
                out += it == fields.end() ? std::string() : it->second;
                i = close + 1;
                continue;
            }
        }
        out.push_back(reply[i++]);
    }
    return out;
}

} // namespace

TerminalSim::TerminalSim(TermSimOptions options) : options_(std::move(options)) {}

TerminalSim::~TerminalSim()
{
    Stop();
}

// Milliseconds since Start(), from the steady clock so that changes of the system time do not
// shift due times.
double TerminalSim::NowMs() const
{
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    return double(ns - startNs_) / 1e6;
}

bool TerminalSim::ListenLocked()
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // Lets the port be bound again while connections from an earlier listener are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Once a listen has succeeded, port_ holds the real port, so listening again after
    // SetListening(false) returns to it even if options_.port was 0 and the system chose.
    a.sin_port = htons(port_ ? port_ : options_.port);
    // inet_pton takes a numeric IPv4 address only; a host name ends here as a bad address.
    if (::inet_pton(AF_INET, options_.address.c_str(), &a.sin_addr) != 1) {
        ::close(fd);
        error_ = "bad address " + options_.address;
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        error_ = std::string("bind/listen: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Stored only after every step has succeeded; the failing paths close fd themselves.
    listenFd_ = fd;
    return true;
}

bool TerminalSim::Start()
{
    std::lock_guard<std::mutex> g(mu_);
    if (running_)
        return true;
    // Set before the thread starts, because Run() measures due times from it.
    startNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    if (!ListenLocked())
        return false;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TerminalSim::Stop()
{
    if (!running_)
        return;
    // The flag comes before the wake-up, so the thread leaves its poll and finds stop_ set instead
    // of waiting out the timeout.
    stop_ = true;
    Wake();
    if (thread_.joinable())
        thread_.join();
    // Taken only after the join: Run() locks mu_ on each pass, and holding it while joining would
    // deadlock. The descriptors are also closed only once the thread no longer polls them.
    std::lock_guard<std::mutex> g(mu_);
    CloseConnLocked();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
    running_ = false;
}

uint16_t TerminalSim::Port() const
{
    std::lock_guard<std::mutex> g(mu_);
    return port_;
}

std::string TerminalSim::LastError() const
{
    std::lock_guard<std::mutex> g(mu_);
    return error_;
}

void TerminalSim::Wake()
{
    if (wakeFd_ >= 0) {
        // Several writes before the thread reads simply add up in the eventfd counter, and one
        // read clears them all.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t rc = ::write(wakeFd_, &one, sizeof one);
    }
}

void TerminalSim::SetAckMode(AckMode mode, int delayMs)
{
    std::lock_guard<std::mutex> g(mu_);
    // Applies to lines received from now on; acknowledgements already queued keep their due time.
    // The delay matters only in Delayed mode.
    options_.ack = mode;
    options_.ackDelayMs = delayMs;
}

void TerminalSim::RecordLocked(LineRecord::Dir dir, const std::string &text)
{
    // The operator's answer closes the screen it answers, as the terminal does.
    if (dir == LineRecord::ToWorkstation) {
        // Compared in upper case, so "yes" closes the screen as "YES" does; the recorded text
        // keeps its own case.
        std::string up = text;
        for (char &c : up)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        if (up.rfind("COD=", 0) == 0)
            screens_.bar.shown = false;
        else if (up.rfind("QOP=", 0) == 0)
            screens_.np.shown = false;
        else if (up == "YES" || up == "NO")
            screens_.yesNo.shown = false;
    }
    LineRecord r{dir, text, NowMs(), connections_};
    // The program may run for days: keep the recorder to the latest lines.
    constexpr size_t MaxRecords = 100000;
    // Drops the oldest 10000 lines at once, so the costly shift of the vector happens once per
    // 10000 lines and not for every new one.
    if (lines_.size() >= MaxRecords)
        lines_.erase(lines_.begin(), lines_.begin() + MaxRecords / 10);
    lines_.push_back(r);
    // Runs with mu_ held, on whichever thread recorded the line, so a listener must not call the
    // methods that lock mu_.
    if (listener_)
        listener_(r);
    changed_.notify_all();
}

bool TerminalSim::SendNowLocked(const std::string &wire)
{
    if (connFd_ < 0)
        return false;
    size_t done = 0;
    int waits = 0;
    while (done < wire.size()) {
        // The socket is non-blocking and may take only part of the text, hence the loop over done.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t rc = ::send(connFd_, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            // A workstation that stops reading holds the simulator for a second at most.
            if (errno == EAGAIN && ++waits <= 10) {
                pollfd p{connFd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(rc);
    }
    return true;
}

// Sends the bytes as given, with no conversion and no line end, so partial or malformed lines can
// be produced; the record holds them decoded.
bool TerminalSim::SendRaw(const std::string &bytes)
{
    std::lock_guard<std::mutex> g(mu_);
    if (!SendNowLocked(bytes))
        return false;
    RecordLocked(LineRecord::ToWorkstation, FromWire(bytes));
    return true;
}

bool TerminalSim::SendLine(const std::string &text)
{
    std::lock_guard<std::mutex> g(mu_);
    if (!SendNowLocked(ToWire(text) + options_.lineEnd))
        return false;
    RecordLocked(LineRecord::ToWorkstation, text);
    return true;
}

void TerminalSim::SendLater(const std::string &text, int delayMs)
{
    {
        std::lock_guard<std::mutex> g(mu_);
        // Needs no connection: the line stays queued until it is due and a workstation is
        // connected.
        pending_.push_back({NowMs() + delayMs, ToWire(text) + options_.lineEnd, text});
    }
    // Run() chose its poll timeout before this line existed; waking it makes it work out the wait
    // again.
    Wake();
}

int TerminalSim::AddRule(const Rule &rule)
{
    std::lock_guard<std::mutex> g(mu_);
    rules_[nextRule_] = rule;
    // Ids only count up, so one that was removed is not given out again.
    return nextRule_++;
}

void TerminalSim::RemoveRule(int id)
{
    std::lock_guard<std::mutex> g(mu_);
    rules_.erase(id);
}

void TerminalSim::ClearRules()
{
    std::lock_guard<std::mutex> g(mu_);
    rules_.clear();
}

bool TerminalSim::Connected() const
{
    std::lock_guard<std::mutex> g(mu_);
    return connFd_ >= 0;
}

int TerminalSim::Connections() const
{
    std::lock_guard<std::mutex> g(mu_);
    return connections_;
}

void TerminalSim::CloseConnLocked()
{
    if (connFd_ >= 0) {
        ::shutdown(connFd_, SHUT_RDWR);
        ::close(connFd_);
    }
    connFd_ = -1;
    // Half a line from the old connection must not be joined to the first bytes of the next. Other
    // queued lines stay in pending_ and go to the next workstation.
    partial_.clear();
    // Acknowledgements still due belong to the old connection.
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(), [](const Pending &p) { return p.text == "OK"; }),
        pending_.end());
    changed_.notify_all();
}

void TerminalSim::DropConnection()
{
    {
        std::lock_guard<std::mutex> g(mu_);
        CloseConnLocked();
    }
    Wake();
}

void TerminalSim::SetListening(bool on)
{
    {
        // Only the listener changes here; an open connection goes on working.
        std::lock_guard<std::mutex> g(mu_);
        if (on && listenFd_ < 0)
            ListenLocked();
        else if (!on && listenFd_ >= 0) {
            // The simulator's thread may be polling the listener: a close alone leaves it
            // listening until that poll gives it back, and a connect meanwhile is taken.
            ::shutdown(listenFd_, SHUT_RDWR);
            ::close(listenFd_);
            listenFd_ = -1;
        }
    }
    Wake();
}

ScreensView TerminalSim::Screens() const
{
    std::lock_guard<std::mutex> g(mu_);
    return screens_;
}

std::vector<LineRecord> TerminalSim::Lines() const
{
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
}

std::vector<std::string> TerminalSim::Received() const
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<std::string> out;
    for (const LineRecord &r : lines_)
        if (r.dir == LineRecord::FromWorkstation)
            out.push_back(r.text);
    return out;
}

// Counts what the recorder still holds, so ClearLines() starts the count anew; an empty prefix
// counts all received lines.
int TerminalSim::CountReceived(const std::string &prefix) const
{
    std::lock_guard<std::mutex> g(mu_);
    return int(std::count_if(lines_.begin(), lines_.end(), [&](const LineRecord &r) {
        return r.dir == LineRecord::FromWorkstation && r.text.rfind(prefix, 0) == 0;
    }));
}

void TerminalSim::ClearLines()
{
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
}

void TerminalSim::SetLineListener(std::function<void(const LineRecord &)> listener)
{
    std::lock_guard<std::mutex> g(mu_);
    listener_ = std::move(listener);
}

bool TerminalSim::WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Called without mu_, so the predicate may use the locking accessors. It runs at least
        // once, even with a timeout of 0.
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock<std::mutex> lk(mu_);
        // The short wait bounds the delay when a change falls between the check and the wait, or
        // when the predicate watches something that does not notify changed_.
        changed_.wait_for(lk, std::chrono::milliseconds(2));
    }
}

void TerminalSim::OnLineLocked(const std::string &wire)
{
    const std::string text = FromWire(wire);
    RecordLocked(LineRecord::FromWorkstation, text);
    const auto fields = ParseFields(text);
    // Only SHOW and HIDE have an effect; a hidden screen keeps the fields it was last shown with.
    auto show = [&](ScreenView &screen, const char *key) {
        auto it = fields.find(key);
        if (it == fields.end())
            return;
        if (it->second == "SHOW") {
            screen.shown = true;
            screen.fields = fields;
        } else if (it->second == "HIDE") {
            screen.shown = false;
        }
    };
    show(screens_.bar, "FORMBAR");
    show(screens_.np, "FORMNP");
    show(screens_.yesNo, "FORMYESNO");
    if (auto it = fields.find("INF"); it != fields.end())
        screens_.info = it->second;
    if (auto it = fields.find("SCN"); it != fields.end())
        screens_.scn = it->second;

    const std::string ok = ToWire("OK") + options_.lineEnd;
    // An immediate acknowledgement goes out before any rule's reply, since replies are queued even
    // with a delay of 0 and leave on a later pass of Run().
    if (options_.ack == AckMode::Immediate) {
        if (SendNowLocked(ok))
            RecordLocked(LineRecord::ToWorkstation, "OK");
    } else if (options_.ack == AckMode::Delayed) {
        pending_.push_back({NowMs() + options_.ackDelayMs, ok, "OK"});
    }

    for (auto it = rules_.begin(); it != rules_.end();) {
        Rule &r = it->second;
        // A rule matches anywhere in the line, and an empty "when" matches every line. All
        // matching rules answer, not just the first.
        if (text.find(r.when) == std::string::npos) {
            ++it;
            continue;
        }
        const std::string reply = Expand(r.reply, fields);
        pending_.push_back({NowMs() + r.delayMs, ToWire(reply) + options_.lineEnd, reply});
        // With times = 2 the first match leaves 1 and the second reaches 0 and removes the rule; 0
        // or less from the start means no limit.
        if (r.times > 0 && --r.times == 0)
            it = rules_.erase(it);
        else
            ++it;
    }
}

// partial_ carries an unfinished line over to the next read. Empty lines are skipped, so "\r\n"
// ends one line and not two; bytes beyond 4096 are dropped until the line end, and the shortened
// line is still handled.
void TerminalSim::OnBytesLocked(const char *data, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            if (!partial_.empty())
                OnLineLocked(partial_);
            partial_.clear();
        } else if (partial_.size() < 4096) {
            partial_.push_back(c);
        }
    }
}

void TerminalSim::Run()
{
    while (!stop_) {
        int timeout = 50;
        pollfd fds[3];
        int nfds = 0;
        {
            std::lock_guard<std::mutex> g(mu_);
            // Lines due: in order of their time, the ones queued first first.
            const double now = NowMs();
            // The stable sort keeps lines with equal due times in the order they were queued.
            std::stable_sort(pending_.begin(), pending_.end(),
                             [](const Pending &a, const Pending &b) { return a.dueMs < b.dueMs; });
            while (!pending_.empty() && pending_.front().dueMs <= now && connFd_ >= 0) {
                Pending p = pending_.front();
                pending_.erase(pending_.begin());
                if (SendNowLocked(p.bytes))
                    RecordLocked(LineRecord::ToWorkstation, p.text);
            }
            if (!pending_.empty()) {
                const double wait = pending_.front().dueMs - now;
                // Rounded up so that poll does not return just before the line is due: 12.3 ms
                // left gives 13. An overdue line still waiting for a connection gives a negative
                // value, raised to 1 because poll takes a negative timeout as no limit.
                timeout = std::clamp(int(wait) + 1, 1, 50);
            }
            fds[nfds++] = {wakeFd_, POLLIN, 0};
            if (listenFd_ >= 0)
                fds[nfds++] = {listenFd_, POLLIN, 0};
            if (connFd_ >= 0)
                fds[nfds++] = {connFd_, POLLIN, 0};
        }
        // Polled without mu_, so other threads can send or change settings meanwhile. Descriptors
        // may therefore have changed afterwards, which is why each is compared with the current
        // member below.
        const int rc = ::poll(fds, nfds, timeout);
        if (rc <= 0)
            continue;
        std::lock_guard<std::mutex> g(mu_);
        for (int i = 0; i < nfds; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == wakeFd_) {
                uint64_t v;
                // Resets the counter; left unread, it would make every later poll return at once.
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
            } else if (fds[i].fd == listenFd_ && listenFd_ >= 0) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                // A terminal serves one workstation: a new connection replaces the old one.
                CloseConnLocked();
                // Sends short lines right away instead of letting TCP hold them back to merge
                // them.
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                connFd_ = fd;
                ++connections_;
                // Each connection starts on a blank terminal: what it shows must be sent again.
                screens_.bar.shown = screens_.np.shown = screens_.yesNo.shown = false;
                changed_.notify_all();
            } else if (fds[i].fd == connFd_ && connFd_ >= 0) {
                char buf[4096];
                // A return of 0 means the workstation closed its side. EAGAIN and EINTR only mean
                // nothing could be read now, so the connection stays.
                const ssize_t n = ::recv(connFd_, buf, sizeof buf, 0);
                if (n > 0)
                    OnBytesLocked(buf, size_t(n));
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    CloseConnLocked();
            }
        }
    }
}

} // namespace termsim
