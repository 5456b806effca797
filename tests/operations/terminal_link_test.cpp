// The operator terminal link against the terminal simulator over loopback.

#include "base/codepage.h"
#include "base/ok_dialog.h"
#include "base/prompt.h"
#include "base/serial_log.h"
#include "operations/terminal.h"
#include "support/temp_dir.h"
#include "termsim/terminal_sim.h"

#include <QDialog>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using termsim::AckMode;
using termsim::TerminalSim;
using termsim::TermSimOptions;

// Stands in for the picking wizard: records what the link asks of it.
struct FakeWizard : TerminalWizardLink {
    bool open = false;
    bool visible = false;
    std::vector<std::string> calls;
    std::function<void()> onSendStep;
    std::function<void(const std::string &)> onQuantity;

    bool WizardOpen() override { return open; }
    bool WizardVisible() override { return open && visible; }
    void TerminalBarcode(const std::string &code) override { calls.push_back("COD " + code); }
    void TerminalSetQuantity(const std::string &value) override
    {
        calls.push_back("QOP " + value);
        if (onQuantity)
            onQuantity(value);
    }
    void SendToTerminal() override
    {
        calls.push_back("STEP");
        if (onSendStep)
            onSendStep();
    }
};

class TerminalLink : public ::testing::Test
{
protected:
    explicit TerminalLink(TermSimOptions o = {}) : sim(o) {}

    void SetUp() override
    {
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        term.SetWizardLink(&wizard);
        term.SetLog([this](const std::string &line) { log.push_back(line); });
        term.SetAddress("127.0.0.1:" + std::to_string(sim.Port()));
    }

    // Drives the link the way the terminal timer does, until pred holds or the deadline passes.
    bool Pump(const std::function<bool()> &pred, int ms = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            term.Poll();
            term.ProcessInput();
            if (pred())
                return true;
            if (!term.IsConnected())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }

    bool ConnectNow()
    {
        return Pump([&] { return term.IsConnected() && sim.Connected(); });
    }

    bool Received(const std::string &line)
    {
        return Pump([&] {
            for (const auto &l : sim.Received())
                if (l == line)
                    return true;
            return false;
        });
    }

    bool AllAcknowledged()
    {
        return Pump([&] { return term.PendingAcks() == 0; });
    }

    // Scans are answered and recorded, what the operator is told is recorded, and the link's
    // clock is the test's `now`.
    void Observe()
    {
        term.SetClock([this] { return now; });
        term.SetNotice([this](const std::string &text) { notices.push_back(text); });
        term.SetDescriber([this](const std::string &code) {
            asked.push_back(code);
            return std::string("-");
        });
    }

    TerminalSim sim;
    TERMINAL term;
    FakeWizard wizard;
    std::vector<std::string> log;
    uint32_t now = 1000;
    std::vector<std::string> asked, notices;
};

TEST(TerminalAddress, HostAndPort)
{
    struct Case {
        std::string text, host;
        unsigned short port;
    } cases[] = {
        {"10.0.0.5:7000", "10.0.0.5", 7000},
        {"10.0.0.5", "10.0.0.5", 6000},
        {"10.0.0.5:0", "10.0.0.5", 6000},
        {"10.0.0.5:abc", "10.0.0.5", 6000},
        {"10.0.0.5:70000", "10.0.0.5", 6000},
        {" term1 : 6100", "term1", 6100},
        {"", "", 6000},
    };
    for (const Case &c : cases) {
        TERMINAL t;
        t.SetAddress(c.text);
        EXPECT_EQ(t.Address(), c.host) << c.text;
        EXPECT_EQ(t.Port(), c.port) << c.text;
    }
    TERMINAL t;
    t.SetAddress(std::string(100, 'h'));
    EXPECT_EQ(t.Address().size(), TERMINAL::MaxLineLength);
}

TEST(TerminalAddress, EmptyAddressNeverConnects)
{
    TERMINAL t;
    t.SetAddress("");
    t.Poll();
    t.Poll();
    EXPECT_EQ(t.GetState(), TERMINAL::Idle);
    EXPECT_FALSE(t.Send("INF=x"));
}

