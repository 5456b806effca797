// The operator terminal beside the demo as the README tells it: the demo's settings point the
// terminal link at the simulator's port, and the terminal simulator program, started beside
// the program, gets its answers to what is typed on it.
#include "e2e_fixture.h"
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
    bool Start()
    {
        const QString exe = QCoreApplication::applicationDirPath() + "/../tools/termsim/vexa3-termsim";
        if (!QFileInfo::exists(exe))
            return false;
        p.setProgram(exe);
        p.setArguments({"--port", "0"});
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

TEST_F(ProgramTest, TheTerminalSimulatorBesideTheDemoGetsItsAnswers)
{
    TermSimProgram term;
    if (!term.Start())
        GTEST_SKIP() << "vexa3-termsim is not built or did not start";
    std::string ini = DemoIni();
    ASSERT_FALSE(HasFailure());
    // What the demo's settings say, the README's port.
    ASSERT_NE(ini.find("TerminalIp=127.0.0.1:6000\r\n"), std::string::npos);
    ini = std::regex_replace(ini, std::regex("TerminalIp=127\\.0\\.0\\.1:6000"),
                             "TerminalIp=127.0.0.1:" + std::to_string(term.port));
    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.show();
    mainwindowtest::LogOn(w, "Оператор", "oper");
    ASSERT_EQ(w.CurrentUserName, "Оператор");
    // The information line comes about every second once the program is connected.
    ASSERT_TRUE(term.Shows("<- INF=")) << term.Out().toStdString();

    // An item's barcode and a storage unit's barcode are described on the terminal.
    term.Type("SCAN=4600000000015");
    ASSERT_TRUE(term.Shows("<- SCN=")) << term.Out().toStdString();
    EXPECT_TRUE(term.Shows(QString::fromUtf8("Болт"))) << term.Out().toStdString();
    term.Type("SCAN=2000000000015");
    EXPECT_TRUE(term.Shows(QString::fromUtf8("Крепёж-1"))) << term.Out().toStdString();
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;

    // A line cut by "*" reaches nothing, and the operator hears of it once.
    term.Type("SCAN=46000*00000015");
    ASSERT_TRUE(WaitUntil([&] { return !rig.errors.empty(); }, 10000));
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Caption, "Терминал");
    EXPECT_EQ(rig.errors[0].Text.rfind("С терминала не принято строк: 1\n", 0), 0u) << rig.errors[0].Text;
}
