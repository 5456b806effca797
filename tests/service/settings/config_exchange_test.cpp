// The settings exchange: .cfg files (round trip, what stays with the workstation,
// damaged files) and the configuration rows of wms.config on the real server.
#include "base/codepage.h"
#include "base/prompt.h"
#include "devicesetup/window_rows.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/bare_db_fixture.h"
#include "operations/db_helpers.h"
#include "service/settings/config_exchange.h"
#include "service/settings/wh_setup.h"
#include "support/db_report_recorder.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vexa3::test;

namespace
{

// The settings the tests export. Several expectations below repeat these numbers as literals, so a
// value changed here has to be changed there too.
SETUP_PARAMS Commissioned()
{
    SETUP_PARAMS s;
    s.SetDefaults();
    s.Size = WHPOS(12, 10, 2);
    s.PaletaSize = WHPOS(130, 95, 170);
    // The connection is filled as a separate record and put in through SetConn; the tests read it
    // back through GetConn.
    CONN_SETTINGS c;
    c.Type = CONN_SETTINGS::TypeTcp;
    c.ComPort = 3;
    c.RemotePort = 4001;
    c.IpAdrLift = "10.0.0.7";
    c.IpAdrNosit = "10.0.0.8";
    c.IpAdrZahvat = "10.0.0.9";
    s.SetConn(c);
    s.Scale = 3;
    s.AutoScale = false;
    s.DistanceX = 210;
    s.DistY1 = 150;
    s.DistYOnNositel = 40;
    s.CargoWidth = 115;
    s.CargoHeight = 75;
    s.FloorCrit = 4;
    s.UseRaspak = true;
    s.Sound = false;
    s.EnableHardware = true;
    s.EnablePosDB = true;
    s.TerminalIp = "10.0.0.20:6001";
    s.LeftVersion = false;
    s.Db.Host = "db.site";
    // Cyrillic on purpose: the round trip has to pass through the file's code page, not only
    // through ASCII.
    s.Db.DatabaseName = "Склад";
    s.Db.UserName = "wms";
    // The export tests search the file for the word "secret", so the password must keep containing
    // it and no other setting may.
    s.Db.UserPassword = "secret-of-the-site";
    return s;
}

// Writes the bytes as given, without text mode, so CR LF pairs and embedded zero bytes reach the
// file unchanged. A failed open ends only this helper, not the test that called it.
void WriteBytes(const std::string &path, const std::string &bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The importing side. It differs from Commissioned() in the two settings that an import must take
// from here and not from the file: the hardware permission and the password.
SETUP_PARAMS Workstation()
{
    SETUP_PARAMS w;
    w.SetDefaults();
    w.EnableHardware = false;
    w.Db.UserPassword = "this-workstation";
    return w;
}

} // namespace

TEST(SettingsFile, RoundTripKeepsEverySettingAndNeverThePassword)
{
    TempDir dir;
    const std::string path = dir.path() + "site.cfg";
    const SETUP_PARAMS s = Commissioned();
    std::string error;
    ASSERT_TRUE(ExportSettingsFile(s, path, error)) << error;
    const std::string bytes = FileBytes(path);
    // The first search catches the password's value under any key, the second catches the key even
    // with an empty value.
    EXPECT_EQ(bytes.find("secret"), std::string::npos);
    EXPECT_EQ(bytes.find("UserPassword"), std::string::npos);
    EXPECT_NE(bytes.find(Utf8ToCp1251("DatabaseName=Склад")), std::string::npos);

    SETUP_PARAMS got;
    ASSERT_TRUE(ImportSettingsFile(path, Workstation(), got, error)) << error;
    EXPECT_EQ(got.Size, s.Size);
    EXPECT_EQ(got.PaletaSize, s.PaletaSize);
    // Fetched once from each side, so the fields below compare two whole connection records.
    const CONN_SETTINGS gc = got.GetConn(), sc = s.GetConn();
    EXPECT_EQ(gc.Type, sc.Type);
    EXPECT_EQ(gc.ComPort, sc.ComPort);
    EXPECT_EQ(gc.RemotePort, sc.RemotePort);
    EXPECT_EQ(gc.IpAdrLift, sc.IpAdrLift);
    EXPECT_EQ(gc.IpAdrNosit, sc.IpAdrNosit);
    EXPECT_EQ(gc.IpAdrZahvat, sc.IpAdrZahvat);
    EXPECT_EQ(got.Scale, 3);
    EXPECT_FALSE(got.AutoScale);
    EXPECT_EQ(got.DistanceX, 210);
    EXPECT_EQ(got.DistY1, 150);
    EXPECT_EQ(got.DistYOnNositel, 40);
    EXPECT_EQ(got.CargoWidth, 115);
    EXPECT_EQ(got.CargoHeight, 75);
    EXPECT_EQ(got.FloorCrit, 4);
    EXPECT_TRUE(got.UseRaspak);
    EXPECT_FALSE(got.Sound);
    EXPECT_TRUE(got.EnablePosDB);
    EXPECT_EQ(got.TerminalIp, "10.0.0.20:6001");
    EXPECT_FALSE(got.LeftVersion);
    EXPECT_EQ(got.Db.Host, "db.site");
    EXPECT_EQ(got.Db.DatabaseName, "Склад");
    EXPECT_EQ(got.Db.UserName, "wms");
    // Who may drive the machinery from here, and how this workstation logs on, stay.
    EXPECT_FALSE(got.EnableHardware);
    EXPECT_EQ(got.Db.UserPassword, "this-workstation");
}

TEST(SettingsFile, ExportReplacesAnOlderFileWhole)
{
    TempDir dir;
    const std::string path = dir.path() + "site.cfg";
    // A section and key that the export does not write. If the export merged into the existing
    // file instead of replacing it, they would survive.
    WriteBytes(path, "[Old]\r\nStale=1\r\n");
    std::string error;
    ASSERT_TRUE(ExportSettingsFile(Commissioned(), path, error)) << error;
    EXPECT_EQ(FileBytes(path).find("Stale"), std::string::npos);
    // A folder that cannot be written leaves the old file and says so.
    EXPECT_FALSE(ExportSettingsFile(Commissioned(), dir.path() + "missing/site.cfg", error));
    // The message has to carry the path, so that the user sees which file could not be written.
    EXPECT_NE(error.find("missing/site.cfg"), std::string::npos);
}

TEST(SettingsFile, DamagedFilesImportNothingAndNameTheProblem)
{
    TempDir dir;
    const std::string good = dir.path() + "good.cfg";
    std::string error;
    ASSERT_TRUE(ExportSettingsFile(Commissioned(), good, error));
    const std::string bytes = FileBytes(good);
    // Cutting the text at this key leaves a file that is well formed but lacks its last setting, a
    // loss that a syntax check alone would not notice.
    const size_t lastLine = bytes.rfind("CommandTimeout");
    std::string badValue = bytes;
    // The 12 replaced characters are exactly "Size=12,10,2", so only the middle number turns into
    // a letter and the rest of the file stays valid.
    badValue.replace(badValue.find("Size=12,10,2"), 12, "Size=12,x,2");

    struct Case {
        const char *what;
        // A std::string and not a char pointer, because the garbage case holds a zero byte. Its
        // length of 18 is given by hand; without it the text would end after 12 characters.
        std::string content;
        // A fragment the error message must contain: the general refusal for something that is no
        // settings file, or the key that is absent or unreadable.
        const char *named;
    } cases[] = {
        {"garbage", std::string("\x01\xff\x7f garbage \x00 more", 18), "не файл настроек"},
        {"empty", "", "не файл настроек"},
        {"cut in half", bytes.substr(0, bytes.size() / 2), "нет"},
        {"last line lost", bytes.substr(0, lastLine), "CommandTimeout"},
        {"not a number", badValue, "Size"},
    };
    for (const Case &c : cases) {
        const std::string path = dir.path() + "bad.cfg";
        WriteBytes(path, c.content);
        SETUP_PARAMS got = Workstation();
        // A marker that is not the file's 210. If it is still there after the failed import, the
        // result was not filled in part way.
        got.DistanceX = 777;
        // Each case must produce its own message; text left from the case before could satisfy the
        // search.
        error.clear();
        EXPECT_FALSE(ImportSettingsFile(path, Workstation(), got, error)) << c.what;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(got.DistanceX, 777) << c.what;
    }
    SETUP_PARAMS untouched;
    // A path with no file fails like a damaged one, and the attempt to read must not create the
    // file.
    EXPECT_FALSE(ImportSettingsFile(dir.path() + "none.cfg", Workstation(), untouched, error));
    EXPECT_FALSE(QFile::exists(dir.qpath() + "none.cfg"));
}

// ---- wms.config

class ConfigTable : public BareDbTest
{
protected:
    void SetUp() override
    {
        // When the base fixture reports that no database was set up, there is nothing to open and
        // the rest is left out.
        if (!SetUpBareDb())
            return;
        ASSERT_TRUE(DbOpen(&db, nullptr)) << db.LastFailure().Message;
        // The model already holds the address of this member, so the values are assigned into it
        // and the object is not replaced.
        setup = Commissioned();
        setup.Size = WHPOS(12, 10, 2);
        model.Build(12, 10, 2);
        for (int z = 0; z < 2; ++z) {
            // The stops are computed from their coordinates, so a row stored under the wrong key
            // shows. X stop 3 on level 1 is 100 + 3 + 1 = 104, Y stop 9 on level 1 is 200 + 100 +
            // 9 = 309.
            for (int x = 0; x < 12; ++x)
                model.SetRowStopX(x, z, 100 * z + x + 1);
            for (int y = 0; y < 10; ++y)
                model.SetStopY(y, z, 200 + 100 * z + y);
        }
        model.LiftStopX = 7;
        model.LoadingStopX = 90;
        model.LoadingStopY = 91;
        model.Loading2StopX = 92;
        model.Loading2StopY = 93;
    }

