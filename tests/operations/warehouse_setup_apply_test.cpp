// "Основные настройки" around a stand-in for the warehouse set-up window: what an
// accepted, a cancelled and a refused window change in the record, the model, the
// settings file, wms.config and wms.cargo.
#include "bare_db_fixture.h"
#include "base/ini_file.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"
#include "operations/operation_log.h"
#include "operations/warehouse_setup_apply.h"
#include "support/db_report_recorder.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vexa3::test;

namespace
{

// The window: shows what it was given, answers as told, returns the edited record.
class FakeWhSetup : public IWarehouseSetupWindow
{
public:
    void SetSettings(const SETUP_PARAMS &s) override { shown = s; }
    // The answer starts from the record given to SetSettings, so a test's edit changes just the
    // fields it names and the rest returns untouched.
    void GetSettings(SETUP_PARAMS &s) override
    {
        s = shown;
        if (edit)
            edit(s);
    }
    void SetOrderCounterText(const std::string &t) override { counter = t; }
    std::string OrderCounterText() const override { return counter; }
    void SetOrderTemplateText(const std::string &t) override { format = t; }
    std::string OrderTemplateText() const override { return format; }
    // Returns at once instead of waiting for a user. The counter is noted before the typing
    // closure runs, so shownCounter holds what the window was opened with, even when the test then
    // types another value.
    bool ShowModal() override
    {
        shownCounter = counter;
        if (type)
            type(*this);
        return accept;
    }

    SETUP_PARAMS shown;
    std::string counter, format, shownCounter;
    bool accept = true;
    // The two closures act at different moments: type runs while the window is open, also when it
    // is about to be cancelled, and edit runs only if the settings are read back. Either may stay
    // empty.
    std::function<void(SETUP_PARAMS &)> edit;
    std::function<void(FakeWhSetup &)> type;
};

class WarehouseSetupApply : public BareDbTest
{
protected:
    void SetUp() override
    {
        // SetUpBareDb reports for itself whether a database can be used; without one, nothing
        // below may run.
        if (!SetUpBareDb())
            return;
        ASSERT_TRUE(DbOpen(&db, nullptr)) << db.LastFailure().Message;
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        setup.SetDefaults();
        // Two rows, three places and two floors give 12 places, the number the tests expect
        // whenever a change must not go through.
        setup.Size = WHPOS(2, 3, 2);
        setup.PaletaSize = WHPOS(100, 100, 150);
        model.Build(2, 3, 2);
        ini->WriteString("Setup", "Marker", "1"); // LoadState reads a settings file only
        model.GetPlace(WHPOS(1, 2, 1))->SetCargoNumber(77);
        model.GetPlace(WHPOS(0, 0, 0))->SetCargoNumber(55);
        ASSERT_TRUE(EnsureTable(&db, &scratch, "wms.cargo", CreateCargoTableSql));
        const DbContext ctx{&db, &scratch};
        // Twelve places at index 0 to 11 and the first loading zone at -1 make 13 rows. That is
        // the count the tests look for when the old rows must survive.
        for (int i = 0; i < model.PlaceCount(); ++i)
            ASSERT_TRUE(InsertCargoRow(ctx, i, *model.GetPlaceByIndex(i)));
        ASSERT_TRUE(InsertCargoRow(ctx, -1, model.Loading1));
        // Boxes recorded while the database was prepared are dropped, so a later check on
        // rec.Boxes concerns the test's own run.
        rec.Clear();
    }

    // Points the apply step at the fixture's own objects, so a test can inspect them afterwards.
    // The closures read or change the fixture's members at the moment they are called, which lets
    // a test set busy after building nothing more than the window.
    WAREHOUSE_SETUP_TARGET Target()
    {
        WAREHOUSE_SETUP_TARGET t;
        t.Setup = &setup;
        t.Model = &model;
        t.Settings = ini.get();
        t.Db = &db;
        t.Scratch = &scratch;
        t.Owner = DB_NO_WINDOW; // database errors show a box the recorder takes
        t.Busy = [this] { return busy; };
        t.ApplyFeatureVisibility = [this] { ++featureCalls; };
        t.AfterSizeChange = [this] { ++sizeChanges; };
        // Only the text is kept; the second argument is ignored.
        t.ErrorBox = [this](const std::string &text, const std::string &) { boxes.push_back(text); };
        return t;
    }

