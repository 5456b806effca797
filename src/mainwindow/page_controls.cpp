/*
 * Supplies the event filters, grid set-up and small builders from which the data pages are put
 * together. Keyboard and focus events reach the filters before the widget does; the filters call a
 * handler or post the dataset, and a failed post is shown to the user. Grids built here own their
 * models, and the filters are children of the widget they watch, so a page has nothing to release
 * itself. Grid posting needs two routes, because a cell's editor takes the focus and the keys away
 * from the grid.
 */
#include "mainwindow/page_controls.h"

#include "operations/db_navigator.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <vector>

namespace
{

bool IsEnter(const QEvent *e)
{
    // The type is tested first because the cast below is valid only for key events.
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<const QKeyEvent *>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

// Accepts null, which is what a QPointer gives once its dataset is gone. Outside an edit it does
// nothing, so calling it twice for the same leaving is harmless.
void PostIfEditing(TPgDataSet *ds)
{
    if (ds && ds->Editing() && !ds->Post())
        ShowPostFailure(ds);
}

class EnterKeyFilter : public QObject
{
public:
    EnterKeyFilter(QObject *parent, std::function<void()> handler)
        : QObject(parent), handler_(std::move(handler))
    {
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Anything but Enter goes on to the widget untouched; Enter stops here, so the widget's
        // own reaction to it does not happen.
        if (!IsEnter(e))
            return false;
        handler_();
        return true;
    }

private:
    std::function<void()> handler_;
};

class LeaveFilter : public QObject
{
public:
    // The parts are kept as QPointers, so a part destroyed before the field turns to null instead
    // of dangling.
    LeaveFilter(QObject *parent, std::function<void()> store, std::initializer_list<QWidget *> parts)
        : QObject(parent), store_(std::move(store)), parts_(parts.begin(), parts.end())
    {
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::FocusOut)
            return false;
        // A list or menu of the field's own, or another window in front, is no leaving:
        // the focus comes back to the field.
        const Qt::FocusReason r = static_cast<QFocusEvent *>(e)->reason();
        if (r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason)
            return false;
        // Nor is a move to a control that is part of the field (the focus has gone there
        // when the field hears it lost it).
        QWidget *now = QApplication::focusWidget();
        // The test of `now` comes first: with no focus widget, a part already destroyed would
        // compare equal to null and hide a real leaving.
        if (now && std::any_of(parts_.begin(), parts_.end(), [now](const QPointer<QWidget> &p) { return p == now; }))
            return false;
        // The store runs first and false is returned, so the field still handles its own loss of
        // focus.
        store_();
        return false;
    }

private:
    std::function<void()> store_;
    std::vector<QPointer<QWidget>> parts_;
};

// Posts on keys and focus changes that reach the grid itself; those inside a cell's editor are
// handled in PostOnEnterAndExit.
class GridPostFilter : public QObject
{
public:
    GridPostFilter(QAbstractItemView *grid, TPgDataSet *ds) : QObject(grid), grid_(grid), ds_(ds) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (IsEnter(e)) {
            PostIfEditing(ds_);
        } else if (e->type() == QEvent::FocusOut) {
            // A cell's own editor is part of the grid.
            QWidget *now = QApplication::focusWidget();
            // No focus widget at all counts as leaving, so the record is posted then too.
            if (!now || !grid_->isAncestorOf(now))
                PostIfEditing(ds_);
        }
        // Nothing is swallowed: the grid still acts on the key or the focus change after the post.
        return false;
    }

private:
    QAbstractItemView *grid_;
    QPointer<TPgDataSet> ds_;
};

} // namespace

// ---------------------------------------------------------------- TDbDropDownCombo

TDbDropDownCombo::TDbDropDownCombo(QWidget *parent) : DbLookupComboBox(parent) {}

void TDbDropDownCombo::showPopup()
{
    // With no function set the list opens freely. Opening from the keyboard comes through here as
    // well, so the check cannot be bypassed that way.
    if (BeforeDropDown && !BeforeDropDown())
        return;
    DbLookupComboBox::showPopup();
}

void TDbDropDownCombo::wheelEvent(QWheelEvent *e)
{
    // An ignored wheel event passes to the parent widget, so the page under the pointer can scroll
    // while the value stays as it is.
    e->ignore();
}

void TDbDropDownCombo::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // In an editable box only Up and Down open the list; Home, for example, goes on to the
        // base class, whereas in a box without typing it opens the list too.
        if (!isEditable() || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
            showPopup();
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    DbLookupComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------- grids

QTableView *MakeDataGrid(QWidget *parent, const char *name, DataSetModel *model, bool readOnly)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    // The grid becomes the model's owner, so callers can pass a freshly made model and forget it.
    model->setParent(grid);
    model->SetReadOnly(readOnly);
    BindTableView(grid, model);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // Row height follows the font: a font 16 pixels high gives rows of 22.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    if (readOnly) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    } else {
        grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    }
    return grid;
}

