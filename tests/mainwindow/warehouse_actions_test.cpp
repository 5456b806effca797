// The main window's warehouse actions on a database of their own: the hand edit
// of a place's pallet number, the control strip's puts, the storage unit's pallet
// number, the position table, the loading zone's box number and video events.

#include "base/prompt.h"
#include "main_window_fixture.h"
#include "mainwindow/page_storage_units.h"
#include "mainwindow/warehouse_actions.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/db_module.h"

#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace
{

class WarehouseActionsTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        rig.WriteIni(BaseSetup(true) + DatabaseSection(Params()));
        rig.Open();
        ASSERT_TRUE(rig.window->Started());
        ASSERT_TRUE(WaitUntil([] { return !IsOperationBusy(WareHouse); }, 5000));
        WareHouse.ClearCargo();
        WareHouse.Loading1.SetCargo(0, 0);
        WareHouse.Loading2.SetCargo(0, 0);
        WareHouse.Gripper.SetCargo(0, 0);
        WareHouse.UnpackerPlace.SetCargo(0, 0);
    }
    TVexa3Main &W() { return *rig.window; }
    PALETA *Place(int x, int y, int z) { return WareHouse.GetPlace(WHPOS(x, y, z)); }
    std::string Sql(const std::string &sql) { return TestDb().Value(sql); }
    std::string StoredNumber(const PALETA *p)
    {
        return Sql("select cargonumber from wms.cargo where x = " + std::to_string(p->Pos.x) +
                   " and y = " + std::to_string(p->Pos.y) + " and z = " + std::to_string(p->Pos.z));
    }
    MainRig rig;
    TScriptedPrompt prompt;
};

} // namespace

TEST_F(WarehouseActionsTest, ATypedNumberIsRefusedWhereverThatPalletStands)
{
    PALETA *target = Place(1, 2, 0);
    Place(0, 1, 1)->SetCargoNumber(42);
    WareHouse.Loading1.SetCargoNumber(41);
    WareHouse.Gripper.SetCargoNumber(40);
    WareHouse.UnpackerPlace.SetCargoNumber(39);
    const struct {
        int k;
        std::string box;
    } cases[] = {
        {42, "Такой груз есть на этаже 2 в ряду 1..."},
        {41, "Груз с заданным номером находится в зоне погрузки..."},
        {40, "Груз с заданным номером находится на захвате..."},
        {39, "Груз с заданным номером находится на распаковщике..."},
    };
    for (const auto &c : cases) {
        rig.errors.clear();
        prompt.PushText(QString::number(c.k));
        W().EditPlaceCargo(target, 2);
        ASSERT_EQ(rig.errors.size(), 1u) << c.k;
        EXPECT_EQ(rig.errors[0].Text, c.box);
        EXPECT_EQ(rig.errors[0].Caption, "Проверка");
        EXPECT_EQ(target->Cargo.Number, 0);
    }
    EXPECT_EQ(CargoNumberRefusal(WareHouse, false, 0), "");
}

