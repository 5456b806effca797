// The carrier set-up window's device half against the controller simulator: the hand drive
// and its dead-man count, the stop keys, the poll display, and writing all flags into the
// carrier's flash with the database copy afterwards.
#include <algorithm>
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "control/lt_kalib.h"
#include "control/manual_commands.h"
#include "control/manual_rig.h"
#include "control/setpoint.h"
#include "control/thread_events.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/carrier/nositel_writing.h"
#include "support/db_report_recorder.h"
#include "support/flash_view.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "devicesetup/actuator_move_cases.h"
#include "devicesetup/interlock_bench.h"
#include "devicesetup/label_whole.h"
#include "devicesetup/window_rows.h"

#include <QApplication>
#include <QMenuBar>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

using ctlsim::Device;

namespace
{
const std::string MoveRight = "0201050006014803E8A2"; // 2.0 %, 1000 ms
const std::string MoveLeft = "0201050006FEB803E8AD";  // -2.0 %, 1000 ms
const std::string Stop1500 = "0201050002000005DCDD";  // stop, 1500 ms

// The shared bench with the window on the thread's own warehouse: two rows on one floor,
// stops 1 and 2.
struct CarrierBench : devicesetuptest::Bench {
    std::unique_ptr<TNositelSetup> w;

    bool Open(bool start = true)
    {
        if (!Build())
            return false;
        sim.SetCarrier(500, 0);
        WAREHOUSE &wh = rig->model;
        wh.SetRowStopX(0, 0, 1);
        wh.SetRowStopX(1, 0, 2);
        wh.LiftStopX = 0;
        wh.LoadingStopX = 1;
        rig->setup.DistXOnLift = 36;
        rig->model.VFromLift = 15;
        if (start)
            rig->thread->Start();
        prompt.PushResult(QDialog::Rejected); // no flags: "try the database?" - no
        w = std::make_unique<TNositelSetup>(nullptr, rig->model, rig->thread.get());
        w->show();
        return QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000);
    }
    ~CarrierBench()
    {
        if (w)
            w->reject();
        w.reset();
    }
    int Motor(const std::string &hex) { return threadtest::CountIn(sim, 1, "&1:MOTORCMD:" + hex); }
    bool WaitMotor(const std::string &hex, int count)
    {
        return QTest::qWaitFor([&] { return Motor(hex) == count; }, 5000);
    }
    // Stops 0, 1, 2 at 56, 200 and 340 cm; with two profiles stop 1 has the second.
    void AddFlags(int profiles = 1)
    {
        std::vector<std::string> names;
        for (int i = 0; i < profiles; ++i) {
            w->CreateProfile();
            names.push_back(w->NProfiles.GetProfile(i)->Profile.Name);
        }
        for (auto [stop, pos] : {std::pair{0, 56}, {1, 200}, {2, 340}}) {
            TFrameNFlag *f = w->NFlags.CreateFlag(w->PanelMain);
            f->SetPos(pos);
            f->SetStop(stop);
            f->SetProfileName(names[size_t(stop % profiles)]);
        }
        w->ArrangeFlags();
    }
    // The flash-writing requests to the carrier, by command and key.
    std::vector<std::string> WriteRequests() const
    {
        std::vector<std::string> out;
        for (const ctlsim::FrameRecord &f : sim.Frames()) {
            if (f.dir != ctlsim::FrameRecord::Dir::In || f.address != 1)
                continue;
            for (const char *word :
                 {"&1:CLEARFLASH", "&1:RECFLASH", "&1:WRITE:USTR", "&1:WRITE:USTL", "&1:WRITE:SETUP"})
                if (f.text.rfind(word, 0) == 0)
                    out.push_back(std::string(word).substr(3));
        }
        return out;
    }
};


TEST(CarrierDevice, HandDriveTelegramsAndTheDeadManCount)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.w->Timer1->stop(); // the ticks are driven here
    EXPECT_EQ(b.w->LabelF->text(), QString::fromUtf8("2,0%"));
    QTest::mouseClick(b.w->BitBtnRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitMotor(MoveRight, 1));
    EXPECT_EQ(b.w->Drive.Countdown, TNositelSetup::HandMoveTicks);
    for (int i = 0; i < 60; ++i)
        b.w->Timer1Timer();
    EXPECT_EQ(b.w->Drive.Countdown, 40);
    EXPECT_EQ(b.w->ProgressBarMotor->value(), 59);
    EXPECT_TRUE(b.w->ProgressBarMotor->isVisible());
    // A second press after 6 s starts the 10 s again.
    QTest::mouseClick(b.w->BitBtnLeft, Qt::LeftButton);
    ASSERT_TRUE(b.WaitMotor(MoveLeft, 1));
    for (int i = 0; i < 99; ++i)
        b.w->Timer1Timer();
    EXPECT_EQ(b.w->Drive.Countdown, 1);
    EXPECT_EQ(b.Motor(Stop1500), 0);
    b.w->Timer1Timer();
    ASSERT_TRUE(b.WaitMotor(Stop1500, 1));
    EXPECT_EQ(b.w->Drive.Countdown, 0);
    EXPECT_FALSE(b.w->ProgressBarMotor->isVisible());
    // "СТОП" sends the stop telegram; F2 does during a hand drive, and the STOP command without.
    QTest::mouseClick(b.w->BitBtnNosStop, Qt::LeftButton);
    ASSERT_TRUE(b.WaitMotor(Stop1500, 2));
    QTest::mouseClick(b.w->BitBtnRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitMotor(MoveRight, 2));
    QTest::keyClick(b.w.get(), Qt::Key_F2);
    ASSERT_TRUE(b.WaitMotor(Stop1500, 3));
    EXPECT_EQ(b.w->Drive.Countdown, 0);
    EXPECT_EQ(threadtest::CountIn(b.sim, 1, "&1:STOP"), 0);
    QTest::keyClick(b.w.get(), Qt::Key_F2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadtest::CountIn(b.sim, 1, "&1:STOP") == 1; }, 5000));
    EXPECT_EQ(b.Motor(Stop1500), 3);
    // Closing the window during a hand move stops the carrier.
    QTest::mouseClick(b.w->BitBtnLeft, Qt::LeftButton);
    b.w->reject();
    EXPECT_TRUE(b.WaitMotor(Stop1500, 4));
}