    // QFile reports size 0 for a file that does not exist, so an absent file and an empty one both
    // count as not written.
    bool FileOnDisk() const { return QFile(dir.qpath() + "Vexa.ini").size() > 0; }
    std::string Config(const char *name)
    {
        if (TestDb().Value("select to_regclass('wms.config') is null") == "t")
            return "<none>";
        // string_agg joins several rows with a bar, so a value stored twice would read "41|41" and
        // fail the comparison; coalesce covers the case of no row at all.
        return TestDb().Value(std::string("select coalesce(string_agg(config_val, '|'), '<none>') from wms.config "
                                          "where config_propname='") + name + "'");
    }

    TempDir dir;
    std::unique_ptr<TFastIniFile> ini;
    SETUP_PARAMS setup;
    // The model takes the address of setup, which is why setup is declared above it: it is
    // constructed first and destroyed last.
    WAREHOUSE model{&setup};
    DbReportRecorder rec;
    bool busy = false;
    int featureCalls = 0, sizeChanges = 0;
    std::vector<std::string> boxes;
};

TEST_F(WarehouseSetupApply, CancelChangesNothing)
{
    FakeWhSetup w;
    w.accept = false;
    // The edit is prepared although the window is cancelled: were the settings read back and
    // applied anyway, the size and the distance would betray it.
    w.edit = [](SETUP_PARAMS &s) {
        s.Size = WHPOS(3, 3, 2);
        s.DistanceX = 999;
    };
    w.type = [](FakeWhSetup &f) { f.counter = "12"; };
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Cancelled);
    EXPECT_EQ(setup.Size, WHPOS(2, 3, 2));
    EXPECT_NE(setup.DistanceX.Load(), 999);
    EXPECT_EQ(model.PlaceCount(), 12);
    EXPECT_FALSE(FileOnDisk());
    EXPECT_EQ(featureCalls, 0);
    EXPECT_EQ(Config("OrderCounter"), "<none>");
}

TEST_F(WarehouseSetupApply, OkWithoutChangesWritesTheFileButNoConfigValues)
{
    FakeWhSetup w;
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Applied);
    // A database without the value shows 0; left at 0 nothing is stored.
    EXPECT_EQ(w.shownCounter, "0");
    EXPECT_TRUE(FileOnDisk());
    // The settings are applied once even when nothing was changed, while AfterSizeChange is kept
    // for a real change of size.
    EXPECT_EQ(featureCalls, 1);
    EXPECT_EQ(sizeChanges, 0);
    EXPECT_EQ(Config("OrderCounter"), "<none>");
    EXPECT_EQ(Config("OrderTemplate"), "<none>");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WarehouseSetupApply, ChangedNumberingIsStoredAndTheRecordTakesTheWindowsValues)
{
    // A value already in the database must appear in the window, so shownCounter is compared with
    // 41 and not with the default 0.
    ASSERT_TRUE(DbSetConfig(&db, &scratch, "OrderCounter", "41"));
    FakeWhSetup w;
    w.edit = [](SETUP_PARAMS &s) {
        s.DistanceX = 321;
        s.Scale = 3;
    };
    // Only the template is typed, which separates the two values: one is stored and the other is
    // left as it stands.
    w.type = [](FakeWhSetup &f) { f.format = "%N/%y"; };
    // Cleared beforehand, so that finding it set afterwards can only come from applying the
    // settings.
    model.NeedRedraw = false;
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Applied);
    EXPECT_EQ(w.shownCounter, "41");
    EXPECT_EQ(Config("OrderCounter"), "41"); // unchanged: not written again
    EXPECT_EQ(Config("OrderTemplate"), "%N/%y");
    EXPECT_EQ(setup.DistanceX.Load(), 321);
    EXPECT_EQ(setup.Scale.Load(), 3);
    EXPECT_TRUE(model.NeedRedraw.Load());
}

