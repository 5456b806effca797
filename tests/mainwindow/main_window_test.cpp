#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/prompt.h"
#include "base/serial_log.h"
#include "control/car_thread.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "main_window_fixture.h"
#include "support/db_relay.h"
#include "support/wait_scale.h"
#include "mainwindow/logon_panel.h"
#include "mainwindow/visual_place_menu.h"
#include "mainwindow/visual_warehouse.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/db_module.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

// [Row<z>_<x>] sections in order, floor by floor (the state stops at the first missing row).
std::string Rows(const std::string &r00, const std::string &r01 = "0,0,0", const std::string &r10 = "0,0,0",
                 const std::string &r11 = "0,0,0")
{
    return "[Row0_0]\nCargo=" + r00 + "\n[Row0_1]\nCargo=" + r01 + "\n[Row1_0]\nCargo=" + r10 +
           "\n[Row1_1]\nCargo=" + r11 + "\n";
}

// Runs a function of scripts/pg.sh; "$1" is the state folder of the server the tests use.
int PgScript(const std::string &call)
{
    const char *state = std::getenv("VEXA3_TEST_PGSTATE");
    if (!state)
        return -1;
    const std::string command = std::string("bash -c 'source \"") + QT_TESTCASE_SOURCEDIR +
                                "/../scripts/pg.sh\" && " + call + "' pg \"" + state + "\"";
    return std::system(command.c_str());
}

class MainWindowDb : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Schema; }
    // setup: more [Setup] lines (one section of a name is read, the first).
    std::string Ini(const std::string &extra = {}, bool hardware = false, const std::string &setup = {})
    {
        return DatabaseSection(Params()) + BaseSetup(hardware) + setup + extra;
    }
    // The program's window whose help folder holds `pages`; each page F1 opens is added to
    // `opened`.
    TVexa3Main &OpenWithHelpPages(std::vector<QUrl> &opened, std::initializer_list<const char *> pages)
    {
        rig.WriteIni(Ini());
        TMainWindowServices s = rig.Services();
        s.ShellOpen = [&opened](const QUrl &u) {
            opened.push_back(u);
            return true;
        };
        QDir().mkpath(rig.dir.qpath() + "help");
        for (const char *page : pages) {
            QFile f(rig.dir.qpath() + page);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << page;
        }
        rig.window = std::make_unique<TVexa3Main>(s);
        return *rig.window;
    }
    // The window on the warehouse page, active, with the focus on the report button, where
    // the F1 cases press the key; false when the window never became active.
    bool FocusTheReportButton(TVexa3Main &w)
    {
        w.ShowWarehouseView();
        w.show();
        w.activateWindow();
        if (!WaitUntil([&] { return w.isActiveWindow(); }, 10000))
            return false;
        w.sBitBtnReport->setFocus();
        return true;
    }
    MainRig rig;
};

class MainWindowDemo : public MainWindowDb
{
protected:
    PgContent Content() const override { return PgContent::Demo; }
};

} // namespace

TEST_F(MainWindowDb, FirstStartCreatesAndFillsTheCargoAndVideoTables)
{
    // Floor 0, row 1, place 1 holds pallet 7 (index (0*2+1)*3+1 = 4); zone 1 holds 3.
    rig.WriteIni(Ini(Rows("0,0,0", "0,7,0") + "[LoadingPaleta]\nCargo=3\n"));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
    // -1, -2, -3, -4 and the twelve places.
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo"), "16");
    EXPECT_EQ(
        TestDb().Value("select string_agg(index::text, ',' order by index) from wms.cargo where index < 0"),
        "-4,-3,-2,-1");
    EXPECT_EQ(TestDb().Value("select cargonumber from wms.cargo where index = 4"), "7");
    EXPECT_EQ(TestDb().Value("select cargonumber from wms.cargo where index = -1"), "3");
    EXPECT_EQ(TestDb().Value("select to_regclass('wms.video') is not null"), "t");
    // The key and the index of the places, built once the rows are in; every row stamped.
    EXPECT_EQ(TestDb().Value("select to_regclass('wms.cargo_xyz') is not null"), "t");
    EXPECT_EQ(TestDb().Value("select string_agg(conname || ':' || pg_get_constraintdef(oid), ',') from "
                             "pg_constraint where conrelid = 'wms.cargo'::regclass"),
              "cargo_pkey:PRIMARY KEY (index)");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo where mtime > now() - interval '1 hour' and "
                             "mtime <= localtimestamp"),
              "16");
    // Started: only the log-on panel shows.
    EXPECT_TRUE(w.sPanelLogon->isVisibleTo(&w));
    EXPECT_FALSE(w.sPanelButtons->isVisibleTo(&w));
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(w.Timer2->isActive());
    EXPECT_NE(w.VisualWareHouse, nullptr);
    EXPECT_NE(CarThread, nullptr);
    rig.Destroy();
    EXPECT_EQ(CarThread, nullptr);
}