// The hand drive with the actuators in, the platform's edge at 46 cm: a move from the platform
// or its edge is refused whichever way it goes, one towards the lift from clear of it stops
// short of the edge, one away from clear of it goes. The reason stands whole in the window
// while the dead-man count runs out and its stop goes, until the next press.
TEST(CarrierDevice, HandDriveNeedsTheActuatorsOutToCrossThePlatformsEdge)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    threadtest::MatchSim(*b.rig, b.sim); // positions mean the same on both sides
    b.w->Timer1->stop();                 // the ticks are driven here
    b.rig->setup.UseActuators = true;
    b.sim.SetActuatorsOut(false);
    const QString why = QString::fromUtf8(manual_text::ActuatorsNeeded);
    // A move away from the lift is BitBtnRight.
    for (const auto &row : devicesetuptest::ActuatorMoveCases) {
        SCOPED_TRACE(row.name);
        b.sim.SetCarrier(row.atCm, 0);
        const std::string move = row.away ? MoveRight : MoveLeft;
        const int moves = b.Motor(move);
        const int stops = b.Motor(Stop1500);
        QTest::mouseClick(row.away ? b.w->BitBtnRight : b.w->BitBtnLeft, Qt::LeftButton);
        if (!row.refused) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.Carrier().moving; }, 5000));
            QTest::mouseClick(b.w->BitBtnNosStop, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !b.sim.Carrier().moving; }, 5000));
            EXPECT_FALSE(b.w->LabelRefusal->isVisible());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->LabelRefusal->isVisible(); }, 5000));
        EXPECT_EQ(b.w->LabelRefusal->text(), why);
        EXPECT_TRUE(devicesetuptest::ShownWhole(b.w->LabelRefusal));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return b.T().QueuedCommands() == 0 && !b.sim.Carrier().moving; }, 5000));
        if (row.atCm > 46) {
            EXPECT_GT(b.sim.Carrier().positionCm, 46.0);
        } else {
            EXPECT_EQ(b.Motor(move), moves); // never sent
            EXPECT_EQ(b.sim.Carrier().positionCm, row.atCm);
        }
        // The dead-man count runs out, its stop goes and the status line shows the stop's result:
        // the reason stays.
        for (int i = 0; i < TNositelSetup::HandMoveTicks; ++i)
            b.w->Timer1Timer();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return b.Motor(Stop1500) == stops + 1 &&
                       b.T().GetCommandResult() == "Послана команда управления мотором...";
            },
            5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !b.w->Drive.Stopping(); }, 5000)); // a poll saw it stand
        b.w->Timer2Timer();
        EXPECT_EQ(b.w->StatusResult->text(), QString::fromUtf8("Послана команда управления мотором..."));
        EXPECT_EQ(b.w->LabelRefusal->text(), why);
        EXPECT_TRUE(devicesetuptest::ShownWhole(b.w->LabelRefusal));
        // The next press ends it.
        QTest::mouseClick(b.w->BitBtnNosStop, Qt::LeftButton);
        EXPECT_FALSE(b.w->LabelRefusal->isVisible());
        ASSERT_TRUE(b.WaitMotor(Stop1500, stops + 2));
    }
}

// A stop telegram has one try: one the carrier never got is sent again until a poll shows the
// carrier standing, and then no more.
TEST(CarrierDevice, AStopTheCarrierMissedIsSentAgainUntilItStands)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.w->Timer1->stop(); // the ticks are driven here; the polls run on their own timer
    QTest::mouseClick(b.w->BitBtnRight, Qt::LeftButton);
    ASSERT_TRUE(b.WaitMotor(MoveRight, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim.Carrier().moving; }, 5000));
    ctlsim::FaultRule lost = manualtest::Silence(Device::Carrier, "MOTORCMD", Stop1500);
    lost.count = 1;
    b.sim.AddFault(lost);
    QTest::mouseClick(b.w->BitBtnNosStop, Qt::LeftButton);
    ASSERT_TRUE(b.WaitMotor(Stop1500, 1));
    EXPECT_TRUE(b.sim.Carrier().moving);
    for (int i = 0; i < TStopResend::ResendTicks; ++i)
        b.w->Timer1Timer();
    ASSERT_TRUE(b.WaitMotor(Stop1500, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.sim.Carrier().moving && !b.w->Drive.Stopping(); }, 5000));
    for (int i = 0; i < 2 * TStopResend::ResendTicks; ++i)
        b.w->Timer1Timer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return b.T().QueuedCommands() == 0; }, 5000));
    EXPECT_EQ(b.Motor(Stop1500), 2);
}

TEST(CarrierDevice, ARefusedStopIsSentAgainAndShown)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false)); // the thread does not run: the queue shows what was taken
    b.w->Timer1->stop();
    b.w->Timer2->stop();
    b.T().LinkFailed = true;
    b.w->StartManualMove(2.0, 1000);
    EXPECT_EQ(b.T().QueuedCommands(), 0);
    b.w->StopManualMove(1500);
    EXPECT_EQ(b.T().QueuedCommands(), 0);
    EXPECT_TRUE(b.w->StatusResult->text().contains(QString::fromUtf8("остановки не принята")));
    b.w->Timer1Timer(); // still refused: still pending
    EXPECT_EQ(b.T().QueuedCommands(), 0);
    b.T().LinkFailed = false;
    b.w->Timer1Timer();
    EXPECT_EQ(b.T().QueuedCommands(), 1);
    b.w->Timer1Timer(); // taken: not sent again
    EXPECT_EQ(b.T().QueuedCommands(), 1);
}

