// The pictures of the README: the running program after a log-on, its warehouse view
// drawn from the simulator, in the default skin and in the dark one. Written to
// $VEXA3_SCREENSHOT and, with "-dark" before its extension, beside it when that is set
// (run it under Xvfb with QT_QPA_PLATFORM=xcb for the real window system); otherwise
// only checked.
#include "control/car_thread.h"
#include "base/color_line.h"
#include "e2e_fixture.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // The skins shipped with the program, beside it as the installed program has them.
    const QString skins = qEnvironmentVariable("VEXA3_SOURCE_DIR") + "/app/Skins/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Folder()) + "Skins"));
    for (const QString &name : QDir(skins).entryList({"*.skin"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(skins + name, QString::fromStdString(rig.Folder()) + "Skins/" + name));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_EQ(w.sSkinManager1->SkinName(), "MacMetal");
    ASSERT_TRUE(w.sSkinManager1->Active());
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
    // The same moment in the dark skin: the view's background and its ruler labels follow.
    ASSERT_TRUE(w.sSkinManager1->SetSkinName("Graphite"));
    EXPECT_TRUE(IsDarkColor(w.VisualWareHouse->Sources().skinColour()));
    WaitUntil([] { return false; }, 200);
    const QPixmap dark = w.grab();
    ASSERT_FALSE(dark.isNull());
    EXPECT_NE(shot.toImage(), dark.toImage());
    const QByteArray path = qgetenv("VEXA3_SCREENSHOT");
    if (!path.isEmpty()) {
        const QFileInfo info(QString::fromLocal8Bit(path));
        EXPECT_TRUE(shot.save(info.filePath(), "PNG"));
        EXPECT_TRUE(dark.save(info.path() + "/" + info.completeBaseName() + "-dark." + info.suffix(), "PNG"));
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 60000));
}