TEST_F(MainWindowDb, TheCargoTableOverridesTheFileUnlessItsPositionIsWrong)
{
    rig.WriteIni(Ini(Rows("0,0,0", "0,7,0", "5,0,0")));
    rig.Open();
    rig.Destroy();
    ASSERT_TRUE(TestDb().Exec("update wms.cargo set cargonumber = 9, cargoweight = 350 where index = 4"));
    // Index 6 is floor 1, row 0, place 0: a row claiming another position is ignored.
    ASSERT_TRUE(TestDb().Exec("update wms.cargo set cargonumber = 11, x = 1 where index = 6"));
    ASSERT_TRUE(TestDb().Exec("update wms.cargo set cargonumber = 21 where index = -3"));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    EXPECT_EQ(WareHouse.GetPlaceByIndex(4)->Cargo.Number, 9);
    EXPECT_EQ(WareHouse.GetPlaceByIndex(4)->Cargo.Weight, 350);
    EXPECT_EQ(WareHouse.GetPlaceByIndex(6)->Cargo.Number, 5);
    EXPECT_EQ(WareHouse.Gripper.Cargo.Number, 21);
}

TEST_F(MainWindowDb, WithoutTheUnpackerItsPalletIsCleared)
{
    rig.WriteIni(Ini({}, false, "UseRaspak=0\n"));
    rig.Open();
    rig.Destroy();
    ASSERT_TRUE(TestDb().Exec("update wms.cargo set cargonumber = 44 where index = -2"));
    rig.Open();
    EXPECT_EQ(WareHouse.UnpackerPlace.Cargo.Number, 0);
}

