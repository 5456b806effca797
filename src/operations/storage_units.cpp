/*
 * Applies the rules of storage units: the limits on count and weight, the change of a unit's type
 * with the rebuild of its boxes and sections, and the placing of items. The methods work on the
 * current rows of the data module's datasets, so their result depends on where those cursors
 * stand. The limit checks are plain functions over a TSectionLoad, which CurrentLoad fills from
 * those rows. Questions and refusals go out through the callbacks in ui_, database failures
 * through DbError. ConfirmTypeChange asks the user and ApplyType does not, but both test for
 * stock.
 */
#include "operations/storage_units.h"

#include "operations/dataset.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "operations/nomenclature.h"

const char *const TypeChangeQuestion = "При смене типа ЕХ будут удалены все старые ящики и секции!!!";
const char *const TypeChangeCaption = "Подтвердите изменение типа ЕХ";
const char *const TypeChangeRefused = "В ЕХ находятся НП!\nСмена типа ЕХ невозможна...";
const char *const SectionTakenText = "Секция уже содержит\nдругую НП\nПродолжение невозможно...";
const char *const SectionReplaceQuestion =
    "Внимание! Секция уже содержит другую НП!\nДействительно заменить НП?";
const char *const SectionFullText = "Превышено максимальное \nчисло НП в секции!\n\nПерераспределите НП...";
const char *const NoUnitForPalletText = "\nне найдена единица хранения...";

namespace
{

// Weights are sums of products of reals: a limit equal to a weight must not fail
// by the last bit.
constexpr double Slack = 1e-6;
// A value equal to the limit passes: against 10, 10.0000005 is not above, 10.00001 is.
bool Above(double value, double limit)
{
    return value > limit + Slack;
}

// A section counts when it names the unit itself or lies in one of the unit's boxes; one that does
// both is counted once. A null quantity does not satisfy the comparison and so is not stock.
const char *const StockOfUnitSql =
    "SELECT count(*) FROM wms.sections WHERE sections_details_quantity <> 0 AND (sections_exe_id = $1 OR "
    "sections_box_id IN (SELECT boxes_id FROM wms.boxes WHERE boxes_exes_id = $1))";

} // namespace

// Gives the text to show when v may not be stored in the column, or an empty string when it may.
// For the three maximum columns v is a new limit, compared with what is already there; for the
// quantity v is the new content, compared with the limits.
std::string LimitRefusal(TGuardedColumn column, const TSectionLoad &l, double v)
{
    switch (column) {
    case TGuardedColumn::SectionMaxQuantity:
        return l.Quantity > v
                   ? "В секции уже содержится \nбольшее число НП!\n\nВведено некорректное значение..."
                   : "";
    case TGuardedColumn::SectionMaxWeight:
        return Above(l.Weight, v)
                   ? "В секции уже содержится \nбольший вес НП!\n\nВведено некорректное значение..."
                   : "";
    case TGuardedColumn::BoxMaxWeight:
        return Above(l.BoxWeight, v)
                   ? "В ящике содержится больший вес НП!\n\nВведено некорректное значение..."
                   : "";
    case TGuardedColumn::SectionQuantity: {
        // Without stock the item's weight cannot be derived, so nothing is limited.
        if (l.Quantity < 1)
            return "";
        // The weight of one item comes from the section's own load: 4 items weighing 10 give 2.5.
        // Raising the quantity to 6 is then tested as 15 against the section's limit, but only the
        // added 5 against what the box and the unit have left, since their weights are taken to
        // include the present items.
        const double w = l.Weight / l.Quantity;
        const double more = (v - l.Quantity) * w;
        if (v > l.MaxQuantity || Above(v * w, l.MaxWeight) || Above(more, l.BoxMaxWeight - l.BoxWeight) ||
            Above(more, (UnitMaxWeight - l.UnitWeight) - l.GoodsWeight))
            return "Превышено максимальное число\n НП в секции!\n\nПерераспределите НП...";
        return "";
    }
    }
    return "";
}

// The same limits as for SectionQuantity, with the quantity raised by one. An empty section
// accepts the item, as there is no weight to derive. With 4 items weighing 10 and a section limit
// of 12, a fifth would make 12.5 and is refused.
bool OneMoreItemFits(const TSectionLoad &l)
{
    if (l.Quantity < 1)
        return true;
    const double w = l.Weight / l.Quantity;
    return l.Quantity + 1 <= l.MaxQuantity && !Above(w * (l.Quantity + 1), l.MaxWeight) &&
           !Above(w, l.BoxMaxWeight - l.BoxWeight) &&
           !Above(w, (UnitMaxWeight - l.UnitWeight) - l.GoodsWeight);
}

