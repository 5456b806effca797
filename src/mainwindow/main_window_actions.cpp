// The warehouse actions of the main window: the place menu's and the control
// strip's cargo actions, the hand edit of a place's pallet number, the pallet
// number of a storage unit, and the small data the window keeps in the database
// for the other workstations (positions, the loading zone's box number, video
// events). The rules live in warehouse_actions.cpp; this file asks and shows.

#include "base/helpers.h"
#include "base/small_dialogs.h"
#include "control/form_log.h"
#include "mainwindow/main_window.h"
#include "mainwindow/skin_manager.h"
#include "mainwindow/warehouse_actions.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "base/prompt.h"
#include "operations/form_select_cont.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QPushButton>

namespace
{
// These captions and the refusal text are shared by several questions and error boxes below. The
// line break inside the refusal is part of what the box shows.
const char *const kWaitRefusal = "Дождитесь завершения\nгрузовой операции...";
const char *const kConfirm = "Подтвердите действие";
const char *const kAttention = "Внимание";
const char *const kCheck = "Проверка";
} // namespace

// This must run once per window: a plain Qt connect adds a connection each time, so a second call
// would make one click on "pack" run its handler twice. It also makes the control strip's menu, so
// the sPanelWareHouseCtrl panel must already exist.
void TVexa3Main::ConnectWarehouseActions()
{
    for (QAction *a : {pmPack, pmUnpack, pmContainer, pmPaletaToOperative, pmPaletaToNonOperative, pmPalNoCargo,
                       pmPalHaveCargo, pmPalHaveCargoNum})
        a->setEnabled(true);
    connect(pmPack, &QAction::triggered, this, &TVexa3Main::pmPackClick);
    connect(pmUnpack, &QAction::triggered, this, &TVexa3Main::pmUnpackClick);
    connect(pmContainer, &QAction::triggered, this, &TVexa3Main::pmContainerClick);
    // Both put actions end in the same routine, which is not told which of the two was clicked;
    // the place under the menu decides. The lambda captures the window, so ContextPlace is read at
    // the click and not at the time of connecting.
    connect(pmPaletaToOperative, &QAction::triggered, this, [this] { PutPlaceCargo(ContextPlace); });
    connect(pmPaletaToNonOperative, &QAction::triggered, this, [this] { PutPlaceCargo(ContextPlace); });
    connect(pmPalNoCargo, &QAction::triggered, this, &TVexa3Main::pmPalNoCargoClick);
    connect(pmPalHaveCargo, &QAction::triggered, this, &TVexa3Main::pmPalHaveCargoClick);
    connect(pmPalHaveCargoNum, &QAction::triggered, this, &TVexa3Main::pmPalHaveCargoNumClick);

    // The control strip's menu.
    PopupMenuAddWareHouse = new QMenu(this);
    PopupMenuAddWareHouse->setObjectName("PopupMenuAddWareHouse");
    auto add = [this](const char *name, const char *text) {
        QAction *a = PopupMenuAddWareHouse->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        return a;
    };
    pmWhShowLog = add("pmWhShowLog", "Показать протокол обмена");
    PopupMenuAddWareHouse->addSeparator();
    pmPutOperative = add("pmPutOperative", "Положить груз в оперативную зону");
    pmPutNonOperative = add("pmPutNonOperative", "Положить груз в неоперативную зону");
    PopupMenuAddWareHouse->addSeparator();
    pmCargoReturn = add("pmCargoReturn", "Вернуть на склад");
    connect(pmWhShowLog, &QAction::triggered, this, &TVexa3Main::pmWhShowLogClick);
    connect(pmPutOperative, &QAction::triggered, this, &TVexa3Main::pmPutOperativeClick);
    connect(pmPutNonOperative, &QAction::triggered, this, &TVexa3Main::pmPutNonOperativeClick);
    connect(pmCargoReturn, &QAction::triggered, this, &TVexa3Main::pmCargoReturnClick);
    // Without this policy Qt does not emit customContextMenuRequested. The signal gives the point
    // in the panel's own coordinates, while popup() wants screen coordinates, hence the mapping in
    // the handler.
    sPanelWareHouseCtrl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sPanelWareHouseCtrl, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenuAddWareHouse->popup(sPanelWareHouseCtrl->mapToGlobal(at));
    });
}

// ---------------------------------------------------------------------------
// The place menu