TEST_F(MainWindowDb, TheStartSnapshotIsWrittenOnlyForAChangedWarehouse)
{
    rig.WriteIni(Ini(Rows("4,0,0")));
    auto snapshots = [&] {
        QStringList found;
        QDirIterator it(rig.dir.qpath() + "History", {"*.his"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found.size();
    };
    rig.Open();
    rig.Destroy();
    EXPECT_EQ(snapshots(), 1);
    // An empty warehouse is no change from the empty start.
    MainRig empty;
    empty.WriteIni(Ini());
    empty.Open();
    empty.Destroy();
    QDirIterator it(empty.dir.qpath() + "History", {"*.his"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

TEST_F(MainWindowDb, CloseWritesPageSkinAndStateInOrder)
{
    rig.WriteIni(Ini(Rows("12,0,0")));
    TVexa3Main &w = rig.Open();
    w.ShowWarehouseView();
    WareHouse.GetPlaceByIndex(2)->SetCargoNumber(13);
    ASSERT_TRUE(rig.CloseByFrame());
    EXPECT_TRUE(w.Closed());
    EXPECT_EQ(rig.quits, 1);
    const std::string ini = rig.ReadIni();
    EXPECT_NE(ini.find("PageIndex=-1"), std::string::npos);
    EXPECT_NE(ini.find("SkinName=MacMetal"), std::string::npos);
    EXPECT_NE(ini.find("Cargo=12,0,13"), std::string::npos);
    EXPECT_NE(ini.find("[Vexa3Main]"), std::string::npos);
    EXPECT_EQ(DataModule1, nullptr);
    EXPECT_EQ(SettingsIni, nullptr);
}

TEST_F(MainWindowDb, ExitAndTheFrameAreRefusedDuringACargoOperation)
{
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(WareHouse.Stack.Push(CARGO_OPERATION(6, WHPOS(0, 0, 0))));
    w.sBitBtnCloseClick();
    EXPECT_FALSE(rig.CloseByFrame());
    EXPECT_FALSE(w.Closed());
    ASSERT_EQ(rig.errors.size(), 2u);
    for (const Box &b : rig.errors) {
        EXPECT_EQ(b.Text, "Выполняется грузовая операция\nВыход невозможен...");
        EXPECT_EQ(b.Caption, "Внимание");
    }
    WareHouse.Stack.Reset();
    EXPECT_TRUE(rig.CloseByFrame());
}

TEST(MainWindowNoServer, TheDialogIsShownAndSettingsSavedOnlyWhenChanged)
{
    for (bool change : {false, true}) {
        MainRig rig;
        rig.WriteIni(NoServerSection() + BaseSetup());
        const std::string before = rig.ReadIni();
        rig.dbDialog = [change](DB_SETTINGS &db) {
            if (change)
                db.Host = "db.example";
            return change;
        };
        TVexa3Main &w = rig.Open();
        EXPECT_FALSE(w.Started());
        EXPECT_EQ(rig.dbDialogs, 1);
        EXPECT_EQ(rig.quits, 1);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(CarThread, nullptr);
        EXPECT_EQ(DataModule1, nullptr);
        EXPECT_EQ(SettingsIni, nullptr);
        const std::string after = rig.ReadIni();
        if (change)
            EXPECT_NE(after.find("Host=db.example"), std::string::npos);
        else
            EXPECT_EQ(after, before);
    }
}

TEST_F(MainWindowDb, PagesOpenByIdentityAndTheSavedPageFallsBack)
{
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    // With an earlier tab hidden the page of index 4 is still "Настройка".
    w.sPageControl1->setTabVisible(3, false);
    w.ShowPage(4);
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.SetupTabSheet);
    EXPECT_EQ(w.PageIndex, 4);
    EXPECT_EQ(w.sLabelTitle->text(), QString::fromUtf8("Настройка склада"));
    EXPECT_FALSE(w.PanelWareHouse->isVisibleTo(&w));
    // A hidden page is not opened by any path.
    w.ShowPage(3);
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.SetupTabSheet);
    EXPECT_EQ(w.PageIndex, 4);

    w.PageIndex = 9;
    w.OpenSavedPage();
    EXPECT_EQ(w.PageIndex, 0);
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.OperationTabSheet);
    w.PageIndex = -1;
    w.OpenSavedPage();
    EXPECT_TRUE(w.PanelWareHouse->isVisibleTo(&w));
    EXPECT_TRUE(w.sPanelWareHouseCtrl->isVisibleTo(&w));
    EXPECT_FALSE(w.sPanelLogon->isVisibleTo(&w));
    EXPECT_EQ(w.sLabelTitle->text(), QString::fromUtf8("Состояние склада"));
}

TEST_F(MainWindowDb, FeatureVisibilityFollowsTheSettings)
{
    rig.WriteIni(Ini({}, false, "UseLoading2=1\n"));
    TVexa3Main &w = rig.Open();
    EXPECT_TRUE(w.sSpeedButtonReoder->isHidden());
    EXPECT_FALSE(w.sPageControl1->isTabVisible(5));
    EXPECT_TRUE(w.sBitBtnDvZag->isHidden());
    EXPECT_FALSE(w.pmVisualShowOperative->isVisible());
    EXPECT_FALSE(w.sSpeedButtonWareHouseInit->isEnabled());
    EXPECT_FALSE(w.sBitBtnRestart->isEnabled());
    EXPECT_FALSE(w.PanelLoading->isHidden());

    SetupParams.UseOperative = true;
    SetupParams.MoveZag = true;
    SetupParams.UseLoading2 = false;
    WareHouse.UseLoadingPaleta2 = true;
    w.ApplyFeatureVisibility();
    EXPECT_FALSE(w.sSpeedButtonReoder->isHidden());
    EXPECT_TRUE(w.sPageControl1->isTabVisible(5));
    EXPECT_TRUE(w.PanelLoading->isHidden());
    EXPECT_EQ(w.LoadingItemIndex(), 0);
}

TEST_F(MainWindowDb, WithoutMachineryTheButtonsRefuseAndTheIconsStayHidden)
{
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    // The test counts the status ticks itself.
    w.Timer1->stop();
    w.sSpeedButtonWareHouseInitClick();
    w.sSpeedButtonReoderClick();
    w.sSpeedButtonStopOperClick();
    ASSERT_EQ(rig.errors.size(), 3u);
    EXPECT_EQ(rig.errors[0].Text, "На данном рабочем месте\nработа с оборудованием\nсклада ЗАПРЕЩЕНА...");
    EXPECT_TRUE(WareHouse.Stack.IsEmpty());
    for (int i = 0; i < 7; ++i)
        w.Timer1Timer();
    EXPECT_TRUE(w.ImageNoInit->isHidden());
    EXPECT_TRUE(w.ImageOperationNone->isHidden());
    EXPECT_TRUE(w.ImageNoAnswer->isHidden());
    // The 7th tick asked for the replication check: no replica here, once the answer is in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.ImageReplStop->isHidden(); }, vexa3::test::ScaledMs(10000)));
    EXPECT_TRUE(w.ImageReplOk->isHidden());
    EXPECT_EQ(w.ImageReplStop->toolTip(), QString::fromUtf8("Репликация базы данных\nне выполняется..."));
}

TEST_F(MainWindowDb, TheReplicationIconNamesARealStandby)
{
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    // The test counts the status ticks itself: the window's own timer would add ticks of its
    // own while the standby starts.
    w.Timer1->stop();
    // The replication icon shown, with its hint.
    const auto shown = [&] {
        std::string s;
        for (const QLabel *icon : {w.ImageReplOk, w.ImageReplStop})
            if (!icon->isHidden())
                s += icon->objectName().toStdString() + ": " + icon->toolTip().toStdString();
        return s;
    };
    // The icon once the check's answer is in (or the state it keeps, when none is coming).
    const auto shownAfterAnswer = [&](const std::string &expected) {
        (void)QTest::qWaitFor([&] { return shown() == expected; }, vexa3::test::ScaledMs(10000));
        return shown();
    };
    for (int i = 0; i < 7; ++i)
        w.Timer1Timer();
    ASSERT_EQ(shownAfterAnswer("ImageReplStop: Репликация базы данных\nне выполняется..."),
              "ImageReplStop: Репликация базы данных\nне выполняется...");

    // A real streaming standby beside the server: the next check, 12 ticks on, names it;
    // once it stops, the check after that says replication is not running.
    ASSERT_NE(std::getenv("VEXA3_TEST_PGSTATE"), nullptr) << "the server was not started by scripts/pg.sh";
    const auto pg = PgScript;
    struct StopStandby {
        std::function<int(const std::string &)> run;
        ~StopStandby() { run("vexa3_pg_standby_stop \"$1\""); }
    } stopAtEnd{pg};
    ASSERT_EQ(pg("vexa3_pg_standby_start \"$1\""), 0);
    // Streaming, caught up or still catching up (a busy server keeps it catching up): the
    // program names it either way. The base backup's own senders may linger a moment.
    const auto attached = [this] {
        return TestDb().Value("select string_agg(application_name || ' ' || state, ',') from pg_stat_replication");
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string a = attached();
            return a == "walreceiver streaming" || a == "walreceiver catchup";
        },
        vexa3::test::ScaledMs(60000)))
        << attached();
    for (int i = 0; i < 11; ++i)
        w.Timer1Timer();
    QTest::qWait(vexa3::test::ScaledMs(100));
    EXPECT_EQ(shown(), "ImageReplStop: Репликация базы данных\nне выполняется...")
        << "checked before its tick";
    w.Timer1Timer();
    EXPECT_EQ(shownAfterAnswer("ImageReplOk: Репликация выполняется\nна сервер: 127.0.0.1 ..."),
              "ImageReplOk: Репликация выполняется\nна сервер: 127.0.0.1 ...");

    // A role that may not read the statistics of other roles' sessions gets the standby's row
    // without its address: replication still runs.
    const std::string role = Params().UserName;
    struct GrantBack {
        std::function<int(const std::string &)> run;
        std::string role;
        ~GrantBack() { run("vexa3_pg_admin \"$1\" -c \"GRANT pg_read_all_stats TO " + role + "\""); }
    } grantBack{pg, role};
    ASSERT_EQ(pg("vexa3_pg_admin \"$1\" -c \"REVOKE pg_read_all_stats FROM " + role + "\""), 0);
    for (int i = 0; i < 12; ++i)
        w.Timer1Timer();
    EXPECT_EQ(shownAfterAnswer("ImageReplOk: Репликация выполняется\nна сервер: адрес неизвестен ..."),
              "ImageReplOk: Репликация выполняется\nна сервер: адрес неизвестен ...");

    ASSERT_EQ(pg("vexa3_pg_standby_stop \"$1\""), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return TestDb().Value("select count(*) from pg_stat_replication") == "0"; },
                        vexa3::test::ScaledMs(30000)));
    for (int i = 0; i < 11; ++i)
        w.Timer1Timer();
    QTest::qWait(vexa3::test::ScaledMs(100));
    EXPECT_EQ(shown(), "ImageReplOk: Репликация выполняется\nна сервер: адрес неизвестен ...")
        << "checked before its tick";
    w.Timer1Timer();
    EXPECT_EQ(shownAfterAnswer("ImageReplStop: Репликация базы данных\nне выполняется..."),
              "ImageReplStop: Репликация базы данных\nне выполняется...");
}