TEST(TerminalText, AckKindsAndValues)
{
    EXPECT_EQ(TERMINAL::AckFor("INF=FORMBAR=SHOW"), TERMINAL::AckInfo);
    EXPECT_EQ(TERMINAL::AckFor("NMP=a,formbar=show"), TERMINAL::AckBarShow);
    EXPECT_EQ(TERMINAL::AckFor("QOP=1,FORMNP=SHOW"), TERMINAL::AckNpShow);
    EXPECT_EQ(TERMINAL::AckFor("YNO=q,FORMYESNO=SHOW"), TERMINAL::AckYesNoShow);
    EXPECT_EQ(TERMINAL::AckFor("FORMNP=HIDE"), TERMINAL::AckHide);
    EXPECT_EQ(TERMINAL::AckFor("SCN=x"), TERMINAL::AckOther);

    EXPECT_EQ(TERMINAL::FieldValue("Болт М6, оцинк.=1\r\n2"), "Болт М6 оцинк.12");
    EXPECT_EQ(TERMINAL::LineValue("3 = 5 шт., всего\r9"), "3 = 5 шт., всего9");
}

TEST_F(TerminalLink, ConnectsAndShowsScreensWithAcknowledgements)
{
    ASSERT_TRUE(ConnectNow());
    EXPECT_EQ(sim.Connections(), 1);

    ASSERT_TRUE(term.ShowBarForm("Болт М6", "12", "3", "4600000000017", ""));
    ASSERT_TRUE(Received("NMP=Болт М6,LOC=12,GET=3,CNP=4600000000017,COD=,FORMBAR=SHOW"));
    ASSERT_TRUE(Pump([&] { return term.BarShown(); }));
    EXPECT_EQ(sim.Screens().bar.fields.at("CNP"), "4600000000017");

    ASSERT_TRUE(term.ShowNpForm("5", "Н-17", "Комплектация", "8", "5"));
    ASSERT_TRUE(Received("QOP=5,NAR=Н-17,OPR=Комплектация,QSE=8,NED=5,FORMNP=SHOW"));
    ASSERT_TRUE(Pump([&] { return term.NpShown(); }));

    term.HideForms();
    ASSERT_TRUE(AllAcknowledged());
    EXPECT_FALSE(term.BarShown());
    EXPECT_FALSE(term.NpShown());
    const auto got = sim.Received();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], "FORMBAR=HIDE");
    EXPECT_EQ(got[3], "FORMNP=HIDE");
    EXPECT_FALSE(sim.Screens().bar.shown);
    EXPECT_FALSE(sim.Screens().np.shown);

    // Nothing shown: nothing to hide.
    sim.ClearLines();
    term.HideForms();
    EXPECT_TRUE(sim.Received().empty());
}

TEST_F(TerminalLink, YesNoScreenIsHiddenAfterItsOk)
{
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(term.ShowYesNo("Нажмите ДА на терминале"));
    ASSERT_TRUE(Pump([&] { return term.YesNoShown(); }));
    term.HideForms();
    ASSERT_TRUE(Received("FORMYESNO=HIDE"));
    ASSERT_TRUE(Pump([&] { return !term.YesNoShown(); }));
    EXPECT_EQ(term.PendingAcks(), 0u);
}

TEST_F(TerminalLink, ValuesAreStrippedOfSeparators)
{
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(term.ShowBarForm("Шайба, 6=мм\r", "1,2", "3=", "46\r\n01", ""));
    ASSERT_TRUE(Received("NMP=Шайба 6мм,LOC=12,GET=3,CNP=4601,COD=,FORMBAR=SHOW"));
    const auto fields = sim.Screens().bar.fields;
    EXPECT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields.at("GET"), "3");
    ASSERT_TRUE(term.ShowYesNo("Да, или нет?"));
    ASSERT_TRUE(Received("YNO=Да или нет?,FORMYESNO=SHOW"));
    ASSERT_TRUE(term.SendInfo("Очередь: 2, ждёт\rпалету"));
    ASSERT_TRUE(Received("INF=Очередь: 2, ждётпалету"));
}