void PostOnEnterAndExit(QAbstractItemView *grid, TPgDataSet *ds)
{
    grid->installEventFilter(new GridPostFilter(grid, ds));
    // The connection below can outlive the dataset; the guard then hands null to PostIfEditing. It
    // is made on the delegate the grid has now, so a delegate set later would not be heard.
    QPointer<TPgDataSet> guard(ds);
    // Enter inside a cell's editor ends the editing with a "submit" hint. A click
    // elsewhere while a cell is being edited takes the focus from the editor, not
    // from the grid: the editor stores its value and closes without a hint.
    QObject::connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, grid,
                     [guard, grid](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                         QWidget *now = QApplication::focusWidget();
                         const bool left = hint == QAbstractItemDelegate::NoHint && now && now != grid &&
                                           !grid->isAncestorOf(now);
                         // Tab closes the editor with a hint to edit the next cell and matches
                         // neither case, so the record stays in edit while the user goes along the
                         // row.
                         if (hint == QAbstractItemDelegate::SubmitModelCache || left)
                             PostIfEditing(guard);
                     });
}

void SortByTitleClick(QTableView *grid, DataSetModel *model)
{
    QHeaderView *h = grid->horizontalHeader();
    h->setSectionsClickable(true);
    // Section -1 means that no title carries the indicator before the first click.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setSortIndicatorShown(true);
    // The grid's own record of the indicator: whatever the header did on the click,
    // the indicator ends as this says.
    struct Indicator {
        int Section = -1;
        Qt::SortOrder Order = Qt::AscendingOrder;
    };
    // Shared ownership keeps the record alive with the lambda after this function has returned.
    auto state = std::make_shared<Indicator>();
    QObject::connect(h, &QHeaderView::sectionClicked, grid, [h, model, state](int section) {
        // Clicks on column 2, 2, 2 and then 3 give ascending, descending, ascending and ascending:
        // another column starts afresh.
        state->Order = state->Section == section && state->Order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                       : Qt::AscendingOrder;
        state->Section = section;
        h->setSortIndicator(section, state->Order);
        // The dataset is asked for at each click, after the indicator was set, so the title
        // toggles even when there is nothing to sort.
        TPgDataSet *ds = model->DataSet();
        if (!ds || !ds->Active() || ds->RecordCount() < 2)
            return;
        model->sort(section, state->Order);
    });
}

void OnEnterKey(QWidget *w, std::function<void()> handler)
{
    w->installEventFilter(new EnterKeyFilter(w, std::move(handler)));
}

void StoreOnLeave(QWidget *w, std::function<void()> store, std::initializer_list<QWidget *> parts)
{
    w->installEventFilter(new LeaveFilter(w, std::move(store), parts));
}

QPushButton *PageButton(QWidget *parent, const char *name, const char *caption)
{
    return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

// Hands the two controls back through `edit` and `clear`, so signals can be connected only after
// the call. The returned row has no parent until the caller adds it to a layout.
QHBoxLayout *FilterRow(QWidget *parent, const char *editName, QLineEdit *&edit, const char *clearName,
                       QPushButton *&clear)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("Фильтр"), parent));
    edit = Named(new QLineEdit(parent), editName);
    clear = PageButton(parent, clearName, "Х");
    row->addWidget(edit, 1);
    row->addWidget(clear);
    // Clearing a filled edit sends textChanged, so whoever filters on that signal needs no
    // separate handling of the button.
    QObject::connect(clear, &QPushButton::clicked, edit, &QLineEdit::clear);
    return row;
}

QLabel *PageHeading(QWidget *parent, const char *text)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

std::vector<DataSetColumn> VideoHistoryColumns()
{
    return {{"video_index", "№", true},
            {"video_mtime", "Дата/время", true},
            {"video_orders_num", "№ наряда", true},
            {"video_orders_executor_name", "Исполнитель", true},
            {"video_oper", "Операция", true},
            {"video_oper_quantity", "Количество", true},
            {"video_loading", "Погрузка", true},
            {"video_pallete_num", "№ палеты", true}};
}

// The hints go to buttons 5 to 8 in the order of the parameters; `n` must not be null.
void NavigatorHints(TDBNavigatoor *n, const char *add, const char *del, const char *post, const char *refresh)
{
    n->Button(5)->setToolTip(QString::fromUtf8(add));
    n->Button(6)->setToolTip(QString::fromUtf8(del));
    n->Button(7)->setToolTip(QString::fromUtf8(post));
    n->Button(8)->setToolTip(QString::fromUtf8(refresh));
}