// A .cfg import shows another site's [Database] block: "ОК" brings its server into
// force and into the settings file, with this workstation's password, whatever
// password the window's record held.
TEST_F(WarehouseSetupApply, OkAfterAnImportBringsTheServerIntoForceWithThePasswordOfTheWorkstation)
{
    setup.Db.Host = "old.host";
    setup.Db.Port = 5432;
    setup.Db.DatabaseName = "wms_old";
    setup.Db.UserName = "old_user";
    setup.Db.UserPassword = "workstation-secret";
    // The key file lies in the test's folder, and both the saving and the loading record below
    // point to it.
    setup.KeyFile = dir.path() + "Vexa.key";
    FakeWhSetup w;
    w.edit = [](SETUP_PARAMS &s) {
        s.Db.Host = "db.site";
        s.Db.Port = 6543;
        s.Db.DatabaseName = "wms_site";
        s.Db.UserName = "site_user";
        s.Db.ConnectionTimeout = 17;
        // The window's record comes back with an empty password, as distinct from the
        // workstation's, so keeping the latter has to be a deliberate step when the record is
        // taken over.
        s.Db.UserPassword = "";
    };
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Applied);
    EXPECT_EQ(setup.Db.Host, "db.site");
    EXPECT_EQ(setup.Db.Port, 6543);
    EXPECT_EQ(setup.Db.DatabaseName, "wms_site");
    EXPECT_EQ(setup.Db.UserName, "site_user");
    EXPECT_EQ(setup.Db.ConnectionTimeout, 17);
    EXPECT_EQ(setup.Db.UserPassword, "workstation-secret");

    // The next start reads the new server from the file, and the same password.
    ASSERT_TRUE(setup.Save(*ini));
    {
        // The settings file is saved under its own lock, which is released at the end of the
        // block, before the file is read again.
        auto hold = ini->Lock();
        ASSERT_TRUE(ini->Save());
    }
    // A second object reads the file from disk, so the checks cannot be satisfied by values still
    // held in memory.
    TFastIniFile again(dir.path() + "Vexa.ini");
    SETUP_PARAMS next;
    next.SetDefaults();
    // The key file is set before Load, because the stored password is not plain text, as the last
    // check shows.
    next.KeyFile = setup.KeyFile;
    next.Load(again);
    EXPECT_EQ(next.Db.Host, "db.site");
    EXPECT_EQ(next.Db.Port, 6543);
    EXPECT_EQ(next.Db.UserPassword, "workstation-secret");
    EXPECT_EQ(again.ReadString("Database", "UserPassword", "").find("workstation-secret"), std::string::npos);
}

TEST_F(WarehouseSetupApply, ANewSizeRebuildsTheModelAndRewritesEveryCargoRow)
{
    FakeWhSetup w;
    // Three rows, four places and two floors make 24 places. Both pallets lie within the new
    // bounds, so the change is allowed.
    w.edit = [](SETUP_PARAMS &s) { s.Size = WHPOS(3, 4, 2); };
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Applied);
    EXPECT_EQ(setup.Size, WHPOS(3, 4, 2));
    ASSERT_EQ(model.PlaceCount(), 24);
    // The pallets keep their places through the settings file.
    EXPECT_EQ(model.GetPlace(WHPOS(1, 2, 1))->Cargo.Number, 77);
    EXPECT_EQ(model.GetPlace(WHPOS(0, 0, 0))->Cargo.Number, 55);
    EXPECT_EQ(sizeChanges, 1);
    // One row per place at its index and position, and the four special places.
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo"), "28");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo where index >= 0"), "24");
    const PALETA &p = *model.GetPlace(WHPOS(1, 2, 1));
    // The index of the place is found by comparing addresses, so the test does not assume in which
    // order the model numbers its places.
    int index = -1;
    for (int i = 0; i < model.PlaceCount(); ++i)
        if (model.GetPlaceByIndex(i) == &p)
            index = i;
    // Index, position and cargo number are checked in one string, so a row with the right pallet
    // under the wrong index fails as well.
    EXPECT_EQ(TestDb().Value("select x||','||y||','||z||':'||cargonumber from wms.cargo where index=" +
                             std::to_string(index)),
              "1,2,1:77");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo where index in (-1,-2,-3,-4)"), "4");
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(WarehouseSetupApply, ARewriteThatFailsLeavesTheOldRows)
{
    // A row the new layout cannot take: the insert fails, the delete is rolled back.
    ASSERT_TRUE(TestDb().Exec("ALTER TABLE wms.cargo ADD CONSTRAINT small CHECK (index < 13)"));
    FakeWhSetup w;
    w.edit = [](SETUP_PARAMS &s) { s.Size = WHPOS(3, 4, 2); };
    RunWarehouseSetup(w, Target());
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo"), "13");
    EXPECT_FALSE(rec.Boxes.empty());
    // A transaction left open would catch every later statement on this connection, so the failed
    // rewrite has to end its own.
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(WarehouseSetupApply, ASizeChangeIsRefusedWhileACargoOperationRuns)
{
    busy = true;
    FakeWhSetup w;
    // The distance and the counter are changed along with the size because the refusal covers the
    // window as a whole: none of the three may be taken.
    w.edit = [](SETUP_PARAMS &s) {
        s.Size = WHPOS(3, 3, 2);
        s.DistanceX = 999;
    };
    w.type = [](FakeWhSetup &f) { f.counter = "7"; };
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Refused);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Дождитесь завершения\nгрузовой операции...");
    EXPECT_EQ(setup.Size, WHPOS(2, 3, 2));
    EXPECT_NE(setup.DistanceX.Load(), 999);
    EXPECT_EQ(model.PlaceCount(), 12);
    EXPECT_EQ(Config("OrderCounter"), "<none>");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo"), "13");
    // The same record without a new size still applies during the operation.
    w.edit = [](SETUP_PARAMS &s) { s.DistanceX = 999; };
    // The operation is still running here. Only the change of size is barred by it.
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Applied);
    EXPECT_EQ(setup.DistanceX.Load(), 999);
}

