/*
 * Serves simulated controllers over UDP, TCP, a pty or a framed UDP socket. One thread polls the
 * links, cuts the incoming bytes into frames, hands each request to the world and sends the reply,
 * while callers on other threads read and change the same world. That shared state is guarded by
 * mu_, and methods ending in Locked expect it to be held. Simulated time has no ticker: frames and
 * most getters first bring the world up to the present from a pair of base times. Start opens the
 * links before it launches the thread, and Stop joins the thread before it closes them.
 */
#include "ctlsim/controller_sim.h"

#include "ctlsim/sim_frame.h"
#include "ctlsim/sim_world.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace ctlsim
{

// One open endpoint of the simulator: a UDP socket, a TCP listener or
// connection, the pty's master side, or the framed UDP socket.
struct SimLink {
    enum class Kind { Udp, TcpListen, TcpConn, Pty, Quorin } kind = Kind::Udp;
    int fd = -1;
    int mask = 7;       // controllers served here (bit 1 << index); the address digit routes among them
    std::string buffer; // stream reassembly (TCP, pty)
    // Set when a read or send fails for good. The link is removed at the end of Run's pass, not at
    // once, because callers further up still hold a reference to it.
    bool dead = false;
    int keepFd = -1; // the pty's slave, held open so the master never sees a hang-up
    // The link owns both descriptors, so erasing it from links_ is what closes the socket or pty.
    ~SimLink()
    {
        if (fd >= 0)
            ::close(fd);
        if (keepFd >= 0)
            ::close(keepFd);
    }
};

// A reply held back by a Delay fault until WallMs() reaches dueWallMs. The link pointer is not
// owning, so an entry must go no later than its link: CloseLinksLocked clears the whole list and
// Run erases the entries of a dead link.
struct ControllerSim::Delayed {
    double dueWallMs;
    SimLink *link;
    sockaddr_storage peer;
    socklen_t peerLen;
    std::string bytes;
    int address;
};

// The result is not checked: on a socket that refuses the option no stamp arrives, and
// ReceiveStamped then reports an arrival time of 0.
void EnableArrivalStamps(int fd)
{
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
}

// Receives one datagram and returns its full length even when that exceeds len (MSG_TRUNC), so the
// caller has to compare the result with its buffer size. On input *plen is the room for the peer
// address, on return its length.
long ReceiveStamped(int fd, char *buf, size_t len, sockaddr_storage *peer, unsigned *plen, long long *arrivalNs)
{
    iovec iov{buf, len};
    // The control buffer is read through cmsghdr pointers, so it needs that type's alignment; it
    // has room for one time stamp.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr m{};
    m.msg_name = peer;
    m.msg_namelen = *plen;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &m, MSG_TRUNC);
    *plen = m.msg_namelen;
    *arrivalNs = 0;
    if (n < 0)
        return n;
    for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            // Copied out bytewise, as the payload of a control message need not be aligned for a
            // timespec. The stamp is real-time clock time, so it cannot be compared with
            // SteadyNs().
            timespec ts;
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            *arrivalNs = ts.tv_sec * 1000000000LL + ts.tv_nsec;
        }
    return n;
}

namespace
{

// An address outside 1..3 gives an empty word.
const char *DeviceWord(int address)
{
    switch (address) {
    case 1:
        return "NOSIT";
    case 2:
        return "ZAHVAT";
    case 3:
        return "LIFT";
    }
    return "";
}

// Monotonic, so setting the system's clock does not move simulated time.
long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Accepts the whole 127.x.x.x range by its top byte, which lets each controller have an address of
// its own. Only dotted numbers parse, so a host name such as "localhost" gives false.
bool IsLoopback(const std::string &a)
{
    in_addr ia{};
    return inet_pton(AF_INET, a.c_str(), &ia) == 1 && (ntohl(ia.s_addr) >> 24) == 127;
}

// Returns a bound, non-blocking socket, or -1 with the reason in err. Port 0 lets the kernel pick
// one, which LocalPort then reads back.
int OpenUdp(const std::string &addr, uint16_t port, std::string &err)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        // The message is built before the close, which could overwrite errno.
        err = "bind " + addr + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // The kernel stamps each datagram as it arrives, so a frame's time on the wire does
    // not include this thread's own wake-up.
    EnableArrivalStamps(fd);
    return fd;
}

// In host byte order; the zeroed address makes a failed query come out as 0.
uint16_t LocalPort(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    return ntohs(sa.sin_port);
}

} // namespace

// Opens no link and starts no thread, but the world exists from here on, so pallets and positions
// can be set before Start.
ControllerSim::ControllerSim(SimOptions options) : options_(std::move(options))
{
    world_ = std::make_unique<World>(options_.geometry);
    // The world calls this after a step, inside Advance and so with mu_ already held by whoever
    // advanced it. A true result ends the advance early, which is how a trigger's hold freezes
    // time in mid-interval.
    world_->afterStep = [this] { return AfterStepLocked(); };
    quorin_ = std::make_unique<QuorinSession>();
    delayed_ = new std::vector<Delayed>();
    startNs_ = SteadyNs();
}

// The thread uses delayed_, so it has to be joined before the list is freed.
ControllerSim::~ControllerSim()
{
    Stop();
    delete delayed_;
}

std::string ControllerSim::LastError() const
{
    std::lock_guard lk(mu_);
    return error_;
}

// Real milliseconds since startNs_, which Start sets anew. Due times, hold limits and the wall
// half of the time base are all on this scale.
double ControllerSim::WallMs() const
{
    return double(SteadyNs() - startNs_) / 1e6;
}

