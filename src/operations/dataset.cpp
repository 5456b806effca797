/*
 * Keeps the rows of a PostgreSQL query in memory as optional texts and lets windows walk, edit,
 * sort and link them. A read runs BuildSelect, Exec, ReadRows and ApplySort, and then SetCurrent
 * announces the current row. Writing a field puts the record in edit, and Post hands it to
 * StoreRow, which a table turns into an INSERT or UPDATE and a plain dataset refuses. A table
 * without a primary key carries each row's ctid as an extra last cell. A master's LinksChanged
 * makes its details read again, and a failed database call leaves its reason in failure_.
 */
#include "operations/dataset.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <libpq-fe.h>

namespace
{

// A posted edit or a deletion met a record that no longer holds what was read.
const char *const kChangedElsewhere =
    "Запись изменили или удалили на другом рабочем месте.\nПоказаны данные, которые хранятся в базе.";

// Types without an equality operator: their stored text is compared instead.
bool ComparedAsText(unsigned oid)
{
    // ReadCondition casts both sides to text for these oids. The server refuses to compare json
    // values directly, which would make the whole UPDATE or DELETE fail.
    switch (oid) {
    case 114: // json
    case 142: // xml
    case 600: // point
    case 601: // lseg
    case 602: // path
    case 603: // box
    case 604: // polygon
    case 628: // line
    case 718: // circle
        return true;
    default:
        return false;
    }
}

// The value of a text the way the platform's field conversion read it.
int64_t LenientInt(const std::string &s)
{
    // Reading stops at the first character that is not part of the number: "  42 kg" gives 42, and
    // a text without leading digits gives 0 instead of an error.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return std::strtoll(s.c_str() + i, nullptr, 10);
}

} // namespace