TEST_F(WarehouseActionsTest, EveryHandEditIsStoredAndAskedAsGiven)
{
    PALETA *p = Place(0, 0, 0);
    // "Есть груз": the next free number after the question.
    W().EditPlaceCargo(p, 1);
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0].Text, AddCargoQuestion(p->Cargo.Number));
    EXPECT_EQ(rig.questions[0].Caption, "Внимание");
    ASSERT_NE(p->Cargo.Number, 0);
    EXPECT_EQ(StoredNumber(p), std::to_string(p->Cargo.Number.Load()));

    // "Есть груз номер..." above the largest number: accepted after the third question.
    const int max = WareHouse.GetMaxCargoNumber();
    rig.questions.clear();
    prompt.PushText(QString::number(max + 5));
    W().EditPlaceCargo(p, 2);
    ASSERT_EQ(rig.questions.size(), 2u);
    EXPECT_EQ(rig.questions[1].Text,
              "Слишком большой номер груза!\nПродолжить?\nДопустимо: 0.." + std::to_string(max));
    EXPECT_EQ(p->Cargo.Number, max + 5);
    EXPECT_EQ(StoredNumber(p), std::to_string(max + 5));
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].caption, "Номер груза");

    // 0 empties without a search; "Нет груза" on an empty place asks nothing.
    rig.questions.clear();
    prompt.PushText("0");
    W().EditPlaceCargo(p, 2);
    EXPECT_EQ(p->Cargo.Number, 0);
    EXPECT_EQ(StoredNumber(p), "0");
    EXPECT_TRUE(rig.errors.empty());
    rig.questions.clear();
    W().EditPlaceCargo(p, 0);
    EXPECT_TRUE(rig.questions.empty());

    // Refused under a running operation, without a question.
    p->SetCargoNumber(7);
    ASSERT_TRUE(WareHouse.Stack.Push(CARGO_OPERATION(1)));
    W().EditPlaceCargo(p, 0);
    WareHouse.Stack.Reset();
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Text, "Дождитесь завершения\nгрузовой операции...");
    EXPECT_TRUE(rig.questions.empty());
    EXPECT_EQ(p->Cargo.Number, 7);

    // Refused where the machinery may not be driven.
    SetupParams.EnableHardware = false;
    W().EditPlaceCargo(p, 0);
    SetupParams.EnableHardware = true;
    EXPECT_EQ(rig.errors.size(), 2u);
    EXPECT_EQ(p->Cargo.Number, 7);
}

// Every hand edit of the live warehouse, the place menu's and the storage unit's "...оставить на
// погрузке для размещения", follows one rule: refused under a running operation and where the
// machinery may not be driven, before it asks anything or writes anything.
TEST_F(WarehouseActionsTest, HandEditsOfTheLiveWarehouseWaitForTheOperationAndNeedTheMachinery)
{
    TPgDataSet *units = DataModule1->Exes;
    ASSERT_TRUE(units->Locate("exes_id", "6"));
    const std::string unitPallet = Sql("select exes_pallete_num from wms.exes where exes_id = 6");
    PALETA *p = Place(1, 1, 0);
    p->SetCargoNumber(7);
    WareHouse.LoadingAreaBoxNum = 3;
    const std::string loadingStored = StoredNumber(&WareHouse.Loading1);
    const struct {
        const char *why;
        std::function<void(bool on)> set;
        const char *box;
    } refusals[] = {
        {"operation",
         [](bool on) { on ? void(WareHouse.Stack.Push(CARGO_OPERATION(1))) : WareHouse.Stack.Reset(); },
         "Дождитесь завершения\nгрузовой операции..."},
        {"no machinery", [](bool on) { SetupParams.EnableHardware = !on; }, nullptr},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.why);
        rig.errors.clear();
        rig.questions.clear();
        r.set(true);
        for (int mode = 0; mode <= 4; ++mode)
            W().EditPlaceCargo(p, mode);
        EXPECT_FALSE(W().sBitBtnGetCargoNumberLoadingClick(units));
        r.set(false);
        EXPECT_EQ(p->Cargo.Number.Load(), 7);
        EXPECT_EQ(p->Problem.Load(), 0);
        EXPECT_EQ(WareHouse.Loading1.Cargo.Number.Load(), 0);
        EXPECT_EQ(WareHouse.LoadingAreaBoxNum.Load(), 3);
        EXPECT_EQ(StoredNumber(&WareHouse.Loading1), loadingStored);
        EXPECT_EQ(Sql("select exes_pallete_num from wms.exes where exes_id = 6"), unitPallet);
        EXPECT_TRUE(rig.questions.empty());
        ASSERT_EQ(rig.errors.size(), 6u);
        if (r.box) {
            for (const auto &e : rig.errors)
                EXPECT_EQ(e.Text, r.box);
        }
    }
    // Free: the problem mark is set and cleared.
    W().EditPlaceCargo(p, 3);
    EXPECT_EQ(p->Problem.Load(), 1);
    W().EditPlaceCargo(p, 4);
    EXPECT_EQ(p->Problem.Load(), 0);
}