class TerminalLinkDelayedOk : public TerminalLink
{
protected:
    TerminalLinkDelayedOk() : TerminalLink(Delayed()) {}
    static TermSimOptions Delayed()
    {
        TermSimOptions o;
        o.ack = AckMode::Delayed;
        o.ackDelayMs = 300;
        return o;
    }
};

// The information line goes out every 1.1 s whatever the screens do; its "OK" must not be taken
// for the screen's, nor the screen's for its.
TEST_F(TerminalLinkDelayedOk, InformationLineBetweenScreenAndItsOk)
{
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(term.ShowBarForm("Болт", "1", "2", "123", ""));
    ASSERT_TRUE(term.SendInfo("Выполняется наряд"));
    ASSERT_TRUE(term.ShowNpForm("1", "Н-1", "Размещение", "0", "1"));
    EXPECT_EQ(term.PendingAcks(), 3u);
    EXPECT_EQ(term.ExpectedAck(), TERMINAL::AckBarShow);
    EXPECT_FALSE(term.BarShown());

    ASSERT_TRUE(AllAcknowledged());
    EXPECT_TRUE(term.BarShown());
    EXPECT_TRUE(term.NpShown());

    // A hide sent before the show's "OK": the late "OK" must not leave the screen marked shown.
    ASSERT_TRUE(term.ShowYesNo("Положить?"));
    term.HideForms();
    ASSERT_TRUE(AllAcknowledged());
    EXPECT_FALSE(term.YesNoShown());
    EXPECT_FALSE(term.BarShown());
    EXPECT_FALSE(term.NpShown());
    EXPECT_EQ(sim.CountReceived("FORMYESNO=HIDE"), 1);
}

class TerminalLinkSilent : public TerminalLink
{
protected:
    TerminalLinkSilent() : TerminalLink(Silent()) {}
    static TermSimOptions Silent()
    {
        TermSimOptions o;
        o.ack = AckMode::Never;
        return o;
    }
};

TEST_F(TerminalLinkSilent, AnAnswerThatNeverComes)
{
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(term.ShowBarForm("Болт", "1", "2", "123", ""));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(term.SendInfo("i"));
    EXPECT_EQ(term.PendingAcks(), TERMINAL::MaxPendingAcks);
    EXPECT_FALSE(term.BarShown());
    // The barcode screen whose "OK" was given up is still taken down.
    ASSERT_TRUE(term.ShowBarForm("Болт", "1", "2", "123", ""));
    term.HideForms();
    ASSERT_TRUE(Received("FORMBAR=HIDE"));
    EXPECT_TRUE(term.IsConnected());
}

TEST_F(TerminalLink, DroppedConnectionIsMadeAgainAndTheStepResent)
{
    wizard.open = wizard.visible = true;
    wizard.onSendStep = [&] { term.ShowBarForm("Болт", "1", "2", "123", ""); };
    ASSERT_TRUE(ConnectNow());
    EXPECT_EQ(wizard.calls, std::vector<std::string>{"STEP"});
    ASSERT_TRUE(Pump([&] { return term.BarShown(); }));

    sim.DropConnection();
    ASSERT_TRUE(Pump([&] { return !term.IsConnected(); }));
    EXPECT_FALSE(term.Send("INF=lost")) << "lines sent while not connected are dropped";
    ASSERT_TRUE(Pump([&] { return sim.Connections() == 2 && term.IsConnected(); }));
    ASSERT_TRUE(Pump([&] { return wizard.calls.size() == 2; }));
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Screens().bar.shown; }, 3000));
    const auto lines = sim.Lines();
    EXPECT_EQ(lines.back().connection, 2);

    // A hidden wizard is not asked.
    wizard.visible = false;
    sim.DropConnection();
    ASSERT_TRUE(Pump([&] { return sim.Connections() == 3 && term.IsConnected(); }));
    term.ProcessInput();
    EXPECT_EQ(wizard.calls.size(), 2u);
}

