/*
 * Turns a scanned code into the text shown on the terminal. The code is looked for among the items
 * first and among the storage units only when no item has it; a second query then lists the
 * sections concerned. All statements share one query object, so each Run replaces the rows of the
 * one before, and whatever is needed from them must be read earlier. The listings rely on their
 * ORDER BY: a heading is written when its value differs from the previous row's.
 */
#include "operations/ex_wizard_describe.h"

#include "operations/dataset.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"

#include <optional>

namespace
{

const char *const NothingFound = "Ничего не найдено.";
const char *const SearchFailed = "Ошибка поиска скан-кода";

// The value travels as a named parameter, apart from the statement's text. False means the query
// could not be opened, which the callers turn into SearchFailed, dropping any text built so far.
bool Run(TPgDatabase *db, TPgQuery *q, const std::string &sql, const char *param, const DbValue &value)
{
    q->Close();
    q->SetDatabase(db);
    q->SQL().Clear();
    q->ClearParams();
    q->SQL().Add(sql);
    q->ParamByName(param).Set(value);
    return DbOpenQuery(q, "", nullptr);
}

std::string Str(TPgQuery *q, const char *field)
{
    // A column the result does not have reads as empty instead of failing.
    const int col = q->FieldIndex(field);
    return col < 0 ? std::string() : q->Field(col).AsString();
}

// The short name, or the full one when the short one is empty.
std::string Name(TPgQuery *q, const char *shortField, const char *fullField)
{
    const std::string s = Str(q, shortField);
    return s.empty() ? Str(q, fullField) : s;
}

std::string DescribeItem(TPgDatabase *db, TPgQuery *q)
{
    std::string text = "Найдено НП: " + Name(q, "details_short_name", "details_name");
    // The name and the id are taken while `q` still stands on the found item; the Run below reuses
    // `q` for the sections.
    const int64_t id = q->FieldByName("details_id").AsInt64();
    if (!Run(
            db, q,
            "select e.exes_type, e.exes_short_name, b.boxes_num, s.sections_num, s.sections_details_quantity "
            "from wms.sections s left join wms.boxes b on b.boxes_id = s.sections_box_id "
            "left join wms.exes e on e.exes_id = s.sections_exe_id "
            "where s.sections_details_id = :id order by s.sections_exe_id, s.sections_box_id, s.sections_id;",
            "id", DbValue(static_cast<long long>(id))))
        return SearchFailed;
    // An item lying nowhere is a valid answer: its name alone.
    if (q->IsEmpty())
        return text;
    text += "|НП размещена:";
    std::optional<std::string> type, box, section;
    for (int r = 0; r < q->RecordCount() && q->MoveTo(r); ++r) {
        const std::string t = Str(q, "exes_type"), b = Str(q, "boxes_num"), s = Str(q, "sections_num");
        // The unset optionals make the first row differ on every level. A change of type forces
        // the box and section lines too, so box 3 under a second type is written again. Two rows
        // of one type and box 3, with sections 1 and 2, give one type line, one box line and two
        // section lines. The order of the tests also keeps *box and *section from being read while
        // unset.
        const bool typeDiffers = !type || *type != t;
        const bool boxDiffers = typeDiffers || *box != b;
        const bool sectionDiffers = boxDiffers || *section != s;
        if (typeDiffers)
            text += "|  " + t + " (" + Str(q, "exes_short_name") + ")";
        if (boxDiffers)
            text += "|     " + b;
        if (sectionDiffers)
            text += "|          " + s + " = " + Str(q, "sections_details_quantity") + " шт.";
        type = t;
        box = b;
        section = s;
    }
    return text;
}

std::string DescribeUnit(TPgDatabase *db, TPgQuery *q)
{
    std::string text =
        "Наименование ЕХ: " + Name(q, "exes_short_name", "exes_name") + "|Тип ЕХ: " + Str(q, "exes_type");
    const std::string rem = Str(q, "exes_rem");
    if (!rem.empty())
        text += "|Примеч. ЕХ: " + rem;
    text += "|Тип хранения ЕХ: " + Str(q, "exes_state");
    // Last read from the unit's row before Run replaces it.
    const int64_t id = q->FieldByName("exes_id").AsInt64();
    if (!Run(db, q,
             "select b.boxes_num, s.sections_num, d.details_short_name, d.details_name, "
             "s.sections_details_quantity "
             "from wms.sections s left join wms.boxes b on b.boxes_id = s.sections_box_id "
             "left join wms.exes e on e.exes_id = s.sections_exe_id "
             "left join wms.details d on d.details_id = s.sections_details_id "
             "where e.exes_id = :id order by s.sections_box_id, s.sections_id;",
             "id", DbValue(static_cast<long long>(id))))
        return SearchFailed;
    if (q->IsEmpty())
        return text;
    text += "|В ЕХ размещены:";
    std::optional<std::string> box, section;
    for (int r = 0; r < q->RecordCount() && q->MoveTo(r); ++r) {
        const std::string item = Name(q, "details_short_name", "details_name");
        // The left join also returns sections without an item. They are skipped before box and
        // section are remembered, so a box holding only such sections gets no heading.
        if (item.empty())
            continue;
        const std::string b = Str(q, "boxes_num"), s = Str(q, "sections_num");
        const bool boxDiffers = !box || *box != b;
        if (boxDiffers)
            text += "|  " + b;
        // The box test comes first: it is true on the first row, when `section` is still unset,
        // and it lets section 1 of the next box be written after section 1 of this one.
        if (boxDiffers || *section != s)
            text += "|      " + s + " : " + item + " = " + Str(q, "sections_details_quantity") + " шт.";
        box = b;
        section = s;
    }
    return text;
}

} // namespace

std::string DescribeBarcode(TPgDatabase *db, TPgQuery *q, const std::string &code)
{
    if (!db || !q)
        return SearchFailed;
    // The code is looked for anywhere in the 13-digit form the labels carry; "%"
    // and "_" scanned or typed are matched as themselves.
    const std::string pattern = LikeContains(code);
    if (!Run(db, q, "select * from wms.details where to_char(details_barcode, '0000000000000') ilike :code;",
             "code", DbValue(pattern)))
        return SearchFailed;
    if (!q->IsEmpty()) {
        // A partial code can match several items; the first row is the one described.
        q->First();
        return DescribeItem(db, q);
    }
    // The leading 0 of this template keeps the zeros of the whole number, so it pads like the
    // thirteen zeros above: 123 becomes 0000000000123 in both. The blank to_char puts in front for
    // the sign does not matter, as the match may start anywhere.
    if (!Run(db, q, "select * from wms.exes where to_char(exes_barcode, '0999999999999') ilike :code;",
             "code", DbValue(pattern)))
        return SearchFailed;
    if (q->IsEmpty())
        return NothingFound;
    q->First();
    return DescribeUnit(db, q);
}

std::string DescribeBarcode(const std::string &code)
{
    if (!DataModule1)
        return SearchFailed;
    // Q_Temp loses its previous rows here, so a caller must have finished reading them.
    return DescribeBarcode(&DataModule1->Database1, DataModule1->Q_Temp, code);
}