void TVexa3Main::pmPackClick()
{
    if (!Services.OkDialog(this, "Выполнить упаковку ?", kConfirm))
        return;
    // Works on a copy, so Unpacker.done itself stays as it is here. Only the direction is changed;
    // the other fields go into the new operation as they stood.
    UNPACKER_OP op = Unpacker.done;
    op.unload = false; // load from the turntable
    StartUnpackerOperation(op);
}

// The shared precondition of unpacking and of the container choice; on false both return without a
// message. With pallet 57 on the unpacker place, Loading1 at 0, no unpacker operation running and
// done.unload false, the answer is true. Pallet 12 standing on Loading1 is enough to make it
// false.
bool TVexa3Main::UnpackerPlaceReady() const
{
    const PALETA *p = ContextPlace;
    return p && p->Pos.IsUnpacker() && !Unpacker.IsRunning(SetupParams.UseRaspak) && p->Cargo.Number != 0 &&
           WareHouse.Loading1.Cargo.Number == 0 && !Unpacker.done.unload;
}

void TVexa3Main::pmUnpackClick()
{
    if (!UnpackerPlaceReady())
        return;
    if (!Services.OkDialog(this, "Выполнить распаковку ?", kConfirm))
        return;
    StartUnpackerOperation(UNPACKER_OP(true, true, Unpacker.done.box));
}

void TVexa3Main::pmContainerClick()
{
    if (!UnpackerPlaceReady())
        return;
    // The dialog is a local object, so its Result can still be read after the modal loop has
    // returned, and the dialog goes away with this method.
    TFormSelectCont f(this);
    f.setWindowTitle(QString::fromUtf8("Выбор контейнера"));
    f.sButtonPaleta->setText(QString::fromUtf8("Палету на погрузку"));
    ExecModal(f);
    // "Отмена" and the frame's close both leave the result at -1: nothing starts.
    if (f.Result >= 0)
        StartUnpackerCycle(f.Result);
}

void TVexa3Main::pmPalNoCargoClick()
{
    EditPlaceCargo(ContextPlace, 0);
}

void TVexa3Main::pmPalHaveCargoClick()
{
    EditPlaceCargo(ContextPlace, 1);
    if (ContextPlace && ContextPlace->Pos.IsLoading1())
        WareHouse.LoadingAreaBoxNum = 0;
}

void TVexa3Main::pmPalHaveCargoNumClick()
{
    EditPlaceCargo(ContextPlace, 2);
    if (ContextPlace && ContextPlace->Pos.IsLoading1()) {
        WareHouse.LoadingAreaBoxNum = 0;
        const int u = WareHouse.UnpackerPlace.Cargo.Number;
        // The test for u != 0 matters: without it an empty unpacker place and an emptied loading
        // place would match as 0 == 0. With pallet 40 on the unpacker place, typing 40 here takes
        // over the unpacker's current box number, while typing 41 leaves the box number at the 0
        // set just above.
        if (u != 0 && ContextPlace->Cargo.Number == u)
            WareHouse.LoadingAreaBoxNum = Unpacker.done.Number(SetupParams.UseRaspak);
    }
}

// Sends the pallet of a loading or unpacker place to storage. Each kind of place has its own
// conditions, and a place that fails them, or is of another kind, is left without a message before
// the question is asked. The box number stays 0 for both loading places; only the unpacker place
// sets one.
void TVexa3Main::PutPlaceCargo(PALETA *p)
{
    if (!p)
        return;
    const int n = p->Cargo.Number;
    const int w = p->Cargo.Weight;
    const UNPACKER_OP &d = Unpacker.done;
    const bool raspak = SetupParams.UseRaspak;
    int box = 0;
    if (p->Pos.IsLoading1()) {
        // Loading1 and the unpacker place depend on each other: a pallet on Loading1 may go only
        // while no box number is recorded for the zone, the unpacker place is empty and the
        // unpacker's own box number is 0.
        if (n == 0 || WareHouse.LoadingAreaBoxNum != 0 || WareHouse.UnpackerPlace.Cargo.Number != 0 ||
            d.Number(raspak) != 0)
            return;
    } else if (p->Pos.IsLoading2()) {
        // The second loading place has no tie to the unpacker here, so a pallet standing on it is
        // the only condition.
        if (n == 0)
            return;
    } else if (p->Pos.IsUnpacker()) {
        if (n == 0 || WareHouse.Loading1.Cargo.Number != 0 || d.unload)
            return;
        // From the unpacker place the box number is never 0: a done number of 3 is passed as 3,
        // and a done number of 0 becomes 1.
        box = d.Number(raspak) != 0 ? d.Number(raspak) : 1;
    } else {
        return;
    }
    if (!Services.OkDialog(this, "Положить груз на склад ?", kConfirm))
        return;
    StartPutCargo(n, box, w);
}

