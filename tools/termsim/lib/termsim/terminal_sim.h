#pragma once

// TerminalSim: the operator terminal of the picking place, on loopback. It is the TCP server the
// workstation connects to; it keeps the screens the workstation shows and hides, acknowledges
// every line with "OK" (at once, after a delay, or never), sends the operator's lines (scanned
// codes, quantities, yes/no, scans) by script or on demand, drops the connection on demand and
// records every line in both directions. Built for tests: start it in-process on port 0 (a free
// one) and drive the workstation's TERMINAL at 127.0.0.1:Port().
//
//   termsim::TerminalSim sim;                       // 127.0.0.1, free port, "OK" at once
//   ASSERT_TRUE(sim.Start());
//   sim.AddRule({"FORMBAR=SHOW", "COD={CNP}"});     // scan the expected code when asked
//   ... terminal.SetAddress("127.0.0.1:" + std::to_string(sim.Port())); poll ...
//   EXPECT_TRUE(sim.Screens().bar.shown);
//
// A COD, QOP, YES or NO line the terminal sends closes the screen it answers; a new connection
// starts with no screen shown.
//
// Lines are code page 1251 on the wire and UTF-8 in this interface. A line from the workstation
// ends at CR or LF; it is a list of KEY=VALUE pairs separated by ",", except that a line starting
// with "INF=" or "SCN=" carries one value up to its end.
//
// Thread safety: every public call may be made from any thread. The simulator runs its own thread
// (the sockets and delayed lines). Predicates given to WaitFor run without the simulator's lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace termsim
{

enum class AckMode {
    Immediate, // "OK" as soon as a line arrives
    Delayed,   // "OK" ackDelayMs after the line arrived (in order)
    Never,     // no "OK" at all
};

struct TermSimOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0; // 0 picks a free port
    AckMode ack = AckMode::Immediate;
    int ackDelayMs = 0;
    std::string lineEnd = "\r"; // what ends the lines the terminal sends
};

struct LineRecord {
    enum Dir { FromWorkstation, ToWorkstation };
    Dir dir;
    std::string text; // UTF-8, without the line end
    double ms;        // since Start
    int connection;   // 1 for the first connection accepted, 2 for the next...
};

struct ScreenView {
    bool shown = false;
    std::map<std::string, std::string> fields; // of the last line that showed it
};

struct ScreensView {
    ScreenView bar, np, yesNo;
    std::string info; // the last "INF=" text
    std::string scn;  // the last "SCN=" text
};

// Sends `reply` when a line from the workstation contains `when` (as text). "{KEY}" in the reply
// is replaced by the value of KEY in that line. times < 0: every time.
struct Rule {
    std::string when;
    std::string reply;
    int delayMs = 0;
    int times = 1;
};

class TerminalSim
{
public:
    explicit TerminalSim(TermSimOptions options = {});
    ~TerminalSim(); // stops and joins
    TerminalSim(const TerminalSim &) = delete;
    TerminalSim &operator=(const TerminalSim &) = delete;

    // Listens and starts the thread; false (with LastError) when the port cannot be bound.
    bool Start();
    void Stop();
    bool Running() const { return running_; }
    uint16_t Port() const;
    std::string LastError() const;

    // ---- acknowledgements ----
    void SetAckMode(AckMode mode, int delayMs = 0);

    // ---- the operator's lines (false when no workstation is connected) ----
    bool SendLine(const std::string &text); // as it stands, plus the line end
    bool SendRaw(const std::string &bytes); // bytes as they stand, nothing added or converted
    bool SendCode(const std::string &code) { return SendLine("COD=" + code); }
    bool SendQuantity(const std::string &q) { return SendLine("QOP=" + q); }
    bool SendYes() { return SendLine("YES"); }
    bool SendNo() { return SendLine("NO"); }
    bool SendScan(const std::string &code) { return SendLine("SCAN=" + code); }
    bool SendScanClose() { return SendLine("SCANCLOSE"); }
    // Sends after delayMs (also when no workstation is connected yet: it goes once one is).
    void SendLater(const std::string &text, int delayMs);

    // ---- scripts ----
    int AddRule(const Rule &rule); // id
    void RemoveRule(int id);
    void ClearRules();

    // ---- the connection ----
    bool Connected() const;
    int Connections() const; // accepted since Start
    // Closes the workstation's connection (it sees the terminal go away).
    void DropConnection();
    // Stops listening (connects are refused) or listens again on the same port.
    void SetListening(bool on);

    // ---- what the terminal shows, and the recorder ----
    ScreensView Screens() const;
    std::vector<LineRecord> Lines() const;
    std::vector<std::string> Received() const; // lines from the workstation, in order
    int CountReceived(const std::string &prefix) const;
    void ClearLines();

    // Waits until pred() holds, re-testing after every line and at least every 2 ms; false when
    // timeoutMs passed first.
    bool WaitFor(const std::function<bool()> &pred, int timeoutMs);

    // Called in the simulator's thread for each line recorded (the program prints them).
    void SetLineListener(std::function<void(const LineRecord &)> listener);

private:
    struct Pending {
        double dueMs;
        std::string bytes; // wire form, line end included
        std::string text;  // for the recorder
    };

    void Run();
    void Wake();
    double NowMs() const;
    bool ListenLocked();
    void CloseConnLocked();
    void OnBytesLocked(const char *data, size_t n);
    void OnLineLocked(const std::string &wire);
    bool SendNowLocked(const std::string &text);
    void RecordLocked(LineRecord::Dir dir, const std::string &text);

    TermSimOptions options_;
    mutable std::mutex mu_;
    std::condition_variable changed_;
    int listenFd_ = -1;
    int connFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    int connections_ = 0;
    std::string partial_;
    std::vector<Pending> pending_;
    std::map<int, Rule> rules_;
    int nextRule_ = 1;
    ScreensView screens_;
    std::vector<LineRecord> lines_;
    std::function<void(const LineRecord &)> listener_;
    std::string error_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    long long startNs_ = 0;
};

} // namespace termsim
