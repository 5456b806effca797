// The operator terminal beside the demo as the README tells it: the demo's settings point the
// terminal link at the simulator's port, and the terminal simulator program, started beside
// the program, gets its answers to what is typed on it.
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "mainwindow/main_window_queue.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/terminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <regex>

using namespace e2etest;
using mainwindowtest::WaitUntil;

namespace
{

// vexa3-termsim as a user starts it, on a port of its own; its output is kept.
class TermSimProgram
{
public:
    bool Start(const QStringList &rules = {})
    {
        const QString exe = QCoreApplication::applicationDirPath() + "/../tools/termsim/vexa3-termsim";
        if (!QFileInfo::exists(exe))
            return false;
        p.setProgram(exe);
        QStringList args{"--port", "0"};
        for (const QString &r : rules)
            args << "--rule" << r;
        p.setArguments(args);
        p.start();
        if (!p.waitForStarted(5000))
            return false;
        static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        return WaitUntil(
            [&] {
                err += QString::fromUtf8(p.readAllStandardError());
                const auto m = listening.match(err);
                if (m.hasMatch())
                    port = m.captured(1).toInt();
                return port > 0;
            },
            10000);
    }
    void Type(const std::string &line)
    {
        p.write((line + "\n").c_str());
        p.waitForBytesWritten(1000);
    }
    // The output so far (UTF-8 lines "<ms> #<connection> <- <line>").
    const QString &Out()
    {
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out;
    }
    bool Shows(const QString &text)
    {
        return WaitUntil([&] { return Out().contains(text); }, 15000);
    }
    ~TermSimProgram()
    {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(1000);
        }
    }

    QProcess p;
    QString out, err;
    int port = 0;
};

} // namespace

namespace e2etest
{

// The demo's settings with the terminal link pointed at the simulator's port instead of the
// README's 6000, which the demo's settings name.
class DemoTerminal : public ProgramTest
{
protected:
    std::string DemoIniFor(const TermSimProgram &term)
    {
        std::string ini = DemoIni();
        EXPECT_NE(ini.find("TerminalIp=127.0.0.1:6000\r\n"), std::string::npos);
        return std::regex_replace(ini, std::regex("TerminalIp=127\\.0\\.0\\.1:6000"),
                                  "TerminalIp=127.0.0.1:" + std::to_string(term.port));
    }
};

} // namespace e2etest

TEST_F(DemoTerminal, TheTerminalSimulatorBesideTheDemoGetsItsAnswers)
{
    TermSimProgram term;
    if (!term.Start())
        GTEST_SKIP() << "vexa3-termsim is not built or did not start";
    rig.WriteIni(DemoIniFor(term));
    ASSERT_FALSE(HasFailure());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.show();
    mainwindowtest::LogOn(w, "Оператор", "oper");
    ASSERT_EQ(w.CurrentUserName, "Оператор");
    // The information line comes about every second once the program is connected.
    ASSERT_TRUE(term.Shows("<- INF=")) << term.Out().toStdString();

    // An item's barcode and a storage unit's barcode are described on the terminal, also when
    // both lines reach the simulator at once (pasted).
    term.Type("SCAN=4600000000015\nSCAN=2000000000015");
    EXPECT_TRUE(term.Shows(QString::fromUtf8("<- SCN=Найдено НП: Болт М12х60"))) << term.Out().toStdString();
    EXPECT_TRUE(term.Shows(QString::fromUtf8("<- SCN=Наименование ЕХ: Крепёж-1"))) << term.Out().toStdString();
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;

    // A line cut by "*" reaches nothing, and the operator hears of it once.
    term.Type("SCAN=46000*00000015");
    ASSERT_TRUE(WaitUntil([&] { return !rig.errors.empty(); }, 10000))
        << term.Out().toStdString();
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Терминал");
    EXPECT_EQ(rig.errors[0].Text.rfind("С терминала не принято строк: 1\n", 0), 0u) << rig.errors[0].Text;
}

// The README's two rules pick the demo's order on the terminal: the operator at the workstation
// only starts and ends each pallet's work in the operation window.
TEST_F(DemoTerminal, TheReadmesRulesPickTheDemoOrder)
{
    TermSimProgram term;
    if (!term.Start({"FORMBAR=SHOW=>COD={CNP}@800", "FORMNP=SHOW=>QOP={QOP}@800"}))
        GTEST_SKIP() << "vexa3-termsim is not built or did not start";
    rig.WriteIni(DemoIniFor(term));
    ASSERT_FALSE(HasFailure());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1280, 820);
    w.show();
    mainwindowtest::LogOn(w, "Администратор", "admin");
    ASSERT_TRUE(
        WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    ASSERT_TRUE(term.Shows("<- INF=")) << term.Out().toStdString();
    rig.answer = true;
    ASSERT_NO_FATAL_FAILURE(PressRestart(w));
    ASSERT_NE(w.OrderQueue->Queue.State, CQ_STOPPED) << (rig.errors.empty() ? "" : rig.errors.back().Text);
    const bool done = WaitUntil(
        [&] {
            WorkTheOperationWindow();
            return w.OrderQueue->Queue.State == CQ_STOPPED;
        },
        300000);
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    ASSERT_TRUE(done) << "the queue is in state " << w.OrderQueue->Queue.State << "\n" << term.Out().toStdString();
    EXPECT_EQ(TestDb().Value("select count(*) from wms.queue where queue_details_quantity_done < "
                             "queue_details_quantity"),
              "0");
    EXPECT_EQ(TestDb().Value("select sum(queue_details_quantity_done) from wms.queue"), "42");
    EXPECT_GE(term.Out().count("-> COD="), 3) << term.Out().toStdString();
    EXPECT_GE(term.Out().count("-> QOP="), 3);
}
