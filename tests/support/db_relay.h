#pragma once

// A loopback TCP relay to the test server, the network between the program and its database:
// it can stall (pass no bytes), drop every connection it carries, and refuse new ones.

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace vexa3::test
{

class DbRelay
{
public:
    explicit DbRelay(int targetPort);
    ~DbRelay();
    DbRelay(const DbRelay &) = delete;
    DbRelay &operator=(const DbRelay &) = delete;

    int Port() const { return port_; }
    // While stalled it reads nothing in either direction: the sender's kernel still takes the
    // bytes, no answer ever comes back. New connections are still taken, and stall too.
    void Stall(bool on) { stalled_ = on; }
    // Closes every connection it carries, on both sides, at its next turn.
    void Drop() { dropAsked_ = true; }
    // While refusing it closes each new connection at once, as a server that is gone.
    void Refuse(bool on) { refusing_ = on; }
    // Connections it carries now (after a Drop: none, once it was done).
    int Carried() const { return carried_; }

private:
    int Connect() const;
    void Loop();
    void CloseAll();

    int target_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> dropAsked_{false};
    std::atomic<bool> refusing_{false};
    std::atomic<int> carried_{0};
    std::vector<std::pair<int, int>> pairs_; // relay thread only
    std::vector<int> closed_;
    std::thread thread_;
};

} // namespace vexa3::test