// Opens the links of the chosen transport. On failure error_ holds the reason and links may be
// left half made, so callers follow up with CloseLinksLocked. The port found is kept in port_, and
// a later call binds the same one, so peers need not learn a new port after a link break.
bool ControllerSim::OpenLinksLocked()
{
    std::string err;
    const auto &a = options_.addresses;
    for (const auto &addr : a) {
        if (!IsLoopback(addr)) {
            error_ = "not a loopback address: " + addr;
            return false;
        }
    }
    auto add = [&](SimLink::Kind k, int fd, int mask) {
        auto l = std::make_unique<SimLink>();
        l->kind = k;
        l->fd = fd;
        l->mask = mask;
        links_.push_back(std::move(l));
    };
    switch (options_.transport) {
    case Transport::UdpPerController: {
        // One socket per distinct address, shared by controllers of equal
        // addresses as the system shares its own. With port 0 the lift's socket
        // picks the port and the others must get the same one, because the
        // system sends to one port on every address.
        const int order[3] = {2, 0, 1};
        // A port the kernel picked for the first address may be taken on another one. With port 0
        // each round starts over with a new pick, up to 50 times.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const uint16_t want = port_ ? port_ : options_.port;
            uint16_t p = want;
            bool ok = true;
            for (int i : order) {
                // All controllers of a link have the same address, so comparing the lowest one in
                // its mask is enough. With equal addresses for controllers 0 and 1 and another for
                // 2, the order 2, 0, 1 gives one link of mask 4, then one of mask 1 that grows to
                // 1|2 = 3.
                auto same = std::find_if(links_.begin(), links_.end(), [&](auto &l) {
                    const int first = __builtin_ctz(unsigned(l->mask));
                    return a[size_t(first)] == a[size_t(i)];
                });
                if (same != links_.end()) {
                    (*same)->mask |= 1 << i;
                    continue;
                }
                const int fd = OpenUdp(a[size_t(i)], p, err);
                if (fd < 0) {
                    ok = false;
                    break;
                }
                // From the first bind on, p is a real port, and the remaining addresses must get
                // exactly that one.
                p = LocalPort(fd);
                add(SimLink::Kind::Udp, fd, 1 << i);
            }
            if (ok) {
                port_ = p;
                return true;
            }
            // Closes the sockets bound in this round, so that the next one finds no links to join.
            links_.clear();
            if (want != 0)
                break; // an explicit port that is taken stays taken
        }
        error_ = err;
        return false;
    }
    case Transport::UdpShared: {
        const int fd = OpenUdp(a[2], port_ ? port_ : options_.port, err);
        if (fd < 0) {
            error_ = err;
            return false;
        }
        port_ = LocalPort(fd);
        add(SimLink::Kind::Udp, fd, 7);
        return true;
    }
    case Transport::Tcp: {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets a restart or relink bind the port while connections of the previous listener still
        // linger in the TCP stack.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port_ ? port_ : options_.port);
        inet_pton(AF_INET, a[2].c_str(), &sa.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
            error_ = "tcp listen " + a[2] + ": " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        port_ = LocalPort(fd);
        add(SimLink::Kind::TcpListen, fd, 7);
        return true;
    }
    case Transport::Pty: {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the process.
        const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
            error_ = std::string("pty: ") + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        // Raw mode turns off echo and the translation of carriage return to newline; otherwise the
        // line discipline would send frames back and change their terminators.
        termios t{};
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        ptyPath_ = ptsname(fd);
        add(SimLink::Kind::Pty, fd, 7);
        // Without an open slave the master reports a hang-up at every poll and
        // the thread would spin while the system has the port closed.
        links_.back()->keepFd = ::open(ptyPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave gets the same raw settings. Failing to open it is not an error here; the link
        // then works without the held-open end.
        if (links_.back()->keepFd >= 0) {
            termios s{};
            if (tcgetattr(links_.back()->keepFd, &s) == 0) {
                cfmakeraw(&s);
                tcsetattr(links_.back()->keepFd, TCSANOW, &s);
            }
        }
        return true;
    }
    case Transport::FramedUdp: {
        // One socket on the lift's address carries all three controllers.
        const int fd = OpenUdp(a[2], port_ ? port_ : options_.port, err);
        if (fd < 0) {
            error_ = err;
            return false;
        }
        port_ = LocalPort(fd);
        // A new socket begins with a reset session, both at Start and after a link break.
        quorin_->Reset();
        add(SimLink::Kind::Quorin, fd, 7);
        return true;
    }
    }
    return false;
}

// The delayed replies go together with the links, because they point into them.
void ControllerSim::CloseLinksLocked()
{
    links_.clear();
    delayed_->clear();
}

// Does nothing and returns true when already running. On failure the links are closed again,
// running_ stays false and LastError tells why.
bool ControllerSim::Start()
{
    std::lock_guard lk(mu_);
    if (running_)
        return true;
    error_.clear();
    if (!OpenLinksLocked()) {
        CloseLinksLocked();
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    startNs_ = SteadyNs();
    // World time carries on from where it stood, so whatever was set up or advanced before Start
    // is kept and no time passes for the stopped period.
    simBase_ = world_->Now();
    wallBase_ = 0;
    stop_ = false;
    // All the state Run reads is set before the thread exists; the thread then waits for mu_ until
    // Start returns.
    running_ = true;
    linkUp_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The join happens without mu_, since Run needs the lock to finish its pass. The wake descriptor
// is closed only afterwards, because the thread polls it until then. port_ is kept, so a later
// Start asks for the same port.
void ControllerSim::Stop()
{
    if (!running_)
        return;
    stop_ = true;
    Wake();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lk(mu_);
    CloseLinksLocked();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
    running_ = false;
}

// Makes the thread's poll return at once, so it sees stop_ or a changed set of links. The write
// result can be ignored: an eventfd refuses a write only when its counter is full, and then it is
// readable anyway. Without a running thread this does nothing.
void ControllerSim::Wake()
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

uint16_t ControllerSim::Port() const
{
    std::lock_guard lk(mu_);
    return port_;
}

std::string ControllerSim::PtyPath() const
{
    std::lock_guard lk(mu_);
    return ptyPath_;
}

// ---------------------------------------------------------------- time

void ControllerSim::AdvanceToNowLocked()
{
    // The advancing_ test stops recursion: world_->Advance runs trigger acts, and the getters they
    // call come back here.
    if (options_.manualClock || !running_ || advancing_)
        return;
    // While held, both base times follow the present, so the held period is not made up for later.
    // The limit is real time; once it has passed, the hold ends by itself.
    if (held_) {
        if (WallMs() - heldSinceWall_ < holdLimitMs_) {
            simBase_ = world_->Now();
            wallBase_ = WallMs();
            return;
        }
        ReleaseHoldLocked();
    }
    // For example, with bases of 5000 simulated and 100 real ms and a speed of 10, at 300 real ms
    // the target is 5000 + 200 * 10 = 7000.
    const double target = simBase_ + (WallMs() - wallBase_) * options_.speed;
    const double d = target - world_->Now();
    if (d > 0) {
        advancing_ = true;
        world_->Advance(d);
        advancing_ = false;
        if (held_) {
            // The rest of the interval never happened: time goes on from the held moment.
            simBase_ = world_->Now();
            wallBase_ = WallMs();
        }
    }
}

// With a manual clock a hold does not cut an advance short, as time then moves only when the
// caller asks for it.
bool ControllerSim::AfterStepLocked()
{
    CheckTriggersLocked();
    return held_ && !options_.manualClock;
}

// Fires every pending trigger whose condition holds, each at most once. It runs after steps of the
// world and after each request handled, so conditions are judged between steps and not only when
// someone looks.
void ControllerSim::CheckTriggersLocked()
{
    bool pending = false;
    for (const TriggerSlot &t : triggers_)
        pending = pending || !t.fired;
    if (!pending)
        return;
    // One snapshot for the whole pass: a later trigger is judged by the state before the acts of
    // the earlier ones.
    SimView view;
    view.simMs = world_->Now();
    view.lift = world_->Lift();
    view.carrier = world_->Carrier();
    view.gripper = world_->Gripper();
    // Saved and restored instead of simply cleared, since this runs both inside an advance and
    // outside one, and an act that adds a trigger enters it again.
    const bool was = advancing_;
    const bool wasInAct = inAct_;
    advancing_ = true; // an act's own calls must not move time on
    inAct_ = true;
    // Goes by index and reads the size again each time, as an act may add or clear triggers and so
    // move the vector's storage.
    for (size_t i = 0; i < triggers_.size(); ++i) {
        if (triggers_[i].fired || !triggers_[i].trigger.when || !triggers_[i].trigger.when(view))
            continue;
        // Marked before the act runs, so a nested check cannot fire the same trigger again.
        triggers_[i].fired = true;
        const Trigger t = triggers_[i].trigger; // the act may add triggers
        // The act runs with mu_ held, and the public methods it calls lock mu_ again on the same
        // thread, so the mutex has to be a recursive one.
        if (t.act)
            t.act(*this);
        // The hold starts after the act. If a second trigger of the same pass also asks for a
        // hold, its device, command and limit replace the first one's.
        if (!t.holdUntil.empty()) {
            held_ = true;
            heldSinceWall_ = WallMs();
            holdDevice_ = t.holdDevice;
            holdUntil_ = t.holdUntil;
            holdLimitMs_ = t.holdLimitMs;
        }
    }
    advancing_ = was;
    inAct_ = wasInAct;
    changed_.notify_all();
}

// Starting again from the present keeps the real time spent in the hold from turning into a jump
// of the world.
void ControllerSim::ReleaseHoldLocked()
{
    held_ = false;
    simBase_ = world_->Now();
    wallBase_ = WallMs();
}

// Time is brought up to date first, so the new trigger does not see moments already past. A
// condition that is already true fires before this returns.
int ControllerSim::AddTrigger(Trigger trigger)
{
    std::lock_guard lk(mu_);
    AdvanceToNowLocked();
    triggers_.push_back(TriggerSlot{std::move(trigger), nextTriggerId_, false});
    const int id = nextTriggerId_++;
    CheckTriggersLocked();
    return id;
}

// An unknown id, or one removed by ClearTriggers, gives false, so WaitFired on it runs to its
// timeout.
bool ControllerSim::Fired(int id) const
{
    std::lock_guard lk(mu_);
    for (const TriggerSlot &t : triggers_)
        if (t.id == id)
            return t.fired;
    return false;
}

bool ControllerSim::WaitFired(int id, int timeoutMs)
{
    return WaitFor([&] { return Fired(id); }, timeoutMs);
}

// Also ends a hold in progress, so time runs on without the awaited request.
void ControllerSim::ClearTriggers()
{
    std::lock_guard lk(mu_);
    triggers_.clear();
    if (held_)
        ReleaseHoldLocked();
}

// Const to the caller, yet it steps the world up to now and may fire triggers on the calling
// thread, as do the other getters that advance first.
double ControllerSim::NowMs() const
{
    std::lock_guard lk(mu_);
    const_cast<ControllerSim *>(this)->AdvanceToNowLocked();
    return world_->Now();
}

double ControllerSim::WallNowMs() const
{
    return WallMs();
}

// The time so far is settled at the old factor before the bases move. Without that, going from
// speed 1 to 10 after 1000 ms would count those as 10000.
void ControllerSim::SetSpeed(double factor)
{
    std::lock_guard lk(mu_);
    AdvanceToNowLocked();
    simBase_ = world_->Now();
    wallBase_ = WallMs();
    options_.speed = factor;
}

// Works with either clock and without a running thread.
void ControllerSim::Advance(double ms)
{
    {
        std::lock_guard lk(mu_);
        AdvanceToNowLocked();
        advancing_ = true;
        world_->Advance(ms);
        advancing_ = false;
        // The extra time is added on top of the real-time course. Otherwise the world would be
        // ahead of its target and stand still until the clock had caught up.
        simBase_ += ms;
    }
    changed_.notify_all();
}

// The predicate is tried at least once, even with a timeout of 0. The timeout is real time.
bool ControllerSim::WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The predicate runs without the lock, so it may talk to the simulator
        // over the network; each getter it calls takes the lock by itself.
        if (pred())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Time-driven conditions change without a notification, so look again soon.
        std::unique_lock lk(mu_);
        // The lock is taken only after the predicate ran, so a notification in between can be
        // missed; the 2 ms limit bounds that delay.
        changed_.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(2)));
    }
}