TStorageUnits::TStorageUnits(TDataModule1 &dm, TStorageUnitsUi ui) : dm_(dm), ui_(std::move(ui)) {}

// Without an Error callback the refusal is silent; the caller still reports it by its own result.
void TStorageUnits::Refused(const std::string &text, const std::string &caption)
{
    if (ui_.Error)
        ui_.Error(text, caption);
}

// A dataset that is closed or has no current row leaves its part of the load at the initial
// values.
TSectionLoad TStorageUnits::CurrentLoad() const
{
    TSectionLoad l;
    TPgTable *s = dm_.Sections, *b = dm_.Boxes, *e = dm_.Exes;
    if (s->Active() && s->RecNo() >= 0) {
        l.Quantity = s->FieldByName("sections_details_quantity").AsInteger();
        l.MaxQuantity = s->FieldByName("sections_details_max_quantity").AsInteger();
        l.Weight = s->FieldByName("sections_weight").AsFloat();
        l.MaxWeight = s->FieldByName("sections_max_weight").AsFloat();
    }
    if (b->Active() && b->RecNo() >= 0) {
        l.BoxWeight = b->FieldByName("boxes_weight").AsFloat();
        l.BoxMaxWeight = b->FieldByName("boxes_max_weight").AsFloat();
    }
    if (e->Active() && e->RecNo() >= 0) {
        l.UnitWeight = e->FieldByName("exes_unit_weight").AsFloat();
        l.GoodsWeight = e->FieldByName("exes_weight").AsFloat();
    }
    return l;
}

// The result says whether the query ran, not whether there is stock. `held` is set only on true,
// so test the result first.
bool TStorageUnits::HoldsStock(int64_t exesId, bool &held)
{
    DbResult r;
    if (!dm_.Database1.Exec(StockOfUnitSql, {DbValue(static_cast<long long>(exesId))}, r)) {
        const DbFailure f = dm_.Database1.LastFailure();
        DbError(DbMainWindow(), "Ошибка чтения секций единицы хранения", &f);
        return false;
    }
    // count(*) without grouping gives exactly one row, so the value is there even for a unit
    // without sections.
    held = r.Value(0, 0) != "0";
    return true;
}

// A unit that has no type yet passes without a question. Stock, or a failed check for it, ends in
// false; otherwise the user's answer decides, and without an Ask callback the answer is no.
bool TStorageUnits::ConfirmTypeChange()
{
    TPgTable *e = dm_.Exes;
    if (!e->Active() || e->RecNo() < 0)
        return false;
    if (e->FieldByName("exes_type").AsString().empty())
        return true;
    bool held = false;
    if (!HoldsStock(e->FieldByName("exes_id").AsInt64(), held))
        return false;
    if (held) {
        Refused(TypeChangeRefused, "Ошибка");
        return false;
    }
    return ui_.Ask && ui_.Ask(TypeChangeQuestion, TypeChangeCaption);
}