TEST_F(TerminalLink, RefusedConnectIsTriedAgainAfterTwoSeconds)
{
    uint32_t now = 1000;
    term.SetClock([&] { return now; });
    sim.SetListening(false);
    term.Poll();
    EXPECT_EQ(term.GetState(), TERMINAL::Connecting);
    term.Poll(); // refused
    now += TERMINAL::ConnectTimeoutMs;
    sim.SetListening(true);
    term.Poll();
    EXPECT_EQ(term.GetState(), TERMINAL::Connecting) << "no new try within the period";
    EXPECT_EQ(sim.Connections(), 0);
    now += 1;
    term.Poll();
    EXPECT_EQ(term.GetState(), TERMINAL::Idle);
    ASSERT_TRUE(ConnectNow());
}

// A connect that hangs (a listener whose queue is full answers no SYN) is given up after 2 s.
TEST(TerminalConnect, HangingConnectIsGivenUpAfterTwoSeconds)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    // Fill the queue until a connect no longer completes.
    std::vector<int> fillers;
    bool hanging = false;
    for (int i = 0; i < 8 && !hanging; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fillers.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        pollfd p{fd, POLLOUT, 0};
        hanging = ::poll(&p, 1, 100) == 0;
    }
    if (!hanging) {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
        GTEST_SKIP() << "the listen queue never filled";
    }

    uint32_t now = 5000;
    TERMINAL t;
    t.SetClock([&] { return now; });
    t.SetAddress("127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    t.Poll();
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now += 400;
        t.Poll();
        EXPECT_EQ(t.GetState(), TERMINAL::Connecting) << i;
    }
    now += 1;
    t.Poll();
    EXPECT_EQ(t.GetState(), TERMINAL::Idle);
    EXPECT_FALSE(t.Client().IsOpen());
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(TerminalLink, InformationLineOnEveryEleventhTick)
{
    term.SetInfoSource([] { return std::string("Очередь остановлена"); });
    ASSERT_TRUE(ConnectNow());
    for (int i = 0; i < 10; ++i)
        term.Tick();
    EXPECT_EQ(sim.CountReceived("INF="), 0);
    term.Tick();
    ASSERT_TRUE(Received("INF=Очередь остановлена"));
    for (int i = 0; i < 11; ++i)
        term.Tick();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.CountReceived("INF=") == 2; }, 3000));
}

TEST_F(TerminalLink, TerminalLinesReachTheWizard)
{
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(term.ShowNpForm("1", "Н-1", "Размещение", "0", "1"));
    ASSERT_TRUE(Pump([&] { return term.NpShown(); }));

    // Wizard closed: the quantity only closes the screen.
    ASSERT_TRUE(sim.SendQuantity("7"));
    ASSERT_TRUE(Pump([&] { return !term.NpShown(); }));
    EXPECT_TRUE(wizard.calls.empty());

    wizard.open = true;
    ASSERT_TRUE(sim.SendLine("qop=12"));
    ASSERT_TRUE(sim.SendCode("046000ШК"));
    ASSERT_TRUE(sim.SendLine("STOP"));
    ASSERT_TRUE(sim.SendLine("ALARM"));
    ASSERT_TRUE(sim.SendScanClose()); // wizard hidden: not asked
    ASSERT_TRUE(Pump([&] { return wizard.calls.size() >= 2; }));
    wizard.visible = true;
    ASSERT_TRUE(sim.SendScanClose());
    ASSERT_TRUE(Pump([&] { return wizard.calls.size() >= 3; }));
    EXPECT_EQ(wizard.calls, (std::vector<std::string>{"QOP 12", "COD 046000ШК", "STEP"}));
}

