// The picture of the README: the running program after a log-on, its warehouse view
// drawn from the simulator. Written to $VEXA3_SCREENSHOT when that is set (run it under
// Xvfb with QT_QPA_PLATFORM=xcb for the real window system); otherwise only checked.
#include "control/car_thread.h"
#include "e2e_fixture.h"
#include "mainwindow/logon_panel.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace e2etest;
using mainwindowtest::WaitUntil;

TEST_F(ProgramTest, TheRunningProgramAfterALogOn)
{
    // The demo's own settings: three floors of 12 rows x 10 places with the demo
    // database's pallets, the carrier out on floor 2.
    rig.WriteIni(DemoIni());
    ASSERT_FALSE(HasFailure());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1280, 820);
    w.show();
    TLogonPanel &logon = *w.LogonPanel;
    logon.DBLookupComboboxEh1->setCurrentIndex(
        logon.DBLookupComboboxEh1->findText(QString::fromUtf8("Администратор")));
    logon.sEdit1->setText("admin");
    ASSERT_EQ(w.CurrentUserName, "Администратор");
    w.ShowWarehouseView();
    ASSERT_TRUE(WaitUntil([] { return CarThread && !CarThread->ExchangeFailed; }, 10000));
    w.sSpeedButtonWareHouseInitClick();
    // Taken while the carrier drives along its row towards the lift.
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().moving && sim->Carrier().positionCm < 1000; }, 30000));
    for (int i = 0; i < 3; ++i)
        w.Timer1Timer();
    WaitUntil([] { return false; }, 200); // a few view ticks
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull());
    const QByteArray path = qgetenv("VEXA3_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path), "PNG"));
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 60000));
}