bool TVexa3Main::MayEditLiveWarehouse()
{
    // A hand edit changes what the machinery relies on.
    if (!CanControlHardware())
        return false;
    if (IsOperationBusy(WareHouse)) {
        Services.ErrorBox(this, kWaitRefusal, kAttention);
        return false;
    }
    return true;
}

// In modes 0 to 2 every refusal or cancelled question returns before the place is touched, so the
// common end of the method, which tells the planner and asks for a redraw, is reached only after
// the number was set. A new mode that changes the number must leave the switch with break to get
// there.
void TVexa3Main::EditPlaceCargo(PALETA *p, int mode)
{
    if (!p || !MayEditLiveWarehouse())
        return;
    const int n = p->Cargo.Number;
    switch (mode) {
    case 0:
        if (n == 0)
            return;
        if (!Services.OkDialog(this, RemoveCargoQuestion(n), kAttention))
            return;
        p->SetCargo(0, 0);
        break;
    case 1: {
        // This mode only fills an empty place; a pallet already there has to be removed or
        // renumbered through another mode.
        if (n != 0)
            return;
        // Operative and other places take their numbers from different searches, so the kind of
        // place has to be known before a number is picked. A result of 0 means that no number is
        // free, and the edit ends there.
        const int m = p->IsOperativePlace(SetupParams) ? WareHouse.NextFreeOperativeCargoNumber()
                                                       : WareHouse.NextFreeCargoNumber();
        if (m == 0)
            return;
        if (!Services.OkDialog(this, AddCargoQuestion(m), kAttention))
            return;
        p->SetCargo(m, 0);
        break;
    }
    case 2: {
        if (!Services.OkDialog(this, "Действительно добавить груз?\nРаботоспособность склада может быть нарушена!...",
                               kAttention))
            return;
        const int max = WareHouse.GetMaxCargoNumber();
        // The text goes both ways: it fills the prompt with the present number and comes back
        // holding what was typed.
        std::string text = std::to_string(n);
        if (!InputText(this, "Номер груза", "Введите номер палеты: (0-нет),1..." + std::to_string(max) + " - груз",
                       text))
            return;
        const int k = AnsiToInt(text);
        // A negative number ends the edit quietly. Zero goes on, because the prompt offers it as
        // "no pallet".
        if (k < 0)
            return;
        // Going over the maximum is a question and not a refusal. With a maximum of 120, typing
        // 120 passes without it, while 130 goes on only after a yes.
        if (k > max && !Services.OkDialog(this,
                                          "Слишком большой номер груза!\nПродолжить?\nДопустимо: 0.." +
                                              std::to_string(max),
                                          kAttention))
            return;
        // An empty string means the number is acceptable. The check comes after the size question,
        // so a person's yes there does not bypass it.
        const std::string refusal = CargoNumberRefusal(WareHouse, SetupParams.UseLoading2, k);
        if (!refusal.empty()) {
            Services.ErrorBox(this, refusal, kCheck);
            return;
        }
        // The weight stays: the pallet is the one that stands there.
        p->SetCargoNumber(k);
        break;
    }
    case 3:
    case 4:
        // The planner skips problem places; the pallet stays what it was.
        p->Problem = mode == 3 ? 1 : 0;
        // Returns instead of breaking: the pallet number has not changed, so the planner gets no
        // CargoChanged, but the view still has to show the new mark.
        WareHouse.NeedRedraw = true;
        return;
    default:
        return;
    }
    if (Planner)
        Planner->CargoChanged(p, CARGO_OPERATION());
    // The default-built operation given to the planner above stands for a change that no cargo
    // operation made. The redraw is asked for even when there is no planner.
    WareHouse.NeedRedraw = true;
}

// ---------------------------------------------------------------------------
// The control strip's menu

void TVexa3Main::pmWhShowLogClick()
{
    ShowFormLog(this);
}

// The common end of the control strip's three put actions. The choice carries either an error
// text, which is shown and nothing starts, or a pallet number, which is sent off with box 0 and
// weight 0.
void TVexa3Main::StartPutChoice(const PUT_CHOICE &c)
{
    if (!c.Error.empty()) {
        Services.ErrorBox(this, c.Error, "Ошибка");
        return;
    }
    StartPutCargo(c.Number, 0, 0);
}