// Takes the new type from the unit's current row and replaces all its boxes and sections with the
// set that the type prescribes. True only when the transaction was committed; the user is not
// asked here.
bool TStorageUnits::ApplyType()
{
    TPgTable *e = dm_.Exes, *types = dm_.Exes_Types;
    if (!e->Active() || e->RecNo() < 0)
        return false;
    const std::string type = e->FieldByName("exes_type").AsString();
    // Locate also moves the types' cursor, and the box count and weights below are read from the
    // row it finds. A type not in the list cancels the edit.
    if (!types->Active() || !types->Locate("exes_types_name", type)) {
        e->Cancel();
        return false;
    }
    const int boxes = types->FieldByName("exes_types_boxes_quantity").AsInteger();
    const double container = types->FieldByName("exes_types_cont_palette_weight").AsFloat();
    const double boxMax = types->FieldByName("exes_types_box_max_weight").AsFloat();
    const int64_t id = e->FieldByName("exes_id").AsInt64();
    const DbValue unit(static_cast<long long>(id));
    TPgDatabase &db = dm_.Database1;

    // Other edits of the card are stored on their own first, with the type the
    // database still holds; the type and the rebuild then go in one transaction, in
    // which no dataset runs a statement of its own.
    DbResult r;
    if (!db.Exec("SELECT exes_type FROM wms.exes WHERE exes_id = $1", {unit}, r) || r.Rows() != 1) {
        const DbFailure f = db.LastFailure();
        e->Cancel();
        DbError(DbMainWindow(), "Ошибка смены типа единицы хранения", &f);
        return false;
    }
    // The stored type goes back into the row, so this Post saves only the card's other edits; the
    // new one waits in `type` for the UPDATE below.
    e->FieldByName("exes_type").SetValue(DbValue(r.Value(0, 0)));
    if (!e->Post()) {
        ShowPostFailure(e);
        return false;
    }

    DbFailure failure;
    std::string failedText;
    // Keeps the text and the failure of the statement that failed. The && chains run nothing after
    // it, and the failure is copied before the rollback.
    auto exec = [&](const std::string &sql, const std::vector<DbValue> &params, DbResult &out,
                    const std::string &text) {
        if (db.Exec(sql, params, out))
            return true;
        failedText = text;
        failure = db.LastFailure();
        return false;
    };
    const std::string typeError = "Ошибка смены типа единицы хранения";
    bool held = false;
    bool ok = exec("BEGIN", {}, r, typeError) &&
              // The unit's row is held until the end, so no item enters it meanwhile.
              exec("SELECT exes_id FROM wms.exes WHERE exes_id = $1 FOR UPDATE", {unit}, r, typeError) &&
              exec(StockOfUnitSql, {unit}, r, "Ошибка чтения секций единицы хранения");
    // Stock may have arrived since the user confirmed, so it is counted again with the unit's row
    // locked. When some is found, `ok` becomes false although no statement failed; `held` tells
    // the two cases apart below.
    held = ok && r.Value(0, 0) != "0";
    ok = ok && !held &&
         exec("UPDATE wms.exes SET exes_type = $2, exes_boxes_quantity = $3, exes_unit_weight = $4 "
              "WHERE exes_id = $1",
              {unit, DbValue(type), DbValue(boxes), DbValue(container)}, r,
              "Ошибка записи единицы хранения") &&
         // Sections first, then the boxes: nothing is left pointing at a deleted box.
         exec("DELETE FROM wms.sections WHERE sections_exe_id = $1 OR sections_box_id IN "
              "(SELECT boxes_id FROM wms.boxes WHERE boxes_exes_id = $1)",
              {unit}, r, "Ошибка удаления секций единицы хранения") &&
         exec("DELETE FROM wms.boxes WHERE boxes_exes_id = $1", {unit}, r,
              "Ошибка удаления ящиков единицы хранения");
    // Each box gets one section. For a type with 3 boxes the names end in 1 to 3 while
    // boxes_int_num runs from 0 to 2; a type with 0 boxes leaves the unit without any.
    for (int i = 1; ok && i <= boxes; ++i) {
        // The returned id needs a result of its own: it is read for the section's insert, which
        // writes to `r`.
        DbResult box;
        ok = exec("INSERT INTO wms.boxes (boxes_exes_id, boxes_num, boxes_int_num, boxes_max_weight, "
                  "boxes_weight) "
                  "VALUES ($1, $2, $3, $4, 0) RETURNING boxes_id",
                  {unit, DbValue("Ящик " + std::to_string(i)), DbValue(i - 1), DbValue(boxMax)}, box,
                  "Ошибка добавления записи в таблицу Boxes") &&
             exec("INSERT INTO wms.sections (sections_box_id, sections_exe_id, sections_num) VALUES ($1, $2, "
                  "$3)",
                  {DbValue(box.Value(0, 0)), unit, DbValue("Секция 1")}, r,
                  "Ошибка добавления записи в таблицу Sections");
    }
    ok = ok && exec("COMMIT", {}, r, typeError);
    if (!ok) {
        // There may be no transaction to undo, for instance when BEGIN itself failed.
        if (db.InTransaction())
            db.Rollback();
        // Here no statement failed, so failedText and `failure` are still empty and the refusal is
        // shown instead.
        if (held)
            Refused(TypeChangeRefused, "Ошибка");
        else
            DbError(DbMainWindow(), failedText, &failure);
    }
    // The unit, its boxes and sections as the database now holds them.
    e->Refresh();
    dm_.Boxes->Refresh();
    dm_.Sections->Refresh();
    return ok;
}

// The type is the current row of the types list. The state set here is stored by the first Post in
// ApplyType, before its transaction, so it stays even if the rebuild is then rolled back.
bool TStorageUnits::SetUpNewUnit(bool useOperative)
{
    TPgTable *e = dm_.Exes, *types = dm_.Exes_Types;
    if (!e->Active() || e->RecNo() < 0 || !types->Active() || types->RecNo() < 0)
        return false;
    e->FieldByName("exes_type").SetValue(DbValue(types->FieldByName("exes_types_name").AsString()));
    if (!useOperative)
        e->FieldByName("exes_state").SetValue(DbValue("Зона хранения"));
    return ApplyType();
}

