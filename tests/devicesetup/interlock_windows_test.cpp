// The carrier, gripper and lift set-up windows against the interlock, pressed as the
// engineer presses them: a refused move says its rule whole in the window, sends nothing that
// moves, moves no other control, and the window's stop pressed at human speed right after it
// goes out.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "control/manual_rig.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "devicesetup/lift/lift_setup.h"
#include "devicesetup/interlock_bench.h"
#include "devicesetup/label_whole.h"
#include "devicesetup/refusal_note.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using devicesetuptest::Bench;

namespace
{

const char *const CarrierGripperOut = "Захватчик не на носителе: движение носителя запрещено...";
const char *const GripperLiftAway = "Подъёмник не состыкован с этажом: движение захватчика запрещено...";


// A press as a hand makes it on button: down, 200 ms, up where the pointer still is.
void HumanPress(QPushButton *button)
{
    const QPoint global = button->mapToGlobal(button->rect().center());
    QTest::mousePress(button, Qt::LeftButton, {}, button->mapFromGlobal(global));
    QTest::qWait(200);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFromGlobal(global));
}

} // namespace

// The gripper 420 cm out in a rack place: the carrier window's hand drive moves nothing and
// says why; its stop, pressed at once at human speed, goes out.
TEST(InterlockWindows, TheCarrierWindowsHandDriveWaitsForTheGripperHome)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.sim.SetCarrier(1420, 0);
    b.sim.SetGripperPosition(420);
    auto w = std::make_unique<TNositelSetup>(nullptr, b.rig->model, b.rig->thread.get());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000));
    w->Timer1->stop(); // no dead-man tick: the stops seen are the presses' own
    const QPoint stopAt = w->BitBtnNosStop->mapTo(w.get(), w->BitBtnNosStop->rect().center());
    const QPoint closeAt = w->ButtonClose->mapTo(w.get(), w->ButtonClose->rect().center());
    for (QPushButton *move : {w->BitBtnLeft, w->BitBtnRight}) {
        QTest::mouseClick(move, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelRefusal->isVisible(); }, 5000))
            << b.T().GetCommandResult();
        EXPECT_EQ(w->LabelRefusal->text(), QString::fromUtf8(CarrierGripperOut));
        EXPECT_TRUE(devicesetuptest::ShownWhole(w->LabelRefusal));
        EXPECT_EQ(w->BitBtnNosStop->mapTo(w.get(), w->BitBtnNosStop->rect().center()), stopAt);
        EXPECT_EQ(w->ButtonClose->mapTo(w.get(), w->ButtonClose->rect().center()), closeAt);
        ASSERT_TRUE(b.Idle());
        const int stops = threadtest::CountIn(b.sim, 1, "&1:MOTORCMD:0201050002");
        HumanPress(w->BitBtnNosStop);
        EXPECT_EQ(w->BitBtnNosStop->mapTo(w.get(), w->BitBtnNosStop->rect().center()), stopAt);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return threadtest::CountIn(b.sim, 1, "&1:MOTORCMD:0201050002") > stops; }, 5000))
            << "the stop pressed after the refusal never went out";
        EXPECT_FALSE(w->LabelRefusal->isVisible());
    }
    EXPECT_EQ(threadtest::CountIn(b.sim, 1, "&1:MOTORCMD:0201050006"), 0); // no run went out
    EXPECT_EQ(b.sim.Carrier().positionCm, 1420);
    w->reject();
}