TEST(CarrierDevice, PollTickAndCarrierState)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.T().CarrierAnswerRate = 987;
    b.w->PollInterval = 10;
    b.T().PollCarrier = false;
    b.w->Timer2Timer();
    EXPECT_EQ(b.w->StatusQuality->text(), QString::fromUtf8("Качество связи: 98 %"));
    EXPECT_EQ(b.w->Timer2->interval(), 20);
    EXPECT_TRUE(b.T().PollCarrier.Load());

    CARRIER_STATE s;
    s.Flags = CARRIER_STATE::FlagExactStop | CARRIER_STATE::FlagLiftPresent;
    s.Lt.positionCm = 476.8;
    s.Lt.rawCode = 7000;
    b.w->ShowCarrierState(true, s);
    // The reading is not valid: no lines, the distance 0.
    EXPECT_FALSE(b.w->StaticTexTO->isVisibleTo(b.w.get()));
    EXPECT_EQ(b.w->LabelLaserPos->text(), QString::fromUtf8(" 0 см"));
    EXPECT_EQ(b.w->StatusLink->text(), QString::fromUtf8("Носитель на связи..."));
    EXPECT_EQ(b.w->ShapeSensorTO->BrushColor(), QColor(0, 255, 0));
    EXPECT_EQ(b.w->ShapeZahvat->BrushColor(), QColor(Qt::red));
    EXPECT_FALSE(b.w->PanelError->isVisibleTo(b.w.get()));
    s.Flags = s.Flags | CARRIER_STATE::FlagRangefinderOk;
    s.Error = 5;
    b.w->ShowCarrierState(true, s);
    EXPECT_EQ(b.w->LabelLaserPos->text(), QString::fromUtf8(" 476 см"));
    EXPECT_TRUE(b.w->StaticTexTO->isVisibleTo(b.w.get()));
    EXPECT_EQ(b.w->StaticTexTO->text(), QString::fromUtf8(" 512"));
    EXPECT_EQ(b.w->StaticTexTO->x(), 476 + 90);
    EXPECT_EQ(b.w->ExactStop, 512);
    EXPECT_EQ(b.w->StatusTO->text(), QString::fromUtf8("ТО: 512 см"));
    EXPECT_TRUE(b.w->PanelError->isVisibleTo(b.w.get()));
    EXPECT_TRUE(b.w->StatusError->text().startsWith(QString::fromUtf8("Ошибка носителя: ")));
    b.w->ShowCarrierState(false, s);
    EXPECT_EQ(b.w->StatusLink->text(), QString::fromUtf8("Носитель недоступен..."));
    EXPECT_EQ(b.w->StatusError->text(), "?");
    EXPECT_EQ(b.w->ShapeLtIsOK->BrushColor(), QColor(128, 128, 128));
    EXPECT_FALSE(b.w->PanelError->isVisibleTo(b.w.get()));
    EXPECT_FALSE(b.w->StaticTexTO->isVisibleTo(b.w.get()));
}

TEST(CarrierDevice, AWriteRefusedByItsChecksPostsNothing)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.AddFlags();
    b.w->NFlags.Get(2)->SetStop(1);
    b.prompt.PushResult(QDialog::Accepted);
    b.w->ButtonWriteClick();
    ASSERT_FALSE(b.prompt.History().empty());
    EXPECT_EQ(
        b.prompt.History().back().text,
        QString::fromUtf8("Найдены флаги с одинаковым номером остановки 1\nЗапись в носитель невозможна..."));
    EXPECT_TRUE(FormToAdam.isNull());
    EXPECT_EQ(b.T().QueuedCommands(), 0);
}

TEST(CarrierDevice, GoingToAFlagPostsItsSetpoint)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.AddFlags();
    TFrameNFlag *flag = b.w->NFlags.Get(1);
    b.w->GoToFlag(flag);
    EXPECT_TRUE(flag->Selected);
    EXPECT_TRUE(b.w->BitBtnGo->isEnabled());
    EXPECT_EQ(b.T().QueuedCommands(), 1);
    EXPECT_EQ(b.T().Args.SetpointFlagPos, 200);
    EXPECT_EQ(b.T().Args.Setpoint.NameText(), "X1");
    // F3 goes again while the button is enabled.
    QTest::keyClick(b.w.get(), Qt::Key_F3);
    EXPECT_EQ(b.T().QueuedCommands(), 2);
    // A flag whose profile is gone cannot be sent: the button is disabled, nothing posted.
    flag->SetProfileName("Нет такого");
    b.w->BitBtnGoClick();
    EXPECT_FALSE(b.w->BitBtnGo->isEnabled());
    EXPECT_EQ(b.T().QueuedCommands(), 2);
    QTest::keyClick(b.w.get(), Qt::Key_F3);
    EXPECT_EQ(b.T().QueuedCommands(), 2);
    // The stored-flag commands carry the stop number.
    b.w->GoToFlashFlag(b.w->NFlags.Get(2));
    EXPECT_EQ(b.T().Args.FlagNo, 2);
    EXPECT_EQ(b.T().QueuedCommands(), 3);
}

QWidget *OnLabelName(TFrameNFlag &f) { return f.LabelName; }
QWidget *OnLabelStopX(TFrameNFlag &f) { return f.LabelStopX; }
QWidget *OnImage1(TFrameNFlag &f) { return f.Image1; }
QWidget *OnLabelPos(TFrameNFlag &f) { return f.LabelPos; }

