#include "base/codepage.h"
#include "base/data_folder.h"
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2etest;
using mainwindowtest::WaitUntil;

namespace
{
bool LinkUp()
{
    return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed;
}
} // namespace

TEST_F(ProgramTest, InitialisationFromTheButtonMovesTheCarrierOnTheView)
{
    sim->SetCarrier(700, 0); // out on the track: the initialisation brings it onto the lift
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1200, 800);
    w.show();
    w.ShowWarehouseView();
    ASSERT_TRUE(WaitUntil(LinkUp, 10000)) << "the control thread never reached the simulator";
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 5000));
    QCoreApplication::processEvents();
    const QImage before = w.VisualWareHouse->Render();

    w.sSpeedButtonWareHouseInitClick();
    ASSERT_TRUE(IsOperationBusy(WareHouse));
    w.Timer1Timer();
    EXPECT_FALSE(w.ImageOperationInProgress->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().moving; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().positionCm < 600; }, 10000));
    QCoreApplication::processEvents();
    const QImage moving = w.VisualWareHouse->Render();
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 30000));
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    EXPECT_TRUE(WareHouse.Initialised);
    EXPECT_TRUE(sim->Carrier().onLift);
    EXPECT_EQ(prompt.History().size(), 0u) << prompt.History().front().text.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return w.VisualWareHouse->Render() != moving; }, 3000));
    EXPECT_NE(before, moving);

    w.Timer1Timer();
    EXPECT_FALSE(w.ImageInitDone->isHidden());
    EXPECT_FALSE(w.ImageAnswer->isHidden());
    EXPECT_FALSE(w.ImageOperationNone->isHidden());
}

TEST_F(ProgramTest, ShutDownDuringAStepKeepsEveryCargoChange)
{
    // The model believes the gripper holds pallet 21; the simulator's gripper is empty,
    // so the initialisation's first act is to clear it (a cargo change), then it drives.
    sim->SetCarrier(1500, 0);
    rig.WriteIni(Ini("ZahvatCargoNumber=21\n"));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_EQ(WareHouse.Gripper.Cargo.Number, 21);
    ASSERT_TRUE(WaitUntil(LinkUp, 10000));
    w.sSpeedButtonWareHouseInitClick();
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().moving; }, 10000));
    EXPECT_EQ(WareHouse.Gripper.Cargo.Number, 0);
    // The frame refuses while the carrier drives; a shut-down by the system does not ask.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.FormClose());
    EXPECT_EQ(CarThread, nullptr);
    EXPECT_EQ(w.VisualWareHouse, nullptr);
    const std::string ini = rig.ReadIni();
    EXPECT_NE(ini.find("ZahvatCargoNumber=0"), std::string::npos);
    EXPECT_EQ(TestDb().Value("select cargonumber from wms.cargo where index = -3"), "0");
}

TEST_F(ProgramTest, ASecondStartEndsAtOnceAndAStopSignalClosesTheFirstProperly)
{
    const QString exe = QCoreApplication::applicationDirPath() + "/../app/vexa3";
    if (!QFileInfo::exists(exe))
        GTEST_SKIP() << "the program is not built: " << exe.toStdString();
    sim->SetCarrier(36, 0);
    rig.WriteIni(Ini());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own variables (the database password among them) stay with the test.
    for (const QString &name : env.keys())
        if (name.startsWith("VEXA3_TEST_"))
            env.remove(name);
    env.insert("VEXA3_DATA_DIR", rig.dir.qpath());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe);
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first one listens once it holds the folder.
    TSingleInstance probe(rig.dir.qpath());
    ASSERT_TRUE(WaitUntil(
        [&] {
            QLocalSocket s;
            s.connectToServer(probe.ServerName());
            return s.waitForConnected(100);
        },
        20000));
    // ... and has started its warehouse.
    ASSERT_TRUE(WaitUntil(
        [&] { return TestDb().Value("select to_regclass('wms.video') is not null") == "t"; }, 20000));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Stopped from outside, it still closes properly: the state and the window's
    // placement are in the settings file afterwards.
    first.terminate();
    if (!first.waitForFinished(20000)) {
        first.kill();
        first.waitForFinished(5000);
        FAIL() << "the program did not end on SIGTERM";
    }
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const std::string ini = rig.ReadIni();
    EXPECT_NE(ini.find("[Vexa3Main]"), std::string::npos);
    EXPECT_NE(ini.find("[CarThread]"), std::string::npos);
}

// The start's note on the temporary files it removed is an entry of its own, with its own
// time: never a piece of the controller line the previous run's exchange log ended with.
TEST_F(ProgramTest, TheStartsNoteOnRemovedTemporaryFilesIsAnEntryOfItsOwn)
{
    rig.WriteIni(Ini());
    const std::string log = rig.Folder() + "History/wh.log";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Folder() + "History")));
    // The log leaves its last line open until the next entry.
    std::ofstream(log, std::ios::binary) << "\r\n09:00:00:000:  CMD>&3:STATE:Z:e2";
    // A save of a run that is gone, cut off before its rename.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    std::ofstream(rig.Folder() + "Vexa.ini.tmp" + std::to_string(gone) + "_1") << "x";
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    rig.Destroy();
    std::stringstream bytes;
    bytes << std::ifstream(log, std::ios::binary).rdbuf();
    const std::string text = Cp1251ToUtf8(bytes.str());
    const size_t note = text.find("Удалены временные файлы прерванных записей: 1");
    ASSERT_NE(note, std::string::npos) << text;
    const size_t line = text.rfind("\r\n", note);
    ASSERT_NE(line, std::string::npos);
    EXPECT_TRUE(std::regex_match(text.substr(line, note - line), std::regex("\r\n[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}:  ")))
        << text.substr(line, note - line + 60);
    EXPECT_NE(text.find("\r\n09:00:00:000:  CMD>&3:STATE:Z:e2\r\n"), std::string::npos) << text;
}