TEST_F(MainWindowDb, TheReplicationCheckLeavesTheWindowServingWhileTheServerIsSilent)
{
    // The window reaches the server through a relay that can stop passing bytes.
    vexa3::test::DbRelay relay(Params().Port);
    ASSERT_GT(relay.Port(), 0);
    DbConnectParams p = Params();
    p.Port = relay.Port();
    rig.WriteIni(DatabaseSection(p) + BaseSetup(false));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.Timer1->stop();
    for (int i = 0; i < 6; ++i)
        w.Timer1Timer();
    // The server says nothing while the 7th tick asks for the check: the tick returns at
    // once (a tick that waited would hold the window for the command time-out, 20 s).
    relay.Stall(true);
    QElapsedTimer tick;
    tick.start();
    w.Timer1Timer();
    const qint64 tickMs = tick.elapsed();
    EXPECT_LT(tickMs, vexa3::test::ScaledMs(1000));
    // No answer yet: the icons stay as the start showed them.
    EXPECT_TRUE(w.ImageReplStop->isHidden());
    EXPECT_FALSE(w.ImageReplOk->isHidden());
    // Once the server answers again, the icon shows what it said: no standby here.
    relay.Stall(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.ImageReplStop->isHidden(); }, vexa3::test::ScaledMs(10000)));
    EXPECT_TRUE(w.ImageReplOk->isHidden());
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front().Text;
}