// Each binding of a carrier flag's frame as the engineer uses it: a press through the
// window at a place on one of its components, and the items of its menu chosen with a
// click. A row is the control, the press, the answers its dialogs get, and the effect on
// the window or on what reached the carrier.
TEST(CarrierDevice, FlagFrameMouseAndMenuBindings)
{
    using namespace vexa3::test;
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.w->resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(b.w.get(), vexa3::test::WindowWaitMs));
    b.AddFlags();
    TFrameNFlag *flag = b.w->NFlags.Get(1); // stop 1 at 200
    ASSERT_EQ(flag->Pos, 200);
    auto requests = [&](const char *command) { return b.sim.CountRequests(Device::Carrier, command); };
    auto asked = [&]() { return b.prompt.History().empty() ? QString() : b.prompt.History().back().objectName; };

    struct Row {
        const char *what;
        QWidget *(*control)(TFrameNFlag &);
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        QPoint at;              // in the control; (-1, -1) its middle
        const char *menuItem;   // chosen in PopupMenu1 after the press, or null
        std::function<void()> answers;
        std::function<void()> effect;
    };
    const QPoint middle(-1, -1);
    int undo = 0, readFlash = 0, go = 0, count = 0;
    auto mark = [&] {
        undo = b.w->NFlags.MoveStack.Count();
        readFlash = requests("READFLASH");
        go = requests("GO");
        count = b.w->NFlags.Count();
    };
    const std::vector<Row> rows = {
        {"left press on the name selects", OnLabelName, Qt::LeftButton, {}, middle, nullptr, {},
         [&] {
             EXPECT_EQ(b.w->NFlags.GetSelected(), flag);
             EXPECT_TRUE(b.w->BitBtnGo->isEnabled());
         }},
        {"a second left press on the name clears it", OnLabelName, Qt::LeftButton, {}, middle,
         nullptr, {}, [&] { EXPECT_EQ(b.w->NFlags.GetSelected(), nullptr); }},
        {"middle press left of the middle: 1 cm back", OnLabelName, Qt::MiddleButton, {},
         QPoint(10, 10), nullptr, {},
         [&] {
             EXPECT_EQ(flag->Pos, 199);
             EXPECT_EQ(b.w->NFlags.MoveStack.Count(), undo);
         }},
        {"middle press right of the middle: 1 cm on", OnLabelName, Qt::MiddleButton, {},
         QPoint(80, 10), nullptr, {}, [&] { EXPECT_EQ(flag->Pos, 200); }},
        {"Alt+left press right of the middle: 1 cm on", OnLabelName, Qt::LeftButton,
         Qt::AltModifier, QPoint(80, 10), nullptr, {},
         [&] {
             EXPECT_EQ(flag->Pos, 201);
             EXPECT_EQ(b.w->NFlags.GetSelected(), nullptr);
         }},
        {"Alt+left press left of the middle: 1 cm back", OnLabelName, Qt::LeftButton,
         Qt::AltModifier, QPoint(10, 10), nullptr, {}, [&] { EXPECT_EQ(flag->Pos, 200); }},
        {"click on the stop number edits", OnLabelStopX, Qt::LeftButton, {}, middle, nullptr,
         [&] { b.prompt.PushResult(QDialog::Rejected); },
         [&] {
             EXPECT_EQ(asked(), "FormEditNFlag");
             EXPECT_EQ(flag->Pos, 200);
         }},
        {"Ctrl+left press on the picture goes there", OnImage1, Qt::LeftButton,
         Qt::ControlModifier, middle, nullptr, {},
         [&] {
             EXPECT_TRUE(flag->Selected);
             EXPECT_TRUE(QTest::qWaitFor([&] { return requests("GO") == go + 1; }, 5000));
             EXPECT_FALSE(flag->Dragging());
         }},
        {"Ctrl+right press on the picture goes there too", OnImage1, Qt::RightButton, Qt::ControlModifier, middle,
         nullptr, {}, [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return requests("GO") == go + 1; }, 5000)); }},
        {"left press on the picture drags", OnImage1, Qt::LeftButton, {}, middle, nullptr, {},
         [&] { EXPECT_EQ(b.w->NFlags.MoveStack.Count(), undo); }},
        {"left press on the position drags", OnLabelPos, Qt::LeftButton, {}, middle, nullptr, {},
         [&] { EXPECT_EQ(flag->Pos, 200); }},
        {"menu: Поехали к флагу", OnImage1, Qt::RightButton, {}, middle, "Поехали к флагу", {},
         [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return requests("GO") == go + 1; }, 5000)); }},
        {"menu: Изменить...", OnImage1, Qt::RightButton, {}, middle, "Изменить...",
         [&] { b.prompt.PushResult(QDialog::Rejected); }, [&] { EXPECT_EQ(asked(), "FormEditNFlag"); }},
        {"menu: Создать копию...", OnImage1, Qt::RightButton, {}, middle, "Создать копию...",
         [&] { b.prompt.PushText("7"); },
         [&] {
             ASSERT_EQ(b.w->NFlags.Count(), count + 1);
             EXPECT_EQ(b.w->NFlags.Get(count)->StopX, 7);
             EXPECT_EQ(b.w->NFlags.Get(count)->Pos, 200);
         }},
        {"menu: Поехали к FLASH флагу", OnImage1, Qt::RightButton, {}, middle,
         "Поехали к FLASH флагу", {},
         [&] {
             EXPECT_TRUE(QTest::qWaitFor([&] { return requests("READFLASH") == readFlash + 1; }, 5000));
             EXPECT_EQ(b.T().Args.FlagNo, 1);
         }},
        {"menu: Сравнить с FLASH флагом", OnImage1, Qt::RightButton, {}, middle,
         "Сравнить с FLASH флагом", {},
         [&] {
             EXPECT_TRUE(QTest::qWaitFor([&] { return requests("READFLASH") == readFlash + 1; }, 5000));
             EXPECT_EQ(b.w->CompareStop, 1);
         }},
        {"menu: Удалить", OnImage1, Qt::RightButton, {}, middle, "Удалить",
         [&] { b.prompt.PushResult(QDialog::Accepted); },
         [&] {
             EXPECT_EQ(b.w->NFlags.Count(), count - 1);
             EXPECT_FALSE(b.w->NFlags.Contains(flag));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(b.w->NFlags.Contains(flag));
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.T().CanRunCommand(); }, 5000));
        mark();
        if (row.answers)
            row.answers();
        QWidget *control = row.control(*flag);
        PressOn(control, row.button, row.mods, row.at);
        if (row.menuItem != nullptr) {
            ReleaseOn(control, row.button, row.mods, row.at);
            ASSERT_TRUE(flag->PopupMenu1->isVisible());
            ASSERT_TRUE(ChooseInMenu(flag->PopupMenu1, QString::fromUtf8(row.menuItem)));
            QCoreApplication::processEvents();
        } else {
            // A plain left press on the picture or the position picks the flag up.
            const bool drags = row.button == Qt::LeftButton && !row.mods &&
                               (row.control == OnImage1 || row.control == OnLabelPos);
            EXPECT_EQ(flag->Dragging(), drags);
            ReleaseOn(control, row.button, row.mods, row.at);
            EXPECT_FALSE(flag->Dragging());
            EXPECT_FALSE(flag->PopupMenu1->isVisible());
        }
        row.effect();
    }
    // A drag from the picture 30 px to the right moves the flag 30 cm, one undo entry.
    TFrameNFlag *other = b.w->NFlags.Get(0);
    const int start = other->Pos;
    const int stack = b.w->NFlags.MoveStack.Count();
    const QPoint from = WindowPlace(other->Image1);
    PressOn(other->Image1, Qt::LeftButton);
    QTest::mouseMove(WindowOf(other), from + QPoint(15, 0));
    QTest::mouseMove(WindowOf(other), from + QPoint(30, 0));
    QTest::mouseRelease(WindowOf(other), Qt::LeftButton, {}, from + QPoint(30, 0));
    EXPECT_EQ(other->Pos, start + 30);
    EXPECT_EQ(b.w->NFlags.MoveStack.Count(), stack + 1);
}

