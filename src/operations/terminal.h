#pragma once

#include "platform/tcp_client.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// What the terminal link asks of the picking wizard. The wizard's unit implements it over the
// wizard window (which comes and goes); the link only calls it from TERMINAL::ProcessInput.
class TerminalWizardLink
{
public:
    virtual ~TerminalWizardLink() = default;
    // The wizard window exists (shown or hidden).
    virtual bool WizardOpen() = 0;
    // The wizard window exists and is visible.
    virtual bool WizardVisible() = 0;
    // The terminal scanned a code for the wizard ("COD=").
    virtual void TerminalBarcode(const std::string &code) = 0;
    // The terminal entered a quantity ("QOP=").
    virtual void TerminalSetQuantity(const std::string &value) = 0;
    // Puts the wizard's current step on the terminal again.
    virtual void SendToTerminal() = 0;
};

// The answer to a code scanned on the terminal ("SCAN=" -> "SCN="): a text describing the item
// or storage unit found, lines separated by "|".
using TerminalBarcodeDescriber = std::function<std::string(const std::string &code)>;

// The workstation's side of the operator terminal: a TCP client that connects and reconnects by
// itself, shows and hides the terminal's screens, and reads its answers. UI thread only; the main
// window's 100 ms terminal timer calls Tick().
//
// Texts are UTF-8 here and code page 1251 on the wire. Every line sent is acknowledged by the
// terminal with "OK"; the acknowledgements expected are kept in order, so a line sent while an
// earlier one is still unanswered (the information line above all) never takes a screen's "OK".
class TERMINAL
{
public:
    static constexpr unsigned short DefaultPort = 6000;
    static constexpr uint32_t ConnectTimeoutMs = 2000;
    // A terminal line holds at most this many characters before its line end.
    static constexpr size_t MaxLineLength = 79;
    // The information line goes out on every this many ticks while connected.
    static constexpr int InfoTicks = 11;
    // Complete lines wait in at most this many bytes (with their line ends); a line that
    // finds no room is dropped.
    static constexpr size_t MaxWaitingBytes = 4095;
    // Lines dropped no more than this far apart are one burst: the operator hears of the
    // burst once, with its count, when it has been quiet this long or has lasted the longest.
    static constexpr uint32_t BurstQuietMs = 1000;
    static constexpr uint32_t BurstLongestMs = 10000;
    // The exchange log names this many dropped lines of a burst, then one summary.
    static constexpr int LoggedPerBurst = 3;

    enum State { Idle = 0, Connecting = 1, Connected = 2 };
    // What an "OK" from the terminal answers.
    enum Ack {
        AckNone = 0,
        AckInfo = 1,
        AckOther = 2,
        AckBarShow = 3,
        AckNpShow = 4,
        AckYesNoShow = 5,
        AckHide = 6
    };
    enum Screen { ScreenNone = -1, ScreenBar = 0, ScreenNp = 1, ScreenYesNo = 2 };

    TERMINAL();
    ~TERMINAL();
    TERMINAL(const TERMINAL &) = delete;
    TERMINAL &operator=(const TERMINAL &) = delete;

    // "host" or "host:port" ([Setup] TerminalIp); closes the connection; the next Poll connects.
    // A port that is missing, 0 or not a number in 1..65535 gives DefaultPort.
    void SetAddress(const std::string &text);
    const std::string &Address() const { return address_; }
    unsigned short Port() const { return port_; }

    // One step of the connection; waits at most 1 ms for received bytes.
    void Poll();
    // Closes the connection; state Idle. The next Poll connects again.
    void Close();
    int GetState() const { return state_; }
    bool IsConnected() const { return state_ == Connected; }

    // Polls; false unless connected. Sends the text (and a carriage return when asked), expects
    // its acknowledgement, polls again. A failed send closes the connection (the next poll
    // reconnects and the wizard's screen is sent again) and gives false.
    bool Send(const std::string &text, bool addLineEnd = true);
    // Polls; true when a complete line waits.
    bool HasLine();
    // The oldest waiting line (UTF-8, without its line end); false when none waits.
    bool ReadLine(std::string &line);
    // The same into a buffer of `size` bytes as code page 1251 text (the wire form); the line's
    // length, 0 when none waits. A line that does not fit is dropped.
    size_t ReadLine(char *buffer, size_t size);

    // The screens. Values are stripped of control characters, "," and "=", which would break the
    // line apart on the terminal.
    bool ShowBarForm(const std::string &name, const std::string &box, const std::string &section,
                     const std::string &barcode, const std::string &code);
    bool ShowNpForm(const std::string &quantity, const std::string &order, const std::string &operation,
                    const std::string &sectionQuantity, const std::string &askedQuantity);
    bool ShowYesNo(const std::string &question);
    // Hides every screen that is shown or whose showing is still unacknowledged: bar, np, yes/no;
    // a refusal held on the information line is let go.
    void HideForms();
    // "INF=" + text (control characters stripped).
    bool SendInfo(const std::string &text);
    // A refusal for the operator on the information line: it stays there (the periodic
    // information line repeats it) until the operator's next line from the terminal.
    bool SendRefusal(const std::string &text);
    const std::string &HeldInfo() const { return heldInfo_; }