// A replication check that the server refuses is a failed check: the stop icon, and the
// server's reason with the statement in the exchange log at every check, without a box.
TEST_F(MainWindowDb, ARefusedReplicationCheckShowsTheStopIconAndIsLoggedAtEveryCheck)
{
    // This database closes the replication view to the program's role.
    ASSERT_EQ(PgScript("vexa3_pg_admin \"$1\" -d \"" + Params().DatabaseName +
                       "\" -c \"REVOKE SELECT ON pg_catalog.pg_stat_replication FROM PUBLIC\""),
              0);
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    w.Timer1->stop(); // the test counts the status ticks itself
    ASSERT_NE(SerialLog, nullptr);
    const std::string refusal = "DATABASE ERROR: Ошибка при выполнении SQL запроса permission denied for view "
                                "pg_stat_replication";
    const std::string statement = "SQL:select client_addr from pg_stat_replication;";
    const auto logged = [](const std::string &what) {
        SerialLog->Flush();
        std::ifstream in(SerialLog->GetFileName(), std::ios::binary);
        const std::string log =
            Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 6; ++i)
        w.Timer1Timer();
    QTest::qWait(vexa3::test::ScaledMs(100));
    EXPECT_EQ(logged(refusal), 0) << "checked before its tick";
    w.Timer1Timer();
    // The answer is taken from the event loop when it comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(refusal) == 1; }, vexa3::test::ScaledMs(10000)));
    EXPECT_FALSE(w.ImageReplStop->isHidden());
    EXPECT_TRUE(w.ImageReplOk->isHidden());
    EXPECT_EQ(w.ImageReplStop->toolTip(), QString::fromUtf8("Репликация базы данных\nне выполняется..."));
    EXPECT_EQ(logged(statement), 1);
    for (int i = 0; i < 12; ++i)
        w.Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged(refusal) == 2; }, vexa3::test::ScaledMs(10000)));
    QTest::qWait(vexa3::test::ScaledMs(100));
    EXPECT_EQ(logged(refusal), 2);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors[0].Text;
}

