#include "operations/db_navigator.h"

#include "base/ok_dialog.h"
#include "operations/db_helpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace
{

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
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (!DataSet())
                return; // without a data source the buttons do nothing
            handlers_[i]();
        });
        if (i < 4)
            b->hide();
    }
    handlers_ = {[this] { MoveFirst(); }, [this] { MovePrior(); },  [this] { MoveNext(); },
                 [this] { MoveLast(); },  [this] { AddRow(); },     [this] { DeleteRow(); },
                 [this] { PostRow(); },   [this] { RefreshRows(); }};
    row->addStretch();
}

void TDBNavigatoor::SetDataSource(TPgDataSource *source)
{
    source_ = source;
}

void TDBNavigatoor::SetHandler(int n, std::function<void()> handler)
{
    handlers_.at(n - 1) = std::move(handler);
}

std::string TDBNavigatoor::Name() const
{
    return DataSet() ? DataSet()->Name() : std::string();
}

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
    if (ok && ds->Editing())
        ok = ds->Post();
    if (!ok) {
        const DbFailure f = ds->LastFailure();
        DbError(DbMainWindow(), "Ошибка добавления записи в таблицу " + Name(), &f);
    }
}

void TDBNavigatoor::DeleteRow()
{
    TPgDataSet *ds = DataSet();
    if (!ds || !Confirm(DbMainWindow(), "Внимание! Действительно удалить запись?", "Подтвердите удаление"))
        return;
    if (!ds->Delete()) {
        const DbFailure f = ds->LastFailure();
        DbError(DbMainWindow(), "Ошибка удаления записи из таблицы " + Name(), &f);
    }
}

void TDBNavigatoor::PostRow()
{
    TPgDataSet *ds = DataSet();
    if (!ds || !ds->Editing() || ds->Post())
        return;
    ShowPostFailure(ds);
}

void ShowPostFailure(const TPgDataSet *ds)
{
    if (ds && GetDbReportHooks().Box)
        GetDbReportHooks().Box(DbMainWindow(), ds->LastFailure().Message, "Ошибка");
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
