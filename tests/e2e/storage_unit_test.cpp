// A new storage unit from the storage-unit page gets a pallet number through the
// page's button and its pallet is put into the warehouse: the simulator's rack,
// the model, wms.cargo and wms.exes agree afterwards.
#include "control/car_thread.h"
#include "ctlsim/sim_demo.h"
#include "e2e_fixture.h"
#include "mainwindow/page_controls.h"
#include "mainwindow/page_storage_units.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace e2etest;
using mainwindowtest::WaitUntil;

TEST_F(ProgramTest, ANewStorageUnitGetsItsPalletNumberAndIsPutIntoTheWarehouse)
{
    const std::string ini = DemoIni();
    ASSERT_FALSE(HasFailure());
    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    ASSERT_NE(w.StorageUnitsPage, nullptr);
    TStorageUnitsPage &page = *w.StorageUnitsPage;
    TDataModule1 &dm = *DataModule1;
    ASSERT_TRUE(
        WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; }, 10000));

    // The pallet-number action of the warehouse actions: here through the planner's request
    // itself (StartPutCargo), the unit's number stored once the operation has started.
    int started = 0;
    TStorageUnitsHooks hooks;
    hooks.GetCargoNumber = [&] {
        if (IsOperationBusy(WareHouse))
            return;
        const int m = dm.Exes->FieldByName("exes_state").AsString() == "Зона хранения"
                          ? WareHouse.NextFreeCargoNumber()
                          : WareHouse.NextFreeOperativeCargoNumber();
        if (m == 0 || !StartPutCargo(m, 0, 0))
            return;
        started = m;
        dm.Exes->FieldByName("exes_pallete_num").SetValue(DbValue(m));
        ASSERT_TRUE(dm.Exes->Post()) << dm.Exes->LastFailure().Message;
        page.UpdateCargoButtons();
    };
    page.SetHooks(hooks);

    // "Добавить единицу хранения": typed with the first kind, its boxes made.
    const int units = dm.Exes->RecordCount();
    w.Navigators[7]->Button(5)->click();
    ASSERT_EQ(dm.Exes->RecordCount(), units + 1);
    const std::string id = dm.Exes->FieldByName("exes_id").AsString();
    // With the operative zone in use the operator chooses the category; then the button shows.
    ASSERT_TRUE(page.sBitBtnGetCargoNumber->isHidden());
    TDbDropDownCombo *category = page.DBComboBoxStatesNameEx;
    const int storage = category->findText(QString::fromUtf8("Зона хранения"));
    ASSERT_GE(storage, 0);
    category->setCurrentIndex(storage);
    emit category->activated(storage);
    ASSERT_EQ(TestDb().Value("select exes_type || ',' || exes_state || ',' || exes_pallete_num from wms.exes "
                             "where exes_id = " +
                             id),
              "Шкаф,Зона хранения,0");
    ASSERT_FALSE(page.sBitBtnGetCargoNumber->isHidden());

    // The operator stands the unit's pallet on the loading zone and presses the button.
    const int expected = WareHouse.NextFreeCargoNumber();
    ASSERT_GE(expected, 55);
    const PALETA &zone = WareHouse.Loading1;
    // The demo's flash knows the rack's stops; the loading zone's are added here, at the
    // track's far end on floor 0.
    const ctlsim::Geometry &g = sim->Options().geometry;
    sim->StoreFlashRecord(ctlsim::Device::Carrier, "X" + std::to_string(zone.StopX),
                          ctlsim::DemoCarrierRecord(g.carrierLt, zone.StopX, 1950));
    for (bool take : {true, false})
        sim->StoreFlashRecord(
            ctlsim::Device::Gripper, "Y" + std::to_string(zone.StopY) + (take ? "GET" : "PUT"),
            ctlsim::DemoGripperRecord(g.gripperLt, zone.StopY, take, 150, g.distYOnNositel));
    sim->PutPallet(ctlsim::PlaceKey{zone.Pos.z < 0 ? 0 : zone.Pos.z, zone.StopX, zone.StopY}, expected);
    page.sBitBtnGetCargoNumber->click();
    ASSERT_EQ(started, expected);
    EXPECT_TRUE(page.sBitBtnGetCargoNumber->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return !IsOperationBusy(WareHouse); }, 120000));
    for (const auto &b : rig.errors)
        ADD_FAILURE() << b.Text;
    ASSERT_TRUE(WareHouse.Initialised);

    // The rack, the model, wms.cargo and wms.exes agree on where the pallet is.
    WHPOS at;
    ASSERT_TRUE(WareHouse.FindCargo(expected, at));
    int index = -1;
    for (int i = 0; i < WareHouse.PlaceCount(); ++i)
        if (WareHouse.GetPlaceByIndex(i)->Cargo.Number == expected)
            index = i;
    ASSERT_GE(index, 0);
    const PALETA &place = *WareHouse.GetPlaceByIndex(index);
    EXPECT_EQ(sim->PalletAt(ctlsim::PlaceKey{place.Pos.z, place.StopX, place.StopY}), expected);
    EXPECT_EQ(WareHouse.Loading1.Cargo.Number.Load(), 0);
    EXPECT_EQ(TestDb().Value("select string_agg(index::text, ',') from wms.cargo where cargonumber = " +
                             std::to_string(expected)),
              std::to_string(index));
    EXPECT_EQ(
        TestDb().Value("select exes_id from wms.exes where exes_pallete_num = " + std::to_string(expected)),
        id);
    dm.Exes->Refresh();
    EXPECT_EQ(dm.Exes->FieldByName("exes_id").AsString(), id);
    EXPECT_EQ(dm.Exes->FieldByName("exes_pallete_num").AsInteger(), expected);
    EXPECT_EQ(prompt.History().size(), 0u) << prompt.History().front().text.toStdString();
}