// "Присвоить номер палеты и разместить на складе" pressed while an operation runs says why it
// does nothing, as the other refusals do.
TEST_F(WarehouseActionsTest, APlacementPressedDuringAnOperationSaysWhyItWaits)
{
    ASSERT_TRUE(DataModule1->Exes->Locate("exes_id", "6"));
    const std::string unitPallet = Sql("select exes_pallete_num from wms.exes where exes_id = 6");
    QPushButton *place = W().StorageUnitsPage->sBitBtnGetCargoNumber;
    ASSERT_FALSE(place->isHidden());
    ASSERT_TRUE(WareHouse.Stack.Push(CARGO_OPERATION(1)));
    QTest::mouseClick(place, Qt::LeftButton);
    WareHouse.Stack.Reset();
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Text, "Дождитесь завершения\nгрузовой операции...");
    EXPECT_EQ(rig.errors[0].Caption, "Внимание");
    EXPECT_TRUE(rig.questions.empty());
    EXPECT_EQ(Sql("select exes_pallete_num from wms.exes where exes_id = 6"), unitPallet);
    EXPECT_FALSE(place->isHidden());
}

TEST_F(WarehouseActionsTest, TheControlStripsPutsChooseTheirNumberOrRefuse)
{
    SETUP_PARAMS s;
    s.UseOperative = true;
    WAREHOUSE m(&s);
    m.Build(2, 3, 2);
    EXPECT_EQ(
        ChoosePutOperative(57, m).Error,
        "Невозможно положить на склад...\nНа погрузке находится палета из зоны долговременного хранения..");
    EXPECT_EQ(ChoosePutOperative(12, m).Number, 12);
    EXPECT_EQ(
        ChoosePutNonOperative(12, m, s).Error,
        "Невозможно положить на склад...\nНа погрузке находится палета из зоны оперативного хранения..");
    EXPECT_EQ(ChoosePutNonOperative(57, m, s).Number, 57);
    EXPECT_EQ(ChooseCargoReturn(0).Error,
              "Невозможно положить на склад...\nОтсутствует палета в зоне погрузки..");
    EXPECT_EQ(ChooseCargoReturn(3).Number, 3);
    s.UseOperative = false;
    EXPECT_EQ(ChoosePutNonOperative(0, m, s).Number, m.NextFreeCargoNumber());
}

TEST_F(WarehouseActionsTest, AStorageUnitLeftAtTheLoadingZoneGetsItsNumberThere)
{
    TPgDataSet *units = DataModule1->Exes;
    ASSERT_TRUE(units->Locate("exes_id", "6"));
    WareHouse.LoadingAreaBoxNum = 3;
    // The demo's pallets stand in store.
    Place(0, 0, 0)->SetCargoNumber(1);
    Place(0, 1, 0)->SetCargoNumber(2);
    Place(0, 2, 0)->SetCargoNumber(55);
    ASSERT_TRUE(W().sBitBtnGetCargoNumberLoadingClick(units)) << units->LastFailure().Message;
    const int m = WareHouse.Loading1.Cargo.Number;
    EXPECT_EQ(m, 3);
    EXPECT_EQ(Sql("select exes_pallete_num from wms.exes where exes_id = 6"), std::to_string(m));
    EXPECT_EQ(WareHouse.LoadingAreaBoxNum, 0);
    EXPECT_EQ(StoredNumber(&WareHouse.Loading1), std::to_string(m));

    // Again: asked first; refused leaves everything.
    rig.answer = false;
    EXPECT_FALSE(W().sBitBtnGetCargoNumberLoadingClick(units));
    ASSERT_FALSE(rig.questions.empty());
    EXPECT_EQ(rig.questions.back().Text, "Внимание! Вы пытаетесь повторно разместить ЕХ");
    EXPECT_EQ(WareHouse.Loading1.Cargo.Number, m);
}

