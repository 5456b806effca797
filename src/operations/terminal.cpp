#include "operations/terminal.h"

#include "base/codepage.h"
#include "base/ok_dialog.h"
#include "base/serial_log.h"
#include "platform/ticks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr size_t ScratchSize = 2048;
constexpr const char *LogPrefix = "Терминал: ";

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string Upper(const std::string &text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), AsciiUpper);
    return out;
}

bool StartsWith(const std::string &upperText, const char *prefix)
{
    return upperText.rfind(prefix, 0) == 0;
}

std::string Strip(const std::string &text, bool separatorsToo)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127)
            continue;
        if (separatorsToo && (c == ',' || c == '='))
            continue;
        out.push_back(c);
    }
    return out;
}

// "7000" -> 7000; anything that is not a whole number in 1..65535 -> 0.
unsigned short ParsePort(const std::string &text)
{
    size_t b = text.find_first_not_of(' ');
    size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos)
        return 0;
    long value = 0;
    for (size_t i = b; i <= e; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > 65535)
            return 0;
    }
    return static_cast<unsigned short>(value);
}

std::string TrimBlanks(const std::string &text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

} // namespace

TERMINAL::TERMINAL() : client_(std::make_unique<TTCPClient>()) {}

TERMINAL::~TERMINAL()
{
    Close();
}

void TERMINAL::SetClock(std::function<uint32_t()> clock)
{
    clock_ = std::move(clock);
}

uint32_t TERMINAL::Now() const
{
    return clock_ ? clock_() : TickCountMs();
}

void TERMINAL::SetAddress(const std::string &text)
{
    Close();
    port_ = DefaultPort;
    std::string host = Utf8Left(text, MaxLineLength);
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        const unsigned short port = ParsePort(host.substr(colon + 1));
        if (port != 0)
            port_ = port;
        host.resize(colon);
    }
    address_ = TrimBlanks(host);
}

void TERMINAL::Close()
{
    client_->Close();
    state_ = Idle;
    // Nothing sent on the old connection will be answered any more.
    acks_.clear();
    ResetInput();
}

void TERMINAL::ResetInput()
{
    partial_.clear();
    overlong_ = false;
    overlongBytes_ = 0;
    controlByte_ = false;
}

void TERMINAL::Lost(const char *why)
{
    std::string text = LogPrefix + std::string("соединение потеряно (") + why + ")";
    if (!partial_.empty() || overlong_) {
        // One entry for the loss: the unfinished line is named in it, and counted.
        text += "; незаконченная строка отброшена: " + Shown(partial_) + (overlong_ ? "..." : "");
        Dropped("", partial_, partial_.size() + overlongBytes_, false);
    }
    Log(text);
    Close();
}

void TERMINAL::StartConnect()
{
    connectStart_ = Now();
    state_ = Connecting;
    // A connect that fails at once (an unknown host) still waits out the period before the next try.
    client_->Connect(address_, port_);
}

void TERMINAL::Poll()
{
    switch (state_) {
    case Idle:
        if (!address_.empty() && port_ != 0)
            StartConnect();
        break;
    case Connecting:
        if (client_->IsOpen() && client_->IsConnected(0)) {
            state_ = Connected;
            reconnected_ = true;
            connectedTicks_ = 0;
            acks_.clear();
            ResetInput();
        } else if (Now() - connectStart_ > ConnectTimeoutMs) {
            Close();
        }
        break;
    case Connected: {
        if (!client_->Wait(true, false, false, 1))
            break;
        char scratch[ScratchSize];
        // Bounded, so a terminal that never stops sending cannot hold the UI thread.
        for (int i = 0; i < 16; ++i) {
            const long n = client_->ReceiveSome(scratch, sizeof scratch);
            if (n > 0) {
                Received(scratch, static_cast<size_t>(n));
                if (static_cast<size_t>(n) < sizeof scratch)
                    break;
                continue;
            }
            // 0: the terminal closed the connection; -1 other than "nothing more": it failed.
            if (n == 0)
                Lost("терминал закрыл соединение");
            else if (client_->LastError() != EAGAIN)
                Lost(std::strerror(client_->LastError()));
            break;
        }
        break;
    }
    }
}