void TVexa3Main::pmPutOperativeClick()
{
    // Without an active loading place the number passed is 0, so the chooser, and not this method,
    // decides what an empty or missing place means. The other two actions do the same.
    const PALETA *active = WareHouse.GetLoadingPlace();
    StartPutChoice(ChoosePutOperative(active ? active->Cargo.Number.Load() : 0, WareHouse));
}

void TVexa3Main::pmPutNonOperativeClick()
{
    const PALETA *active = WareHouse.GetLoadingPlace();
    StartPutChoice(ChoosePutNonOperative(active ? active->Cargo.Number.Load() : 0, WareHouse, SetupParams));
}

void TVexa3Main::pmCargoReturnClick()
{
    const PALETA *active = WareHouse.GetLoadingPlace();
    StartPutChoice(ChooseCargoReturn(active ? active->Cargo.Number.Load() : 0));
}

// ---------------------------------------------------------------------------
// The pallet number of a storage unit

namespace
{
TPgDataSet *UnitsOr(TPgDataSet *units)
{
    // The result can still be null, when no dataset was given and the data module does not exist,
    // so callers test it before use.
    return units ? units : (DataModule1 ? DataModule1->Exes : nullptr);
}
} // namespace

// Despite its name this returns no pallet number: 0 means go on and -1 means that the person
// declined. The question comes only when the unit already has a pallet number, so a unit with 0
// passes at once.
int TVexa3Main::StorageUnitNumber(TPgDataSet *units)
{
    if (units->FieldByName("exes_pallete_num").AsInteger() != 0 &&
        !Services.OkDialog(this, "Внимание! Вы пытаетесь повторно разместить ЕХ", "Подтвердите повторное размещение"))
        return -1;
    return 0;
}

bool TVexa3Main::AssignUnitPallet(TPgDataSet *units, int m)
{
    // A row already being edited is used as it is; Edit() is called only otherwise, and its
    // refusal ends the method with nothing written.
    if (!units->Editing() && !units->Edit())
        return false;
    units->FieldByName("exes_pallete_num").SetValue(DbValue(m));
    if (!units->Post()) {
        // The refused edit is given up before the error is shown, so the row does not stay in
        // editing with a number that was not saved.
        units->Cancel();
        DbFailure f{units->LastFailure()};
        DbError(this, "Не удалось изменить данные единицы хранения...", &f);
        return false;
    }
    return true;
}

bool TVexa3Main::sBitBtnGetCargoNumberClick(TPgDataSet *units)
{
    units = UnitsOr(units);
    // The order of the tests counts: the dataset is checked for null before it is read, and for
    // rows before the current unit's number is looked at.
    if (!units || units->IsEmpty() || StorageUnitNumber(units) < 0)
        return false;
    if (IsOperationBusy(WareHouse)) {
        Services.ErrorBox(this, kWaitRefusal, kAttention);
        return false;
    }
    const int m = NumberForStorageUnit(WareHouse, units->FieldByName("exes_state").AsString());
    if (m == 0) {
        Services.ErrorBox(this, "Нет места в выбранной зоне хранения...\nРазмещение невозможно...", "Ошибка");
        return false;
    }
    // The operation is started before the number is written, so a unit gets no number from an
    // operation that did not begin.
    if (!StartPutCargo(m, 0, 0)) {
        Services.ErrorBox(this, "Не удаётся начать грузовую операцию...\nРазмещение невозможно...", "Ошибка");
        return false;
    }
    const bool ok = AssignUnitPallet(units, m);
    if (UpdateCargoButtons)
        UpdateCargoButtons();
    // The result tells whether the number was saved in the unit's row, not whether the operation
    // started; by this point it has started either way.
    return ok;
}