TEST_F(TerminalLink, ScanIsAnsweredWithTheDescription)
{
    std::vector<std::string> asked;
    term.SetDescriber([&](const std::string &code) {
        asked.push_back(code);
        return code == "4600000000017" ? std::string("Найдено НП: Болт|НП размещена:|     3 = 5 шт.")
                                       : std::string("Ничего не найдено.");
    });
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(sim.SendScan("4600000000017"));
    ASSERT_TRUE(Received("SCN=Найдено НП: Болт|НП размещена:|     3 = 5 шт."));
    ASSERT_TRUE(sim.SendScan("999"));
    ASSERT_TRUE(Received("SCN=Ничего не найдено."));
    EXPECT_EQ(asked, (std::vector<std::string>{"4600000000017", "999"}));
    EXPECT_EQ(sim.Screens().scn, "Ничего не найдено.");
}

// Lines end at CR or LF. "*" and "$" start a line anew (what came before them on the line is
// given up, as on the controllers' link); lines arriving together are all kept. A line longer
// than a terminal line, or with a control byte, is dropped whole; each drop is named in the log.
TEST_F(TerminalLink, LineSplitting)
{
    Observe();
    sim.SetAckMode(AckMode::Never); // no "OK" may land inside the unfinished line below
    ASSERT_TRUE(ConnectNow());
    const std::string a(70, '1'), b(70, '2');
    ASSERT_TRUE(sim.SendRaw("SCAN=" + a + "\rSCAN=" + b + "\r\n"));
    ASSERT_TRUE(sim.SendRaw("SCAN=*12$3\nSCAN=" + std::string(80, '9') + "\r"));
    ASSERT_TRUE(Pump([&] { return asked.size() >= 2 && log.size() >= 3; }));
    // The burst of three is over; the next drop starts a new one and is named too.
    now += TERMINAL::BurstQuietMs;
    term.ProcessInput();
    ASSERT_TRUE(sim.SendRaw("SCAN=x\x01y\rSCAN=\xca\xee\xe4")); // "Код" in code page 1251, line end later
    ASSERT_TRUE(Pump([&] { return log.size() >= 4; }));
    ASSERT_TRUE(sim.SendRaw("\r"));
    ASSERT_TRUE(Pump([&] { return asked.size() >= 3; }));
    EXPECT_EQ(asked, (std::vector<std::string>{a, b, "Код"}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Терминал: отброшено начало строки перед \"*\": SCAN=",
                       "Терминал: отброшено начало строки перед \"$\": *12",
                       "Терминал: отброшена строка длиннее 79 символов: SCAN=" + std::string(74, '9') + "...",
                       "Терминал: отброшена строка с управляющим символом: SCAN=x\\x01y"}));
}

TEST_F(TerminalLink, RefusedAndDroppedInputIsLogged)
{
    Observe();
    sim.SetAckMode(AckMode::Never);
    ASSERT_TRUE(ConnectNow());
    struct {
        std::string bytes;
        std::string logged;
    } refused[] = {
        {std::string("SCAN=ab\0cd\r", 11), "SCAN=ab\\x00cd"},
        {"SCAN=12\t34\r", "SCAN=12\\x0934"},
        {"SCAN=\x7f\r", "SCAN=\\x7F"},
        {"SCAN=\xca\x1b\r", "SCAN=К\\x1B"},
    };
    for (const auto &r : refused) {
        // Each drop a burst of its own: named in the log, told to the operator once it is over.
        now += TERMINAL::BurstQuietMs;
        log.clear();
        notices.clear();
        ASSERT_TRUE(sim.SendRaw(r.bytes + "SCAN=ok\r"));
        ASSERT_TRUE(Pump([&] { return !asked.empty(); }));
        EXPECT_EQ(asked, std::vector<std::string>{"ok"}) << r.logged;
        EXPECT_EQ(log, std::vector<std::string>{"Терминал: отброшена строка с управляющим символом: " + r.logged});
        EXPECT_TRUE(notices.empty()) << "told before the burst is over";
        now += TERMINAL::BurstQuietMs;
        term.ProcessInput();
        EXPECT_EQ(notices, std::vector<std::string>{"С терминала не принято строк: 1\n(повреждённые, слишком "
                                                    "длинные или оборванные строки).\nПовторите ввод на терминале."});
        asked.clear();
    }
    // A flood faster than the workstation reads: the lines that fit wait in order, the rest
    // are dropped; the first drops are named, the burst is summed up once and told once.
    now += TERMINAL::BurstQuietMs;
    log.clear();
    notices.clear();
    std::string flood;
    for (int i = 0; i < 1000; ++i)
        flood += "SCAN=" + std::to_string(i) + "\r";
    ASSERT_TRUE(sim.SendRaw(flood));
    // Loopback delivers what was sent at once; nothing is read out meanwhile.
    for (int i = 0; i < 20; ++i)
        term.Poll();
    term.ProcessInput();
    now += TERMINAL::BurstQuietMs;
    term.ProcessInput();
    ASSERT_FALSE(asked.empty());
    const int kept = static_cast<int>(asked.size());
    for (int i = 0; i < kept; ++i)
        ASSERT_EQ(asked[static_cast<size_t>(i)], std::to_string(i));
    const int dropped = 1000 - kept;
    EXPECT_GT(dropped, 0);
    ASSERT_EQ(log.size(), 4u) << log.back();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(log[static_cast<size_t>(i)],
                  "Терминал: отброшена строка, не прочитанная вовремя: SCAN=" + std::to_string(kept + i));
    EXPECT_EQ(log[3].rfind("Терминал: всего отброшено строк: " + std::to_string(dropped) + ", байт: ", 0), 0u)
        << log[3];
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("С терминала не принято строк: " + std::to_string(dropped) + "\n", 0), 0u);
}