void TERMINAL::SetLog(std::function<void(const std::string &)> log)
{
    log_ = std::move(log);
}

void TERMINAL::Log(const std::string &text) const
{
    if (log_)
        log_(text);
    else if (SerialLog)
        SerialLog->Write("\n" + text); // an entry of its own, never a piece of a controller line
}

std::string TERMINAL::Shown(const std::string &wire)
{
    return Cp1251ToUtf8(ControlBytesAsCodes(wire));
}

void TERMINAL::Received(const char *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u == '\r' || u == '\n') {
            EndLine();
            continue;
        }
        if (u == '*' || u == '$') {
            // A line start: what came before it on this line is given up, as on the
            // controllers' link.
            if (!partial_.empty() || overlong_)
                Dropped(std::string("отброшено начало строки перед \"") + char(u) + "\": ", partial_,
                        partial_.size() + overlongBytes_);
            ResetInput();
            partial_.push_back(static_cast<char>(u));
            continue;
        }
        if (overlong_) {
            ++overlongBytes_;
            continue;
        }
        if (partial_.size() >= MaxLineLength) {
            // A line the terminal cannot send is not one of its lines: dropped whole at its end.
            overlong_ = true;
            overlongBytes_ = 1;
            continue;
        }
        if (u < 32 || u == 127)
            controlByte_ = true;
        partial_.push_back(static_cast<char>(u));
    }
}

void TERMINAL::EndLine()
{
    if (overlong_) {
        Dropped("отброшена строка длиннее " + std::to_string(MaxLineLength) + " символов: ", partial_,
                partial_.size() + overlongBytes_);
    } else if (controlByte_) {
        // A damaged line, joined without its control bytes, could read as another code.
        Dropped("отброшена строка с управляющим символом: ", partial_, partial_.size());
    } else if (!partial_.empty()) {
        Keep(partial_);
    }
    ResetInput();
}

void TERMINAL::Keep(const std::string &line)
{
    // The lines wait in as many bytes as the controllers' ring holds; one that finds no room
    // is lost (the terminal sent faster than the workstation reads).
    if (waitingBytes_ + line.size() + 1 > MaxWaitingBytes) {
        Dropped("отброшена строка, не прочитанная вовремя: ", line, line.size());
        return;
    }
    waitingBytes_ += line.size() + 1;
    lines_.push_back(line);
}

void TERMINAL::Dropped(const std::string &why, const std::string &wire, size_t bytes, bool log)
{
    const uint32_t now = Now();
    if (burstDrops_ == 0)
        burstStart_ = now;
    lastDrop_ = now;
    ++burstDrops_;
    burstBytes_ += bytes + 1;
    if (log && burstDrops_ <= LoggedPerBurst)
        Log(LogPrefix + why + Shown(wire) + (bytes > wire.size() ? "..." : ""));
}

void TERMINAL::EndBurstIfDue()
{
    if (burstDrops_ == 0)
        return;
    const uint32_t t = Now();
    if (t - lastDrop_ < BurstQuietMs && t - burstStart_ < BurstLongestMs)
        return;
    const int drops = burstDrops_;
    if (drops > LoggedPerBurst)
        Log(LogPrefix + std::string("всего отброшено строк: ") + std::to_string(drops) + ", байт: " +
            std::to_string(burstBytes_) + " (названы первые " + std::to_string(LoggedPerBurst) + ")");
    burstDrops_ = 0;
    burstBytes_ = 0;
    const std::string told = "С терминала не принято строк: " + std::to_string(drops) +
                             "\n(повреждённые, слишком длинные или оборванные строки).\nПовторите ввод на терминале.";
    // The operator at the terminal is told too, on one line.
    std::string line = told;
    std::replace(line.begin(), line.end(), '\n', ' ');
    SendRefusal(line);
    if (notice_)
        notice_(told);
}

