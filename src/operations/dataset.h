#pragma once

// The dataset layer over libpq that the data pages, the order queue and the
// records work on: editable table datasets addressed by key, query datasets with
// replaceable SQL and named parameters, a current row, the states browse, edit
// and insert, post/cancel/delete/refresh that keep the current row, client-side
// sort, master-detail links and change signals. Every failure is a result: a
// false return with LastFailure() holding SQLSTATE and message; nothing throws.

#include "operations/db_connection.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class DsState { Inactive, Browse, Edit, Insert };

class TPgDataSet;

// A column of the current row (or of a given row), by position.
class TPgField
{
public:
    TPgField(TPgDataSet *ds, int col, int row = -1) : ds_(ds), col_(col), row_(row) {}

    bool Exists() const;
    std::string FieldName() const;
    bool IsNull() const;
    std::string AsString() const;
    QString AsQString() const { return QString::fromStdString(AsString()); }
    // Lenient like the platform: leading blanks skipped, digits up to the first
    // other character; no digits give 0.
    int AsInteger() const;
    int64_t AsInt64() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QVariant AsVariant() const; // typed by the column's type; null is an invalid QVariant

    // Stores a value into the current row; a browsing dataset goes into edit
    // first. False when there is no such field or no row to edit.
    bool SetValue(const DbValue &v);
    bool Clear() { return SetValue(DbValue::Null()); }

private:
    const std::optional<std::string> *Cell() const;

    TPgDataSet *ds_;
    int col_;
    int row_;
};

// One named parameter of a query.
struct TPgParam {
    DbValue Value;
    bool Bound = false;
    void Set(const DbValue &v)
    {
        Value = v;
        Bound = true;
    }
    void SetAsInteger(int64_t v) { Set(DbValue(static_cast<long long>(v))); }
    void SetAsFloat(double v) { Set(DbValue(v)); }
    void SetAsString(const std::string &v) { Set(DbValue(v)); }
    void SetAsDateTime(const QDateTime &v) { Set(DbValue(v)); }
    void SetAsBoolean(bool v) { Set(DbValue(v)); }
    void SetNull() { Set(DbValue::Null()); }
};

class TPgDataSet : public QObject
{
    Q_OBJECT
public:
    using Row = std::vector<std::optional<std::string>>;

    TPgDataSet(TPgDatabase *db, const std::string &name, QObject *parent = nullptr);
    ~TPgDataSet() override;

    const std::string &Name() const { return name_; }
    TPgDatabase *Database() const { return db_; }
    void SetDatabase(TPgDatabase *db) { db_ = db; }

    bool Open();
    void Close();
    bool Active() const { return state_ != DsState::Inactive; }
    DsState State() const { return state_; }
    bool Editing() const { return state_ == DsState::Edit || state_ == DsState::Insert; }
    // Re-reads the rows; the current row stays the same record where it still exists.
    bool Refresh();

    // Rows and moving.
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int RecNo() const { return current_; } // 0-based; -1 when empty
    bool IsEmpty() const { return rows_.empty(); }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool MoveTo(int row);
    // Moves to the first row whose field equals the value (as text; optionally
    // ignoring case); false and no move when none does.
    bool Locate(const std::string &field, const std::string &value, bool caseInsensitive = false);

    // Fields.
    int FieldCount() const { return static_cast<int>(fieldNames_.size()); }
    const std::vector<std::string> &FieldNames() const { return fieldNames_; }
    int FieldIndex(const std::string &name) const;
    unsigned FieldType(int col) const { return col >= 0 && col < FieldCount() ? fieldTypes_[col] : 0; }
    // The column's type modifier as the server reports it (-1: none); for a text of
    // at most n characters it is n + 4.
    int FieldTypeMod(int col) const { return col >= 0 && col < FieldCount() ? fieldTypeMods_[col] : -1; }
    // The column must hold a value (NOT NULL in its table).
    virtual bool FieldRequired(int /*col*/) const { return false; }
    bool FieldIsNumeric(int col) const;
    TPgField FieldByName(const std::string &name) { return TPgField(this, FieldIndex(name)); }
    TPgField Field(int col, int row = -1) { return TPgField(this, col, row); }
    const Row *RowAt(int row) const { return row >= 0 && row < RecordCount() ? &rows_[row] : nullptr; }
    void SetReadOnlyField(const std::string &name) { readOnlyFields_.push_back(name); }
    bool FieldReadOnly(int col) const;