// "*" or "$" inside a line gives up what came before it on the line: the rest is no command.
TEST_F(TerminalLink, StarOrDollarInsideALineStartsItAnew)
{
    Observe();
    wizard.open = true;
    sim.SetAckMode(AckMode::Never);
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(sim.SendRaw("SCAN=12*SCAN=34\rCOD=46$00\rSCAN=5\r"));
    ASSERT_TRUE(Pump([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{"5"});
    EXPECT_TRUE(wizard.calls.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"Терминал: отброшено начало строки перед \"*\": SCAN=12",
                                             "Терминал: отброшено начало строки перед \"$\": COD=46"}));
    now += TERMINAL::BurstQuietMs - 1;
    term.ProcessInput();
    EXPECT_TRUE(notices.empty());
    now += 1;
    term.ProcessInput();
    term.ProcessInput();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("С терминала не принято строк: 2\n", 0), 0u) << notices[0];
}

// A connection lost in the middle of a line: the loss and the half line are logged, the
// operator is told, and the next connection starts clean (a scan after it is read).
TEST_F(TerminalLink, AScanAfterAReconnectIsRead)
{
    Observe();
    sim.SetAckMode(AckMode::Never);
    ASSERT_TRUE(ConnectNow());
    // TCP delivers the half line before the end of the connection.
    ASSERT_TRUE(sim.SendRaw("SCAN=12\x01"));
    sim.DropConnection();
    ASSERT_TRUE(Pump([&] { return sim.Connections() == 2 && term.IsConnected(); }));
    ASSERT_TRUE(sim.SendRaw("SCAN=4600000000001\r"));
    ASSERT_TRUE(Pump([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{"4600000000001"});
    EXPECT_EQ(log, (std::vector<std::string>{"Терминал: соединение потеряно (терминал закрыл соединение); "
                                             "незаконченная строка отброшена: SCAN=12\\x01"}));
    now += TERMINAL::BurstQuietMs;
    term.ProcessInput();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("С терминала не принято строк: 1\n", 0), 0u) << notices[0];
}

// In the exchange log a note of the terminal is an entry of its own, with its own time,
// never a piece of the controller line before it.
TEST_F(TerminalLink, NotesStandOnStampedLinesOfTheirOwn)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "wh.log";
    SerialLog = std::make_unique<SERIAL_LOG>(path);
    SerialLog->SetActive(true);
    term.SetLog({});
    sim.SetAckMode(AckMode::Never);
    ASSERT_TRUE(ConnectNow());
    SerialLog->Write("\nCMD>&3:STATE:Z:e2");
    ASSERT_TRUE(sim.SendRaw(std::string("COD=ab\0cd\r", 10)));
    sim.DropConnection();
    ASSERT_TRUE(Pump([&] { return sim.Connections() == 2 && term.IsConnected(); }));
    SerialLog.reset();
    std::stringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    const std::string text = Cp1251ToUtf8(bytes.str());
    ASSERT_EQ(text.rfind("\r\n", 0), 0u);
    std::vector<std::string> lines;
    for (size_t at = 2, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
    }
    const std::regex stamped("^[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}:  (.*)$");
    std::vector<std::string> entries;
    for (const std::string &line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
        entries.push_back(m[1]);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "CMD>&3:STATE:Z:e2", "Терминал: отброшена строка с управляющим символом: COD=ab\\x00cd",
                           "Терминал: соединение потеряно (терминал закрыл соединение)"}));
}