// The carrier window's menu items, their keys, the flags panel's menu and the command
// buttons as the engineer uses them: a menu opened with a click on its title (or a right
// click on the panel) and the item clicked, the key sent to the widget that has the focus,
// the button clicked. A row is the control and its effect on the window or on what reached
// the carrier.
TEST(CarrierDevice, MenusKeysAndButtons)
{
    using namespace vexa3::test;
    using namespace devicesetuptest;
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.w->resize(1200, 700);
    b.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(b.w.get(), vexa3::test::WindowWaitMs));
    b.AddFlags();
    const RequestCount sent = [&](const char *command) { return b.sim.CountRequests(Device::Carrier, command); };
    auto menu = [&](QStringList path) { return MenuItem(b.w->MainMenu1, path); };
    auto key = [&](Qt::Key k) { return KeyToFocus(b.w.get(), k); };
    const auto windowShown = OwnWindowShown(b.w.get());
    auto panelMenu = [&b](const char *item) {
        return [&b, item] {
            ClickOn(b.w->PanelMain, Qt::RightButton, {}, QPoint(20, 300));
            ASSERT_TRUE(ChooseInMenu(b.w->PopupMenuMain, QString::fromUtf8(item)));
            QCoreApplication::processEvents();
        };
    };
    const int profiles = b.w->NProfiles.Count();
    auto captioned = [&](const char *caption) { return OwnWindowShownAs(b.w.get(), caption); };
    // The speed window is the main window's; the set-up window asks for it.
    bool velocityAsked = false;
    b.w->OpenVelocity = [&](QWidget &) { velocityAsked = true; };
    RunControlRows(
        {
            {"Файл / Калибровка дальномера...", menu({"&Файл", "&Калибровка дальномера..."}), nullptr, windowShown},
            {"F5", key(Qt::Key_F5), nullptr, windowShown},
            {"Вид / Окно \"Датчики\"...", menu({"&Вид", "Окно \"Датчики\"..."}), nullptr, windowShown},
            {"F6", key(Qt::Key_F6), nullptr, windowShown},
            {"Вид / Окно \"Качество связи\"...", menu({"&Вид", "Окно \"Качество связи\"..."}), nullptr, windowShown},
            {"F7", key(Qt::Key_F7), nullptr, windowShown},
            {"Вид / Таблица флагов...", menu({"&Вид", "Таблица флагов..."}), nullptr, windowShown},
            {"F11", key(Qt::Key_F11), nullptr, windowShown},
            {"flags panel menu / Таблица флагов...", panelMenu("Таблица флагов...    F11"), nullptr, windowShown},
            {"Файл / Создать профиль движения", menu({"&Файл", "Создать &профиль движения"}), nullptr,
             [&](int) { return b.w->NProfiles.Count() == profiles + 1; }},
            {"button Остановить", ButtonClick(b.w->BitBtnStopNosit), "STOP", OneMore(sent, "STOP")},
            {"F2", key(Qt::Key_F2), "STOP", OneMore(sent, "STOP")},
            {"button Сброс ошибок", ButtonClick(b.w->BitBtnReset), "RESET", OneMore(sent, "RESET")},
            {"F4", key(Qt::Key_F4), "RESET", OneMore(sent, "RESET")},
            {"Вид / Количество перезапусков контроллера...", menu({"&Вид", "Количество перезапусков контроллера..."}),
             "READ", [&](int before) { return OneMore(sent, "READ")(before) && captioned("Количество перезапусков носителя"); }},
            {"F9", key(Qt::Key_F9), "READ",
             [&](int before) { return OneMore(sent, "READ")(before) && captioned("Количество перезапусков носителя"); }},
            {"Вид / Версия ПО контроллера...", menu({"&Вид", "Версия ПО контроллера..."}), "READ",
             [&](int before) { return OneMore(sent, "READ")(before) && captioned("Версия ПО носителя..."); }},
            {"F10", key(Qt::Key_F10), "READ",
             [&](int before) { return OneMore(sent, "READ")(before) && captioned("Версия ПО носителя..."); }},
            {"F8", key(Qt::Key_F8), nullptr, [&](int) { return std::exchange(velocityAsked, false); }},
            {"Вид / Окно \"Скорость\"...", menu({"&Вид", "Окно \"Скорость\"..."}), nullptr,
             [&](int) { return std::exchange(velocityAsked, false); }},
            {"Файл / Выход", menu({"&Файл", "Выход"}), nullptr, [&](int) { return !b.w->isVisible(); }},
        },
        [&] { return b.T().CanRunCommand(); }, sent);
}