    // The condition is pasted into the query as it stands; the default counts the permanent rows
    // as well.
    int Rows(const std::string &where = "true")
    {
        return std::stoi(TestDb().Value("select count(*) from wms.config where " + where));
    }
    // Reads the stored text directly, without the import code, so an export is checked
    // independently of it. The key goes between quotes unescaped and must not contain an
    // apostrophe.
    std::string Val(const std::string &key)
    {
        return TestDb().Value("select config_val from wms.config where config_propname='" + key + "'");
    }

    // Must stay declared before the model, which takes its address when it is constructed.
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    DbReportRecorder rec;
};

TEST_F(ConfigTable, ExportWritesOneSetAndKeepsPermanentRows)
{
    // A permanent row that is no part of the exported set. The two exports that follow replace
    // their own rows and must leave this one alone.
    ASSERT_TRUE(DbSetConfig(&db, &scratch, "OrderCounter", "41"));
    ASSERT_TRUE(SaveConfigToDatabase(&db, setup, model, nullptr));
    ASSERT_TRUE(SaveConfigToDatabase(&db, setup, model, nullptr)); // the first set goes
    EXPECT_EQ(Rows("not config_permanent"), 96);
    // Where the 96 comes from: 52 single settings, and for each of the 2 levels 12 X stops and 10
    // Y stops, so 52 + 44.
    EXPECT_EQ(52 + 2 * (12 + 10), 96);
    // The row with the highest id is the one written last, so this fixes the end of the export's
    // order.
    EXPECT_EQ(TestDb().Value("select config_propname from wms.config where not config_permanent "
                             "order by config_id desc limit 1"),
              "Loading2StopY");
    EXPECT_EQ(Val("OrderCounter"), "41");
    EXPECT_EQ(Val("StopZ1X3"), "104");
    EXPECT_EQ(Val("StopZ1Y9"), "309");
    EXPECT_EQ(Val("Connection.IpLift"), "10.0.0.7");
    EXPECT_EQ(Val("LoadingAreaPosX"), std::to_string(setup.LoadingPosX.Load()));
    // A false flag is stored as the digit 0, not as a word.
    EXPECT_EQ(Val("LeftVersion"), "0");
    // The record carries the stamp of the rows.
    EXPECT_EQ(TestDb().Value("select count(distinct config_modified) from wms.config where not config_permanent"),
              "1");
    // Compared as text down to the second, since both sides are formatted without fractions.
    EXPECT_EQ(TestDb().Value("select to_char(max(config_modified),'DD.MM.YYYY HH24:MI:SS') from wms.config "
                             "where not config_permanent"),
              setup.MTime.toString("dd.MM.yyyy HH:mm:ss").toStdString());
}

TEST_F(ConfigTable, AFailureMidExportLeavesTheOldSetAndTheStamp)
{
    ASSERT_TRUE(SaveConfigToDatabase(&db, setup, model, nullptr));
    const QDateTime stamp = setup.MTime;
    // The trigger refuses one row of the set. Loading2StopY is written last, so the export breaks
    // off before its end, after the old set was due to be replaced.
    ASSERT_TRUE(TestDb().Exec("CREATE FUNCTION wms.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "IF NEW.config_propname = 'StopZ1X5' THEN RAISE EXCEPTION 'refused'; END IF; "
                              "RETURN NEW; END $$;"
                              "CREATE TRIGGER refuse BEFORE INSERT ON wms.config FOR EACH ROW "
                              "EXECUTE FUNCTION wms.refuse();"))
        << TestDb().Error();
    // Changed after the first export, so the old set and the new one differ in StopZ0X0: 1 means
    // that the old rows are back, 55 would mean that new ones stayed.
    model.SetRowStopX(0, 0, 55);
    // Moved an hour back so that a stamp renewed by the failed export would be noticed, even when
    // both exports run within the same second.
    setup.MTime = stamp.addSecs(-3600);
    const QDateTime before = setup.MTime;
    EXPECT_FALSE(SaveConfigToDatabase(&db, setup, model, DB_NO_WINDOW));
    EXPECT_EQ(setup.MTime, before);
    EXPECT_EQ(Rows("not config_permanent"), 96);
    // The old set is whole again only if its removal and the new inserts share one transaction
    // that is rolled back.
    EXPECT_EQ(Val("StopZ0X0"), "1");
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_NE(rec.Boxes[0].Text.find("Не удалось добавить данные в таблицу настроек wms.config..."),
              std::string::npos);
    // A transaction left open after the failure would make later statements on this connection
    // fail.
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(ConfigTable, ImportGivesBackTheExportedSet)
{
    ASSERT_TRUE(SaveConfigToDatabase(&db, setup, model, nullptr));
    SETUP_PARAMS other;
    other.SetDefaults();
    // These differ from the exporting side's 115 and its terminal address, so a value taken over
    // by mistake would show below.
    other.CargoWidth = 99;
    other.TerminalIp = "keep";
    other.EnableHardware = true;
    WAREHOUSE fresh{&other};
    // Built to the exported size before the import, so that each stop read from the table has a
    // place to go.
    fresh.Build(12, 10, 2);
    ASSERT_TRUE(LoadConfigFromDatabase(&db, other, fresh, nullptr));
    EXPECT_EQ(other.Size, setup.Size);
    EXPECT_EQ(other.PaletaSize, setup.PaletaSize);
    EXPECT_EQ(other.GetConn().IpAdrLift, "10.0.0.7");
    EXPECT_EQ(other.GetConn().RemotePort, 4001);
    EXPECT_EQ(other.Scale, 3);
    EXPECT_FALSE(other.LeftVersion);
    EXPECT_TRUE(other.UseRaspak);
    // What the table does not carry stays as the window showed it.
    EXPECT_EQ(other.CargoWidth, 99);
    EXPECT_EQ(other.TerminalIp, "keep");
    EXPECT_TRUE(other.EnableHardware);
    // Level 1, X stop 3: the 104 computed in SetUp. Arguments go X first and then the level, while
    // the key StopZ1X3 names the level first.
    EXPECT_EQ(fresh.GetRowStopX(3, 1), 104);
    EXPECT_EQ(fresh.GetStopY(9, 1), 309);
    EXPECT_EQ(fresh.LiftStopX, 7);
    EXPECT_EQ(fresh.Loading1.StopX, 90);
    // The unpacker's place gets the X stop of the first loading place, 90; it has no value of its
    // own in the test data.
    EXPECT_EQ(fresh.UnpackerPlace.StopX, 90);
    EXPECT_EQ(fresh.Loading1.StopY, 91);
    EXPECT_EQ(fresh.Loading2.StopX, 92);
    EXPECT_EQ(fresh.Loading2.StopY, 93);
}

TEST_F(ConfigTable, AMissingRowImportsNothing)
{
    ASSERT_TRUE(SaveConfigToDatabase(&db, setup, model, nullptr));
    // One stop out of 96 rows is taken away. The others are still readable, so an import that
    // stored values while reading would leave traces in the checks below.
    ASSERT_TRUE(TestDb().Exec("DELETE FROM wms.config WHERE config_propname='StopZ1Y9'"));
    SETUP_PARAMS other;
    other.SetDefaults();
    WAREHOUSE fresh{&other};
    fresh.Build(12, 10, 2);
    EXPECT_FALSE(LoadConfigFromDatabase(&db, other, fresh, DB_NO_WINDOW));
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Text, "В базе данных отсутствует необходимая запись конфигурации...");
    // The defaults have 3 levels and the exported set has 2, so the size tells which of them is in
    // force.
    EXPECT_EQ(other.Size, WHPOS(12, 10, 3)); // the defaults, untouched
    EXPECT_EQ(fresh.GetRowStopX(0, 0), 1);
    EXPECT_EQ(fresh.GetStopY(0, 0), 1);
    // The stop number given by Build, 3 + 1. The table holds 104 for it, and 200 for the Y stop
    // checked above, so neither was taken over.
    EXPECT_EQ(fresh.GetRowStopX(3, 1), 4);
}

TEST_F(ConfigTable, WithoutTheTableOrConnectionNothingIsRead)
{
    SETUP_PARAMS other;
    other.SetDefaults();
    // No export has run in this test, so the table does not exist yet; the import reports that and
    // does not create it.
    EXPECT_FALSE(LoadConfigFromDatabase(&db, other, model, DB_NO_WINDOW));
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Text, "В базе данных отсутствует таблица конфигурации склада...");
    db.Close();
    // Never opened. Both directions have to refuse it with a message of their own instead of
    // failing on the first query.
    TPgDatabase none;
    EXPECT_FALSE(SaveConfigToDatabase(&none, setup, model, DB_NO_WINDOW));
    EXPECT_FALSE(LoadConfigFromDatabase(&none, other, model, DB_NO_WINDOW));
    EXPECT_EQ(rec.Boxes.back().Text, "Нет подключения к базе данных...");
}