// ms is simulated time and timeoutMs real time: at speed 10, 500 ms are reached after about 50
// real ms. With a manual clock another thread has to call Advance.
bool ControllerSim::WaitSimMs(double ms, int timeoutMs)
{
    const double until = NowMs() + ms;
    return WaitFor([&] { return NowMs() >= until; }, timeoutMs);
}

// ---------------------------------------------------------------- thread

void ControllerSim::Run()
{
    // Each pass has two locked halves around an unlocked poll: the first lists the descriptors,
    // the second serves them. During the poll other threads can use the simulator and even replace
    // the links.
    std::vector<pollfd> fds;
    std::vector<SimLink *> owners;
    char buf[8192];
    while (!stop_) {
        int timeout = 250; // nothing to do but wait for frames (Stop and link changes wake it)
        {
            std::lock_guard lk(mu_);
            // A link change asked for by a trigger's act is carried out here, where no socket is
            // being read.
            if (relinkPending_) {
                relinkPending_ = false;
                if (!linkUp_)
                    CloseLinksLocked();
                else
                    ChangeLinksLocked(true);
            }
            fds.clear();
            owners.clear();
            // Slot 0 is the wake descriptor and has no owner, so links start at index 1.
            fds.push_back(pollfd{wakeFd_, POLLIN, 0});
            owners.push_back(nullptr);
            for (auto &l : links_) {
                fds.push_back(pollfd{l->fd, POLLIN, 0});
                owners.push_back(l.get());
            }
            // Time is stepped on demand (every frame and getter brings the world up
            // to now), so a moving device needs only an occasional wake-up for
            // the waiters; WaitFor looks again every 2 ms by itself.
            if (world_->Busy() && !options_.manualClock)
                timeout = 20;
            // The cast cuts off the fraction, so one is added: a reply due in 3.7 ms gives a
            // timeout of 4 rather than 3, which would wake too early. An overdue reply gives 0.
            const double wall = WallMs();
            for (const auto &d : *delayed_)
                timeout = std::min(timeout, std::max(0, int(d.dueWallMs - wall) + 1));
        }
        ::poll(fds.data(), fds.size(), timeout);
        {
            std::lock_guard lk(mu_);
            AdvanceToNowLocked();
            // Reading resets the counter; left unread, it would make each following poll return at
            // once.
            if (fds[0].revents & POLLIN) {
                uint64_t v;
                [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof v);
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                SimLink *l = owners[i];
                // The link may have been destroyed while the lock was free. The stored pointer is
                // only compared until it is found among the living links.
                if (std::find_if(links_.begin(), links_.end(), [&](auto &p) { return p.get() == l; }) ==
                    links_.end())
                    continue;
                switch (l->kind) {
                case SimLink::Kind::Udp:
                    // At most 64 datagrams per pass, so a flood cannot keep the lock for good.
                    // What remains makes the next poll return at once.
                    for (int k = 0; k < 64; ++k) {
                        sockaddr_storage peer{};
                        socklen_t plen = sizeof peer;
                        const ssize_t n = ReceiveStamped(l->fd, buf, sizeof buf, &peer, &plen, &arrivalNs_);
                        if (n < 0)
                            break;
                        if (size_t(n) > sizeof buf)
                            continue; // larger than any frame: dropped
                        OnBytes(*l, 0, buf, size_t(n), &peer, plen);
                        // The stamp belongs to this datagram alone; frames from other kinds of
                        // link are recorded with 0.
                        arrivalNs_ = 0;
                    }
                    break;
                case SimLink::Kind::Quorin:
                    for (int k = 0; k < 64; ++k) {
                        sockaddr_storage peer{};
                        socklen_t plen = sizeof peer;
                        const ssize_t n = ::recvfrom(l->fd, buf, sizeof buf, MSG_TRUNC,
                                                     reinterpret_cast<sockaddr*>(&peer), &plen);
                        if (n < 0) break;
                        // The session gets two callbacks: one feeds the text it extracts into the
                        // usual frame path, the other sends its datagrams to this sender. Replies
                        // made in that path reach the session through Queue, not the socket, which
                        // is why OnBytes gets no peer.
                        if (size_t(n) > sizeof buf) continue;
                        // Each hello comes from a new socket: answer the sender's current address.
                        quorin_->Serve(
                            reinterpret_cast<const uint8_t*>(buf), size_t(n),
                            [&](const std::string& text) { OnBytes(*l, 0, text.data(), text.size(), nullptr, 0); },
                            [&](const std::string& d) {
                                // Checked again for each datagram, as a request served just before
                                // may have fired a trigger that took the link down.
                                if (linkUp_)
                                    ::sendto(l->fd, d.data(), d.size(), MSG_NOSIGNAL,
                                             reinterpret_cast<const sockaddr*>(&peer), plen);
                            });
                    }
                    break;
                case SimLink::Kind::TcpListen: {
                    // Non-blocking, so a client that has already gone gives -1 instead of stalling
                    // the thread. The new connection serves all three controllers by the default
                    // mask and is first polled in the next pass.
                    const int c = ::accept4(l->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c >= 0) {
                        auto nl = std::make_unique<SimLink>();
                        nl->kind = SimLink::Kind::TcpConn;
                        nl->fd = c;
                        links_.push_back(std::move(nl));
                    }
                    break;
                }
                case SimLink::Kind::TcpConn:
                case SimLink::Kind::Pty: {
                    const ssize_t n = ::read(l->fd, buf, sizeof buf);
                    if (n > 0)
                        OnBytes(*l, 0, buf, size_t(n), nullptr, 0);
                    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        // A pty master reads EIO while no one holds the slave open; keep it.
                        if (l->kind == SimLink::Kind::TcpConn)
                            l->dead = true;
                    }
                    break;
                }
                }
            }
            const double wall = WallMs();
            // The index moves on only when nothing was erased, since an erase shifts the next
            // entry into its place.
            for (size_t i = 0; i < delayed_->size();) {
                Delayed &d = (*delayed_)[i];
                if (d.dueWallMs <= wall) {
                    // Copied because the erase invalidates the reference, and the entry leaves the
                    // list before the send.
                    Delayed copy = d;
                    delayed_->erase(delayed_->begin() + long(i));
                    SendLocked(*copy.link, copy.bytes, &copy.peer, copy.peerLen, copy.address, "delayed");
                } else {
                    ++i;
                }
            }
            // Dead links go last, when nothing in this pass uses them any more, and the delayed
            // replies pointing to each go with it.
            std::erase_if(links_, [&](auto &l) {
                if (!l->dead)
                    return false;
                std::erase_if(*delayed_, [&](const Delayed &d) { return d.link == l.get(); });
                return true;
            });
            // This clock measures the thread that reads it, so the value is published here for
            // ThreadCpuMs to read from elsewhere.
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            threadCpuNs_ = ts.tv_sec * 1000000000LL + ts.tv_nsec;
        }
        changed_.notify_all();
    }
}