bool TStorageUnits::NewSection()
{
    TPgTable *e = dm_.Exes, *b = dm_.Boxes, *s = dm_.Sections;
    // The unit's id and the box's weight limit are copied into the section below, so neither row
    // may still be in editing.
    if (!e->CheckBrowseMode() || !b->CheckBrowseMode())
        return false;
    if (!b->Active() || b->RecNo() < 0 || !s->Active())
        return false;
    // Counted before Append, so the new row is not included: with 2 sections the new one is number
    // 3.
    const int count = s->RecordCount();
    if (!s->Append() || s->State() != DsState::Insert)
        return false;
    s->FieldByName("sections_exe_id").SetValue(DbValue(e->FieldByName("exes_id").AsString()));
    s->FieldByName("sections_num").SetValue(DbValue("Секция " + std::to_string(count + 1)));
    // A new section starts with room for one item and with the whole weight limit of its box.
    s->FieldByName("sections_details_max_quantity").SetValue(DbValue(1));
    s->FieldByName("sections_max_weight").SetValue(DbValue(b->FieldByName("boxes_max_weight").AsString()));
    if (s->Post())
        return true;
    const DbFailure f = s->LastFailure();
    DbError(DbMainWindow(), "Ошибка добавления записи в таблицу Sections", &f);
    // Comes after the failure has been read and shown; it drops the unsaved row, so the dataset
    // does not stay in insert mode.
    s->Cancel();
    return false;
}

// Puts the current item of the list into the current section, making a section when there is none.
// It sets the item and its name but does not raise the quantity.
bool TStorageUnits::AssignItem()
{
    TPgQuery *items = dm_.Q_Dir_det_3;
    TPgTable *s = dm_.Sections;
    if (!items->Active() || items->RecNo() < 0 || !dm_.Boxes->Active() || dm_.Boxes->RecNo() < 0)
        return false;
    const std::string item = items->FieldByName("details_id").AsString();
    if (s->Active() && s->RecNo() >= 0) {
        const std::string held = s->FieldByName("sections_details_id").AsString();
        // Empty and "0" both mean that no item is assigned, and choosing the same item again needs
        // no question. Another item is refused while the section has stock, and replaced after a
        // question when the quantity is 0.
        if (!held.empty() && held != "0" && held != item) {
            if (s->FieldByName("sections_details_quantity").AsInteger() != 0) {
                Refused(SectionTakenText, "Внимание");
                return false;
            }
            if (!ui_.Ask || !ui_.Ask(SectionReplaceQuestion, "Запрос"))
                return false;
        }
    }
    if (!s->Active() || s->IsEmpty()) {
        if (!NewSection())
            return false;
    }
    s->FieldByName("sections_details_id").SetValue(DbValue(item));
    const std::string name = items->FieldByName("details_name").AsString();
    const std::string shortName = items->FieldByName("details_short_name").AsString();
    if (!name.empty())
        s->FieldByName("sections_details_name").SetValue(DbValue(name));
    // Written second, so a short name replaces the full one, and an empty short name leaves the
    // full one in place.
    if (!shortName.empty())
        s->FieldByName("sections_details_name").SetValue(DbValue(shortName));
    // The load is read from the section being edited. With a quantity of 0 there is no weight per
    // item, so the check passes.
    if (!OneMoreItemFits(CurrentLoad())) {
        Refused(SectionFullText, "Ошибка");
        return false; // the section stays in editing
    }
    if (s->Post())
        return true; // the data module re-reads the sections and the unit after a post
    ShowPostFailure(s);
    return false;
}

// True for a unit that has a type and a state but no pallet number yet; "0" counts as no number.
bool TStorageUnits::CargoButtonsWanted() const
{
    TPgTable *e = dm_.Exes;
    if (!e->Active() || e->RecNo() < 0)
        return false;
    const std::string pallet = e->FieldByName("exes_pallete_num").AsString();
    return (pallet.empty() || pallet == "0") && !e->FieldByName("exes_type").AsString().empty() &&
           !e->FieldByName("exes_state").AsString().empty();
}

bool TStorageUnits::LocateUnitByPallet(int cargoNumber)
{
    // Zero must not reach the search: "0" in this column means no pallet, so it would find a unit
    // that has none.
    return cargoNumber > 0 && dm_.Exes->Active() &&
           dm_.Exes->Locate("exes_pallete_num", std::to_string(cargoNumber));
}

// Reopens the list from which AssignItem takes its item, so the item to be assigned may change
// with the filter.
bool TStorageUnits::ApplyItemFilter(const QString &filter)
{
    if (OpenDetailsList(dm_.Q_Dir_det_3, QDirDet3Sql, filter))
        return true;
    const DbFailure f = dm_.Q_Dir_det_3->LastFailure();
    DbError(DbMainWindow(), "Ошибка открытия списка номенклатурных позиций", &f);
    return false;
}