bool TVexa3Main::sBitBtnGetCargoNumberLoadingClick(TPgDataSet *units)
{
    units = UnitsOr(units);
    // The right to edit is tested before the question about placing the unit again, so nobody is
    // asked to confirm something this workstation would then refuse.
    if (!units || units->IsEmpty() || !MayEditLiveWarehouse() || StorageUnitNumber(units) < 0)
        return false;
    const int m = NumberForStorageUnit(WareHouse, units->FieldByName("exes_state").AsString());
    if (m == 0) {
        Services.ErrorBox(this, "Нет места в выбранной зоне хранения...\nРазмещение невозможно...", "Ошибка");
        return false;
    }
    // The database comes first here: when the row cannot be saved, the loading place and the
    // planner keep what they had.
    if (!AssignUnitPallet(units, m))
        return false;
    if (PALETA *active = WareHouse.GetLoadingPlace()) {
        active->SetCargoNumber(m);
        if (Planner)
            Planner->CargoChanged(active, CARGO_OPERATION());
    }
    // The loading place now stands for a newly numbered pallet, so a box number left from an
    // earlier one must not stay with it.
    WareHouse.LoadingAreaBoxNum = 0;
    WareHouse.NeedRedraw = true;
    if (UpdateCargoButtons)
        UpdateCargoButtons();
    return true;
}

// ---------------------------------------------------------------------------
// Position table and the loading zone's box number

void TVexa3Main::WritePos(int floor, int x, int y)
{
    if (!DataModule1 || !DataModule1->PosTableReady)
        return;
    // There is no WHERE, so the table is treated as holding a single row, and an empty table stays
    // empty. A failure clears PosTableReady, which makes later calls of this method and of ReadPos
    // return early instead of running into the same error each time.
    if (!DbExecute(&DataModule1->Database1, "UPDATE wms.pos SET floor = $1, ltx = $2, lty = $3, mtime = now();",
                   "Не удалось изменить данные в таблице wms.pos...", this, {DbValue(floor), DbValue(x), DbValue(y)}))
        DataModule1->PosTableReady = false;
}

void TVexa3Main::ReadPos(int &floor, int &x, int &y)
{
    // After a failed read, and while the table may not be used, the view keeps
    // the positions it last read.
    floor = LastPos.floor;
    x = LastPos.x;
    y = LastPos.y;
    if (!DataModule1 || !DataModule1->PosTableReady)
        return;
    std::string text;
    // The three numbers are joined into one text because DbSelectString hands back a single
    // string.
    if (!DbSelectString(&DataModule1->Database1, "SELECT floor || ',' || ltx || ',' || lty as result from wms.pos;",
                        text, "Не удалось прочитать из таблицы wms.pos...", this)) {
        DataModule1->PosTableReady = false;
        return;
    }
    floor = AnsiToInt(text);
    x = 0;
    y = 0;
    // For "2,15,7" the commas are at 1 and 4, so the floor is read from the whole text, x from
    // "15,7" and y from "7". This relies on AnsiToInt stopping at the first comma. With a comma
    // missing, the values after it stay 0.
    const size_t c1 = text.find(',');
    if (c1 != std::string::npos) {
        x = AnsiToInt(text.substr(c1 + 1));
        const size_t c2 = text.find(',', c1 + 1);
        if (c2 != std::string::npos)
            y = AnsiToInt(text.substr(c2 + 1));
    }
    // Stored only after a successful read, so the early returns above always hand out the last
    // good position.
    LastPos = {floor, x, y};
}

bool TVexa3Main::SaveTableBoxNum()
{
    if (!DataModule1 || !DataModule1->Database1.Connected() || !EnsureTable("wms.config", CreateConfigTableSql))
        return false;
    TPgDatabase *db = &DataModule1->Database1;
    std::string c;
    if (!DbSelectString(db, "SELECT Count(*) as TableBoxNumCount FROM wms.config WHERE config_propname='TableBoxNum';",
                        c, "Hе удалось сравнить время изменения", this))
        return false;
    const std::string value = std::to_string(WareHouse.LoadingAreaBoxNum.Load());
    // The count arrives as text, hence the comparison with "0". Any other count takes the update,
    // which would change every row of that name if there were more than one.
    if (c != "0")
        return DbExecute(db,
                         "UPDATE wms.config SET config_val = $1, config_modified = now() "
                         "WHERE config_propname = 'TableBoxNum';",
                         "Не удалось изменить данные в таблице настроек wms.config...", this, {DbValue(value)});
    return DbExecute(db,
                     "INSERT INTO wms.config (config_propname, config_val, config_modified, config_permanent) "
                     "VALUES ('TableBoxNum', $1, now(), TRUE);",
                     "Не удалось добавить данные в таблицу настроек wms.config...", this, {DbValue(value)});
}