void ControllerSim::OnBytes(SimLink &link, size_t, const char *data, size_t n, const void *peer,
                            unsigned peerLen)
{
    if (link.kind == SimLink::Kind::Udp) {
        // A datagram carries one frame; a carriage return ends it, more lines may follow.
        size_t start = 0;
        // Runs one past the end, so a last frame without a terminator counts too: "ab\rcd" gives
        // "ab" at i = 2 and "cd" at i = 5. The test for i == n comes first and keeps data[n] from
        // being read.
        for (size_t i = 0; i <= n; ++i) {
            if (i == n || data[i] == '\r' || data[i] == '\n') {
                if (i > start)
                    OnFrame(link, std::string(data + start, i - start), peer, peerLen);
                start = i + 1;
            }
        }
        return;
    }
    link.buffer.append(data, n);
    size_t pos;
    // A stream may split or join frames anywhere, so only terminated lines are taken and the rest
    // waits in the buffer. The empty line between a carriage return and a newline is skipped.
    while ((pos = link.buffer.find_first_of("\r\n")) != std::string::npos) {
        std::string line = link.buffer.substr(0, pos);
        link.buffer.erase(0, pos + 1);
        if (!line.empty())
            OnFrame(link, line, nullptr, 0);
    }
    if (link.buffer.size() > 4096)
        link.buffer.clear(); // no frame is this long
}