TEST_F(MainWindowDb, TheNoInitIconSkipsTheInitialisationAfterConfirmation)
{
    rig.WriteIni(Ini({}, true));
    TVexa3Main &w = rig.Open();
    w.Timer1Timer();
    EXPECT_FALSE(w.ImageNoInit->isHidden());
    EXPECT_FALSE(w.ImageOperationNone->isHidden());
    rig.answer = false;
    w.ImageNoInitDblClick();
    EXPECT_FALSE(WareHouse.Initialised);
    rig.answer = true;
    w.ImageNoInitDblClick();
    EXPECT_TRUE(WareHouse.Initialised);
    ASSERT_EQ(rig.questions.size(), 2u);
    EXPECT_EQ(rig.questions[0].Text, "Отменить автоматическую\nинициализацию склада? Уверены?");
    w.Timer1Timer();
    EXPECT_FALSE(w.ImageInitDone->isHidden());
    EXPECT_TRUE(w.ImageNoInit->isHidden());

    ASSERT_TRUE(WareHouse.Stack.Push(CARGO_OPERATION(6, WHPOS(0, 0, 0))));
    w.ImageNoInitDblClick();
    ASSERT_EQ(rig.infos.size(), 1u);
    EXPECT_EQ(rig.infos[0].Text, "Дождитесь завершения\nгрузовой операции...");
    WareHouse.Stack.Reset();
}

TEST_F(MainWindowDemo, LostPalletNumbersAreClearedOnlyWhereTheMachineryIsDriven)
{
    const std::string held = TestDb().Value("select count(*) from wms.exes where exes_pallete_num <> 0");
    ASSERT_NE(held, "0");
    // The gripper holds the first unit's pallet: that number stays.
    const std::string first =
        TestDb().Value("select min(exes_pallete_num) from wms.exes where exes_pallete_num > 0");
    const std::string gripper = "[Warehouse]\nZahvatCargoNumber=" + first + "\n";
    rig.WriteIni(Ini(gripper, false));
    rig.Open();
    ASSERT_TRUE(rig.CloseByFrame());
    EXPECT_EQ(TestDb().Value("select count(*) from wms.exes where exes_pallete_num <> 0"), held);

    rig.Destroy();
    rig.WriteIni(Ini(gripper, true));
    rig.Open();
    ASSERT_TRUE(rig.CloseByFrame());
    // Number 0 is held by every empty place; the gripper's number stays; the rest go.
    EXPECT_EQ(TestDb().Value(
                  "select string_agg(exes_pallete_num::text, ',') from wms.exes where exes_pallete_num <> 0"),
              first);
    for (const auto &b : rig.reports.Boxes)
        ADD_FAILURE() << b.Text;
}