TEST_F(ConfigTable, TheWindowExportsTheSettingsInForceAndShowsWhatItImports)
{
    TScriptedPrompt prompt;
    TWhSetup w(nullptr, model);
    w.Db = &db;
    w.Busy = [] { return false; };
    w.SettingsInForce = &setup;
    w.SetSettings(setup);
    // Typed into the window but not confirmed, so the window shows 999 while the record in force
    // still holds 210. The export must take the latter.
    w.EditDistanceX->setText("999");
    const QDateTime before = setup.MTime;
    w.sSpeedButtonSaveToDBClick();
    EXPECT_EQ(Val("DistanceX"), "210");
    // A successful export renews the stamp in the record in force, the counterpart of the failed
    // one that keeps it.
    EXPECT_NE(setup.MTime, before);
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].text, QString::fromUtf8("Настройки программы\nуспешно помещены\nв базу данных!"));

    // Changes the table behind the window's back, one stop and one setting, because the import
    // sends them to different places.
    ASSERT_TRUE(TestDb().Exec("UPDATE wms.config SET config_val='61' WHERE config_propname='StopZ0X0';"
                              "UPDATE wms.config SET config_val='333' WHERE config_propname='DistanceX';"));
    w.SpeedButtonLoadFromDBClick();
    EXPECT_EQ(w.EditDistanceX->text(), "333");
    // Stops go straight into the model and its edit, whereas plain settings stop at the window's
    // fields.
    EXPECT_EQ(model.GetRowStopX(0, 0), 61);
    EXPECT_EQ(w.RowStopEdits[0]->text(), "61");
    EXPECT_EQ(setup.DistanceX, 210); // the record in force waits for "ОК"
}