void ControllerSim::RecordLocked(FrameRecord::Dir dir, int address, const std::string &text,
                                 const std::string &note)
{
    FrameRecord r;
    r.dir = dir;
    r.simMs = world_->Now();
    r.wallMs = WallMs();
    r.arrivalNs = dir == FrameRecord::Dir::In ? arrivalNs_ : 0;
    r.address = address;
    r.text = text;
    r.note = note;
    // When full, the older half is dropped in one go, so the costly shift does not happen for each
    // frame: at a capacity of 1000, 500 go and 500 stay.
    if (frames_.size() >= options_.recorderCapacity && !frames_.empty()) {
        const size_t drop = frames_.size() / 2;
        frames_.erase(frames_.begin(), frames_.begin() + long(drop));
        framesDropped_ += drop;
    }
    frames_.push_back(r);
    // Called with mu_ held, on whichever thread records the frame. The reference points into the
    // vector, so a listener must copy what it wants to keep.
    if (listener_)
        listener_(frames_.back());
}

// Takes one request through parsing, routing by address, fault rules, the recorder and the world,
// then builds and sends the reply. Each early return is a case without a reply, and all but the
// first leave a record.
void ControllerSim::OnFrame(SimLink &link, const std::string &text, const void *peer, unsigned peerLen)
{
    if (!linkUp_)
        return;
    SimRequest req;
    const ParseResult pr = ParseRequest(text, req);
    if (pr != ParseResult::Ok) {
        // Indexed by the value of ParseResult, so the order must match that enumeration; the empty
        // first entry stands for Ok.
        static const char *why[] = {"",           "not a request", "bad address",
                                    "no command", "no parameters", "bad sum"};
        RecordLocked(FrameRecord::Dir::In, 0, text, std::string("ignored: ") + why[int(pr)]);
        return;
    }
    // Comes before routing and fault rules: the stop carries no address, no rule can swallow it,
    // and it gets no reply.
    if (req.kind == SimRequest::Kind::EmergencyStop) {
        RecordLocked(FrameRecord::Dir::In, 0, text, "emergency stop");
        world_->EmergencyStop(link.mask); // every controller that heard it
        if (held_ && holdUntil_ == "%")
            ReleaseHoldLocked();
        CheckTriggersLocked();
        return;
    }
    const int addr = req.address;
    // Controller n has bit n-1, so address 3 needs mask bit 4.
    if (addr > 3 || !(link.mask & (1 << (addr - 1)))) {
        RecordLocked(FrameRecord::Dir::In, addr, text, "ignored: not this controller");
        return;
    }
    const Device dev = Device(addr);
    const FaultRule *fault = nullptr;
    // The first matching rule wins, in the order they were added. An empty command matches any,
    // params need only be a prefix of the request's, and a negative count never runs out while 0
    // means used up.
    for (size_t i = 0; i < faults_.size(); ++i) {
        FaultRule &f = faults_[i];
        if (f.device != dev || (!f.command.empty() && f.command != req.command) || f.count == 0 ||
            req.params.compare(0, f.params.size(), f.params) != 0)
            continue;
        if (f.count > 0)
            --f.count;
        fault = &f;
        break;
    }
    // Indexed by the value of FaultRule::Kind, so the order must match that enumeration.
    static const char *kindName[] = {"silence", "bad sum", "wrong device", "wrong key",
                                     "refuse",  "delay",   "garbage",      "duplicate"};
    const std::string note = fault ? std::string("fault: ") + kindName[int(fault->kind)] : std::string();
    RecordLocked(FrameRecord::Dir::In, addr, text, note);
    // The hold ends when the awaited request arrives, even if a fault then leaves it unanswered.
    if (held_ && dev == holdDevice_ && req.command == holdUntil_)
        ReleaseHoldLocked();
    // Silence is the one fault that keeps the request from the world. With the others the command
    // is carried out and just the answer is disturbed, so a refused GO still starts the move if
    // the world accepts it.
    if (fault && fault->kind == FaultRule::Kind::Silence)
        return;
    std::optional<std::string> params = world_->Handle(dev, req);
    CheckTriggersLocked();
    if (!params)
        return;
    const bool summed = req.kind == SimRequest::Kind::Summed;
    std::string reply;
    const std::string &p = *params;
    if (fault) {
        const size_t eq = p.find('=');
        switch (fault->kind) {
        case FaultRule::Kind::WrongDevice:
            // The address stays right and only the word is wrong: 1 gets the word of 2, 2 that of
            // 3, and 3 that of 1.
            reply = BuildReply(addr, DeviceWord(addr % 3 + 1), p, summed);
            break;
        case FaultRule::Kind::WrongKey:
            // "GO=1" becomes "XX=1".
            reply = BuildReply(addr, DeviceWord(addr), "XX" + p.substr(eq), summed);
            break;
        case FaultRule::Kind::Refuse:
            // "GO=1" becomes "GO=0".
            reply = BuildReply(addr, DeviceWord(addr), p.substr(0, eq) + "=0", summed);
            break;
        case FaultRule::Kind::BadSum: {
            // Built with a sum even for a request without one, as there would be nothing to
            // falsify otherwise.
            reply = BuildReply(addr, DeviceWord(addr), p, true);
            const size_t c = reply.rfind(':');
            const unsigned v = unsigned(std::stoul(reply.substr(c + 1), nullptr, 16));
            char b[8];
            // One more than the right sum is wrong for every value; the mask wraps ff to 0.
            std::snprintf(b, sizeof b, "%x", (v + 1) & 0xFF);
            reply = reply.substr(0, c + 1) + b;
            break;
        }
        // The remaining kinds leave the text as it is and take effect in how it is sent below.
        default:
            reply = BuildReply(addr, DeviceWord(addr), p, summed);
            break;
        }
    } else {
        reply = BuildReply(addr, DeviceWord(addr), p, summed);
    }
    // The answer is fixed now, from the present state; only its sending waits, by real time
    // whatever the speed factor. The peer is copied because the caller's address buffer is reused.
    if (fault && fault->kind == FaultRule::Kind::Delay) {
        Delayed d{};
        d.dueWallMs = WallMs() + fault->delayMs;
        d.link = &link;
        if (peer)
            std::memcpy(&d.peer, peer, std::min<size_t>(peerLen, sizeof d.peer));
        d.peerLen = socklen_t(peerLen);
        d.bytes = reply + "\r";
        d.address = addr;
        delayed_->push_back(d);
        return;
    }
    // The junk goes out as a terminated line of its own, ahead of the proper reply.
    if (fault && fault->kind == FaultRule::Kind::Garbage)
        SendLocked(link, "JUNK\x7f#\r", peer, peerLen, addr, note);
    SendLocked(link, reply + "\r", peer, peerLen, addr, note);
    if (fault && fault->kind == FaultRule::Kind::Duplicate)
        SendLocked(link, reply + "\r", peer, peerLen, addr, note);
}