    // Editing.
    virtual bool CanModify() const { return false; }
    bool Edit();
    bool Insert(); // a new row before the current one
    bool Append(); // a new row at the end
    bool Post();
    void Cancel();
    bool Delete();
    // Posts when editing; used before moves, as the platform does.
    bool CheckBrowseMode();
    bool SetFieldValue(int col, const DbValue &v);

    // Client-side sort by one field; empty clears it (the rows keep their order
    // until the next read). The current record stays current.
    void SortBy(const std::string &field, bool ascending = true);
    const std::string &SortField() const { return sortField_; }
    bool SortAscending() const { return sortAsc_; }

    // Master-detail: this dataset shows only the rows whose `detailField` equals
    // the master's current `masterField`, follows the master's moves, and a new
    // row takes the master's value.
    void SetMaster(TPgDataSet *master, const std::string &masterField, const std::string &detailField);
    TPgDataSet *Master() const { return master_; }

    const DbFailure &LastFailure() const { return failure_; }

signals:
    void DataChanged();  // the current record, or what it shows, changed
    void LinksChanged(); // the same, sent to detail datasets just before
    void StateChanged();
    void AfterScroll();
    void AfterOpen();
    void AfterPost();
    void AfterDelete();
    void RowsReset(); // every row may have changed
    void RowChangedAt(int row);
    void RowInsertedAt(int row);
    void RowRemovedAt(int row);
    void FieldChanged(int col);

protected:
    // The statement that reads the rows, with its parameters. False (with the
    // failure set) when it cannot be built.
    virtual bool BuildSelect(std::string &sql, std::vector<DbValue> &params) = 0;
    // Stores the current row; on success `out` is the row as stored.
    virtual bool StoreRow(bool inserting, const Row &row, const std::vector<bool> &modified, Row &out);
    virtual bool RemoveRow(const Row &row);
    virtual void OnRead(const DbResult &) {}
    // Re-reads after a post when set.
    bool refreshAfterPost_ = false;
    // Set by StoreRow or RemoveRow when the record no longer held what was read: the
    // edit is dropped and the rows are read again, so the grid shows what is stored.
    bool changedElsewhere_ = false;

    void SetFailure(const std::string &message, const std::string &sqlState = {});
    void SetFailure(const DbFailure &f) { failure_ = f; }
    // The value the detail link asks for; nullopt when there is no master link.
    bool MasterValue(std::optional<std::string> &value) const;
    const std::string &DetailField() const { return detailField_; }
    const Row &OriginalRow() const { return orig_; }

    TPgDatabase *db_;
    std::vector<std::string> fieldNames_;
    std::vector<unsigned> fieldTypes_;
    std::vector<int> fieldTypeMods_;
    std::vector<Row> rows_;

private:
    bool ReadRows(DbResult &res);
    void ShowStored();
    void SetState(DsState s);
    void NotifyDataChanged();
    void SetCurrent(int row, bool force = false);
    void ApplySort();
    void OnMasterChanged();
    bool SameRecord(const Row &a, const Row &b) const;
    virtual std::vector<int> IdentityColumns() const;

    std::string name_;
    DsState state_ = DsState::Inactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    Row orig_; // the row before Edit
    std::vector<bool> modified_;
    int insertedAt_ = -1;
    int beforeInsert_ = -1;
    std::vector<std::string> readOnlyFields_;
    std::string sortField_;
    bool sortAsc_ = true;
    QPointer<TPgDataSet> master_;
    std::string masterField_, detailField_;
    std::optional<std::string> lastMasterValue_;
    bool masterValueKnown_ = false;
    DbFailure failure_;
};