TEST_F(TerminalLink, EveryLostConnectionWritesOneLine)
{
    ASSERT_TRUE(ConnectNow());
    for (int i = 2; i <= 11; ++i) {
        sim.DropConnection();
        ASSERT_TRUE(Pump([&] { return sim.Connections() == i && term.IsConnected(); })) << i;
    }
    EXPECT_EQ(log, std::vector<std::string>(10, "Терминал: соединение потеряно (терминал закрыл соединение)"));
}

// A megabyte of noise: a few drops named, one summary, one word to the operator; a line after
// it is read.
TEST_F(TerminalLink, JunkIsSummedUpOnce)
{
    Observe();
    sim.SetAckMode(AckMode::Never);
    ASSERT_TRUE(ConnectNow());
    std::string junk(1 << 20, '\0');
    uint32_t x = 12345;
    for (char &c : junk) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    for (size_t at = 0; at < junk.size(); at += 64 * 1024)
        ASSERT_TRUE(sim.SendRaw(junk.substr(at, 64 * 1024)));
    ASSERT_TRUE(sim.SendRaw("\rSCAN=after\r"));
    ASSERT_TRUE(Pump([&] { return std::find(asked.begin(), asked.end(), "after") != asked.end(); }, 20000));
    now += TERMINAL::BurstQuietMs;
    term.ProcessInput();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3].rfind("Терминал: всего отброшено строк: ", 0), 0u) << log[3];
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("С терминала не принято строк: ", 0), 0u);
}

// A line too long for the link is dropped: the operator at the terminal is told so on its
// information line, which keeps saying it until his next line, as the workstation is told too.
TEST_F(TerminalLink, ADroppedLineIsToldOnTheTerminalUntilTheOperatorsNextLine)
{
    Observe();
    const std::string state = "Выполняется работа с номенклатурной позицией...";
    term.SetInfoSource([&] { return state; });
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(sim.SendRaw("COD=" + std::string(TERMINAL::MaxLineLength + 10, '4') + "\r"));
    ASSERT_TRUE(Pump([&] { return !log.empty(); }));
    now += TERMINAL::BurstQuietMs;
    term.ProcessInput();
    ASSERT_EQ(notices.size(), 1u);
    const std::string told = "С терминала не принято строк: 1 (повреждённые, слишком длинные или оборванные "
                             "строки). Повторите ввод на терминале.";
    ASSERT_TRUE(Pump([&] { return sim.Screens().info == told; })) << sim.Screens().info;
    const int infos = sim.CountReceived("INF=");
    for (int i = 0; i < TERMINAL::InfoTicks; ++i)
        term.Tick();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.CountReceived("INF=") == infos + 1; }, 3000));
    EXPECT_EQ(sim.Screens().info, told);
    EXPECT_TRUE(wizard.calls.empty());
    ASSERT_TRUE(sim.SendScanClose()); // the operator's next line
    ASSERT_TRUE(Pump([&] { return term.HeldInfo().empty(); }));
    for (int i = 0; i < TERMINAL::InfoTicks; ++i)
        term.Tick();
    ASSERT_TRUE(sim.WaitFor([&] { return sim.CountReceived("INF=") == infos + 2; }, 3000));
    EXPECT_EQ(sim.Screens().info, state);
}