// Records the reply without its terminator and then writes it. The record is made first, so it
// tells what was sent, not that it arrived.
void ControllerSim::SendLocked(SimLink &link, const std::string &bytes, const void *peer, unsigned peerLen,
                               int address, const std::string &note)
{
    if (!linkUp_)
        return;
    std::string text = bytes;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    RecordLocked(FrameRecord::Dir::Out, address, text, note);
    switch (link.kind) {
    case SimLink::Kind::Udp:
        ::sendto(link.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, static_cast<const sockaddr *>(peer),
                 peerLen);
        break;
    case SimLink::Kind::TcpConn:
        // A full send buffer loses this reply but keeps the connection; any other error marks it
        // for removal. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        if (::send(link.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN)
            link.dead = true;
        break;
    case SimLink::Kind::Pty: {
        [[maybe_unused]] ssize_t n = ::write(link.fd, bytes.data(), bytes.size());
        break;
    }
    case SimLink::Kind::Quorin:
        // Nothing leaves here; the session hands its datagrams to the send callback in Run.
        quorin_->Queue(bytes);
        break;
    case SimLink::Kind::TcpListen:
        break;
    }
}

// ---------------------------------------------------------------- truth

#define CTLSIM_LOCKED(expr)                                                                                  \
    std::lock_guard lk(mu_);                                                                                 \
    const_cast<ControllerSim *>(this)->AdvanceToNowLocked();                                                 \
    expr

// Number 0 empties the place; any other number replaces what stood there.
void ControllerSim::PutPallet(PlaceKey where, int number)
{
    CTLSIM_LOCKED(if (number == 0) world_->pallets.erase(where); else world_->pallets[where] = number;);
}

bool ControllerSim::RemovePallet(PlaceKey where)
{
    CTLSIM_LOCKED(return world_->pallets.erase(where) > 0;);
}

// 0 when the place is empty.
int ControllerSim::PalletAt(PlaceKey where) const
{
    CTLSIM_LOCKED(auto it = world_->pallets.find(where);
                  return it == world_->pallets.end() ? 0 : it->second;);
}