TEST(CarrierDevice, TheComparisonKeepsTheStopNumber)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.AddFlags();
    TFrameNFlag *flag = b.w->NFlags.Get(1);
    b.w->RequestFlashCompare(flag);
    EXPECT_EQ(b.w->CompareStop, 1);
    EXPECT_EQ(b.T().Args.FlagNo, 1);
    SETPOINT_RECORD stored;
    int pos = -1;
    ASSERT_TRUE(b.w->BuildFlagSetpoint(flag, stored, pos));
    const size_t asked = b.prompt.History().size();
    // An answer for another stop is ignored.
    b.w->CompareWithFlash(2, stored);
    QTest::qWait(20);
    EXPECT_EQ(b.prompt.History().size(), asked);
    // The same record: the flag matches.
    b.prompt.PushResult(QDialog::Accepted);
    b.w->CompareWithFlash(1, stored);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.prompt.History().size() == asked + 1; }, 2000));
    EXPECT_EQ(b.prompt.History().back().text, QString::fromUtf8("Флаг совпадает с флагом во FLASH.."));
    EXPECT_EQ(b.prompt.History().back().caption, QString::fromUtf8("Сравнение флагов"));
    // Only the right slow code differs: one line.
    stored.Right.SlowCode++;
    b.prompt.PushResult(QDialog::Accepted);
    b.w->CompareWithFlash(1, stored);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.prompt.History().size() == asked + 2; }, 2000));
    EXPECT_EQ(b.prompt.History().back().text, QString::fromUtf8("Поле Right.Slow не совпадает...\n"));
    // The flag deleted before the answer came: nothing.
    b.prompt.PushResult(QDialog::Accepted); // "delete?" - yes
    b.w->DeleteFlag(flag);
    const size_t afterDelete = b.prompt.History().size();
    b.w->CompareWithFlash(1, stored);
    QTest::qWait(20);
    EXPECT_EQ(b.prompt.History().size(), afterDelete);
}

TEST(CarrierDevice, TheCalibrationGoesBackUnderTheThreadsLock)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.w->OpenCalibration(true);
    ASSERT_FALSE(LtKalib.isNull());
    EXPECT_EQ(LtKalib->windowTitle(), QString::fromUtf8("Калибровка лазерного дальномера носителя"));
    // The window works on a copy: editing leaves the thread's record alone.
    LtKalib->findChild<QLineEdit *>("EditPos1")->setText("40");
    LtKalib->findChild<QLineEdit *>("EditCode1")->setText("3300");
    EXPECT_EQ(b.w->ThreadCalibration().LtPos1, 36);
    LtKalib->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return LtKalib.isNull(); }, 2000));
    QTest::qWait(10);
    const LT_CALIB now = b.w->ThreadCalibration();
    EXPECT_EQ(now.LtPos1, 40);
    EXPECT_EQ(now.LtCode1, 3300);
    // Closing the set-up window stores it in [LtX].
    b.w->reject();
    EXPECT_EQ(b.ini->ReadInteger("LtX", "LtCode1", 0), 3300);
}

TEST(CarrierDevice, FileExchangeThroughTheWindow)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.w->Timer2->stop();
    b.AddFlags();
    const std::string file = b.dir.path() + "flags.nflag";
    b.w->ChooseExportFile = [&] { return QString::fromStdString(file); };
    b.w->ChooseImportFile = [&] { return QString::fromStdString(file); };
    b.w->mExportClick();
    b.w->NFlags.Get(0)->SetPos(99);
    {
        auto hold = b.T().RecordsLock();
        b.T().Nositel.Lt.LtCode2 = 9000; // the import leaves the calibration alone
    }
    b.prompt.PushResult(QDialog::Accepted); // replace the present flags
    b.w->mImportClick();
    ASSERT_EQ(b.w->NFlags.Count(), 3);
    EXPECT_EQ(b.w->NFlags.Get(0)->Pos, 56);
    EXPECT_EQ(b.w->NProfiles.Count(), 1);
    EXPECT_EQ(b.w->ThreadCalibration().LtCode2, 9000);
    // A file with two flags of one stop changes nothing and says why.
    {
        TFastIniFile f(file);
        f.WriteInteger("NosFlag1", "StopX", 2);
        ASSERT_TRUE(f.Save());
    }
    b.prompt.PushResult(QDialog::Accepted); // replace?
    b.prompt.PushResult(QDialog::Accepted); // the error box
    b.w->mImportClick();
    EXPECT_TRUE(b.prompt.History().back().text.contains(QString::fromUtf8("одинаковым номером остановки 2")));
    EXPECT_EQ(b.w->NFlags.Count(), 3);
    EXPECT_EQ(b.w->NFlags.Get(1)->StopX, 1);
}

class CarrierWrite : public vexa3::test::BarePgDatabaseTest
{
protected:
    // The window on the test database, the thread not started, with flags 0, 1, 2 on
    // `profiles` profiles; active.
    void OpenOnTheDatabase(CarrierBench &b, TPgDatabase &db, int profiles)
    {
        db.SetParams(Params());
        ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
        ASSERT_TRUE(b.Open(false));
        b.w->Db = &db;
        b.AddFlags(profiles);
        b.w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(b.w.get(), vexa3::test::WindowWaitMs));
    }
};