// The carrier on the platform, the lift between two floors: the gripper window's hand drive
// moves nothing and says why in a note of its own; its stop, pressed at once, goes out.
TEST(InterlockWindows, TheGripperWindowsHandDriveWaitsForTheLiftDocked)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.sim.SetCarrier(36, 0);
    b.sim.SetLiftHeight(150);
    auto w = std::make_unique<TZahvatSetup>(nullptr, b.rig->model, b.ini.get(), &b.T().Zahvat, &b.T());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000));
    w->Timer1->stop();
    const QPoint stopAt = w->BitBtnZStop->mapTo(w.get(), w->BitBtnZStop->rect().center());
    for (QPushButton *move : {w->BitBtnRight, w->BitBtnLeft}) {
        QTest::mouseClick(move, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelRefusal->isVisible(); }, 5000))
            << b.T().GetCommandResult();
        EXPECT_EQ(w->LabelRefusal->text(), QString::fromUtf8(GripperLiftAway));
        EXPECT_TRUE(devicesetuptest::ShownWhole(w->LabelRefusal));
        EXPECT_EQ(w->BitBtnZStop->mapTo(w.get(), w->BitBtnZStop->rect().center()), stopAt);
        ASSERT_TRUE(b.Idle());
        const int stops = threadtest::CountIn(b.sim, 2, "&2:MOTORCMD:0202050002");
        HumanPress(w->BitBtnZStop);
        EXPECT_EQ(w->BitBtnZStop->mapTo(w.get(), w->BitBtnZStop->rect().center()), stopAt);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return threadtest::CountIn(b.sim, 2, "&2:MOTORCMD:0202050002") > stops; }, 5000))
            << "the stop pressed after the refusal never went out";
        EXPECT_FALSE(w->LabelRefusal->isVisible());
    }
    EXPECT_EQ(threadtest::CountIn(b.sim, 2, "&2:MOTORCMD:0202050006"), 0); // no run went out
    EXPECT_TRUE(b.sim.Gripper().home);
    w->reject();
}

// The carrier in the lift's way: the lift window's "Поехали" is refused, the note moves neither
// it nor "Закрыть", and "Закрыть" pressed at human speed right after it closes the window.
TEST(InterlockWindows, TheLiftWindowsCloseIsWhereItWasAfterARefusal)
{
    Bench b;
    b.timing = threadtest::InterlockTiming();
    ASSERT_TRUE(b.Start());
    b.sim.SetCarrier(100, 0);
    b.rig->windows.FormProgressUpdate.Bind([] { return ThreadWindows().FormProgressUpdate.Get(); });
    auto w = std::make_unique<TLiftSetup>(nullptr, b.rig->thread.get(), nullptr, &b.rig->setup, &b.rig->unpacker);
    w->Timer1->stop();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    w->sPageControl1->setCurrentIndex(0);
    w->UpDownFloor->setValue(2);
    const QPoint goAt = w->ButtonGo->mapTo(w.get(), w->ButtonGo->rect().center());
    const QPoint closeAt = w->ButtonOk->mapTo(w.get(), w->ButtonOk->rect().center());
    QTest::mouseClick(w->ButtonGo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelRefusal->isVisible(); }, 5000)) << b.T().GetCommandResult();
    EXPECT_EQ(w->LabelRefusal->text(),
              QString::fromUtf8("Носитель в зоне подъёмника: движение подъёмника запрещено..."));
    EXPECT_EQ(w->ButtonGo->mapTo(w.get(), w->ButtonGo->rect().center()), goAt);
    EXPECT_EQ(w->ButtonOk->mapTo(w.get(), w->ButtonOk->rect().center()), closeAt);
    EXPECT_EQ(threadtest::CountIn(b.sim, 3, "&3:GO"), 0);
    HumanPress(w->ButtonOk);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000)) << "the press on \"Закрыть\" was lost";
}

// A note in a narrow window, where the longest reason takes more than two lines: the room is
// kept for it before any refusal, so neither its coming nor its going moves the stop below it,
// and the stop pressed at human speed right after it is clicked.
TEST(InterlockWindows, ARefusalsNoteKeepsRoomForTheLongestReasonInANarrowWindow)
{
    QDialog d;
    auto *v = new QVBoxLayout(&d);
    auto *note = new TRefusalNote(&d, &d);
    v->addWidget(note->Label());
    auto *stop = new QPushButton(QString::fromUtf8("Стоп"), &d);
    v->addWidget(stop);
    v->addStretch();
    int clicks = 0;
    QObject::connect(stop, &QPushButton::clicked, [&] { ++clicks; });
    d.resize(240, 300);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, vexa3::test::WindowWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.width() == 240; }, 5000)) << d.width();
    QCoreApplication::processEvents();
    const QPoint stopAt = stop->mapTo(&d, stop->rect().center());
    const QString longest = QString::fromUtf8(
        "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...");
    note->Show(longest);
    QCoreApplication::processEvents();
    EXPECT_TRUE(devicesetuptest::ShownWhole(note->Label()));
    EXPECT_EQ(stop->mapTo(&d, stop->rect().center()), stopAt) << "the note moved the stop";
    HumanPress(stop);
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->Label()->isVisible());
    EXPECT_EQ(stop->mapTo(&d, stop->rect().center()), stopAt) << "the note's going moved the stop";
    EXPECT_EQ(clicks, 1);
}