std::map<PlaceKey, int> ControllerSim::Pallets() const
{
    CTLSIM_LOCKED(return world_->pallets;);
}

void ControllerSim::SetGripperPallet(int number)
{
    CTLSIM_LOCKED(world_->gripperPallet = number; world_->gripperCargoMemo = number;);
}

int ControllerSim::GripperPallet() const
{
    CTLSIM_LOCKED(return world_->gripperPallet;);
}

// The result tells only whether a storage place holds the pallet. One that is just on the gripper
// gives false with *onGripper set, and *where stays untouched. The test for 0 keeps an empty
// gripper from matching number 0.
bool ControllerSim::FindPallet(int number, PlaceKey *where, bool *onGripper) const
{
    std::lock_guard lk(mu_);
    const_cast<ControllerSim *>(this)->AdvanceToNowLocked();
    if (onGripper)
        *onGripper = world_->gripperPallet == number && number != 0;
    for (const auto &[k, n] : world_->pallets) {
        if (n == number) {
            if (where)
                *where = k;
            return true;
        }
    }
    return false;
}

LiftView ControllerSim::Lift() const
{
    CTLSIM_LOCKED(return world_->Lift(););
}
CarrierView ControllerSim::Carrier() const
{
    CTLSIM_LOCKED(return world_->Carrier(););
}
GripperView ControllerSim::Gripper() const
{
    CTLSIM_LOCKED(return world_->Gripper(););
}

// A floor outside 0..2 is clamped, so 5 means floor 2.
void ControllerSim::SetLiftFloor(int floor)
{
    CTLSIM_LOCKED(world_->SetLiftHeight(world_->Geo().floorHeightCm[std::clamp(floor, 0, 2)]););
}
void ControllerSim::SetLiftHeight(double cm)
{
    CTLSIM_LOCKED(world_->SetLiftHeight(cm););
}
void ControllerSim::SetCarrier(double positionCm, int floor, int stop)
{
    CTLSIM_LOCKED(world_->SetCarrier(positionCm, floor, stop););
}
void ControllerSim::SetGripperPosition(double cm)
{
    CTLSIM_LOCKED(world_->SetGripper(cm););
}
void ControllerSim::SetActuatorsOut(bool out)
{
    CTLSIM_LOCKED(world_->SetActuatorsOut(out););
}

// Bytes that do not form a record, and the lift, which has no flash here, are ignored without a
// sign to the caller. A record of the same name is replaced.
void ControllerSim::StoreFlashRecord(Device d, const std::string &name, const std::vector<uint8_t> &record90)
{
    SetpointRecord r;
    if (!SetpointRecord::FromBytes(record90, r))
        return;
    r.name = name;
    CTLSIM_LOCKED(if (d != Device::Lift) world_->Flash(d)[name] = r;);
}

// Pass null for record90 to ask only whether the record exists.
bool ControllerSim::FlashRecord(Device d, const std::string &name, std::vector<uint8_t> *record90) const
{
    std::lock_guard lk(mu_);
    if (d == Device::Lift)
        return false;
    auto &f = world_->Flash(d);
    auto it = f.find(name);
    if (it == f.end())
        return false;
    if (record90)
        *record90 = it->second.Bytes();
    return true;
}

std::vector<std::string> ControllerSim::FlashNames(Device d) const
{
    std::lock_guard lk(mu_);
    std::vector<std::string> names;
    if (d != Device::Lift)
        for (const auto &[n, r] : world_->Flash(d))
            names.push_back(n);
    return names;
}

// Empty for the lift, which has no working record.
std::vector<uint8_t> ControllerSim::WorkingRecord(Device d) const
{
    std::lock_guard lk(mu_);
    return d == Device::Lift ? std::vector<uint8_t>{} : world_->Working(d).Bytes();
}

// False, with *block16 untouched, for the lift and for a device that has no set-up block yet.
bool ControllerSim::SetupBlock(Device d, std::vector<uint8_t> *block16) const
{
    std::lock_guard lk(mu_);
    if (d == Device::Lift || !world_->HasSetupBlock(d))
        return false;
    const auto b = world_->SetupBlock(d);
    if (block16)
        block16->assign(b.begin(), b.end());
    return true;
}

std::vector<uint8_t> ControllerSim::LiftSpeedTelegram(const std::string &which) const
{
    std::lock_guard lk(mu_);
    return world_->LiftSpeed(which);
}

int32_t ControllerSim::DriveRegister(int index) const
{
    CTLSIM_LOCKED(return world_->DriveRegister(index););
}
void ControllerSim::SetDriveRegister(int index, int32_t value)
{
    CTLSIM_LOCKED(world_->SetDriveRegister(index, value););
}
std::vector<uint8_t> ControllerSim::Firmware() const
{
    CTLSIM_LOCKED(return world_->Firmware(););
}
int ControllerSim::FirmwareUpdates() const
{
    CTLSIM_LOCKED(return world_->FirmwareUpdates(););
}
std::vector<std::string> ControllerSim::UnpackerLog() const
{
    CTLSIM_LOCKED(return world_->UnpackerLog(););
}
int ControllerSim::Restarts(Device d) const
{
    CTLSIM_LOCKED(return world_->Restarts(d););
}

