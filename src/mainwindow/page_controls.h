#pragma once

// Small pieces the data pages of the main window share: a look-up box that can
// refuse to open, a grid model whose typed values pass a check first, and the
// grid habits of the pages (Enter and leaving post, a title click sorts).

#include "operations/dataset_model.h"

#include <functional>
#include <initializer_list>

class QAbstractItemView;
class QHBoxLayout;
class QLineEdit;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;
class TDBNavigatoor;

// A control with its component name.
template <class T> T *Named(T *w, const char *name)
{
    w->setObjectName(name);
    return w;
}
QPushButton *PageButton(QWidget *parent, const char *name, const char *caption);
// The "Фильтр" line above a list: the caption, the filter edit and its clear button "Х",
// which empties the edit.
QHBoxLayout *FilterRow(QWidget *parent, const char *editName, QLineEdit *&edit, const char *clearName,
                       QPushButton *&clear);
// The bold heading of a tab.
QLabel *PageHeading(QWidget *parent, const char *text);
// The hints of a navigator's add, delete, confirm and refresh buttons.
void NavigatorHints(TDBNavigatoor *n, const char *add, const char *del, const char *post,
                    const char *refresh);
// The columns of the video history grids of the storage unit and the item.
std::vector<DataSetColumn> VideoHistoryColumns();

// A look-up box whose list opens only when `BeforeDropDown` allows it; the wheel
// and the arrow keys open the list instead of changing the value behind it.
class TDbDropDownCombo : public DbLookupComboBox
{
    Q_OBJECT
public:
    explicit TDbDropDownCombo(QWidget *parent = nullptr);
    std::function<bool()> BeforeDropDown;
    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

// A grid model that asks `Guard` before it stores a typed value the column's type
// allows; a refused value is not stored and the cell shows the stored value again.
class TGuardedDataSetModel : public DataSetModel
{
    Q_OBJECT
public:
    using DataSetModel::DataSetModel;
    std::function<bool(const std::string &field, const QVariant &value)> Guard;

protected:
    bool AcceptInput(const std::string &field, const QVariant &value) override
    {
        return !Guard || Guard(field, value);
    }
};

// A grid over the model that follows the dataset's current row. A read-only grid
// selects whole rows and never edits; an editable one edits on a key or a second
// click, so a double click stays free for the page.
QTableView *MakeDataGrid(QWidget *parent, const char *name, DataSetModel *model, bool readOnly);
// Enter in the grid (also the one that ends a cell's editing), or the focus leaving
// it, posts the dataset when it is being edited or inserted.
void PostOnEnterAndExit(QAbstractItemView *grid, TPgDataSet *ds);
// A click on a column title toggles the title's sort indicator (ascending first)
// and sorts the dataset on the client by that column; nothing is sorted while the
// dataset is closed or holds fewer than two rows.
void SortByTitleClick(QTableView *grid, DataSetModel *model);
// Enter or Return in the widget calls `handler`; the key itself is swallowed.
void OnEnterKey(QWidget *w, std::function<void()> handler);
// The focus leaving the field (by Tab or a click elsewhere in the window) calls `store`:
// a card's field stores what was typed into it the way its Enter does, so the field
// never shows a value the database does not hold. A move to one of `parts` (a control that
// belongs to the field, as a tick that shows a password) is no leaving.
void StoreOnLeave(QWidget *w, std::function<void()> store, std::initializer_list<QWidget *> parts = {});
