/*
 * Drives the rows of one dataset from eight buttons and turns its failures into text for the
 * operator. A click first stores the cell still open in the grid, then runs the handler in that
 * button's slot, which is a default action or one a page has set. The default actions reach the
 * dataset through the data source and do nothing without one. Failed adds, deletes and posts are
 * logged with the server's details, while the box shows only the meaning worked out from the
 * SQLSTATE code.
 */
#include "operations/db_navigator.h"

#include "base/ok_dialog.h"
#include "operations/dataset_model.h"
#include "operations/db_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace
{

// DbMainWindow() can yield the marker DB_NO_WINDOW, which is not a real widget, so it must become
// a null parent before it reaches the dialog.
bool DefaultConfirm(QWidget *owner, const QString &text, const QString &caption)
{
    return ShowOkDialog(owner == DB_NO_WINDOW ? nullptr : owner, text, caption);
}

} // namespace

TDBNavigatoor::TDBNavigatoor(QWidget *parent) : QFrame(parent), Confirm(DefaultConfirm)
{
    resize(384, 44);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QStyle::StandardPixmap pictures[8] = {QStyle::SP_MediaSkipBackward,   QStyle::SP_MediaSeekBackward,
                                                QStyle::SP_MediaSeekForward,    QStyle::SP_MediaSkipForward,
                                                QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,
                                                QStyle::SP_DialogApplyButton,   QStyle::SP_BrowserReload};
    for (int i = 0; i < 8; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString("sBitBtn%1").arg(i + 1));
        b->setFixedSize(48, 44);
        b->setIcon(style()->standardIcon(pictures[i]));
        b->setIconSize(QSize(32, 32));
        b->setAutoRaise(true);
        row->addWidget(b);
        buttons_[i] = b;
        // The handler is looked up at click time, so one replaced later through SetHandler takes
        // effect without reconnecting the button.
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (!DataSet())
                return; // without a data source the buttons do nothing
            // The buttons take no focus: a cell's editor is still open with what was typed.
            CommitOpenCell(grid_);
            handlers_[i]();
        });
        // The four movement buttons start hidden, but their handlers exist and Button(1) to
        // Button(4) still return them.
        if (i < 4)
            b->hide();
    }
    // The order must match the pictures above: slot i serves sBitBtn(i+1), so DeleteRow in slot 5
    // belongs to the trash icon on sBitBtn6.
    handlers_ = {[this] { MoveFirst(); }, [this] { MovePrior(); },  [this] { MoveNext(); },
                 [this] { MoveLast(); },  [this] { AddRow(); },     [this] { DeleteRow(); },
                 [this] { PostRow(); },   [this] { RefreshRows(); }};
    row->addStretch();
}

void TDBNavigatoor::SetDataSource(TPgDataSource *source)
{
    source_ = source;
}

// n counts from 1 like the button names, so 7 replaces slot 6, the post action. Outside 1..8, at()
// throws std::out_of_range.
void TDBNavigatoor::SetHandler(int n, std::function<void()> handler)
{
    handlers_.at(n - 1) = std::move(handler);
}

std::string TDBNavigatoor::Name() const
{
    return DataSet() ? DataSet()->Name() : std::string();
}

// Runs one of the dataset's cursor steps, passed as a member pointer so that the four moves share
// one error report.
void TDBNavigatoor::Move(bool (TPgDataSet::*step)())
{
    TPgDataSet *ds = DataSet();
    if (!ds || (ds->*step)())
        return;
    const DbFailure f = ds->LastFailure();
    DbError(nullptr, "Ошибка перемещения курсора в таблице " + Name(), &f);
}

void TDBNavigatoor::MoveFirst()
{
    Move(&TPgDataSet::First);
}
void TDBNavigatoor::MovePrior()
{
    Move(&TPgDataSet::Prior);
}
void TDBNavigatoor::MoveNext()
{
    Move(&TPgDataSet::Next);
}
void TDBNavigatoor::MoveLast()
{
    Move(&TPgDataSet::Last);
}

void TDBNavigatoor::AddRow()
{
    TPgDataSet *ds = DataSet();
    if (!ds)
        return;
    // The empty row is stored at once, so the grid shows it stored for editing.
    bool ok = ds->Insert();
    // Post runs only if Insert left the dataset editing; a failure of either step ends in the same
    // report.
    if (ok && ds->Editing())
        ok = ds->Post();
    if (!ok)
        ReportFailure("Ошибка добавления записи в таблицу " + Name());
}

