// The windows that answer an action with a text of their own (a refused move, a refused
// logon), brought into that state as their user brings them, on the demo with the main
// window maximised on a screen of 1366 x 768: no control of the window moves or changes its
// size as the text appears, the text stays in the room the window keeps it, and the window
// in that state lies on the screen with every text whole.
#include "control/car_thread.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "devicesetup/lift/lift_setup.h"
#include "e2e_fixture.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "service/pult/form_pult.h"
#include "support/wait_scale.h"
#include "window_checks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <string>

using namespace e2etest;
using namespace windowfit;
using mainwindowtest::WaitUntil;

namespace
{

// What a refused move brings about in its window besides the note, not yet there: the status
// line's panel showing the refusal as the command's result (at the window's next poll), the
// bar of the dead-man count the press started (at its next tick).
std::string Pending(const QLabel *panel, const QString &result)
{
    if (panel->text() == result)
        return {};
    return panel->objectName().toStdString() + " shows \"" + panel->text().toStdString() + "\"; ";
}

std::string CountShown(const QProgressBar *bar)
{
    return bar->isVisible() ? std::string() : bar->objectName().toStdString() + " hidden; ";
}

// A set-up window has shown its device's first poll: the rangefinder's reading in centimetres.
bool ShowsPosition(const QLabel *position)
{
    return position->text().endsWith(QString::fromUtf8("см"));
}

class WindowStatusTest : public WindowFitTest
{
protected:
    // Where the simulator has the machinery now, put back after a case that moved it by hand.
    struct Machinery {
        ctlsim::CarrierView carrier;
        ctlsim::GripperView gripper;
        ctlsim::LiftView lift;
    };
    Machinery Now() const { return {sim->Carrier(), sim->Gripper(), sim->Lift()}; }
    void PutBack(const Machinery &m)
    {
        sim->SetLiftFloor(m.lift.floor);
        sim->SetCarrier(m.carrier.positionCm, m.carrier.floor);
        sim->SetGripperPosition(m.gripper.positionCm);
    }

    // Opens the set-up bar's window of `button`, and while it is open (shown, placed by the
    // window manager) runs `work` on it.
    template <class Window>
    void InSetupWindow(TVexa3Main &w, QToolButton *button, const std::function<void(Window &)> &work)
    {
        bool met = false;
        {
            TInspectPrompt answer([&](QDialog &d) {
                auto *window = qobject_cast<Window *>(&d);
                if (!window || met)
                    return int(QDialog::Rejected);
                met = true;
                d.show();
                std::string seen;
                if (!Placed(&d, &seen))
                    ADD_FAILURE() << d.windowTitle().toStdString() << ": " << seen;
                else
                    work(*window);
                d.hide();
                return int(QDialog::Rejected);
            });
            w.ShowPage(4);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(WaitUntil([&] { return met; }, vexa3::test::ScaledMs(10000)))
                << button->objectName().toStdString() << " opened no window";
        }
    }
};

// The logon refused: the form's fields and its button stay where the user's hand is.
TEST_F(WindowStatusTest, TheLogonRefusalMovesNoControl)
{
    rig.WriteIni(DemoIni());
    InstallSkins();
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ShowMaximised(w);
    ASSERT_FALSE(HasFailure());
    TLogonPanel &logon = *w.LogonPanel;
    ASSERT_TRUE(logon.isVisible());
    CheckStatusText(
        &w, logon.LabelLogonError,
        [&] {
            QTest::mouseClick(logon.sEdit1, Qt::LeftButton);
            QTest::keyClicks(logon.sEdit1, "wrong");
            QTest::mouseClick(logon.ButtonLogon, Qt::LeftButton);
        },
        "the logon refused");
    EXPECT_TRUE(w.CurrentUserName.empty());
}

// The set-up windows and the manual panel each refuse a move the interlock forbids where the
// test has put the machinery: the refusal moves no control of the window.
TEST_F(WindowStatusTest, ARefusedMoveMovesNoControlOfItsWindow)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->ExchangeFailed; }, vexa3::test::ScaledMs(10000)));
    ASSERT_TRUE(WaitUntil([] { return !IsOperationBusy(WareHouse); }, vexa3::test::ScaledMs(10000)));
    QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
    ASSERT_NE(w.SetupBar, nullptr);
    TFrameSetup &bar = *w.SetupBar;
    const Machinery home = Now();
    const double onLift = SetupParams.DistXOnLift;

    // The gripper out in a place: the carrier may not run.
    sim->SetGripperPosition(420);
    InSetupWindow<TNositelSetup>(w, bar.sBitBtnNositel, [&](TNositelSetup &d) {
        ASSERT_TRUE(WaitUntil([&] { return d.FlagsLoaded; }, vexa3::test::ScaledMs(10000)));
        ASSERT_TRUE(WaitUntil([&] { return ShowsPosition(d.LabelLaserPos); }, vexa3::test::ScaledMs(10000)));
        CheckStatusText(
            &d, d.LabelRefusal, [&] { QTest::mouseClick(d.BitBtnLeft, Qt::LeftButton); },
            "Носитель, the gripper out",
            [&] { return Pending(d.StatusResult, d.LabelRefusal->text()) + CountShown(d.ProgressBarMotor); });
    });
    InSetupWindow<TFormPult>(w, bar.sBitBtnPult, [&](TFormPult &d) {
        QTest::mouseClick(d.ButtonIUnderstand, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return d.PageControl1->isVisible(); }, 5000));
        CheckStatusText(
            &d, d.LabelRefusal, [&] { QTest::mouseClick(d.BitBtnNLeft, Qt::LeftButton); },
            "Пульт, the gripper out");
    });
    PutBack(home);

    // The carrier at the lift's edge: the lift may not move.
    sim->SetCarrier(onLift + 100, home.lift.floor);
    InSetupWindow<TLiftSetup>(w, bar.sBitBtnLift, [&](TLiftSetup &d) {
        QTabBar *tabs = d.sPageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        ASSERT_EQ(d.sPageControl1->currentIndex(), 0);
        // Another floor than the lift's, chosen by the spin box's arrow key.
        QTest::mouseClick(d.UpDownFloor, Qt::LeftButton);
        QTest::keyClick(d.UpDownFloor, d.UpDownFloor->value() == d.UpDownFloor->maximum() ? Qt::Key_Down : Qt::Key_Up);
        CheckStatusText(
            &d, d.LabelRefusal, [&] { QTest::mouseClick(d.ButtonGo, Qt::LeftButton); },
            "Подъёмник, the carrier at its edge", [&] { return Pending(d.SB2[2], d.LabelRefusal->text()); });
    });
    PutBack(home);

    // The carrier on the lift, the lift between floors: the gripper may not move.
    sim->SetLiftHeight(home.lift.heightCm + 60);
    sim->SetCarrier(onLift, home.lift.floor);
    InSetupWindow<TZahvatSetup>(w, bar.sBitBtnZahvat, [&](TZahvatSetup &d) {
        ASSERT_TRUE(WaitUntil([&] { return d.FlagsLoaded; }, vexa3::test::ScaledMs(10000)));
        ASSERT_TRUE(WaitUntil([&] { return ShowsPosition(d.LabelLaserPos); }, vexa3::test::ScaledMs(10000)));
        CheckStatusText(
            &d, d.LabelRefusal, [&] { QTest::mouseClick(d.BitBtnRight, Qt::LeftButton); },
            "Захватчик, the lift between floors",
            [&] { return Pending(d.StatusResult, d.LabelRefusal->text()) + CountShown(d.ProgressBarMotor); });
    });
    PutBack(home);
}

} // namespace
