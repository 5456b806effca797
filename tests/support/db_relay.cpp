/*
 * Accepts connections on a loopback port, opens a matching one to the target port, and copies
 * bytes both ways on one background thread. The public setters only flip atomic flags, which that
 * thread reads as it goes round its poll loop, so the socket pairs need no lock. The destructor
 * sets the stop flag and joins the thread before it closes the pairs itself.
 */
#include "db_relay.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexa3::test
{

DbRelay::DbRelay(int targetPort) : target_(targetPort)
{
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, so bind lets the kernel pick a free one and getsockname
    // reads it back. On failure port_ stays 0 and no thread starts.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
}

DbRelay::~DbRelay()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    CloseAll();
    if (listen_ >= 0)
        ::close(listen_);
}

int DbRelay::Connect() const
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(target_));
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        return s;
    if (s >= 0)
        ::close(s);
    return -1;
}

void DbRelay::CloseAll()
{
    for (const auto &[client, server] : pairs_) {
        ::close(client);
        ::close(server);
    }
    pairs_.clear();
    carried_ = 0;
}

void DbRelay::Loop()
{
    while (!stop_) {
        // exchange clears the request before the closing starts, so a Drop that arrives meanwhile
        // is kept for the next turn.
        if (dropAsked_.exchange(false))
            CloseAll();
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        const bool stalled = stalled_;
        if (!stalled)
            for (const auto &[client, server] : pairs_) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({server, POLLIN, 0});
            }
        // The 20 ms limit bounds how long an idle relay takes to notice a changed flag.
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        // Asked while it waited: nothing more goes through.
        if ((stalled_ && !stalled) || dropAsked_)
            continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(listen_, nullptr, nullptr);
            const int server = client >= 0 && !refusing_ ? Connect() : -1;
            if (server >= 0)
                pairs_.push_back({client, server});
            else if (client >= 0)
                ::close(client);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // Entry 0 is the listener, so entries 3 and 4 both give pair 1. A pair accepted above
            // goes to the end and shifts none of these indices.
            auto &pair = pairs_[(i - 1) / 2];
            const int from = fds[i].fd, to = (from == pair.first) ? pair.second : pair.first;
            char buf[65536];
            const ssize_t n = ::read(from, buf, sizeof buf);
            bool ok = n > 0;
            for (ssize_t done = 0; ok && done < n;) {
                // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE
                // that would end the test program.
                const ssize_t w = ::send(to, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                ok = w > 0;
                done += w;
            }
            if (!ok) { // either side gone: close both, drop the pair after this round
                ::shutdown(pair.first, SHUT_RDWR);
                ::shutdown(pair.second, SHUT_RDWR);
                closed_.push_back(from);
            }
        }
        // Descriptors are closed only after the loop, because fds still refers to them by number
        // until then.
        std::erase_if(pairs_, [this](const std::pair<int, int> &p) {
            const bool gone = std::find(closed_.begin(), closed_.end(), p.first) != closed_.end() ||
                              std::find(closed_.begin(), closed_.end(), p.second) != closed_.end();
            if (gone) {
                ::close(p.first);
                ::close(p.second);
            }
            return gone;
        });
        closed_.clear();
        carried_ = static_cast<int>(pairs_.size());
    }
}

} // namespace vexa3::test