TEST_F(MainWindowDemo, ALogOnOpensTheSavedPageWithTheGroupsRights)
{
    rig.WriteIni(Ini("[Main]\nPageIndex=2\n"));
    TVexa3Main &w = rig.Open();
    ASSERT_NE(w.LogonPanel, nullptr);
    const int i = w.LogonPanel->DBLookupComboboxEh1->findText(QString::fromUtf8("Оператор"));
    ASSERT_GE(i, 0);
    w.LogonPanel->DBLookupComboboxEh1->setCurrentIndex(i);
    w.LogonPanel->sEdit1->setText("oper");
    EXPECT_EQ(w.CurrentUserName, "Оператор");
    EXPECT_EQ(w.CurrentUserGroupId, 2);
    EXPECT_TRUE(w.sPanelButtons->isVisibleTo(&w));
    EXPECT_FALSE(w.sPanelLogon->isVisibleTo(&w));
    EXPECT_EQ(w.sPageControl1->currentWidget(), w.ReportTabSheet);
    EXPECT_EQ(w.PageIndex, 2);
    EXPECT_FALSE(w.sBitBtnSpravoch->isVisibleTo(&w)); // the operators' group restricts it
    EXPECT_FALSE(w.sLabelUser->isHidden());
    // A restricted page stays shut: "Пользователи" is not reachable for operators.
    EXPECT_FALSE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TSUsers)));
}

TEST_F(MainWindowDb, ThePlaceMenuShowsWhatThePlaceOffers)
{
    rig.WriteIni(Ini(Rows("4,0,0"), true, "UseRaspak=1\n"));
    TVexa3Main &w = rig.Open();
    ASSERT_NE(w.VisualWareHouse, nullptr);
    for (PALETA *place : {WareHouse.GetPlaceByIndex(0), &WareHouse.Loading1, &WareHouse.UnpackerPlace}) {
        const PLACE_MENU want =
            PlaceMenuFor(place, 10, 10, w.mapToGlobal(QPoint(0, 0)).x(), w.mapToGlobal(QPoint(0, 0)).y(),
                         WareHouse, SetupParams, Unpacker);
        w.CellPopup(place, 10, 10, false);
        if (want.menu != PLACE_MENU::PlaceMenu)
            continue;
        EXPECT_EQ(w.ContextPlace, place);
        EXPECT_EQ(w.pmPack->isVisible(), want.pmPack);
        EXPECT_EQ(w.pmUnpack->isVisible(), want.pmUnpack);
        EXPECT_EQ(w.pmContainer->isVisible(), want.pmContainer);
        EXPECT_EQ(w.pmPaletaToOperative->isVisible(), want.pmPaletaToOperative);
        EXPECT_EQ(w.pmPalNoCargo->isVisible(), want.cargoItems);
        EXPECT_EQ(w.pmPalHaveCargoNum->isVisible(), want.cargoItems);
        EXPECT_FALSE(w.pmGetPaleta->isEnabled());
    }
    // No place under the pointer: the view menu with the view's options ticked.
    w.VisualWareHouse->Schema = 3;
    w.VisualWareHouse->ShowFlags = false;
    w.CellPopup(nullptr, 1, 1, false);
    EXPECT_TRUE(w.pmVisualSchema[3]->isChecked());
    EXPECT_FALSE(w.pmVisualSchema[0]->isChecked());
    EXPECT_FALSE(w.pmVisualShowFlags->isChecked());
    EXPECT_FALSE(w.pmVisualShowOperative->isVisible()); // UseOperative is off
    // Choosing an option sets it in the view.
    w.pmVisualSchema[1]->trigger();
    EXPECT_EQ(w.VisualWareHouse->Schema, 1);
    EXPECT_TRUE(w.pmVisualSchema[1]->isChecked());
}

