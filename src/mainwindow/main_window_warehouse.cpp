// The warehouse side of the main window: started once a database connection
// exists, stopped at the close.
#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/serial_log.h"
#include "base/sound_thread.h"
#include "control/car_thread.h"
#include "mainwindow/main_window.h"
#include "mainwindow/settings_file_report.h"
#include "mainwindow/visual_warehouse.h"
#include "model/unpacker.h"
#include "model/warehouse_state.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_records.h"
#include "operations/operation_log.h"
#include "operations/warehouse_setup_apply.h"

#include <QFrame>
#include <QTimer>
#include <charconv>
#include <cstdlib>

namespace
{
// The special places of the cargo table, by the index stored for them.
PALETA *SpecialPlace(int x, int y, int z)
{
    if (x != -1 || z != 0)
        return nullptr;
    switch (y) {
    case -3:
        return &WareHouse.Gripper;
    case -1:
        return &WareHouse.Loading1;
    case -4:
        return &WareHouse.Loading2;
    case -2:
        return &WareHouse.UnpackerPlace;
    default:
        return nullptr;
    }
}

void TakeRow(PALETA &place, int number, int weight)
{
    // SetCargoNumber tells the place's listener only when the number changes.
    place.SetCargoNumber(number);
    place.Cargo.Weight = weight;
}

// True when the table was made now and holds the model's every place: there is nothing
// in it to read back.
bool CreateCargoTable(TPgDatabase *db, QWidget *owner)
{
    if (DbTableExists(db, "wms.cargo")) {
        EnsureCargoIndex(db, nullptr);
        return false;
    }
    // The table, its rows, its key and its index in one transaction, so that another
    // workstation finds it whole or not at all. The rows go in one copy, and the key and the
    // index are built from them at once: kept up row by row they cost a large rack's first
    // start several times as much.
    const char *const failed = "Не удалось создать таблицу грузов wms.cargo в базе данных...";
    if (!db->StartTransaction()) {
        DbError(owner, failed, &db->LastFailure());
        return false;
    }
    const bool filled = DbExecute(db, CreateCargoColumnsSql, failed, owner) &&
                        CopyCargoRows(db, WareHouse, owner, "Не удалось добавить в таблицу грузов wms.cargo ...") &&
                        DbExecute(db, CreateCargoKeySql, failed, owner) &&
                        DbExecute(db, CreateCargoIndexSql,
                                  "Не удалось создать индекс таблицы грузов wms.cargo в базе данных...", owner);
    const bool made = filled && db->Commit();
    if (filled && !made)
        DbError(owner, failed, &db->LastFailure());
    if (!made)
        db->Rollback();
    return made;
}

void ReadCargoTable(TPgDatabase *db, TPgQuery *scratch, QWidget *owner)
{
    if (!DbTableExists(db, "wms.cargo"))
        return;
    const DbContext ctx{db, scratch};
    std::string count;
    if (DbSelectString(db, "select count (index) from wms.cargo where index=-3;", count, "", nullptr) &&
        AnsiToInt(count) == 0)
        InsertCargoRow(ctx, -3, WareHouse.Gripper);
    if (DbSelectString(db, "select count (index) from wms.cargo where index=-4;", count, "", nullptr) &&
        AnsiToInt(count) == 0)
        InsertCargoRow(ctx, -4, WareHouse.Loading2);

    // The rows straight from the connection, each column found once: through a dataset a
    // large rack's start spent most of its time on the copy and on the names of the columns.
    DbResult rows;
    if (DbSelectRows(db, "SELECT index, x, y, z, cargonumber, cargoweight FROM wms.cargo;", rows,
                     "Не удалось получить таблицу грузов wms.cargo из базы данных...", owner)) {
        const int n = rows.Rows();
        // The values as the connection holds them, without a copy each (a NULL weight is 0).
        auto number = [&rows](int row, int col) {
            const std::string_view text = rows.Text(row, col);
            int v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            return v;
        };
        // One hold of the model's lock for the 100,000 rows of a large rack, not one a row.
        auto hold = WareHouse.Lock();
        for (int row = 0; row < n; ++row) {
            const int x = number(row, 1), y = number(row, 2), z = number(row, 3);
            const int cargo = number(row, 4), weight = number(row, 5);
            if (PALETA *special = SpecialPlace(x, y, z)) {
                TakeRow(*special, cargo, weight);
                continue;
            }
            PALETA *p = WareHouse.GetPlaceByIndex(number(row, 0));
            if (p && p->Pos.x == x && p->Pos.y == y && p->Pos.z == z)
                TakeRow(*p, cargo, weight);
        }
    }
}

} // namespace

void TVexa3Main::StartWarehouse()
{
    CARGO_LOAD_REPORT loaded;
    StartWarehouseModel(&loaded);

    TPgDatabase *db = &DataModule1->Database1;
    TPgQuery *scratch = DataModule1->SqlQueryEi;
    // A table made now holds what the model holds already.
    if (!CreateCargoTable(db, this))
        ReadCargoTable(db, scratch, this);
    if (!DbTableExists(db, "wms.video")) {
        scratch->Close();
        scratch->SQL().SetText(CreateVideoTableSql);
        DbExecSql(scratch, "Не удалось создать таблицу видеоархива  wms.video в базе данных...", this);
        scratch->Close();
    }
    LoadTableBoxNum();
    if (!SetupParams.UseRaspak && WareHouse.UnpackerPlace.Cargo.Number != 0)
        WareHouse.UnpackerPlace.SetCargoNumber(0);
    // The start's snapshot is taken now and written by the planner's writer: a large rack's
    // file waited on a busy disk's flush before the window could show.
    WareHouse.PrepareHistory("Загрузка", WHPOS(-1, -1, -1), 0, 0, true);
    Planner->StoreHistoryLater();

    VisualWareHouse = std::make_unique<TVisualWareHouse>(PanelFloors);
    VisualWareHouse->SetOnCellPopup([this](PALETA *place, int x, int y) { CellPopup(place, x, y); });
    VisualWareHouse->SetOnCellSelect([](PALETA *) { WareHouse.NeedRedraw = true; });
    ResizeView();
    UpdateViewMenuTicks();
    // The panel keeps erasing its background: with two floors a row, or floors
    // that do not fill it, parts of the panel lie under no floor frame.
    Timer2->start();

    InstallThreadCallbacks();
    CreateSoundThread(Services.SoundDevice ? Services.SoundDevice() : nullptr);
    // The log has the findings already (the state's loader wrote them).
    if (const std::string text = StateLoadMessage(loaded); !text.empty())
        Services.ErrorBox(this, text, "Внимание");
}

void TVexa3Main::StopWarehouse()
{
    Timer2->stop();
    // The control thread ends first, while the view still exists: the events of a step
    // that was running (its end, its cargo changes) arrive during the wait and reach a
    // live window. Only then is the state saved, so it holds every change the thread made.
    DestroyCarThread();
    // The snapshots of those last changes are written before the exchange log can end.
    if (Planner)
        Planner->FlushHistory();
    if (!StopWarehouseModel()) {
        if (SerialLog)
            SerialLog->Write(std::string("\nSETTINGS: ") + SetupSaveFailureText);
        Services.ErrorBox(this, SetupSaveFailureText, "Ошибка");
    }
    VisualWareHouse.reset();
}