// The four exchange buttons of the bottom panel as the engineer works them: a value typed,
// the window exported to a .cfg file (what the file holds, never the password), the file
// changed elsewhere and imported back, then the settings in force exported into wms.config
// and a changed table imported; each box closed with a click on its button.
TEST_F(ConfigTable, TheFourExchangeButtonsAsTheEngineerWorksThem)
{
    using devicesetuptest::Answered;
    using devicesetuptest::ControlRow;
    TempDir folder;
    const std::string cfg = folder.path() + "site.cfg";
    TScriptedPrompt prompt;
    TWhSetup w(nullptr, model);
    w.Db = &db;
    w.Busy = [] { return false; };
    w.SettingsInForce = &setup;
    // Both choosers answer with the same path, so no file dialog opens and the import reads what
    // the export step wrote.
    w.ChooseExportFile = [&](QWidget *) { return QString::fromStdString(cfg); };
    w.ChooseImportFile = [&](QWidget *) { return QString::fromStdString(cfg); };
    w.SetSettings(setup);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    // Returns the click as an action for later and copies the pointer, because the steps are
    // listed before any of them runs.
    const auto click = [](QWidget *b) { return [b] { vexa3::test::ClickOn(b, Qt::LeftButton); }; };
    // Has to stand before the click in a step list: the answer must already be queued when the
    // click brings up the box.
    const auto closeBox = [&] { prompt.Push(Answered({}, "sBitBtn")); };
    const auto lastBox = [&](const char *text) {
        // No pending answer means that the box really appeared and used the one prepared for it;
        // the text alone could not show that.
        return prompt.Pending() == 0 && !prompt.History().empty() &&
               prompt.History().back().text == QString::fromUtf8(text);
    };
    // The file is in code page 1251, so the expected line is converted before the search. ASCII
    // lines pass through unchanged.
    const auto has = [](const std::string &bytes, const char *line) {
        return bytes.find(Utf8ToCp1251(line)) != std::string::npos;
    };
    // The rows depend on their order. The second edits the file written by the first, and the
    // fourth changes the table filled by the third.
    const std::vector<ControlRow> rows = {
        {"Экспорт настроек в файл, after 222 typed for the distance",
         devicesetuptest::Steps({[&] {
                                     vexa3::test::ClickOn(w.EditDistanceX, Qt::LeftButton);
                                     // Selects the old 210 so that the typed digits replace it and
                                     // are not added to it.
                                     QTest::keyClick(w.EditDistanceX, Qt::Key_A, Qt::ControlModifier);
                                     QTest::keyClicks(w.EditDistanceX, "222");
                                 },
                                 click(w.SpeedButtonExport)}),
         nullptr,
         [&](int) {
             // The file takes the window's 222 although 210 is in force, the opposite of the
             // export to the database. The lines are searched with their CR LF so that a longer
             // key or value cannot match, and no box may have appeared.
             const std::string bytes = FileBytes(cfg);
             return has(bytes, "[Connection]\r\n") && has(bytes, "[Setup]\r\n") &&
                    has(bytes, "[Database]\r\n") && has(bytes, "\r\nDistanceX=222\r\n") &&
                    has(bytes, "\r\nIpAdrLift=10.0.0.7\r\n") && has(bytes, "\r\nCargoWidth=115\r\n") &&
                    has(bytes, "\r\nHost=db.site\r\n") && has(bytes, "\r\nDatabaseName=Склад\r\n") &&
                    bytes.find("secret") == std::string::npos &&
                    bytes.find("UserPassword") == std::string::npos && prompt.History().empty();
         }},
        {"Импорт настроек из файла, changed on another workstation",
         devicesetuptest::Steps({[&] {
                                     std::string bytes = FileBytes(cfg);
                                     for (const auto &[from, to] :
                                          {std::pair<std::string, std::string>{"\r\nDistanceX=222\r\n",
                                                                               "\r\nDistanceX=333\r\n"},
                                           {"\r\nHost=db.site\r\n", "\r\nHost=db.other\r\n"}}) {
                                         const size_t at = bytes.find(from);
                                         // Leaves only this step if the line is not there; replace
                                         // at npos would throw.
                                         ASSERT_NE(at, std::string::npos) << from;
                                         bytes.replace(at, from.size(), to);
                                     }
                                     WriteBytes(cfg, bytes);
                                 },
                                 click(w.SpeedButtonImport)}),
         nullptr,
         [&](int) {
             // The window hands the file's server back for "ОК", with this workstation's password.
             SETUP_PARAMS shown;
             // Reads back what the window would hand over, which also covers the server settings
             // and the password.
             w.GetSettings(shown);
             return w.EditDistanceX->text() == "333" && setup.DistanceX == 210 && shown.Db.Host == "db.other" &&
                    shown.Db.UserPassword == "secret-of-the-site" && setup.Db.Host == "db.site";
         }},
        {"Экспорт настроек в базу данных: the settings in force, not the window's",
         devicesetuptest::Steps({closeBox, click(w.sSpeedButtonSaveToDB)}), nullptr,
         [&](int) {
             // The window shows 333 by now from the imported file, so 210 in the table proves that
             // the export read the record in force.
             return lastBox("Настройки программы\nуспешно помещены\nв базу данных!") &&
                    Val("DistanceX") == "210" && Rows("not config_permanent") == 96 &&
                    Val("StopZ1X3") == "104" && Val("Loading2StopY") == "93";
         }},
        {"Импорт настроек из базы данных, the table changed meanwhile",
         devicesetuptest::Steps(
             {[&] {
                  // Uses 444, a number not used in the earlier steps, so the field can only have
                  // it from the table.
                  ASSERT_TRUE(TestDb().Exec(
                      "UPDATE wms.config SET config_val='61' WHERE config_propname='StopZ0X0';"
                      "UPDATE wms.config SET config_val='444' WHERE config_propname='DistanceX';"));
              },
              closeBox, click(w.SpeedButtonLoadFromDB)}),
         nullptr,
         [&](int) {
             // The model takes the stop at once, while the distance stays in the window and the
             // record in force keeps its 210.
             return lastBox("Настройки программы успешно импортированы из базы данных!") &&
                    w.EditDistanceX->text() == "444" && model.GetRowStopX(0, 0) == 61 &&
                    w.RowStopEdits[0]->text() == "61" && setup.DistanceX == 210;
         }},
    };
    devicesetuptest::RunControlRows(
        rows, [] { return true; }, [](const char *) { return 0; });
}