TEST_F(TerminalLink, TerminalAnswersOnlyABoxShownOnIt)
{
    ASSERT_TRUE(ConnectNow());
    TScriptedPrompt prompt;
    // The terminal answers while the box waits; the box's result is what the link made of it.
    auto answer = [&](std::function<void()> say) {
        return [&, say](QDialog &d) {
            say();
            Pump([&] { return d.result() != 0; }, 300);
            return d.result();
        };
    };
    struct Case {
        const char *line;
        bool linkShows;     // the link put up the yes/no screen
        bool boxOnTerminal; // the box says its question is on the terminal
        bool accepted;
    } cases[] = {
        {"YES", true, true, true},   {"yes", true, true, true},   {"NO", true, true, false},
        {"YES", true, false, false}, {"YES", false, true, false}, {"YES", false, false, false},
    };
    for (const Case &c : cases) {
        if (c.linkShows) {
            ASSERT_TRUE(term.ShowYesNo("Положить?"));
        }
        ASSERT_TRUE(AllAcknowledged());
        prompt.Push(answer([&] { sim.SendLine(c.line); }));
        EXPECT_EQ(ShowOkDialog(nullptr, "Положить?", "Запрос", c.boxOnTerminal), c.accepted)
            << c.line << " " << c.linkShows << c.boxOnTerminal;
        EXPECT_FALSE(term.YesNoShown());
        term.HideForms();
        AllAcknowledged();
    }
}

// A handler that opens a box lets the terminal timer run inside it: the nested round answers a
// yes/no box but enters no other handler.
TEST_F(TerminalLink, NestedRoundEntersNoHandler)
{
    wizard.open = true;
    ASSERT_TRUE(ConnectNow());
    std::vector<std::string> nestedCalls;
    wizard.onQuantity = [&](const std::string &) {
        const size_t before = wizard.calls.size();
        Pump([&] { return false; }, 100);
        nestedCalls.assign(wizard.calls.begin() + long(before), wizard.calls.end());
    };
    ASSERT_TRUE(sim.SendRaw("QOP=3\rCOD=77\r"));
    ASSERT_TRUE(Pump([&] { return wizard.calls.size() >= 2; }));
    EXPECT_TRUE(nestedCalls.empty());
    EXPECT_EQ(wizard.calls, (std::vector<std::string>{"QOP 3", "COD 77"}));
}

} // namespace

namespace
{

// The operator's side scripted: each screen is answered with what it asks for, as the picking
// road runs it (barcode screen, code, quantity screen, quantity, screens hidden).
TEST_F(TerminalLink, ScriptedOperatorWalksOneRow)
{
    sim.AddRule({"FORMBAR=SHOW", "COD={CNP}", 20});
    sim.AddRule({"FORMNP=SHOW", "QOP={NED}", 20});
    wizard.open = wizard.visible = true;
    wizard.onSendStep = [&] { term.ShowBarForm("Гайка М8", "4", "2", "0004600000017", ""); };
    wizard.onQuantity = [&](const std::string &) { term.HideForms(); };
    ASSERT_TRUE(ConnectNow());
    ASSERT_TRUE(Pump([&] { return wizard.calls.size() >= 2; }));
    EXPECT_EQ(wizard.calls[1], "COD 0004600000017");
    ASSERT_TRUE(term.ShowNpForm("3", "Н-5", "Комплектация", "10", "3"));
    ASSERT_TRUE(Pump([&] { return wizard.calls.size() >= 3 && term.PendingAcks() == 0; }));
    EXPECT_EQ(wizard.calls[2], "QOP 3");
    const auto got = sim.Received();
    // Both screens were closed by their answers: the wizard's hide has nothing left to send.
    EXPECT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
    EXPECT_FALSE(term.BarShown() || term.NpShown());
    const auto screens = sim.Screens();
    EXPECT_FALSE(screens.np.shown);
    EXPECT_FALSE(screens.bar.shown);
}

} // namespace