// A table of the database, read whole (or through a fixed filter), ordered by its
// primary key and edited row by row through it. A table without a primary key is
// addressed by the row's physical position (ctid).
class TPgTable : public TPgDataSet
{
    Q_OBJECT
public:
    TPgTable(TPgDatabase *db, const std::string &name, const std::string &schema, const std::string &table,
             QObject *parent = nullptr);

    const std::string &TableName() const { return table_; }
    std::string QualifiedName() const { return QuoteIdent(schema_) + "." + QuoteIdent(table_); }
    // A fixed condition written by the program (never from input), e.g. "users_group_id <> 1".
    void SetFilter(const std::string &condition) { filter_ = condition; }
    void SetRefreshAfterPost(bool on) { refreshAfterPost_ = on; }
    const std::vector<std::string> &KeyFields() const { return keys_; }
    bool CanModify() const override { return true; }
    bool FieldRequired(int col) const override;

protected:
    bool BuildSelect(std::string &sql, std::vector<DbValue> &params) override;
    bool StoreRow(bool inserting, const Row &row, const std::vector<bool> &modified, Row &out) override;
    bool RemoveRow(const Row &row) override;
    void OnRead(const DbResult &res) override;

private:
    std::vector<int> IdentityColumns() const override;
    bool ReadKeys();
    bool KeyCondition(const Row &row, std::string &where, std::vector<DbValue> &params) const;
    // " AND" a condition per field that holds only while the record holds the row's values.
    void ReadCondition(const Row &row, std::string &where, std::vector<DbValue> &params) const;
    bool RowFromResult(const DbResult &res, Row &out) const;

    std::string schema_, table_, filter_;
    std::vector<std::string> keys_;
    std::vector<std::string> required_; // the NOT NULL columns
    bool keysRead_ = false;
    bool useCtid_ = false;
};

// Lines of SQL text, as the query components keep them.
class TSqlLines
{
public:
    void Clear()
    {
        lines_.clear();
        if (onChange_)
            onChange_();
    }
    void Add(const std::string &line)
    {
        lines_.push_back(line);
        if (onChange_)
            onChange_();
    }
    void SetText(const std::string &text)
    {
        lines_ = {text};
        if (onChange_)
            onChange_();
    }
    std::string Text() const;
    int Count() const { return static_cast<int>(lines_.size()); }
    void OnChange(std::function<void()> f) { onChange_ = std::move(f); }

private:
    std::vector<std::string> lines_;
    std::function<void()> onChange_;
};

// A query with replaceable SQL and ":name" parameters bound by value. Opened it
// holds the rows of a SELECT (or none for another statement); it is not editable.
class TPgQuery : public TPgDataSet
{
    Q_OBJECT
public:
    TPgQuery(TPgDatabase *db, const std::string &name, QObject *parent = nullptr);

    TSqlLines &SQL() { return sql_; }
    std::string SqlText() const { return sql_.Text(); }
    // The parameter of that name (created when missing); names compare ignoring case.
    TPgParam &ParamByName(const std::string &name);
    void ClearParams() { params_.clear(); }
    // Runs a statement that returns no rows; the query stays closed.
    bool ExecSQL();
    int64_t RowsAffected() const { return affected_; }

protected:
    bool BuildSelect(std::string &sql, std::vector<DbValue> &params) override;
    void OnRead(const DbResult &res) override { affected_ = res.Affected(); }

private:
    bool Bind(std::string &sql, std::vector<DbValue> &params);

    TSqlLines sql_;
    std::map<std::string, TPgParam> params_; // keys in lower case
    int64_t affected_ = 0;
};

// The link through which grids, look-ups, navigators and master-detail links
// reach a dataset ("<dataset>_Source").
class TPgDataSource : public QObject
{
    Q_OBJECT
public:
    TPgDataSource(const std::string &name, TPgDataSet *ds, QObject *parent = nullptr);
    const std::string &Name() const { return name_; }
    TPgDataSet *DataSet() const { return ds_; }

signals:
    void DataChange();
    void StateChange();

private:
    std::string name_;
    QPointer<TPgDataSet> ds_;
};

// Whether a type oid is a number (for sorting, alignment and conversion).
bool PgTypeIsNumeric(unsigned oid);