TEST_F(CarrierWrite, ThreeFlagsReachTheFlashAndTheDatabase)
{
    TPgDatabase db;
    db.SetParams(Params());
    ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.w->Db = &db;
    b.AddFlags(2);
    // Two lopsided profiles: each half and each profile its own values, and a Get word.
    MOTION_PROFILE &a = b.w->NProfiles.GetProfile(0)->Profile;
    a.Right = vexa3::test::Half(80, 2500, 60, 30, 2200, 20, 5, 1200, -4);
    a.Left = vexa3::test::Half(40, 1500, 90, 15, 3000, 35, 3, 800, -2);
    a.Get = 3;
    MOTION_PROFILE &c = b.w->NProfiles.GetProfile(1)->Profile;
    c.Right = vexa3::test::Half(60, 2000, 120, 20, 2400, 40, 6, 1500, -10);
    c.Left = vexa3::test::Half(90, 3000, 30, 45, 2100, 8, 2, 600, 0);
    c.Get = 7;
    b.w->ButtonWriteClick();
    ASSERT_FALSE(FormToAdam.isNull());
    EXPECT_EQ(FormToAdam->windowTitle(), QString::fromUtf8("Запись настроек в носитель"));
    // Edited while the write runs: neither the carrier nor the database sees it.
    b.w->NFlags.Get(1)->SetPos(250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->NFlags.MTime.isValid(); }, 15000))
        << b.T().GetCommandResult();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return b.T().GetCommandResult() == manual_text::CarrierFlagsWritten; }, 5000));
    std::vector<std::string> expected{"CLEARFLASH"};
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {"WRITE:USTR", "WRITE:USTL", "RECFLASH"});
    expected.push_back("WRITE:SETUP");
    EXPECT_EQ(b.WriteRequests(), expected);
    // Read back from the flash as the carrier would drive it: from b = flag - 36 cm, the
    // right stages at b - Pos, the left at b + Pos, none nearer than 21 cm; the ramps of
    // Start and Temp at least 2000 ms; the left speeds negative.
    const LT_CALIB cal = b.w->ThreadCalibration();
    const ctlsim::Calibration lt{cal.LtCode1, cal.LtPos1, cal.LtCode2, cal.LtPos2};
    using vexa3::test::STAGES;
    const struct {
        int stop;
        STAGES right, left;
    } stored[] = {
        {0, {{24, 21, 21}, {80, 30, 5}, {2500, 2200, 1200}}, {{21, 110, 55}, {-40, -15, -3}, {2000, 3000, 800}}},
        {1, {{174, 44, 124}, {60, 20, 6}, {2000, 2400, 1500}}, {{164, 194, 172}, {-90, -45, -2}, {3000, 2100, 600}}},
        {2, {{308, 244, 284}, {80, 30, 5}, {2500, 2200, 1200}}, {{302, 394, 339}, {-40, -15, -3}, {2000, 3000, 800}}},
    };
    for (const auto &e : stored) {
        const std::string name = "X" + std::to_string(e.stop);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(b.sim.FlashRecord(Device::Carrier, name, &bytes)) << name;
        const vexa3::test::FLASH_VIEW seen = vexa3::test::ViewFlashRecord(bytes, lt);
        EXPECT_EQ(seen.Name, name);
        EXPECT_EQ(seen.Address, 1) << name;
        EXPECT_TRUE(vexa3::test::StagesAre(seen.Right, e.right)) << name << " right";
        EXPECT_TRUE(vexa3::test::StagesAre(seen.Left, e.left)) << name << " left";
        // The carrier takes only the two blocks: its record's last word is never written.
        EXPECT_EQ(seen.Get, 0) << name;
    }
    EXPECT_EQ(b.sim.FlashNames(Device::Carrier).size(), 3u);
    EXPECT_EQ(TestDb().Value("SELECT string_agg(stop || ':' || pos, ',' ORDER BY stop) FROM wms.flags_x"),
              "0:56,1:200,2:340");
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.flags_x WHERE mtime IS NOT NULL"), "3");
    EXPECT_EQ(TestDb().Value("SELECT count(*) FROM wms.profiles_x"), "2");
    // A write while the progress window is open only brings it to the front.
    b.sim.ClearFrames();
    b.w->ButtonWriteClick();
    QTest::qWait(50);
    EXPECT_TRUE(b.WriteRequests().empty());
    FormToAdam->close();
}

TEST(CarrierDevice, ClosingTheProgressWindowStopsBeforeTheNextFlag)
{
    CarrierBench b;
    b.timing.ReplyWaitMs = 5000;
    ASSERT_TRUE(b.Open());
    b.AddFlags();
    // The first flag's store is answered late, so the engineer's close surely falls into it.
    ctlsim::FaultRule slow;
    slow.device = Device::Carrier;
    slow.kind = ctlsim::FaultRule::Kind::Delay;
    slow.command = "RECFLASH";
    slow.params = "X=X0";
    slow.delayMs = 1000;
    b.sim.AddFault(slow);
    b.w->ButtonWriteClick();
    ASSERT_FALSE(FormToAdam.isNull());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.sim.CountRequests(Device::Carrier, "RECFLASH") == 1; }, 10000));
    QPointer<TFormToAdam> progress = FormToAdam;
    progress->close(); // "Прервать"
    EXPECT_TRUE(FormToAdam.isNull());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.T().GetCommandResult() == manual_text::CarrierFlagsFailed; }, 15000))
        << b.T().GetCommandResult();
    EXPECT_EQ(b.WriteRequests(),
              (std::vector<std::string>{"CLEARFLASH", "WRITE:USTR", "WRITE:USTL", "RECFLASH"}));
    EXPECT_FALSE(b.w->NFlags.MTime.isValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress.isNull(); }, 2000));
}

