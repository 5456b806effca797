#pragma once

// Qt views over the dataset layer: a table model for grids, a look-up delegate
// and a look-up combo box, and a binder that ties single-value widgets (edits,
// memos, check boxes, labels) to fields of the current row.

#include "operations/dataset.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

class QAbstractItemView;
class QTableView;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QLabel;

struct DataSetColumn {
    std::string Field;
    QString Title;
    bool ReadOnly = false;
};

// Display texts of stored values: reals with a decimal comma and no digit
// grouping, date-times "dd.MM.yyyy HH:mm:ss", booleans as check marks.
QString DisplayText(TPgDataSet *ds, int col, int row);
// A typed text for a field: either decimal separator is taken for numbers.
DbValue ValueFromInput(TPgDataSet *ds, int col, const QVariant &input);
// Why a value typed into the field cannot be stored, in the operator's words ("" when
// it can): no number, or one outside the column's range, where a number belongs; no
// date and time where one belongs; a text longer than the column takes; nothing in a
// column that must hold a value. `title` names the field as the grid shows it.
std::string InputRefusal(TPgDataSet *ds, int col, const QVariant &input, const QString &title);

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Without columns every field is shown under its own name.
    explicit DataSetModel(TPgDataSet *ds, std::vector<DataSetColumn> columns = {}, QObject *parent = nullptr);

    TPgDataSet *DataSet() const { return ds_; }
    int FieldOfColumn(int column) const;
    // A grid that never edits (whole-row selection lists).
    void SetReadOnly(bool on) { readOnly_ = on; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A click on a column title sorts the dataset by that column on the client.
    void sort(int column, Qt::SortOrder order) override;
    // While off the grid shows no rows: what it would show belongs to no record the
    // operator has chosen.
    void SetRowsShown(bool shown);
    bool RowsShown() const { return rowsShown_; }

protected:
    // A typed value the column's type allows, asked before it is stored; false keeps the
    // stored value (the refusal is told by the override).
    virtual bool AcceptInput(const std::string & /*field*/, const QVariant & /*value*/) { return true; }

private:
    QPointer<TPgDataSet> ds_;
    std::vector<DataSetColumn> columns_;
    bool readOnly_ = false;
    bool rowsShown_ = true;
};

// Keeps the view's current row and the dataset's current row the same.
// Widens every column whose title, or a number (a barcode, a quantity, a date) in its
// first rows, would be cut, now and whenever the model's rows, columns or titles
// change; a column wide enough keeps its width. A name may still end in "...".
void FitHeaderTitles(QTableView *view);
// Digits with their signs and separators: a number, a barcode, a date or a time (never
// to be cut in a cell, unlike a name).
bool IsNumberText(const QString &text);
void BindTableView(QTableView *view, DataSetModel *model);
// Stores the value still being typed in a cell of the grid (the editor open, its value
// not yet handed over) into the record, and closes the editor; false when no cell was
// being edited.
bool CommitOpenCell(QAbstractItemView *view);

// Edits a grid cell by choosing one value of a list dataset's field.
class LookupDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    LookupDelegate(TPgDataSet *list, const std::string &listField, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QPointer<TPgDataSet> list_;
    std::string listField_;
};

// A combo box showing `listField` of the list dataset; choosing an entry stores
// its `keyField` (the shown field when empty) into `field` of the bound dataset.
class DbLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget *parent = nullptr);
    void Bind(TPgDataSet *ds, const std::string &field, TPgDataSet *list, const std::string &listField,
              const std::string &keyField = {});
    void Reload();

signals:
    // After a choice was stored (the "close-up" of a look-up box).
    void ValueChosen();

private:
    void ShowCurrent();

    QPointer<TPgDataSet> ds_, list_;
    std::string field_, listField_, keyField_;
    std::vector<std::string> keys_;
    bool loading_ = false;
};

// Ties widgets to fields of a dataset's current row.
class DataWidgetBinder : public QObject
{
    Q_OBJECT
public:
    explicit DataWidgetBinder(TPgDataSet *ds, QObject *parent = nullptr);
    void Bind(QLineEdit *w, const std::string &field);
    void Bind(QPlainTextEdit *w, const std::string &field);
    void Bind(QCheckBox *w, const std::string &field);
    void Bind(QLabel *w, const std::string &field);
    void Load();

private:
    struct Binding {
        QPointer<QWidget> W;
        std::string Field;
    };
    void Store(QWidget *w, const DbValue &v);

    QPointer<TPgDataSet> ds_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
};