// Like the setters after it, this first brings the world up to now, so the change counts from this
// moment and not for time already past.
void ControllerSim::RaiseError(Device d, int code, bool sticky)
{
    CTLSIM_LOCKED(world_->RaiseError(d, code, sticky););
}
void ControllerSim::SetStuck(Device d, bool stuck)
{
    CTLSIM_LOCKED(world_->SetStuck(d, stuck););
}
void ControllerSim::SetRangefinderOk(Device d, bool ok)
{
    CTLSIM_LOCKED(world_->SetRangefinderOk(d, ok););
}
void ControllerSim::DriveLocally(Device d, double percent)
{
    CTLSIM_LOCKED(world_->DriveLocally(d, percent););
}
void ControllerSim::PowerCycle(Device d)
{
    CTLSIM_LOCKED(world_->PowerCycle(d););
}
void ControllerSim::SetUnpackerSignals(bool connected, bool powered, bool fault)
{
    CTLSIM_LOCKED(world_->SetUnpackerSignals(connected, powered, fault););
}
void ControllerSim::SetHighCargo(bool on)
{
    CTLSIM_LOCKED(world_->SetHighCargo(on););
}
void ControllerSim::SetDriveSilent(bool on)
{
    CTLSIM_LOCKED(world_->SetDriveSilent(on););
}
void ControllerSim::SetInspection(bool on)
{
    CTLSIM_LOCKED(world_->SetInspection(on););
}
void ControllerSim::SetPutFailure(bool on)
{
    CTLSIM_LOCKED(world_->SetPutFailure(on););
}
void ControllerSim::SetCargoSensors(int mask)
{
    CTLSIM_LOCKED(world_->SetCargoSensorOverride(mask););
}
void ControllerSim::SetLiftMissDocking(int moves)
{
    CTLSIM_LOCKED(world_->SetLiftMissDocking(moves););
}
void ControllerSim::SetHomeFlagsStuck(bool on)
{
    CTLSIM_LOCKED(world_->SetHomeFlagsStuck(on););
}
void ControllerSim::SetActuatorsShortStroke(bool on)
{
    CTLSIM_LOCKED(world_->SetActuatorsShortStroke(on););
}
void ControllerSim::SetLiftWrongFloor(int moves)
{
    CTLSIM_LOCKED(world_->SetLiftWrongFloor(moves););
}
void ControllerSim::SetLiftQuietStop(int moves)
{
    CTLSIM_LOCKED(world_->SetLiftQuietStop(moves););
}

// faults_ and faultIds_ run in parallel, one id per rule at the same index, so both must be
// changed together. Ids are not reused, even after ClearFaults.
int ControllerSim::AddFault(const FaultRule &rule)
{
    std::lock_guard lk(mu_);
    faults_.push_back(rule);
    faultIds_.push_back(nextFaultId_);
    return nextFaultId_++;
}

// An unknown id is ignored.
void ControllerSim::RemoveFault(int id)
{
    std::lock_guard lk(mu_);
    for (size_t i = 0; i < faultIds_.size(); ++i) {
        if (faultIds_[i] == id) {
            faultIds_.erase(faultIds_.begin() + long(i));
            faults_.erase(faults_.begin() + long(i));
            return;
        }
    }
}

void ControllerSim::ClearFaults()
{
    std::lock_guard lk(mu_);
    faults_.clear();
    faultIds_.clear();
}

void ControllerSim::SetLinkUp(bool up)
{
    std::lock_guard lk(mu_);
    if (up == linkUp_)
        return;
    linkUp_ = up;
    // A pty keeps its descriptors and path, so the system can leave the port open: the flag alone
    // makes OnFrame and SendLocked drop the traffic. Without a running thread just the flag
    // changes, and Start sets it to true again.
    if (options_.transport == Transport::Pty || !running_)
        return;
    if (inAct_) {
        // A trigger's act may run while the simulator's thread reads one of these sockets:
        // frames are ignored from now on, the sockets change at the thread's next pass.
        relinkPending_ = true;
        Wake();
        return;
    }
    ChangeLinksLocked(up);
}

void ControllerSim::ChangeLinksLocked(bool up)
{
    // The simulator's thread may be polling these sockets; replacing them here is
    // safe because it only touches them under this lock and rebuilds its list
    // after every wake-up.
    if (!up) {
        CloseLinksLocked();
    } else {
        // The port may still be held for a moment by the connections just
        // closed (some network stacks refuse the bind until they are gone).
        bool open = false;
        // Up to 200 tries 10 ms apart, so about two seconds at worst, all with mu_ held: every
        // other call waits that long. If no try succeeds, error_ keeps the last reason.
        for (int attempt = 0; attempt < 200 && !(open = OpenLinksLocked()); ++attempt) {
            CloseLinksLocked();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (open)
            error_.clear();
    }
    // The thread may still be polling the old descriptors; waking it makes it build a new list.
    Wake();
}

std::vector<FrameRecord> ControllerSim::Frames() const
{
    std::lock_guard lk(mu_);
    return frames_;
}

size_t ControllerSim::FrameCount() const
{
    std::lock_guard lk(mu_);
    return frames_.size();
}

void ControllerSim::ClearFrames()
{
    std::lock_guard lk(mu_);
    frames_.clear();
}

// Counts what the recorder still holds, so frames dropped at capacity or cleared are missing.
// Ignored requests are left out, but those met by a fault count, even unanswered ones. An empty
// command counts all requests to the device.
int ControllerSim::CountRequests(Device d, const std::string &command) const
{
    std::lock_guard lk(mu_);
    int n = 0;
    for (const auto &f : frames_) {
        if (f.dir != FrameRecord::Dir::In || f.address != int(d) || f.note.rfind("ignored", 0) == 0)
            continue;
        SimRequest r;
        if (ParseRequest(f.text, r) == ParseResult::Ok && (command.empty() || r.command == command))
            ++n;
    }
    return n;
}

std::vector<Violation> ControllerSim::Violations() const
{
    CTLSIM_LOCKED(return world_->violations;);
}
void ControllerSim::ClearViolations()
{
    CTLSIM_LOCKED(world_->violations.clear(););
}

void ControllerSim::SetFrameListener(std::function<void(const FrameRecord &)> listener)
{
    std::lock_guard lk(mu_);
    listener_ = std::move(listener);
}

// As of the end of the thread's last pass, so it lags while the thread waits in poll.
double ControllerSim::ThreadCpuMs() const
{
    return double(threadCpuNs_.load()) / 1e6;
}

} // namespace ctlsim
