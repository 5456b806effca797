// Every way out with the carrier set-up window open: idle, driving the carrier by hand, and
// writing its flags.
#include "exit_table.h"
#include "support/wait_scale.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace e2etest;
using vexa3::test::ScaledMs;

TEST_F(ExitTableTest, CarrierWindow)
{
    RunRow({"Носитель", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &) { CloseFlagQuestion(run); }});
}

TEST_F(ExitTableTest, CarrierWindowDrivingByHand)
{
    RunRow({"Носитель, ручное движение", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &sim) {
                CloseFlagQuestion(run);
                if (testing::Test::HasFatalFailure())
                    return;
                ASSERT_EQ(run.Ask("click BitBtnRight").toStdString(), "click BitBtnRight");
                ASSERT_TRUE(sim.WaitFor([&] { return sim.Carrier().moving; }, ScaledMs(5000)))
                    << "the hand move did not start";
            }});
}

TEST_F(ExitTableTest, CarrierWindowWritingFlags)
{
    RunRow({"Носитель, запись флагов", "sBitBtnNositel", "NositelSetup", true, "[NositelSetup]\r\n",
            [](ExitRun &run, ctlsim::ControllerSim &sim) {
                CloseFlagQuestion(run);
                if (testing::Test::HasFatalFailure())
                    return;
                // The carrier takes the set-up block without a word: the write goes on
                // trying, its progress window open, until the program ends.
                ctlsim::FaultRule silent;
                silent.device = ctlsim::Device::Carrier;
                silent.kind = ctlsim::FaultRule::Kind::Silence;
                silent.command = "WRITE";
                silent.params = "SETUP=";
                sim.ClearFaults();
                sim.AddFault(silent);
                ASSERT_EQ(run.Ask("click ButtonWrite").toStdString(), "click ButtonWrite");
                // The write's checks ask first (no stop flags in the file); the user goes on.
                for (int question = 0; question < 10; ++question) {
                    const QString shown = run.Ask("windows");
                    if (shown.contains("FormToAdam") || !shown.contains("FOkDialog"))
                        break;
                    EXPECT_TRUE(run.Ask("texts FOkDialog").endsWith("Продолжить?...")) << run.Ask("texts FOkDialog").toStdString();
                    ASSERT_EQ(run.Ask("click sBitBtnOk").toStdString(), "click sBitBtnOk");
                    QThread::msleep(100);
                }
                ASSERT_EQ(run.Ask("wait FormToAdam").toStdString(), "shown FormToAdam");
                // The set-up block has gone out at least once and is being tried again.
                ASSERT_TRUE(sim.WaitFor(
                    [&] {
                        for (const ctlsim::FrameRecord &f : sim.Frames())
                            if (f.dir == ctlsim::FrameRecord::Dir::In && f.text.find("WRITE:SETUP=") != std::string::npos)
                                return true;
                        return false;
                    },
                    ScaledMs(10000)))
                    << "the write never sent its set-up block";
            }});
}

// The carrier window with its sensors' window open (F6): the program closes the windows on its
// way out, the innermost first, so the sensors' window is closed while the window that owns it
// is still there.
TEST_F(ExitTableTest, CarrierWindowWithItsSensorsWindow)
{
    ExitWindow w{"Носитель, окно датчиков", "sBitBtnNositel", "NositelSetup", true, "[FormNosInputs]\r\n",
                 [](ExitRun &run, ctlsim::ControllerSim &) {
                     CloseFlagQuestion(run);
                     if (testing::Test::HasFatalFailure())
                         return;
                     ASSERT_EQ(run.Ask("key NositelSetup F6").toStdString(), "key NositelSetup");
                     ASSERT_EQ(run.Ask("winid FormNosInputs").left(6).toStdString(), "winid ")
                         << run.Ask("windows").toStdString();
                 }};
    w.after = [](ExitRun &run) {
        // The close events as the windows took them.
        const std::string seen = run.Errors();
        const size_t inner = seen.find("close event: FormNosInputs\n");
        const size_t outer = seen.find("close event: NositelSetup\n");
        ASSERT_NE(inner, std::string::npos) << seen;
        ASSERT_NE(outer, std::string::npos) << seen;
        EXPECT_LT(inner, outer) << "the carrier window closed before its sensors' window\n" << seen;
    };
    RunRow(w, {WayOut::Term, WayOut::DisplayLost});
}