TEST_F(MainWindowDb, AHiddenViewRepaintsWhenItIsShownAgain)
{
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    w.resize(800, 600);
    w.show();
    w.ShowWarehouseView();
    w.Timer2Timer();
    const int painted = w.VisualWareHouse->RepaintCount();
    w.ShowPage(0);
    WareHouse.NeedRedraw = true;
    w.Timer2Timer();
    EXPECT_EQ(w.VisualWareHouse->RepaintCount(), painted);
    w.ShowWarehouseView();
    w.Timer2Timer();
    EXPECT_GT(w.VisualWareHouse->RepaintCount(), painted);
}

TEST_F(MainWindowDb, F1OpensTheHelpPageOfTheNearestContext)
{
    std::vector<QUrl> opened;
    TVexa3Main &w = OpenWithHelpPages(opened, {"help/140.html", "help/1.html"});
    ASSERT_TRUE(FocusTheReportButton(w)) << "the main window never became active";
    QTest::keyClick(w.sBitBtnReport, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("help/140.html"));
}

// An installed program keeps its help under the install prefix: with nothing beside the
// program F1 opens the page there; a page beside the program comes first.
TEST_F(MainWindowDb, F1OpensTheInstalledHelpPageWhenNoneIsBesideTheProgram)
{
    QDir().mkpath(rig.share.qpath() + "help");
    for (const char *page : {"help/140.html", "help/1.html"}) {
        QFile f(rig.share.qpath() + page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << page;
    }
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "a page beside the program too" : "only the installed page");
        std::vector<QUrl> opened;
        TVexa3Main &w = OpenWithHelpPages(opened, beside ? std::initializer_list<const char *>{"help/140.html"}
                                                         : std::initializer_list<const char *>{});
        ASSERT_TRUE(FocusTheReportButton(w)) << "the main window never became active";
        QTest::keyClick(w.sBitBtnReport, Qt::Key_F1);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toLocalFile(), (beside ? rig.dir.qpath() : rig.share.qpath()) + "help/140.html");
        rig.Destroy();
    }
}

// Where no help page is installed F1 says so, naming the page it looked for.
TEST_F(MainWindowDb, F1WithoutAnInstalledHelpPageSaysSo)
{
    std::vector<QUrl> opened;
    TVexa3Main &w = OpenWithHelpPages(opened, {});
    ASSERT_TRUE(FocusTheReportButton(w)) << "the main window never became active";
    rig.infos.clear();
    QTest::keyClick(w.sBitBtnReport, Qt::Key_F1);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(rig.infos.size(), 1u);
    EXPECT_EQ(rig.infos[0].Text, "Справка не установлена: нет страницы\n" + rig.dir.path() + "help/140.html");
    EXPECT_EQ(rig.infos[0].Caption, "Справка");
}

// F1 in a set-up window shown modally over the main window, as the set-up bar shows it, opens
// that window's own page: the carrier window's 350.
TEST_F(MainWindowDb, F1InAModalSetUpWindowOpensItsOwnHelpPage)
{
    std::vector<QUrl> opened;
    TVexa3Main &w = OpenWithHelpPages(opened, {"help/350.html", "help/1.html"});
    w.show();
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Rejected); // no flags yet: not from the database
    TNositelSetup carrier(&w, WareHouse, nullptr);
    bool pressed = false;
    QTimer::singleShot(0, &carrier, [&] {
        carrier.activateWindow();
        if (QTest::qWaitForWindowActive(&carrier)) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr ? focus : &carrier, Qt::Key_F1);
            pressed = true;
        }
        carrier.reject();
    });
    carrier.exec();
    ASSERT_TRUE(pressed);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("help/350.html")) << opened[0].toLocalFile().toStdString();
}

TEST_F(MainWindowDb, ACloseBeforeAnyLogOnKeepsTheSavedPage)
{
    rig.WriteIni(Ini("[Main]\nPageIndex=-1\n"));
    rig.Open();
    ASSERT_TRUE(rig.CloseByFrame());
    EXPECT_NE(rig.ReadIni().find("PageIndex=-1"), std::string::npos);
}