bool PgTypeIsNumeric(unsigned oid)
{
    // ApplySort compares columns of these types as numbers, so 9 comes before 10. A column of
    // another type is compared as text, where "10" comes before "9".
    switch (oid) {
    case 20:
    case 21:
    case 23:
    case 26:
    case 700:
    case 701:
    case 1700:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- TPgField

const std::optional<std::string> *TPgField::Cell() const
{
    // A null pointer means there is no cell at all: no dataset, a column out of range or no such
    // row. The readers below treat it like a null value. The pointer leads into the dataset's
    // rows, so it must not be kept across a read.
    if (!ds_ || col_ < 0 || col_ >= ds_->FieldCount())
        return nullptr;
    // A row_ of 0 or more pins the field to that row; otherwise it follows the current record.
    const int row = row_ >= 0 ? row_ : ds_->RecNo();
    const TPgDataSet::Row *r = ds_->RowAt(row);
    return r ? &(*r)[col_] : nullptr;
}

bool TPgField::Exists() const
{
    return ds_ && col_ >= 0 && col_ < ds_->FieldCount();
}
std::string TPgField::FieldName() const
{
    return Exists() ? ds_->FieldNames()[col_] : std::string();
}
bool TPgField::IsNull() const
{
    const auto *c = Cell();
    return !c || !c->has_value();
}
std::string TPgField::AsString() const
{
    const auto *c = Cell();
    return (c && c->has_value()) ? **c : std::string();
}
int TPgField::AsInteger() const
{
    return static_cast<int>(AsInt64());
}
int64_t TPgField::AsInt64() const
{
    const std::string s = AsString();
    // A fraction or an exponent goes through strtod and is cut towards zero: "12.70" gives 12 and
    // "1e3" gives 1000, where the plain integer reading would stop at 1.
    if (s.find('.') != std::string::npos || s.find('e') != std::string::npos)
        return static_cast<int64_t>(std::strtod(s.c_str(), nullptr));
    return LenientInt(s);
}
double TPgField::AsFloat() const
{
    return std::strtod(AsString().c_str(), nullptr);
}
bool TPgField::AsBoolean() const
{
    // Other texts are false, and so are null and the empty text.
    const std::string s = AsString();
    return s == "t" || s == "true" || s == "1" || s == "T" || s == "TRUE";
}
QDateTime TPgField::AsDateTime() const
{
    QString s = AsQString();
    if (s.isEmpty())
        return {};
    // The formats are tried in turn until one gives a valid value. When none fits, the invalid
    // QDateTime is returned, so the caller has to check it.
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss.z");
    if (!t.isValid())
        t = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss");
    if (!t.isValid())
        t = QDateTime::fromString(s.left(26), "yyyy-MM-dd HH:mm:ss.zzz");
    return t;
}
QVariant TPgField::AsVariant() const
{
    // Null is answered before the type is looked at, because the conversions below would turn it
    // into 0, false or an empty text.
    if (IsNull())
        return {};
    switch (ds_->FieldType(col_)) {
    case 16:
        return AsBoolean();
    case 20:
    case 21:
    case 23:
    case 26:
        return QVariant::fromValue<qlonglong>(AsInt64());
    case 700:
    case 701:
    case 1700:
        return AsFloat();
    case 1114:
    case 1184:
        return AsDateTime();
    default:
        return AsQString();
    }
}
bool TPgField::SetValue(const DbValue &v)
{
    return ds_ && ds_->SetFieldValue(col_, v);
}

// ---------------------------------------------------------------- TPgDataSet

TPgDataSet::TPgDataSet(TPgDatabase *db, const std::string &name, QObject *parent)
    : QObject(parent), db_(db), name_(name)
{
    setObjectName(QString::fromStdString(name));
}

TPgDataSet::~TPgDataSet() = default;

void TPgDataSet::SetFailure(const std::string &message, const std::string &sqlState)
{
    // Clearing first keeps details of the previous failure from mixing with the new message.
    failure_.Clear();
    failure_.Message = message;
    failure_.SqlState = sqlState;
}

void TPgDataSet::NotifyDataChanged()
{
    // Detail datasets follow first, then the data sources' handlers run, so a
    // handler sees its details already on the new record.
    emit LinksChanged();
    emit DataChanged();
}

void TPgDataSet::SetState(DsState s)
{
    // StateChanged goes out for real changes only, so a repeated call does not disturb the
    // handlers.
    if (state_ == s)
        return;
    state_ = s;
    emit StateChanged();
}

void TPgDataSet::SetCurrent(int row, bool force)
{
    // The index is clamped instead of refused: asking for row 9 of 4 gives row 3, and an empty set
    // gives -1. Callers such as Delete and Refresh rely on this when the set has become shorter.
    if (rows_.empty())
        row = -1;
    else
        row = std::clamp(row, 0, RecordCount() - 1);
    // Positioning clears both flags while there are rows. Next and Prior raise them only when they
    // try to leave the set.
    eof_ = bof_ = rows_.empty();
    // Without force, a call for the row already current stays silent. Force is for callers whose
    // index may be unchanged while the rows under it are new.
    if (row == current_ && !force)
        return;
    current_ = row;
    NotifyDataChanged();
    emit AfterScroll();
}

int TPgDataSet::FieldIndex(const std::string &name) const
{
    // An exact match wins over one that differs in case, so quoted columns "Id" and "id" can still
    // be told apart. The second pass serves callers that spell the name in another case.
    for (int i = 0; i < FieldCount(); ++i)
        if (fieldNames_[i] == name)
            return i;
    const QString q = QString::fromStdString(name);
    for (int i = 0; i < FieldCount(); ++i)
        if (q.compare(QString::fromStdString(fieldNames_[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TPgDataSet::FieldIsNumeric(int col) const
{
    return PgTypeIsNumeric(FieldType(col));
}

bool TPgDataSet::FieldReadOnly(int col) const
{
    // A column out of range counts as read-only, so no caller is invited to write to it.
    if (col < 0 || col >= FieldCount())
        return true;
    return std::find(readOnlyFields_.begin(), readOnlyFields_.end(), fieldNames_[col]) !=
           readOnlyFields_.end();
}

bool TPgDataSet::ReadRows(DbResult &res)
{
    fieldNames_.clear();
    fieldTypes_.clear();
    fieldTypeMods_.clear();
    rows_.clear();
    const int cols = res.Columns();
    // A table addressed by position reads "ctid" first and keeps it after the fields.
    const bool hidden = cols > 0 && res.ColumnName(0) == "ctid" && !IdentityColumns().empty() &&
                        IdentityColumns().front() < 0;
    // For result columns ctid, a, b the fields become a = 0 and b = 1, and each row holds a, b,
    // ctid. Field indexes therefore match cell indexes, and the extra cell lies at FieldCount().
    const int first = hidden ? 1 : 0;
    for (int c = first; c < cols; ++c) {
        fieldNames_.push_back(res.ColumnName(c));
        fieldTypes_.push_back(res.ColumnType(c));
        fieldTypeMods_.push_back(res.Raw() ? PQfmod(res.Raw(), c) : -1);
    }
    rows_.reserve(res.Rows());
    for (int r = 0; r < res.Rows(); ++r) {
        Row row;
        row.reserve(cols);
        for (int c = first; c < cols; ++c)
            row.push_back(res.IsNull(r, c) ? std::nullopt : std::optional<std::string>(res.Value(r, c)));
        if (hidden)
            row.push_back(res.Value(r, 0));
        rows_.push_back(std::move(row));
    }
    OnRead(res);
    return true;
}

bool TPgDataSet::Open()
{
    // Opening an open dataset reads nothing; Refresh is the call that reads again.
    if (Active())
        return true;
    failure_.Clear();
    if (!db_) {
        SetFailure("нет подключения к базе данных", "08003");
        return false;
    }
    std::string sql;
    std::vector<DbValue> params;
    if (!BuildSelect(sql, params))
        return false;
    DbResult res;
    if (!db_->Exec(sql, params, res)) {
        failure_ = db_->LastFailure();
        return false;
    }
    ReadRows(res);
    // The link value behind these rows is remembered, so OnMasterChanged can skip a read when the
    // master moves to a record with the same value.
    if (master_) {
        masterValueKnown_ = MasterValue(lastMasterValue_);
    }
    SetState(DsState::Browse);
    ApplySort();
    // RowsReset and AfterOpen go out while no row is current. SetCurrent then announces the first
    // one, and force makes it notify even for an empty result, where the index stays -1.
    current_ = -1;
    emit RowsReset();
    emit AfterOpen();
    SetCurrent(0, true);
    return true;
}

void TPgDataSet::Close()
{
    if (!Active())
        return;
    // Closing drops an unsaved edit or insert; whoever wants it stored must call Post first.
    if (Editing())
        Cancel();
    rows_.clear();
    fieldNames_.clear();
    fieldTypes_.clear();
    fieldTypeMods_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    // The sort field is not cleared here, so the next Open applies the same order again.
    masterValueKnown_ = false;
    SetState(DsState::Inactive);
    emit RowsReset();
    NotifyDataChanged();
}

std::vector<int> TPgDataSet::IdentityColumns() const
{
    // No columns means that rows have no identity of their own, and SameRecord then compares them
    // whole.
    return {};
}

bool TPgDataSet::SameRecord(const Row &a, const Row &b) const
{
    const std::vector<int> ids = IdentityColumns();
    // Without an identity a row is the same only when all its cells are equal, so a query's row
    // whose values changed on the server is not found again after a refresh.
    if (ids.empty())
        return a == b;
    for (int c : ids) {
        // Column -1 stands for the extra last cell: with 5 fields a row has 6 cells, and cell 5,
        // the ctid, is compared.
        const size_t i = c < 0 ? a.size() - 1 : static_cast<size_t>(c);
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return false;
    }
    return true;
}

bool TPgDataSet::Refresh()
{
    if (!Active()) {
        SetFailure("Набор данных " + name_ + " не открыт");
        return false;
    }
    // A pending edit is stored before the read, which would otherwise replace it. When it cannot
    // be stored, nothing is read.
    if (!CheckBrowseMode())
        return false;
    failure_.Clear();
    // A copy is needed, since ReadRows empties rows_ before the record is looked for.
    std::optional<Row> keep;
    if (current_ >= 0)
        keep = rows_[current_];
    const int oldIndex = current_;
    std::string sql;
    std::vector<DbValue> params;
    if (!BuildSelect(sql, params))
        return false;
    DbResult res;
    if (!db_ || !db_->Exec(sql, params, res)) {
        if (db_)
            failure_ = db_->LastFailure();
        return false;
    }
    ReadRows(res);
    if (master_)
        masterValueKnown_ = MasterValue(lastMasterValue_);
    ApplySort();
    // When the record is gone, the old index stands and SetCurrent clamps it: index 7 with 5 rows
    // left becomes 4.
    int found = oldIndex;
    if (keep) {
        for (int i = 0; i < RecordCount(); ++i)
            if (SameRecord(rows_[i], *keep)) {
                found = i;
                break;
            }
    }
    emit RowsReset();
    current_ = -1;
    SetCurrent(found < 0 ? 0 : found, true);
    return true;
}

bool TPgDataSet::CheckBrowseMode()
{
    // Moves, sorting and refreshes pass through here: a pending edit is posted, and when that
    // fails the caller gives up and the edit stays open.
    if (!Editing())
        return true;
    return Post();
}

bool TPgDataSet::First()
{
    if (!Active() || !CheckBrowseMode())
        return false;
    SetCurrent(0);
    return true;
}

bool TPgDataSet::Last()
{
    if (!Active() || !CheckBrowseMode())
        return false;
    SetCurrent(RecordCount() - 1);
    return true;
}

bool TPgDataSet::Next()
{
    if (!Active() || !CheckBrowseMode())
        return false;
    // On the last row the position stays and only eof_ is raised. With 3 rows, starting from index
    // 0, two calls reach index 2 and the third sets eof_. An empty set gets it at once, as -1 + 1
    // is not below 0.
    if (current_ + 1 >= RecordCount()) {
        eof_ = true;
        return true;
    }
    SetCurrent(current_ + 1);
    bof_ = false;
    return true;
}

bool TPgDataSet::Prior()
{
    if (!Active() || !CheckBrowseMode())
        return false;
    // The mirror of Next: on the first row, or with no row, the index stays and bof_ is raised.
    if (current_ <= 0) {
        bof_ = true;
        return true;
    }
    SetCurrent(current_ - 1);
    return true;
}

bool TPgDataSet::MoveTo(int row)
{
    // Unlike SetCurrent, an index out of range is refused here and not clamped.
    if (!Active() || row < 0 || row >= RecordCount())
        return false;
    // Staying on the same row must not post a pending edit, so this test comes before
    // CheckBrowseMode.
    if (row == current_)
        return true;
    if (!CheckBrowseMode())
        return false;
    SetCurrent(row);
    return true;
}

bool TPgDataSet::Locate(const std::string &field, const std::string &value, bool caseInsensitive)
{
    // The search runs over the rows in memory, from the first one in their present order, and
    // stops at the first match. Values are compared as text, so "1" does not find "1.0", and null
    // cells match nothing. False also comes back when the row was found but a pending edit could
    // not be posted.
    const int col = FieldIndex(field);
    if (!Active() || col < 0)
        return false;
    const QString v = QString::fromStdString(value);
    for (int i = 0; i < RecordCount(); ++i) {
        const auto &cell = rows_[i][col];
        if (!cell)
            continue;
        const bool eq = caseInsensitive ? QString::fromStdString(*cell).compare(v, Qt::CaseInsensitive) == 0
                                        : *cell == value;
        if (eq)
            return MoveTo(i);
    }
    return false;
}

bool TPgDataSet::Edit()
{
    if (!Active()) {
        SetFailure("Набор данных " + name_ + " не открыт");
        return false;
    }
    if (Editing())
        return true;
    if (!CanModify()) {
        SetFailure("Набор данных " + name_ + " только для чтения");
        return false;
    }
    // Editing an empty set starts a new row, so the caller may find the dataset in the insert
    // state afterwards.
    if (rows_.empty())
        return Append();
    // The copy is what Cancel puts back. It has to be taken before the first write to the row.
    orig_ = rows_[current_];
    modified_.assign(FieldCount(), false);
    SetState(DsState::Edit);
    return true;
}

bool TPgDataSet::Insert()
{
    if (!Active()) {
        SetFailure("Набор данных " + name_ + " не открыт");
        return false;
    }
    if (!CanModify()) {
        SetFailure("Набор данных " + name_ + " только для чтения");
        return false;
    }
    if (!CheckBrowseMode())
        return false;
    // The new row goes in front of the current one, or at index 0 when there is none.
    const int pos = current_ < 0 ? 0 : current_;
    // A new row must be as wide as the rows read. With none to measure, the width is the field
    // count plus one cell for ctid where needed: 4 fields without a primary key make 5.
    Row row(rows_.empty() ? FieldCount() + (IdentityColumns().size() == 1 && IdentityColumns()[0] < 0 ? 1 : 0)
                          : rows_.front().size());
    modified_.assign(FieldCount(), false);
    std::optional<std::string> mv;
    // A detail's new row starts with the master's link value, marked as modified so that the
    // INSERT sends it. Without it the stored row would not belong to the master's record.
    if (master_ && MasterValue(mv)) {
        const int dc = FieldIndex(detailField_);
        if (dc >= 0) {
            row[dc] = mv;
            modified_[dc] = true;
        }
    }
    beforeInsert_ = current_;
    // Row, index and flags are set before the first signal, so handlers already find the new row
    // in place.
    rows_.insert(rows_.begin() + pos, row);
    insertedAt_ = pos;
    current_ = pos;
    eof_ = bof_ = false;
    emit RowInsertedAt(pos);
    SetState(DsState::Insert);
    NotifyDataChanged();
    // The new row is the current one: grids and cards follow it.
    emit AfterScroll();
    return true;
}

bool TPgDataSet::Append()
{
    if (!Active()) {
        SetFailure("Набор данных " + name_ + " не открыт");
        return false;
    }
    // The pending edit has to be posted before current_ is moved: the check inside Insert would
    // otherwise run with an index past the last row.
    if (!CheckBrowseMode())
        return false;
    const int was = current_;
    current_ = RecordCount(); // Insert() places the row here
    if (!Insert()) {
        current_ = was;
        return false;
    }
    // Cancel returns to the row that was last before the append: 3 rows become 4, so 4 - 2 = 2.
    // For a set that was empty this gives -1, which Cancel takes as 0.
    beforeInsert_ = RecordCount() - 2;
    return true;
}

bool TPgDataSet::SetFieldValue(int col, const DbValue &v)
{
    if (col < 0 || col >= FieldCount()) {
        SetFailure("Поле не найдено в наборе данных " + name_);
        return false;
    }
    // Writing to a browsed record opens the edit by itself. On an empty set Edit appends a row, so
    // current_ may be tested only after this.
    if (state_ == DsState::Browse && !Edit())
        return false;
    if (!Editing() || current_ < 0)
        return false;
    // Only the copy in memory changes here. The mark in modified_ is what makes StoreRow send the
    // column.
    rows_[current_][col] = v.WireText();
    modified_[col] = true;
    emit FieldChanged(col);
    emit RowChangedAt(current_);
    return true;
}

bool TPgDataSet::StoreRow(bool, const Row &, const std::vector<bool> &, Row &)
{
    // The base dataset can store nothing. TPgTable overrides this and RemoveRow, while a query
    // keeps the refusal.
    SetFailure("Набор данных " + name_ + " только для чтения");
    return false;
}

bool TPgDataSet::RemoveRow(const Row &)
{
    SetFailure("Набор данных " + name_ + " только для чтения");
    return false;
}

bool TPgDataSet::Post()
{
    if (!Editing())
        return true;
    failure_.Clear();
    const bool inserting = state_ == DsState::Insert;
    Row out;
    changedElsewhere_ = false;
    if (!StoreRow(inserting, rows_[current_], modified_, out)) {
        if (changedElsewhere_)
            ShowStored(); // the edit is dropped: it was made on a record that is gone
        return false; // else it stays in edit or insert, as the platform does
    }
    // The row becomes what the server returned, so defaults and, for a table without a key, the
    // new ctid are in hand. The next edit is compared with these values and would fail on the
    // typed ones if the server had altered them.
    rows_[current_] = std::move(out);
    modified_.assign(FieldCount(), false);
    SetState(DsState::Browse);
    emit RowChangedAt(current_);
    emit AfterPost();
    NotifyDataChanged();
    // The row is stored by now; the result tells whether the read that follows succeeded.
    if (refreshAfterPost_)
        return Refresh();
    return true;
}

void TPgDataSet::Cancel()
{
    if (state_ == DsState::Edit) {
        rows_[current_] = orig_;
        SetState(DsState::Browse);
        emit RowChangedAt(current_);
        NotifyDataChanged();
    } else if (state_ == DsState::Insert) {
        // An inserted row exists only in memory, so it is simply taken out. The position goes back
        // to the row that was current before the insert.
        rows_.erase(rows_.begin() + insertedAt_);
        emit RowRemovedAt(insertedAt_);
        SetState(DsState::Browse);
        current_ = -2; // force the notification
        SetCurrent(beforeInsert_ < 0 ? 0 : beforeInsert_, true);
    }
}

bool TPgDataSet::Delete()
{
    if (!Active()) {
        SetFailure("Набор данных " + name_ + " не открыт");
        return false;
    }
    // A row not yet stored has nothing to delete in the database, so dropping it is enough.
    if (state_ == DsState::Insert) {
        Cancel();
        return true;
    }
    // The edit is undone first, because RemoveRow finds the record by the values read and typed
    // ones would not match.
    if (state_ == DsState::Edit)
        Cancel();
    if (current_ < 0) {
        SetFailure("Нет записи для удаления в наборе данных " + name_);
        return false;
    }
    failure_.Clear();
    changedElsewhere_ = false;
    if (!RemoveRow(rows_[current_])) {
        if (changedElsewhere_)
            ShowStored();
        return false;
    }
    const int at = current_;
    rows_.erase(rows_.begin() + at);
    emit RowRemovedAt(at);
    emit AfterDelete();
    current_ = -2;
    // The following row moves up into the place of the deleted one and becomes current. After the
    // last of 5 rows is deleted, index 4 is clamped to 3.
    SetCurrent(at, true);
    return true;
}

void TPgDataSet::ShowStored()
{
    // Refresh clears failure_, so the message is kept aside and put back after it.
    const DbFailure told = failure_;
    // The state must be back in browse before Refresh, whose CheckBrowseMode would otherwise post
    // the same edit again and end up here once more.
    if (state_ == DsState::Edit) {
        rows_[current_] = orig_;
        SetState(DsState::Browse);
    }
    // What the other workstation left is read whole; the message stays the one told.
    Refresh();
    failure_ = told;
}

void TPgDataSet::SortBy(const std::string &field, bool ascending)
{
    if (!CheckBrowseMode())
        return;
    // The order is remembered, and later reads apply it again. An empty name ends the sorting, but
    // the rows keep their present order until the next read.
    sortField_ = field;
    sortAsc_ = ascending;
    std::optional<Row> keep;
    if (current_ >= 0)
        keep = rows_[current_];
    ApplySort();
    int found = current_;
    // Sorting changes no values, so comparing whole rows finds the record at its new place. Among
    // identical rows the first one is taken.
    if (keep)
        for (int i = 0; i < RecordCount(); ++i)
            if (rows_[i] == *keep) {
                found = i;
                break;
            }
    emit RowsReset();
    current_ = -2;
    SetCurrent(found, true);
}

void TPgDataSet::ApplySort()
{
    // An unknown field, for instance after a query's text has changed, leaves the rows in the
    // order they were read.
    const int col = sortField_.empty() ? -1 : FieldIndex(sortField_);
    if (col < 0)
        return;
    const bool numeric = FieldIsNumeric(col);
    const bool asc = sortAsc_;
    // The stable sort keeps rows with equal values in the order they had before, which after a
    // table's read is key order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row &a, const Row &b) {
        const auto &x = a[col];
        const auto &y = b[col];
        // Ascending puts nulls first and descending puts them last. Two nulls must count as equal,
        // or the comparison would break the strict order that std::stable_sort requires.
        if (!x || !y) { // nulls sort before every value
            if (!x && !y)
                return false;
            return asc ? !x : !y;
        }
        int cmp;
        if (numeric) {
            const double dx = std::strtod(x->c_str(), nullptr), dy = std::strtod(y->c_str(), nullptr);
            cmp = dx < dy ? -1 : (dx > dy ? 1 : 0);
        } else {
            cmp = QString::fromStdString(*x).localeAwareCompare(QString::fromStdString(*y));
        }
        return asc ? cmp < 0 : cmp > 0;
    });
}

void TPgDataSet::SetMaster(TPgDataSet *master, const std::string &masterField, const std::string &detailField)
{
    // The old master is disconnected first; otherwise the detail would go on following it beside
    // the new one.
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    masterField_ = masterField;
    detailField_ = detailField;
    // A value remembered from the old link says nothing about the new one, so the next
    // LinksChanged reads again even if the values are equal. The rows in hand stay until then.
    masterValueKnown_ = false;
    if (master)
        connect(master, &TPgDataSet::LinksChanged, this, &TPgDataSet::OnMasterChanged);
}

bool TPgDataSet::MasterValue(std::optional<std::string> &value) const
{
    // False means there is no master at all. With one, the result is true, and an empty value says
    // that it is closed, has no current row, stands on an unsaved insert or has a null link.
    value.reset();
    if (!master_)
        return false;
    if (master_->Active() && master_->RecNo() >= 0 && master_->State() != DsState::Insert) {
        TPgField f = const_cast<TPgDataSet *>(master_.data())->FieldByName(masterField_);
        if (f.Exists() && !f.IsNull())
            value = f.AsString();
    }
    return true;
}

void TPgDataSet::OnMasterChanged()
{
    if (!Active())
        return;
    std::optional<std::string> v;
    MasterValue(v);
    // A master also signals after a post or a refresh. While the link value is the same, the
    // detail keeps its rows, position and pending edit.
    if (masterValueKnown_ && v == lastMasterValue_)
        return;
    if (Editing())
        Cancel(); // the row belonged to the master's previous record
    std::string sql;
    std::vector<DbValue> params;
    DbResult res;
    if (!BuildSelect(sql, params) || !db_->Exec(sql, params, res)) {
        if (db_ && db_->LastFailure().Failed())
            failure_ = db_->LastFailure();
        rows_.clear();
        emit RowsReset();
        current_ = -2;
        SetCurrent(0, true);
        return;
    }
    ReadRows(res);
    lastMasterValue_ = v;
    masterValueKnown_ = true;
    ApplySort();
    emit RowsReset();
    current_ = -2;
    SetCurrent(0, true);
}

// ---------------------------------------------------------------- TPgTable

TPgTable::TPgTable(TPgDatabase *db, const std::string &name, const std::string &schema,
                   const std::string &table, QObject *parent)
    : TPgDataSet(db, name, parent), schema_(schema), table_(table)
{
}

bool TPgTable::ReadKeys()
{
    DbResult res;
    // The key columns come in the order of the index, which BuildSelect uses for ORDER BY. For an
    // unknown table to_regclass gives null, so this returns no rows instead of failing.
    const std::string sql =
        "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
        "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary "
        "ORDER BY array_position(i.indkey::int2[], a.attnum)";
    if (!db_->Exec(sql, {QualifiedName()}, res)) {
        SetFailure(db_->LastFailure());
        return false;
    }
    keys_.clear();
    for (int r = 0; r < res.Rows(); ++r)
        keys_.push_back(res.Value(r, 0));
    DbResult exists;
    if (!db_->Exec("SELECT to_regclass($1) IS NOT NULL", {QualifiedName()}, exists)) {
        SetFailure(db_->LastFailure());
        return false;
    }
    // Columns declared NOT NULL are collected by name for FieldRequired.
    DbResult required;
    if (!db_->Exec("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 "
                   "AND NOT attisdropped AND attnotnull",
                   {QualifiedName()}, required)) {
        SetFailure(db_->LastFailure());
        return false;
    }
    required_.clear();
    for (int r = 0; r < required.Rows(); ++r)
        required_.push_back(required.Value(r, 0));
    // For a table that does not exist this stays false, so the keys are asked for again at the
    // next read, when the table may have been created.
    keysRead_ = exists.Value(0, 0) == "t";
    // Without a primary key a row is addressed by its physical position, which changes with each
    // update of the row; that is why StoreRow reads ctid back.
    useCtid_ = keys_.empty();
    return true;
}

bool TPgTable::FieldRequired(int col) const
{
    return col >= 0 && col < FieldCount() &&
           std::find(required_.begin(), required_.end(), fieldNames_[col]) != required_.end();
}

std::vector<int> TPgTable::IdentityColumns() const
{
    if (useCtid_)
        return {-1};
    std::vector<int> ids;
    for (const auto &k : keys_)
        ids.push_back(FieldIndex(k));
    return ids;
}

bool TPgTable::BuildSelect(std::string &sql, std::vector<DbValue> &params)
{
    // The keys decide whether ctid is selected, so they must be known before the text is built.
    // Once found they are kept for later reads.
    if (!keysRead_ && !ReadKeys())
        return false;
    sql = std::string("SELECT ") + (useCtid_ ? "ctid, " : "") + "* FROM " + QualifiedName();
    std::vector<std::string> conds;
    // The brackets keep an OR inside the filter from escaping the master condition: (a OR b) AND
    // link = $1.
    if (!filter_.empty())
        conds.push_back("(" + filter_ + ")");
    std::optional<std::string> mv;
    if (MasterValue(mv)) {
        if (mv) {
            // The number 1 is fixed, so params must come in empty, as it does from Open, Refresh
            // and OnMasterChanged.
            conds.push_back(QuoteIdent(DetailField()) + " = $1");
            params.push_back(DbValue(*mv));
        } else {
            // An empty link value selects no rows, where leaving the condition out would show the
            // details of all masters.
            conds.push_back("false");
        }
    }
    for (size_t i = 0; i < conds.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conds[i];
    // Key order keeps rows in the same places from one read to the next. Without a key the order
    // is whatever the server returns.
    if (!keys_.empty()) {
        sql += " ORDER BY ";
        for (size_t i = 0; i < keys_.size(); ++i)
            sql += (i ? ", " : "") + QuoteIdent(keys_[i]);
    }
    return true;
}

void TPgTable::OnRead(const DbResult &) {}

bool TPgTable::KeyCondition(const Row &row, std::string &where, std::vector<DbValue> &params) const
{
    where.clear();
    if (useCtid_) {
        // The row must carry its extra cell, and it must be filled: a row inserted but not yet
        // stored has no position to find it by.
        if (row.size() != fieldNames_.size() + 1 || !row.back())
            return false;
        // Numbering goes on after the values params already holds. An UPDATE that sets two columns
        // has used $1 and $2, so the position becomes $3.
        params.push_back(DbValue(*row.back()));
        where = "ctid = $" + std::to_string(params.size()) + "::tid";
        return true;
    }
    for (const auto &k : keys_) {
        const int c = FieldIndex(k);
        // A key column that is absent from the fields or null cannot pick out one record, so the
        // caller gets false and sends nothing.
        if (c < 0 || !row[c])
            return false;
        params.push_back(DbValue(*row[c]));
        where += (where.empty() ? "" : " AND ") + QuoteIdent(k) + " = $" + std::to_string(params.size());
    }
    return !where.empty();
}

void TPgTable::ReadCondition(const Row &row, std::string &where, std::vector<DbValue> &params) const
{
    // Each part begins with AND, so KeyCondition must have filled where first. IS NOT DISTINCT
    // FROM lets a null match a null; with a plain = a record holding one would always seem
    // changed. With $1 set and $2 as the key, three fields take $3 to $5.
    for (int c = 0; c < FieldCount() && c < static_cast<int>(row.size()); ++c) {
        params.push_back(row[c] ? DbValue(*row[c]) : DbValue::Null());
        const std::string n = "$" + std::to_string(params.size());
        where += " AND " + (ComparedAsText(fieldTypes_[c])
                                ? QuoteIdent(fieldNames_[c]) + "::text IS NOT DISTINCT FROM " + n + "::text"
                                : QuoteIdent(fieldNames_[c]) + " IS NOT DISTINCT FROM " + n);
    }
}

bool TPgTable::RowFromResult(const DbResult &res, Row &out) const
{
    if (res.Rows() < 1)
        return false;
    out.clear();
    // ctid comes first in the result and is moved to the end, giving the same layout as ReadRows.
    const int first = useCtid_ ? 1 : 0;
    for (int c = first; c < res.Columns(); ++c)
        out.push_back(res.IsNull(0, c) ? std::nullopt : std::optional<std::string>(res.Value(0, c)));
    if (useCtid_)
        out.push_back(res.Value(0, 0));
    return true;
}

bool TPgTable::StoreRow(bool inserting, const Row &row, const std::vector<bool> &modified, Row &out)
{
    std::vector<DbValue> params;
    std::string cols, vals, sets;
    for (int c = 0; c < FieldCount(); ++c) {
        // Only fields that were written are sent, so an INSERT leaves the others to the table's
        // defaults and an UPDATE does not touch them.
        if (!modified[c])
            continue;
        // The new values take the first placeholders; the conditions of an UPDATE are numbered
        // after them.
        params.push_back(row[c] ? DbValue(*row[c]) : DbValue::Null());
        const std::string n = "$" + std::to_string(params.size());
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(fieldNames_[c]);
        vals += (vals.empty() ? "" : ", ") + n;
        sets += (sets.empty() ? "" : ", ") + QuoteIdent(fieldNames_[c]) + " = " + n;
    }
    const std::string returning = std::string(" RETURNING ") + (useCtid_ ? "ctid, " : "") + "*";
    std::string sql;
    if (inserting) {
        sql = "INSERT INTO " + QualifiedName() +
              (cols.empty() ? std::string(" DEFAULT VALUES") : " (" + cols + ") VALUES (" + vals + ")") +
              returning;
    } else {
        // An edit that wrote no field succeeds without a statement, as a SET list may not be
        // empty.
        if (params.empty()) {
            out = row;
            return true;
        }
        // The record is found by the key it had before the edit, and only while it
        // still holds every value read: another workstation's change is never overwritten.
        std::string where;
        if (!KeyCondition(OriginalRow(), where, params)) {
            SetFailure("Нет ключа записи в таблице " + table_);
            return false;
        }
        ReadCondition(OriginalRow(), where, params);
        sql = "UPDATE " + QualifiedName() + " SET " + sets + " WHERE " + where + returning;
    }
    DbResult res;
    if (!db_->Exec(sql, params, res)) {
        SetFailure(db_->LastFailure());
        return false;
    }
    // An UPDATE that returns no row found no record with the old key and the old values. Only this
    // case raises changedElsewhere_, which makes Post drop the edit; after a failed insert the
    // typed row stays in hand.
    if (!RowFromResult(res, out)) {
        SetFailure(kChangedElsewhere);
        changedElsewhere_ = !inserting;
        return false;
    }
    return true;
}

bool TPgTable::RemoveRow(const Row &row)
{
    std::vector<DbValue> params;
    std::string where;
    if (!KeyCondition(row, where, params)) {
        SetFailure("Нет ключа записи в таблице " + table_);
        return false;
    }
    // A record changed since it was read is not deleted: the operator has not seen its present
    // values.
    ReadCondition(row, where, params);
    DbResult res;
    if (!db_->Exec("DELETE FROM " + QualifiedName() + " WHERE " + where, params, res)) {
        SetFailure(db_->LastFailure());
        return false;
    }
    // The statement itself succeeds when nothing matches, so the count is the only sign that the
    // record was changed or had gone.
    if (res.Affected() == 0) {
        SetFailure(kChangedElsewhere);
        changedElsewhere_ = true;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- TPgQuery

std::string TSqlLines::Text() const
{
    std::string s;
    // The newline between lines matters: an SQL comment started with two dashes ends with its own
    // line and does not swallow the next.
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i)
            s += '\n';
        s += lines_[i];
    }
    return s;
}

TPgQuery::TPgQuery(TPgDatabase *db, const std::string &name, QObject *parent) : TPgDataSet(db, name, parent)
{
    // A new statement closes the query and forgets the old statement's values, so
    // a value can never be bound to a statement it was not meant for.
    sql_.OnChange([this] {
        Close();
        params_.clear();
    });
}

TPgParam &TPgQuery::ParamByName(const std::string &name)
{
    // Names are kept in lower case, so :Id and :ID share one value. A name not used before gets a
    // new entry. The reference must not be kept across a change of the statement, which empties
    // params_.
    return params_[QString::fromStdString(name).toLower().toStdString()];
}

bool TPgQuery::Bind(std::string &sql, std::vector<DbValue> &params)
{
    const std::string text = sql_.Text();
    // A text of blanks alone is refused here with the query's name in the message, before anything
    // is sent.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        SetFailure("Нет текста запроса " + Name());
        return false;
    }
    ConvertedSql c = ConvertNamedParams(text);
    sql = c.Sql;
    params.clear();
    // Values are pushed in the order of c.Names, which gives each its placeholder in c.Sql. A name
    // that was not given a value stops the query instead of going out as null.
    for (const auto &n : c.Names) {
        auto it = params_.find(QString::fromStdString(n).toLower().toStdString());
        if (it == params_.end() || !it->second.Bound) {
            SetFailure("Не задано значение параметра " + n);
            return false;
        }
        params.push_back(it->second.Value);
    }
    return true;
}

bool TPgQuery::BuildSelect(std::string &sql, std::vector<DbValue> &params)
{
    return Bind(sql, params);
}

bool TPgQuery::ExecSQL()
{
    // This is for statements run for their effect: result rows are not kept, and the dataset's
    // state and rows stay as they are.
    std::string sql;
    std::vector<DbValue> params;
    if (!db_) {
        SetFailure("нет подключения к базе данных", "08003");
        return false;
    }
    if (!Bind(sql, params))
        return false;
    DbResult res;
    if (!db_->Exec(sql, params, res)) {
        SetFailure(db_->LastFailure());
        return false;
    }
    // Set on success only; after a failure it still holds the count of the statement before.
    affected_ = res.Affected();
    return true;
}

// ---------------------------------------------------------------- TPgDataSource

TPgDataSource::TPgDataSource(const std::string &name, TPgDataSet *ds, QObject *parent)
    : QObject(parent), name_(name), ds_(ds)
{
    setObjectName(QString::fromStdString(name));
    // A source made without a dataset is connected to nothing and gets no notifications.
    if (ds) {
        connect(ds, &TPgDataSet::DataChanged, this, &TPgDataSource::DataChange);
        connect(ds, &TPgDataSet::StateChanged, this, &TPgDataSource::StateChange);
    }
}
