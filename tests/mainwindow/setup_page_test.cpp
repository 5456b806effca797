// The set-up page of the running main window: the bar on it, its hardware buttons
// after a log-on, and what a skin change does to the window and the live view.
#include "base/color_line.h"
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "main_window_fixture.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/visual_warehouse.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

class SetupPage : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Demo; }
    void CopyShippedSkins()
    {
        const QString from = qEnvironmentVariable("VEXA3_SOURCE_DIR") + "/app/Skins/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Folder()) + "Skins"));
        for (const QString &name : QDir(from).entryList({"*.skin"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(from + name, QString::fromStdString(rig.Folder()) + "Skins/" + name));
    }
    void LogOn(TVexa3Main &w, const char *user, const char *password)
    {
        w.LogonPanel->DBLookupComboboxEh1->setCurrentIndex(
            w.LogonPanel->DBLookupComboboxEh1->findText(QString::fromUtf8(user)));
        w.LogonPanel->sEdit1->setText(password);
        ASSERT_EQ(w.CurrentUserName, user);
    }
    MainRig rig;
};

// Counts its paint events.
class Watcher : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST_F(SetupPage, TheBarIsOnTheSetupPageAndFollowsTheUsersRights)
{
    // Engineers may not see the groups page (the demo's rights): they are no administrators.
    rig.WriteIni(DatabaseSection(Params()) + BaseSetup());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_NE(w.SetupBar, nullptr);
    EXPECT_EQ(w.SetupBar->parentWidget(), w.SetupTabSheet);
    // The service windows are there: revision, sandbox, unpacker panel, manual panel.
    for (QToolButton *b : {w.SetupBar->sBitBtnRevision, w.SetupBar->sBitBtnAlg, w.SetupBar->sBitBtnRaspak,
                           w.SetupBar->sBitBtnPult})
        EXPECT_TRUE(b->isVisibleTo(w.SetupBar)) << b->objectName().toStdString();
    LogOn(w, "Наладчик", "naladka");
    EXPECT_FALSE(w.SetupBar->sBitBtnDb->isEnabled());
    EXPECT_TRUE(w.SetupBar->sBitBtnAbout->isEnabled());
    w.sBitBtnChangeUser->click();
    LogOn(w, "Администратор", "admin");
    EXPECT_TRUE(w.SetupBar->sBitBtnDb->isEnabled());
    // "Подключение к базе данных" opens the settings dialog on the record.
    w.SetupBar->sBitBtnDb->click();
    EXPECT_EQ(rig.dbDialogs, 1);
}

TEST_F(SetupPage, ADarkSkinRecoloursTheViewGridsAndEveryWindow)
{
    CopyShippedSkins();
    rig.WriteIni(DatabaseSection(Params()) + BaseSetup());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_NE(w.VisualWareHouse, nullptr);
    EXPECT_EQ(w.sSkinManager1->SkinName(), "MacMetal");
    ASSERT_TRUE(w.sSkinManager1->Active());
    // The view's floors draw on the panel's colour: the ruler labels are black on it.
    EXPECT_FALSE(IsDarkColor(w.VisualWareHouse->Sources().skinColour()));

    Watcher other;
    other.resize(50, 50);
    other.show();
    ASSERT_TRUE(WaitUntil([&] { return other.paints > 0; }, 2000));
    const int before = other.paints;

    ASSERT_TRUE(w.sSkinManager1->SetSkinName("Graphite"));
    EXPECT_TRUE(IsDarkColor(w.VisualWareHouse->Sources().skinColour())); // white ruler labels
    EXPECT_EQ(SettingsIni->ReadString("Skin", "SkinName", ""), "Graphite");
    auto *grid = w.findChild<QWidget *>("DBGridEh1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->palette().color(QPalette::Text), GridFontColour(w.sSkinManager1->FontColour()));
    EXPECT_TRUE(WaitUntil([&] { return other.paints > before; }, 2000));

    ASSERT_TRUE(w.sSkinManager1->SetSkinName("MacMetal"));
    EXPECT_FALSE(IsDarkColor(w.VisualWareHouse->Sources().skinColour()));
}

} // namespace