    // Handles every waiting line, then, after a new connection, has the visible wizard send its
    // step again. A call made while one is running (a box opened by a handler lets the timer run
    // again) handles only YES/NO lines at the head, so no handler is entered twice.
    void ProcessInput();

    // The main window's terminal timer (every 100 ms): polls twice, sends the information line
    // on every InfoTicks-th tick while connected, then ProcessInput.
    void Tick();

    // Peers. Without a wizard link, COD/QOP/SCANCLOSE are only acknowledged in the flags;
    // without a describer a SCAN gets no answer. The link object must outlive its use here.
    void SetWizardLink(TerminalWizardLink *wizard) { wizard_ = wizard; }
    void SetDescriber(TerminalBarcodeDescriber describer) { describer_ = std::move(describer); }
    // The information line's text (the order queue's state), asked on each InfoTicks-th tick.
    void SetInfoSource(std::function<std::string()> source) { infoSource_ = std::move(source); }
    // The tick count in ms; TickCountMs by default (tests step it by hand).
    void SetClock(std::function<uint32_t()> clock);
    // Where the link notes what it drops of the terminal's input (a line with a control byte,
    // an overlong line, the start of a line cut by "*" or "$", a line that found no room, the
    // unfinished line of a lost connection) and each lost connection: one entry each, UTF-8;
    // the exchange log by default.
    void SetLog(std::function<void(const std::string &)> log);
    // Where the workstation's operator is told that lines of the terminal were lost (once per
    // burst, with the count); nobody by default. Called from ProcessInput, outside any handler.
    void SetNotice(std::function<void(const std::string &)> notice) { notice_ = std::move(notice); }

    // What the terminal shows as far as its acknowledgements tell.
    bool BarShown() const { return shown_[ScreenBar]; }
    bool NpShown() const { return shown_[ScreenNp]; }
    bool YesNoShown() const { return shown_[ScreenYesNo]; }
    // The oldest acknowledgement still expected (AckNone when none), and how many are.
    int ExpectedAck() const { return acks_.empty() ? AckNone : acks_.front().kind; }
    size_t PendingAcks() const { return acks_.size(); }
    // Lines expected at most; older expectations are given up beyond it (a terminal that
    // never answers must not grow the list without end).
    static constexpr size_t MaxPendingAcks = 32;

    // The acknowledgement a line sent expects (compared without regard to case).
    static int AckFor(const std::string &text);
    // A field value of a screen line: control characters, "," and "=" removed.
    static std::string FieldValue(const std::string &text);
    // The value of a one-key line ("INF=", "SCN="), which runs to the line end: control
    // characters removed.
    static std::string LineValue(const std::string &text);

    TTCPClient &Client() { return *client_; }

private:
    struct Expected {
        int kind;
        int screen;  // the screen a show or hide is for, ScreenNone otherwise
        bool voided; // the screen was answered or hidden before this show's "OK"
    };

    void StartConnect();
    // An established connection ended by the terminal or the network: logged, and its
    // unfinished line counted as lost.
    void Lost(const char *why);
    // Forgets the unfinished line (a new connection starts with none).
    void ResetInput();
    void Received(const char *bytes, size_t n);
    void EndLine();
    void Keep(const std::string &line);
    std::string TakeLine(); // the oldest waiting line (one must wait)
    // A line (or a line's start) that will never be read: counted in the burst, logged while
    // the burst's first LoggedPerBurst are. `wire` is what was received (code page 1251).
    void Dropped(const std::string &why, const std::string &wire, size_t bytes, bool log = true);
    // Ends a burst that has been quiet or long enough: the summary line and the notice.
    void EndBurstIfDue();
    void HandleLine(const std::string &line);
    void Acknowledged();
    void Answered(int screen);
    bool ScreenOutstanding(int screen) const;
    uint32_t Now() const;
    void Log(const std::string &text) const;
    // A received line for the log: control bytes as \xNN, the rest from code page 1251.
    static std::string Shown(const std::string &wire);

    std::unique_ptr<TTCPClient> client_;
    int state_ = Idle;
    std::string address_;
    unsigned short port_ = DefaultPort;
    uint32_t connectStart_ = 0;
    bool shown_[3] = {false, false, false};
    bool reconnected_ = false;
    std::deque<Expected> acks_;

    // Received text: the unfinished line (code page 1251) and the complete ones.
    std::string partial_;
    bool overlong_ = false;    // the unfinished line is too long: partial_ keeps its start
    size_t overlongBytes_ = 0; // its bytes beyond partial_
    bool controlByte_ = false; // the unfinished line holds one: it is refused at its end
    std::function<void(const std::string &)> log_;
    std::function<void(const std::string &)> notice_;
    std::deque<std::string> lines_;
    size_t waitingBytes_ = 0;

    // The burst of dropped lines not yet told.
    int burstDrops_ = 0;
    size_t burstBytes_ = 0;
    uint32_t burstStart_ = 0, lastDrop_ = 0;

    std::string heldInfo_; // a refusal the information line shows until the operator answers
    int connectedTicks_ = 0;
    int processing_ = 0;
    TerminalWizardLink *wizard_ = nullptr;
    TerminalBarcodeDescriber describer_;
    std::function<std::string()> infoSource_;
    std::function<uint32_t()> clock_;
};