TEST_F(WarehouseSetupApply, AbsurdSizesAreRefusedWithTheFieldNamed)
{
    // Each case has one value out of range and names the start of the expected message. In the
    // fourth, the message is about the product, 200 * 100 * 50 = 1,000,000 places, and not about a
    // single dimension. The last leaves the size alone and breaks the place's width.
    struct Case {
        WHPOS size, place;
        const char *field;
    } cases[] = {
        {WHPOS(0, 3, 2), WHPOS(100, 100, 150), "Число рядов на этаже: 0"},
        {WHPOS(2, 101, 2), WHPOS(100, 100, 150), "Число мест в ряду: 101"},
        {WHPOS(2, 3, -1), WHPOS(100, 100, 150), "Число этажей: -1"},
        {WHPOS(200, 100, 50), WHPOS(100, 100, 150), "Число мест склада: 1000000"},
        {WHPOS(2, 3, 2), WHPOS(100, 0, 150), "Ширина места (см): 0"},
    };
    for (const Case &c : cases) {
        // The boxes collect in the fixture across the loop, so they are emptied to let each case
        // count exactly one.
        boxes.clear();
        FakeWhSetup w;
        w.edit = [&](SETUP_PARAMS &s) {
            s.Size = c.size;
            s.PaletaSize = c.place;
        };
        EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Refused) << c.field;
        ASSERT_EQ(boxes.size(), 1u) << c.field;
        // rfind with position 0 can only match at the very start, so this tests that the message
        // begins with the field and its value.
        EXPECT_EQ(boxes[0].rfind(c.field, 0), 0u) << boxes[0];
        EXPECT_EQ(setup.Size, WHPOS(2, 3, 2));
        EXPECT_EQ(model.PlaceCount(), 12);
    }
    EXPECT_FALSE(FileOnDisk());
}

} // namespace

namespace
{
TEST_F(WarehouseSetupApply, ARackThatWouldDropAPalletIsRefused)
{
    FakeWhSetup w;
    w.edit = [](SETUP_PARAMS &s) { s.Size = WHPOS(2, 3, 1); }; // pallet 77 is on the second floor
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Refused);
    // The message has to name the pallet in the way, so the operator knows which one to move
    // first.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("77"), std::string::npos) << boxes[0];
    EXPECT_EQ(model.PlaceCount(), 12);
    // Emptied first, the floor may go.
    model.GetPlace(WHPOS(1, 2, 1))->SetCargoNumber(0);
    // The same window and edit are used again; only the emptied place differs. Pallet 55 on the
    // first floor does not stand in the way, and 2 * 3 * 1 leaves six places.
    EXPECT_EQ(RunWarehouseSetup(w, Target()), WarehouseSetupResult::Applied);
    EXPECT_EQ(model.PlaceCount(), 6);
    EXPECT_EQ(TestDb().Value("select count(*) from wms.cargo where index >= 0"), "6");
}
} // namespace
