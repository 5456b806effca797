/*
 * Builds the item list's query text, runs it on Q_Dir_Det_4 and writes edits to the current row of
 * the Details table. Both datasets belong to the data module passed to the constructor. An edit is
 * posted to Details first and the list is re-read afterwards, so the list shows what the database
 * stored. Database failures go through the shared Db helpers, while a missing file is reported
 * through the callback in ui_.
 */
#include "operations/nomenclature.h"

#include "operations/dataset.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QFileInfo>

const char *const DetailsListBaseSql = "select * from wms.details order by wms.details.details_id;";
const char *const FileMissingText = "Файл не найден:\n";

namespace
{

// The columns searched, on the items' table under the name "d" (the barcode as its
// 13 digits with leading zeros).
const char *const DetailsMatch =
    "(to_char(d.details_barcode, 'FM0000000000000') ILIKE :f OR d.details_name ILIKE :f OR "
    "d.details_short_name ILIKE :f OR d.details_group ILIKE :f OR d.details_type ILIKE :f OR "
    "d.details_doc ILIKE :f OR d.details_chart ILIKE :f OR d.details_rem ILIKE :f)";

} // namespace

std::string DetailsListSql(const std::string &baseSql, bool filtered)
{
    if (!filtered)
        return baseSql;
    // The texts are compared by content. This statement gives wms.details no alias, so the
    // condition's "d." columns would not resolve if it were merely inserted; the whole select is
    // rebuilt instead.
    if (baseSql == DetailsListBaseSql)
        return std::string("select d.* from wms.details d where ") + DetailsMatch + " order by d.details_id;";
    // The lists with stock read wms.details as "d"; the condition goes before their order.
    std::string sql = baseSql;
    // The last "order by" is taken, so one inside a subquery is passed over. For example, "...
    // wms.details d order by d.x;" becomes "... wms.details d where (...) order by d.x;". The
    // search is case-sensitive, so base statements must write it in lower case.
    const size_t at = sql.rfind("order by");
    const std::string where = std::string("where ") + DetailsMatch + " ";
    if (at == std::string::npos)
        return sql + " " + where;
    sql.insert(at, where);
    return sql;
}

bool OpenDetailsList(TPgQuery *query, const std::string &baseSql, const QString &filter)
{
    query->Close();
    query->SQL().Clear();
    query->SQL().Add(DetailsListSql(baseSql, !filter.isEmpty()));
    // Bound under the same test that chose the statement: the unfiltered text has no :f to bind.
    if (!filter.isEmpty())
        query->ParamByName("f").SetAsString(LikeContains(filter.toStdString()));
    return query->Open();
}

// The data module is held by reference and must outlive this object.
TNomenclature::TNomenclature(TDataModule1 &dm, TNomenclatureUi ui) : dm_(dm), ui_(std::move(ui)) {}

bool TNomenclature::ApplyFilter(const QString &filter)
{
    if (OpenDetailsList(dm_.Q_Dir_Det_4, DetailsListBaseSql, filter))
        return true;
    const DbFailure f = dm_.Q_Dir_Det_4->LastFailure();
    DbError(DbMainWindow(), "Ошибка открытия списка номенклатурных позиций", &f);
    return false;
}

int64_t TNomenclature::AddItem()
{
    DbResult r;
    // The new row's id comes back with the row itself.
    if (!dm_.Database1.Exec("INSERT INTO wms.details DEFAULT VALUES RETURNING details_id", {}, r) ||
        r.Rows() < 1) {
        const DbFailure f = dm_.Database1.LastFailure();
        DbError(DbMainWindow(), "Ошибка добавления записи в таблицу Details", &f);
        return 0;
    }
    return std::stoll(r.Value(0, 0));
}

bool TNomenclature::LocateItem(int64_t detailsId)
{
    TPgQuery *list = dm_.Q_Dir_Det_4;
    // The search runs over the rows the list holds, so an item left out by the current filter is
    // not found.
    return list->Active() && list->Locate("details_id", std::to_string(detailsId));
}

void TNomenclature::RefreshList()
{
    TPgQuery *list = dm_.Q_Dir_Det_4;
    if (!list->Active())
        return;
    // The id is taken before the refresh and not the row number, because added or removed rows can
    // shift positions.
    const std::string id = list->FieldByName("details_id").AsString();
    list->Refresh();
    if (!id.empty())
        list->Locate("details_id", id);
}

bool TNomenclature::PostDetails()
{
    TPgTable *d = dm_.Details;
    // A table that is not being edited counts as success, with nothing to post.
    if (!d->Editing() || d->Post())
        return true;
    ShowPostFailure(d);
    return false;
}

QString TNomenclature::StoreTypedValue(const std::string &field, TPgDataSet *list, const QString &typed)
{
    TPgTable *d = dm_.Details;
    if (!d->Active() || d->RecNo() < 0)
        return {};
    bool ok = d->FieldByName(field).SetValue(DbValue(typed)) && d->Post();
    if (!ok) {
        // The database refused the value (too long, for one): the field is left empty.
        const DbFailure f = d->LastFailure();
        DbLogError("Ошибка записи значения в таблицу Details", &f);
        d->FieldByName(field).SetValue(DbValue(std::string()));
        PostDetails();
    }
    if (list && list->Active())
        list->Refresh();
    // Read before RefreshList, which repositions the list that the card follows.
    const QString stored = d->FieldByName(field).AsQString();
    RefreshList();
    return stored;
}

void TNomenclature::EnterInName()
{
    TPgTable *d = dm_.Details;
    if (!d->Editing())
        return;
    if (d->FieldByName("details_name").AsString().empty())
        d->FieldByName("details_name").SetValue(DbValue(d->FieldByName("details_short_name").AsString()));
    // The list is re-read only once the post has succeeded; a refusal has already been shown by
    // PostDetails.
    if (PostDetails())
        RefreshList();
}

bool TNomenclature::StoreFile(const std::string &field, const QString &path)
{
    TPgTable *d = dm_.Details;
    if (!d->Active() || d->RecNo() < 0)
        return false;
    // Whether the file exists is not checked here but in OpenFile, each time it is opened.
    return d->FieldByName(field).SetValue(DbValue(path)) && PostDetails();
}

bool TNomenclature::OpenFile(const std::string &field)
{
    TPgTable *d = dm_.Details;
    if (!d->Active() || d->RecNo() < 0)
        return false;
    const QString path = d->FieldByName(field).AsQString();
    if (path.isEmpty())
        return false;
    // The path comes from the database: only an existing regular file is handed to
    // the desktop's opener, as a file URL, never as a command line.
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (ui_.Error)
            ui_.Error(FileMissingText + path.toStdString(), "Внимание");
        return false;
    }
    // A relative path is resolved against the working directory, since a file URL needs an
    // absolute one. Without an opener the result is false.
    return ui_.ShellOpen && ui_.ShellOpen(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool TNomenclature::OperativePlacement(bool useOperative) const
{
    return useOperative && dm_.Details->Active() &&
           dm_.Details->FieldByName("details_state").AsString() == "Оперативная зона";
}
