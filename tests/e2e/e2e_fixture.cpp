/*
 * Runs the main window's program against a simulated controller: it builds the simulator, composes
 * the settings text that leads the program to it, and clicks some windows as an operator would.
 * The simulator is asked for port 0 and its real port is read back once it has started, so
 * settings text describes only the simulator that was running when the text was made. Replacing
 * the simulator therefore comes first, composing the settings second and opening the window last.
 */
#include "e2e_fixture.h"

#include "ctlsim/sim_demo.h"
#include "operations/oper_done.h"
#include "support/setpoint_block.h"
#include "support/sim_oracle.h"
#include "support/user_input.h"
#include <QTabBar>
#include <QTabWidget>

#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

// The window rig of the main window's tests, compiled into these programs as well.
#include "../mainwindow/main_window_fixture.cpp"

namespace e2etest
{

void ProgramTest::SetUp()
{
    // The database comes first: when its set-up skips or fails the test, no simulator is made and
    // sim stays null, which TearDown allows for.
    vexa3::test::PgDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    MakeSim(ctlsim::Transport::UdpPerController);
}

void ProgramTest::MakeSim(ctlsim::Transport transport)
{
    ctlsim::SimOptions o;
    o.port = 0;
    o.transport = transport;
    o.addresses = {"127.0.51.1", "127.0.51.2", "127.0.51.3"};
    if (transport == ctlsim::Transport::Tcp)
        o.addresses = {"127.0.51.3", "127.0.51.3", "127.0.51.3"};
    o.speed = 10;
    o.geometry.useActuators = false;
    // The old simulator is destroyed before its successor starts, because both use the same
    // loopback addresses.
    sim.reset();
    sim = std::make_unique<ctlsim::ControllerSim>(o);
    ASSERT_TRUE(sim->Start()) << sim->LastError();
    // Needs the new simulator in place, since the stop is encoded with that simulator's own
    // calibration.
    StoreCarrierStop(LiftStop, 36);
    sim->SetLiftFloor(0);
    sim->SetGripperPosition(36);
}

void ProgramTest::UseTcpLink()
{
    tcpLink = true;
    MakeSim(ctlsim::Transport::Tcp);
}

void ProgramTest::TearDown()
{
    // The window goes before the simulator it talks to, so the oracle check also covers whatever
    // the program sent while closing.
    rig.Destroy();
    if (sim)
        vexa3::test::ExpectNoOracleFlags(*sim);
    sim.reset();
    vexa3::test::PgDatabaseTest::TearDown();
}

std::string ProgramTest::Ini(const std::string &extra, const std::string &size) const
{
    const std::string port = std::to_string(sim->Port());
    // The text ends inside [Warehouse], so keys in extra belong to that section unless extra opens
    // another one.
    return mainwindowtest::DatabaseSection(Params()) + "[Setup]\nSize=" + size +
           "\nEnableHardware=1\nConfirmation=1\nUseActuators=0\nUseRaspak=0\nSound=0\n" +
           (tcpLink ? "[Connection]\nType=2\nIpAdrLift=127.0.51.3\n"
                    : "[Connection]\nType=1\nIpAdrNosit=127.0.51.1\nIpAdrZahvat=127.0.51.2\nIpAdrLift=127.0.51.3\n") +
           "RemotePort=" +
           port + "\n[Warehouse]\nLiftStopX=" + std::to_string(LiftStop) + "\n" + extra;
}

std::string ProgramTest::DemoIni(double speed)
{
    const QString source = qEnvironmentVariable("VEXA3_SOURCE_DIR");
    if (source.isEmpty()) {
        ADD_FAILURE() << "VEXA3_SOURCE_DIR is not set";
        return {};
    }
    const std::string file = rig.dir.path() + "demo-Vexa.ini";
    QProcess sh;
    // With bash -c the first argument after the script becomes $0 and the next $1, so both paths
    // arrive quoted and may hold spaces. The && chain turns a failed source into a non-zero exit
    // code.
    sh.start("bash", {"-c",
                      "source \"$0/scripts/common.sh\" && source \"$0/scripts/demo.sh\" && "
                      "vexa3_demo_prepare \"$1\"",
                      source, QString::fromStdString(file)});
    if (!sh.waitForFinished(10000) || sh.exitCode() != 0) {
        ADD_FAILURE() << "vexa3_demo_prepare failed: " << sh.readAllStandardError().toStdString();
        return {};
    }
    ctlsim::SimOptions o;
    std::map<ctlsim::PlaceKey, int> pallets;
    std::string err;
    // EXPECT is used because ASSERT cannot return from a function with a result; callers check
    // HasFailure() before using the text.
    EXPECT_TRUE(ctlsim::OptionsFromIni(file, o, &pallets, nullptr, &err)) << err;
    ctlsim::DemoMachinery demo;
    EXPECT_TRUE(ctlsim::DemoFromIni(file, o.geometry, demo, &err)) << err;
    EXPECT_TRUE(demo.present);
    o.port = 0;
    o.addresses = {"127.0.51.1", "127.0.51.2", "127.0.51.3"};
    o.speed = speed;
    // Whatever SetUp or the test put into the earlier simulator, the lift stop included, is lost
    // here.
    sim.reset();
    sim = std::make_unique<ctlsim::ControllerSim>(o);
    for (const auto &[k, n] : pallets)
        sim->PutPallet(k, n);
    ctlsim::ApplyDemo(*sim, demo);
    EXPECT_TRUE(sim->Start()) << sim->LastError();

    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string ini = text.str();
    // A pattern that matches nothing leaves the text unchanged without an error, so these must
    // follow the wording the demo script writes.
    ini = std::regex_replace(ini, std::regex("IpAdrNosit=127\\.0\\.0\\.1"), "IpAdrNosit=127.0.51.1");
    ini = std::regex_replace(ini, std::regex("IpAdrZahvat=127\\.0\\.0\\.2"), "IpAdrZahvat=127.0.51.2");
    ini = std::regex_replace(ini, std::regex("IpAdrLift=127\\.0\\.0\\.3"), "IpAdrLift=127.0.51.3");
    ini = std::regex_replace(ini, std::regex("RemotePort=5000"), "RemotePort=" + std::to_string(sim->Port()));
    return mainwindowtest::DatabaseSection(Params()) + ini;
}

// Makes at most one click per call, the start button taking precedence, and does nothing when
// neither button can be pressed.
void ProgramTest::WorkTheOperationWindow()
{
    if (!FOperDone || !FOperDone->isVisible())
        return;
    // A click where the operator sees the button; the window is on the screen first.
    if (FOperDone->BitBtnStartEX->isEnabled() && FOperDone->BitBtnStartEX->isVisible())
        vexa3::test::ClickOn(FOperDone->BitBtnStartEX, Qt::LeftButton);
    else if (FOperDone->BitBtnReady->isEnabled() && FOperDone->BitBtnReady->isVisible())
        vexa3::test::ClickOn(FOperDone->BitBtnReady, Qt::LeftButton);
}

// A failed ASSERT leaves only this method, so the caller has to check for a fatal failure itself.
void ProgramTest::PressRestart(TVexa3Main &w)
{
    vexa3::test::ClickOn(w.sBitBtnMainOperation, Qt::LeftButton);
    QTabBar *bar = w.sPageControlOperations->tabBar();
    const QPoint at = bar->tabRect(w.sPageControlOperations->indexOf(w.sTabSheet10)).center();
    vexa3::test::ClickOn(bar, Qt::LeftButton, {}, at);
    ASSERT_EQ(w.sPageControlOperations->currentWidget(), w.sTabSheet10);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.sBitBtnRestart->isVisible() && w.sBitBtnRestart->isEnabled())
        << "shown " << w.sBitBtnRestart->isVisible() << ", enabled " << w.sBitBtnRestart->isEnabled();
    vexa3::test::ClickOn(w.sBitBtnRestart, Qt::LeftButton);
}