int TERMINAL::AckFor(const std::string &text)
{
    const std::string up = Upper(text);
    if (up.find("INF=") != std::string::npos)
        return AckInfo;
    if (up.find("FORMBAR=SHOW") != std::string::npos)
        return AckBarShow;
    if (up.find("FORMNP=SHOW") != std::string::npos)
        return AckNpShow;
    if (up.find("FORMYESNO=SHOW") != std::string::npos)
        return AckYesNoShow;
    if (up.find("=HIDE") != std::string::npos)
        return AckHide;
    return AckOther;
}

std::string TERMINAL::FieldValue(const std::string &text)
{
    return Strip(text, true);
}

std::string TERMINAL::LineValue(const std::string &text)
{
    return Strip(text, false);
}

bool TERMINAL::Send(const std::string &text, bool addLineEnd)
{
    Poll();
    if (state_ != Connected)
        return false;
    std::string wire = Utf8ToCp1251(text);
    if (addLineEnd)
        wire.push_back('\r');
    if (!client_->Send(wire.data(), wire.size())) {
        // A lost or half-sent line would put every later "OK" against the wrong line: start over
        // on a new connection, which shows the wizard's screen again.
        Lost("строка не отправлена");
        return false;
    }
    Expected e{AckFor(text), ScreenNone, false};
    const std::string up = Upper(text);
    if (e.kind == AckBarShow || (e.kind == AckHide && up.find("FORMBAR=HIDE") != std::string::npos))
        e.screen = ScreenBar;
    else if (e.kind == AckNpShow || (e.kind == AckHide && up.find("FORMNP=HIDE") != std::string::npos))
        e.screen = ScreenNp;
    else if (e.kind == AckYesNoShow || (e.kind == AckHide && up.find("FORMYESNO=HIDE") != std::string::npos))
        e.screen = ScreenYesNo;
    // A hide sent before the show's "OK" came: that "OK" no longer means the screen is up.
    if (e.kind == AckHide && e.screen != ScreenNone)
        for (Expected &old : acks_)
            if (old.screen == e.screen && old.kind != AckHide)
                old.voided = true;
    if (acks_.size() >= MaxPendingAcks)
        acks_.pop_front();
    acks_.push_back(e);
    Poll();
    return true;
}

bool TERMINAL::HasLine()
{
    Poll();
    return !lines_.empty();
}

bool TERMINAL::ReadLine(std::string &line)
{
    if (lines_.empty())
        return false;
    line = Cp1251ToUtf8(TakeLine());
    return true;
}

size_t TERMINAL::ReadLine(char *buffer, size_t size)
{
    if (size == 0)
        return 0;
    buffer[0] = '\0';
    while (!lines_.empty()) {
        std::string line = TakeLine();
        if (line.size() + 1 <= size) {
            std::memcpy(buffer, line.data(), line.size());
            buffer[line.size()] = '\0';
            return line.size();
        }
    }
    return 0;
}

bool TERMINAL::ShowBarForm(const std::string &name, const std::string &box, const std::string &section,
                           const std::string &barcode, const std::string &code)
{
    return Send("NMP=" + FieldValue(name) + ",LOC=" + FieldValue(box) + ",GET=" + FieldValue(section) +
                ",CNP=" + FieldValue(barcode) + ",COD=" + FieldValue(code) + ",FORMBAR=SHOW");
}

bool TERMINAL::ShowNpForm(const std::string &quantity, const std::string &order, const std::string &operation,
                          const std::string &sectionQuantity, const std::string &askedQuantity)
{
    return Send("QOP=" + FieldValue(quantity) + ",NAR=" + FieldValue(order) +
                ",OPR=" + FieldValue(operation) + ",QSE=" + FieldValue(sectionQuantity) +
                ",NED=" + FieldValue(askedQuantity) + ",FORMNP=SHOW");
}

bool TERMINAL::ShowYesNo(const std::string &question)
{
    return Send("YNO=" + FieldValue(question) + ",FORMYESNO=SHOW");
}

bool TERMINAL::SendInfo(const std::string &text)
{
    return Send("INF=" + LineValue(text));
}

bool TERMINAL::SendRefusal(const std::string &text)
{
    heldInfo_ = text;
    return SendInfo(text);
}