TEST(CarrierDevice, ASilentCarrierMidWriteEndsInAClearState)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.AddFlags();
    b.sim.AddFault(manualtest::Silence(Device::Carrier, "RECFLASH", "X=X1"));
    b.w->ButtonWriteClick();
    ASSERT_FALSE(FormToAdam.isNull());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return b.T().GetCommandResult() == manual_text::CarrierFlagsFailed; }, vexa3::test::ScaledMs(20000)))
        << b.T().GetCommandResult();
    ASSERT_FALSE(FormToAdam.isNull());
    EXPECT_EQ(FormToAdam->LabelState->text(),
              QString::fromUtf8("Состояние: Нет ответа от носителя на команду записи флага в память..."));
    EXPECT_FALSE(b.w->NFlags.MTime.isValid());
    EXPECT_EQ(b.WriteRequests().back(), "RECFLASH");
    // The window goes on working: the next poll is answered.
    b.sim.ClearFaults();
    b.w->StatusLink->clear();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return b.w->StatusLink->text() == QString::fromUtf8("Носитель на связи..."); }, 5000));
    FormToAdam->close();
}
} // namespace

// The database menu items as the engineer uses them: the flags go into the table and come
// back after all were deleted. A row is the menu item and what the table or the window holds.
TEST_F(CarrierWrite, DatabaseMenuItemsAsUsed)
{
    using namespace devicesetuptest;
    TPgDatabase db;
    CarrierBench b;
    ASSERT_NO_FATAL_FAILURE(OpenOnTheDatabase(b, db, 2));
    const DatabaseMenus menus{
        b.w->MainMenu1,
        {"&Файл", "&База данных", "Экспорт флагов в базу данных..."},
        {"&Файл", "&Удалить все флаги"},
        {"&Файл", "&База данных", "Импорт флагов из базы данных..."},
        &b.prompt,
        [this] { return TestDb().Value("SELECT string_agg(stop || ':' || pos, ',' ORDER BY stop) FROM wms.flags_x"); },
        [&] { return StopsAndPositions(b.w->NFlags, [](const TFrameNFlag &f) { return f.StopX; }); },
        [&] { return b.w->NFlags.Count(); }};
    RunControlRows(DatabaseRows(menus, "0:56,1:200,2:340"), [] { return true; }, [](const char *) { return 0; });
    const auto &shown = b.prompt.History();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto &box) {
        return box.text == QString::fromUtf8("Флаги носителя успешно помещены в базу данных!");
    }));
}

// Profiles exported into the database and imported back come in the order they had, so
// each keeps its colour and so do its flags: here an order that is not the names'.
TEST_F(CarrierWrite, AnImportFromTheDatabaseKeepsEachProfilesColourAndOrder)
{
    TPgDatabase db;
    CarrierBench b;
    ASSERT_NO_FATAL_FAILURE(OpenOnTheDatabase(b, db, 3));
    const char *names[3] = {"Стандарт", "Быстрый", "Альфа"};
    for (int i = 0; i < 3; ++i) {
        b.w->NProfiles.GetProfile(i)->Profile.Name = names[i];
        b.w->NFlags.Get(i)->SetProfileName(names[i]);
    }
    b.w->RefreshFlagColors();
    b.prompt.PushResult(QDialog::Accepted); // the "done" box
    ASSERT_TRUE(vexa3::test::ChooseInMenuBar(
        b.w->MainMenu1, {"&Файл", "&База данных", "Экспорт флагов в базу данных..."}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestDb().Value("SELECT count(*) FROM wms.profiles_x") == "3"; }, 2000));
    b.prompt.PushResult(QDialog::Accepted); // "the flags and profiles will be replaced"
    ASSERT_TRUE(vexa3::test::ChooseInMenuBar(
        b.w->MainMenu1, {"&Файл", "&База данных", "Импорт флагов из базы данных..."}));
    // The colours of list places 0, 1 and 2: white, light blue, light red.
    const QColor colours[3] = {QColor(255, 255, 255), QColor(198, 226, 255), QColor(255, 223, 223)};
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.w->NProfiles.Count() == 3 && b.w->NFlags.Count() == 3; }, 2000));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(b.w->NProfiles.GetProfile(i)->Profile.Name, names[i]);
        EXPECT_EQ(b.w->NProfiles.GetProfile(i)->Colour, colours[i]);
        const TFrameNFlag *flag = b.w->NFlags.Get(i);
        EXPECT_EQ(flag->ProfileName, names[i]);
        EXPECT_EQ(flag->Colour, colours[i]);
    }
}

// Stops 3, 5, 5, 3: the flag earliest in the list that another repeats names the refusal,
// 3, although the two 5s meet first; F12 asks for the write as the engineer does.
TEST(CarrierDevice, TheDuplicateRefusalNamesTheEarliestRepeatedFlag)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open(false));
    b.AddFlags();
    TFrameNFlag *extra = b.w->NFlags.CreateFlag(b.w->PanelMain);
    extra->SetPos(480);
    extra->SetProfileName(b.w->NFlags.Get(0)->ProfileName);
    const int stops[4] = {3, 5, 5, 3};
    for (int i = 0; i < 4; ++i)
        b.w->NFlags.Get(i)->SetStop(stops[i]);
    b.w->ArrangeFlags();
    b.prompt.PushResult(QDialog::Accepted);
    devicesetuptest::KeyToFocus(b.w.get(), Qt::Key_F12)();
    ASSERT_FALSE(b.prompt.History().empty());
    EXPECT_EQ(b.prompt.History().back().text.toStdString(),
              "Найдены флаги с одинаковым номером остановки 3\nЗапись в носитель невозможна...");
    EXPECT_TRUE(FormToAdam.isNull());
    EXPECT_EQ(b.T().QueuedCommands(), 0);
}

// A reading of 14 m and more stands whole in the rangefinder's label.
TEST(CarrierDevice, AReadingOfFourDigitsStandsWholeInItsLabel)
{
    CarrierBench b;
    ASSERT_TRUE(b.Open());
    b.sim.SetCarrier(1420, 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return b.w->LabelLaserPos->text().contains(QString::fromUtf8(" см")) &&
                     b.w->LabelLaserPos->text().trimmed().size() == 7; },
        5000))
        << b.w->LabelLaserPos->text().toStdString();
    QLabel *l = b.w->LabelLaserPos;
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
        << l->text().toStdString() << " in " << l->contentsRect().width() << " px";
}