TEST_F(WarehouseActionsTest, PositionsRoundTripAndStayAfterAFailedRead)
{
    ASSERT_TRUE(DataModule1->PosTableReady);
    W().WritePos(1, 250, 80);
    EXPECT_EQ(Sql("select floor || ',' || ltx || ',' || lty from wms.pos"), "1,250,80");
    // Another workstation's write is read.
    ASSERT_TRUE(TestDb().Exec("update wms.pos set floor = 2, ltx = 900, lty = 36"));
    int f = 0, x = 0, y = 0;
    W().ReadPos(f, x, y);
    EXPECT_EQ((std::vector<int>{f, x, y}), (std::vector<int>{2, 900, 36}));

    // The first failure disables the table; the positions stay the last ones read.
    ASSERT_TRUE(TestDb().Exec("alter table wms.pos rename to pos_gone"));
    W().ReadPos(f, x, y);
    EXPECT_FALSE(DataModule1->PosTableReady);
    EXPECT_EQ((std::vector<int>{f, x, y}), (std::vector<int>{2, 900, 36}));
    // Back again, the table stays unused until the next connection.
    ASSERT_TRUE(TestDb().Exec("alter table wms.pos_gone rename to pos"));
    W().WritePos(0, 1, 2);
    W().ReadPos(f, x, y);
    EXPECT_EQ(Sql("select floor || ',' || ltx || ',' || lty from wms.pos"), "2,900,36");
    EXPECT_EQ((std::vector<int>{f, x, y}), (std::vector<int>{2, 900, 36}));
}

TEST_F(WarehouseActionsTest, TheBoxNumberOfAnotherWorkstationWinsOnlyWhenNewerOnTheServersClock)
{
    // This workstation's clock runs three hours behind the server's.
    rig.window->Services.Now = [] { return QDateTime::currentDateTime().addSecs(-3 * 3600); };
    const QDateTime localNow = rig.window->Services.Now();
    auto stored = [&](int value, int minutesAgo) {
        ASSERT_TRUE(TestDb().Exec("update wms.config set config_val = '" + std::to_string(value) +
                                  "', config_modified = now() - interval '" + std::to_string(minutesAgo) +
                                  " minutes' where config_propname = 'TableBoxNum'"));
    };
    // The local change was one minute ago; the stored row is ten minutes old: ignored.
    WareHouse.SetLoadingAreaBox(2, localNow.addSecs(-60));
    stored(4, 10);
    ASSERT_TRUE(W().LoadTableBoxNum());
    EXPECT_EQ(WareHouse.LoadingAreaBoxNum, 2);
    // The stored row is newer than the local change: it wins.
    WareHouse.SetLoadingAreaBox(2, localNow.addSecs(-20 * 60));
    ASSERT_TRUE(W().LoadTableBoxNum());
    EXPECT_EQ(WareHouse.LoadingAreaBoxNum, 4);
}

TEST_F(WarehouseActionsTest, AVideoEventOfAPalletWithoutUnitTellsSoAndIsStillRecorded)
{
    W().RegisterVideoEvent(true, 77);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Text, "Для паллеты №77\nне найдена единица хранения...");
    EXPECT_EQ(rig.errors[0].Caption, "Внимание");
    EXPECT_EQ(Sql("select video_exes_id || ',' || video_loading from wms.video where video_pallete_num = 77"),
              "0,2");

    // A unit found: its id, no box.
    W().RegisterVideoEvent(false, 55);
    EXPECT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(Sql("select video_exes_id || ',' || video_loading from wms.video where video_pallete_num = 55"),
              "3,1");

    // A failed query is no "no unit": logged, no box, the row still written.
    ASSERT_TRUE(TestDb().Exec("alter table wms.exes rename column exes_pallete_num to gone"));
    W().RegisterVideoEvent(false, 56);
    EXPECT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(Sql("select video_exes_id from wms.video where video_pallete_num = 56"), "0");
}
