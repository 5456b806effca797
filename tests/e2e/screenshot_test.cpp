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
    // Pallets of the demo database's storage units on three floors of 12 rows x 10 places.
    std::string rows;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 12; ++x) {
            std::string cargo = "0,0,0,0,0,0,0,0,0,0";
            if (z == 0 && x == 2)
                cargo = "1,0,0,0,0,0,0,0,0,0";
            if (z == 0 && x == 5)
                cargo = "0,0,55,0,0,0,0,0,0,0";
            if (z == 1 && x == 3)
                cargo = "2,0,0,0,0,56,0,0,0,0";
            if (z == 2 && x == 8)
                cargo = "0,0,0,0,0,0,0,0,57,0";
            rows += "[Row" + std::to_string(z) + "_" + std::to_string(x) + "]\nCargo=" + cargo + "\n";
        }
    sim->SetCarrier(900, 0);
    rig.WriteIni(Ini(rows, "12,10,3"));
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
    ASSERT_TRUE(WaitUntil([&] { return sim->Carrier().positionCm < 500; }, 20000));
    for (int i = 0; i < 3; ++i)
        w.Timer1Timer();
    WaitUntil([] { return false; }, 200); // a few view ticks
    const QPixmap shot = w.grab();
    ASSERT_FALSE(shot.isNull());
    const QByteArray path = qgetenv("VEXA3_SCREENSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path), "PNG"));
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 30000));
}