// A negative RecNo means there is no current row to delete. Without a name field the question
// stays general, and a blank name gets its own wording.
void TDBNavigatoor::DeleteRow()
{
    TPgDataSet *ds = DataSet();
    if (!ds || ds->RecNo() < 0)
        return;
    // The question names the record it deletes: the one the grid highlights.
    QString question = QString::fromUtf8("Внимание! Действительно удалить запись?");
    if (!nameField_.empty()) {
        const QString name = ds->FieldByName(nameField_).AsQString().trimmed();
        question += name.isEmpty() ? QString::fromUtf8("\n(запись без названия)") : "\n\"" + name + "\"";
    }
    if (!Confirm(DbMainWindow(), question, QString::fromUtf8("Подтвердите удаление")))
        return;
    if (!ds->Delete())
        ReportFailure("Ошибка удаления записи из таблицы " + Name());
}

// Reads LastFailure from the dataset, so call it straight after the failed step and only with a
// data source set.
void TDBNavigatoor::ReportFailure(const std::string &text)
{
    // The server's own words go to the exchange log; the operator reads what they mean.
    const DbFailure f = DataSet()->LastFailure();
    DbLogError(text, &f);
    const std::string meaning = DbFailureMeaning(f);
    if (GetDbReportHooks().Box)
        GetDbReportHooks().Box(DbMainWindow(), meaning.empty() ? text : text + "\n" + meaning, "Ошибка");
}

void TDBNavigatoor::PostRow()
{
    TPgDataSet *ds = DataSet();
    if (!ds || !ds->Editing() || ds->Post())
        return;
    ShowPostFailure(ds);
}

// Exact codes are tested for class 23, whole classes for the rest: 22001 gives "22" and the
// invalid value text, while 42P01 matches nothing and returns an empty string, leaving the wording
// to the caller.
std::string DbFailureMeaning(const DbFailure &f)
{
    if (f.SqlState.empty())
        return f.Message; // the dataset's own words
    const std::string cls = f.SqlState.substr(0, 2);
    if (f.ConnectionLost || cls == "08")
        return "Нет связи с базой данных.";
    if (f.SqlState == "23505")
        return "Запись с таким значением уже есть.";
    if (f.SqlState == "23502")
        return "Не заполнено обязательное поле.";
    if (f.SqlState == "23503")
        return "Запись связана с другими данными.";
    if (f.SqlState == "23514")
        return "Значение вне допустимых пределов.";
    if (cls == "22")
        return "Недопустимое значение.";
    if (cls == "40")
        return "Запись изменяется другим пользователем.";
    return {};
}

std::string PostFailureText(const DbFailure &f)
{
    const std::string meaning = DbFailureMeaning(f);
    return meaning.empty() ? "Не удалось сохранить запись." : meaning + "\nЗапись не сохранена.";
}

void ShowPostFailure(const TPgDataSet *ds)
{
    if (!ds)
        return;
    // The same record refused the same way again (Enter and the closing cell both
    // post) is the same fault: it is told once.
    struct Told {
        // QPointer goes null when the dataset is destroyed, so a new one at the same address is
        // not taken for the one already reported.
        QPointer<TPgDataSet> Ds;
        TPgDataSet::Row Row;
        std::string State, Message;
    };
    static Told last;
    const DbFailure &f = ds->LastFailure();
    const TPgDataSet::Row *row = ds->RowAt(ds->RecNo());
    const TPgDataSet::Row now = row ? *row : TPgDataSet::Row{};
    // The row's values take part in the comparison, so changing any field makes the next refusal
    // show again.
    if (last.Ds == ds && last.Row == now && last.State == f.SqlState && last.Message == f.Message)
        return;
    last = {const_cast<TPgDataSet *>(ds), now, f.SqlState, f.Message};
    if (f.Failed())
        DbLogError("Ошибка записи в таблицу " + ds->Name(), &f);
    if (GetDbReportHooks().Box)
        GetDbReportHooks().Box(DbMainWindow(), PostFailureText(f), "Ошибка");
}

void TDBNavigatoor::RefreshRows()
{
    TPgDataSet *ds = DataSet();
    if (!ds)
        return;
    ds->Refresh();
    if (QWidget *w = DbMainWindow(); w != DB_NO_WINDOW)
        w->update();
    emit Refreshed();
}