bool TERMINAL::ScreenOutstanding(int screen) const
{
    if (shown_[screen])
        return true;
    for (const Expected &e : acks_)
        if (e.screen == screen && e.kind != AckHide && !e.voided)
            return true;
    return false;
}

void TERMINAL::HideForms()
{
    // The screens the refusal was about go away with it.
    heldInfo_.clear();
    static const char *const hide[3] = {"FORMBAR=HIDE", "FORMNP=HIDE", "FORMYESNO=HIDE"};
    bool outstanding[3];
    for (int s = ScreenBar; s <= ScreenYesNo; ++s)
        outstanding[s] = ScreenOutstanding(s);
    for (int s = ScreenBar; s <= ScreenYesNo; ++s)
        if (outstanding[s])
            Send(hide[s]);
}

void TERMINAL::Acknowledged()
{
    if (acks_.empty())
        return;
    const Expected e = acks_.front();
    acks_.pop_front();
    switch (e.kind) {
    case AckBarShow:
    case AckNpShow:
    case AckYesNoShow:
        if (!e.voided)
            shown_[e.screen] = true;
        break;
    case AckHide:
        if (e.screen != ScreenNone)
            shown_[e.screen] = false;
        break;
    default:
        break;
    }
}

void TERMINAL::Answered(int screen)
{
    shown_[screen] = false;
    // The terminal closed the screen itself; a late "OK" for its showing must not reopen it.
    for (Expected &e : acks_)
        if (e.screen == screen && e.kind != AckHide)
            e.voided = true;
}

void TERMINAL::HandleLine(const std::string &wire)
{
    const std::string up = Upper(wire);
    // Any line but the terminal's own "OK" is the operator's: a refusal shown has been read.
    if (up != "OK")
        heldInfo_.clear();
    if (up == "OK") {
        Acknowledged();
    } else if (up == "YES" || up == "NO") {
        // Only a yes/no screen this link put up may be answered, and only a box shown on the
        // terminal takes the answer (OkDialogAccept checks that).
        const bool asked = ScreenOutstanding(ScreenYesNo);
        Answered(ScreenYesNo);
        if (asked) {
            if (up == "YES")
                OkDialogAccept();
            else
                OkDialogCancel();
        }
    } else if (StartsWith(up, "QOP=")) {
        Answered(ScreenNp);
        if (wizard_ && wizard_->WizardOpen())
            wizard_->TerminalSetQuantity(Cp1251ToUtf8(wire.substr(4)));
    } else if (StartsWith(up, "COD=")) {
        Answered(ScreenBar);
        if (wizard_ && wizard_->WizardOpen())
            wizard_->TerminalBarcode(Cp1251ToUtf8(wire.substr(4)));
    } else if (up == "SCANCLOSE") {
        if (wizard_ && wizard_->WizardVisible())
            wizard_->SendToTerminal();
    } else if (StartsWith(up, "SCAN=")) {
        if (describer_)
            Send("SCN=" + LineValue(describer_(Cp1251ToUtf8(wire.substr(5)))));
    }
    // "STOP", "ALARM" and anything else: ignored.
}

void TERMINAL::ProcessInput()
{
    if (processing_ > 0) {
        // Re-entered from a box a handler opened: answer that box, touch nothing else.
        while (!lines_.empty()) {
            const std::string up = Upper(lines_.front());
            if (up != "YES" && up != "NO" && up != "OK")
                break;
            HandleLine(TakeLine());
        }
        return;
    }
    ++processing_;
    while (!lines_.empty())
        HandleLine(TakeLine());
    if (reconnected_) {
        reconnected_ = false;
        if (wizard_ && wizard_->WizardVisible())
            wizard_->SendToTerminal();
    }
    --processing_;
    EndBurstIfDue();
}

std::string TERMINAL::TakeLine()
{
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    waitingBytes_ -= line.size() + 1;
    return line;
}

void TERMINAL::Tick()
{
    Poll();
    Poll();
    if (state_ == Connected) {
        if (++connectedTicks_ >= InfoTicks) {
            connectedTicks_ = 0;
            SendInfo(!heldInfo_.empty() ? heldInfo_ : infoSource_ ? infoSource_() : std::string());
        }
    }
    ProcessInput();
}