// True means that the exchange with the table worked, not that the model changed: it is also
// returned when the row had to be made and when the row is not newer. WareHouse.LoadingAreaBoxNum
// is written only at the end, from a newer row.
bool TVexa3Main::LoadTableBoxNum()
{
    if (!DataModule1 || !DataModule1->Database1.Connected() || !EnsureTable("wms.config", CreateConfigTableSql))
        return false;
    TPgDatabase *db = &DataModule1->Database1;
    std::string c;
    if (!DbSelectString(db, "SELECT Count(*) as TableBoxNumCount FROM wms.config WHERE config_propname='TableBoxNum';",
                        c, "Hе удалось сравнить время изменения", nullptr))
        return false;
    // With no row yet there is nothing to load, so this workstation's own value becomes the stored
    // one.
    if (c == "0")
        return DbExecute(db,
                         "INSERT INTO wms.config (config_propname, config_val, config_modified, config_permanent) "
                         "VALUES ('TableBoxNum', $1, now(), TRUE);",
                         "Не удалось добавить данные в таблицу настроек wms.config...", this,
                         {DbValue(std::to_string(WareHouse.LoadingAreaBoxNum.Load()))});
    // The row's time is the server's clock; the model's time is this workstation's.
    // The workstation's time is moved onto the server's clock first (by the
    // difference of the two clocks now), so both sides of the comparison are
    // times of the same server.
    std::string newer;
    // Example: the model changed at 10:00 by a workstation clock that now shows 10:05, while the
    // server shows 10:08. The difference of 3 minutes moves the change to 10:03, so a row modified
    // at 10:02 is not newer, although comparing it with 10:00 directly would have said so.
    if (!DbSelectString(db,
                        "SELECT CASE WHEN config_modified > $1::timestamp + (now()::timestamp - $2::timestamp) "
                        "THEN 1 ELSE 0 END FROM wms.config WHERE config_propname = 'TableBoxNum';",
                        newer, "Hе удалось сравнить время изменения", nullptr,
                        std::vector<DbValue>{DbValue(WareHouse.GetLoadingAreaBoxNumTime()), DbValue(Services.Now())}))
        return false;
    // Equal times count as not newer, so the model keeps its own value.
    if (newer != "1")
        return true;
    std::string value;
    if (!DbSelectString(db, "SELECT config_val FROM wms.config WHERE config_propname = 'TableBoxNum';", value, "",
                        nullptr))
        return false;
    WareHouse.LoadingAreaBoxNum = AnsiToInt(value);
    return true;
}

// The event is recorded even when no storage unit is found or the lookup fails; the unit id is
// then 0. Only a missing data module skips the insert.
void TVexa3Main::RegisterVideoEvent(bool zone2, int n)
{
    if (!DataModule1)
        return;
    const int loading = zone2 ? 2 : 1;
    TPgDatabase *db = &DataModule1->Database1;
    // "No storage unit for this pallet" is a result, not a failure: the query is
    // run here so that an empty answer and a failed statement stay apart.
    int id = 0;
    DbResult res;
    const char *sql = "SELECT exes_id FROM wms.exes WHERE exes_pallete_num = $1;";
    // A failed statement goes to the log only, while an empty answer is shown to the person, who
    // can act on it.
    if (!db->Connected() || !db->Exec(sql, {DbValue(n)}, res)) {
        DbFailure f = db->LastFailure();
        DbLogError(std::string("Ошибка при выполнении SQL запроса\nSQL:") + sql, &f);
    } else if (res.Rows() < 1) {
        Services.ErrorBox(this, "Для паллеты №" + std::to_string(n) + "\nне найдена единица хранения...", kAttention);
    } else {
        // When several units carry the same pallet number, the first row returned is used; the
        // query sets no order.
        id = AnsiToInt(res.Value(0, 0));
    }
    TPgQuery *q = DataModule1->SqlQueryEi;
    // The query object belongs to the data module and not to this method, so it is closed before
    // its text is replaced and again after the insert.
    q->Close();
    q->SQL().SetText("INSERT INTO wms.video (video_pallete_num,video_exes_id,video_loading,video_mtime) VALUES "
                     "(:video_pallete_num,:video_exes_id,:video_loading,:video_mtime);");
    q->ParamByName("video_pallete_num").SetAsInteger(n);
    q->ParamByName("video_exes_id").SetAsInteger(id);
    q->ParamByName("video_loading").SetAsInteger(loading);
    // The time is this window's own clock from Services, unlike the position and settings tables
    // above, which are stamped with the server's now().
    q->ParamByName("video_mtime").Set(DbValue(Services.Now()));
    DbExecSql(q, "Не удалось добавить данные в таблицу видеоархива wms.video ...", this);
    q->Close();
}