void ProgramTest::StoreCarrierStop(int stop, double atCm)
{
    const ctlsim::Calibration &cal = sim->Options().geometry.carrierLt;
    // Readings below 21 cm are raised to 21: for a stop at 36, both 36 - 300 and 36 - 50 become
    // 21, while 36 + 50 stays 86.
    auto code = [&](double cm) { return cal.CmToCode(std::max(21.0, cm)); };
    auto block = [](int a, int b, int c, double s, double t, double sl) {
        return vexa3::test::SetpointBlock(a, b, c, s, t, sl, 1, 500);
    };
    const std::vector<uint8_t> right = block(code(atCm + 50), code(atCm - 300), code(atCm - 50), 100, 50, 20);
    // The mirror of the right-hand block: offsets and the three signed values change sign.
    const std::vector<uint8_t> left =
        block(code(atCm - 50), code(atCm + 300), code(atCm + 50), -100, -50, -20);
    const std::string name = "X" + std::to_string(stop);
    // The name sits at byte 0, the right block at 16 and the left at 52. The left is copied last,
    // so a right block over 36 bytes would lose its tail.
    std::vector<uint8_t> r(90, 0);
    std::copy(name.begin(), name.end(), r.begin());
    std::copy(right.begin(), right.end(), r.begin() + 16);
    std::copy(left.begin(), left.end(), r.begin() + 52);
    sim->StoreFlashRecord(ctlsim::Device::Carrier, name, r);
}

} // namespace e2etest
