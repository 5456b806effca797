/*
 * Lays a label over a list widget's viewport and keeps its visibility tied to the row count
 * through the model's signals.
 */
#include "base/empty_list_note.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

QLabel *AddEmptyListNote(QListWidget *list, const QString &text, const char *objectName)
{
    auto *note = new QLabel(text, list->viewport());
    note->setObjectName(objectName);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    // Disabled, so it is drawn in the palette's greyed text colour.
    note->setEnabled(false);
    auto *layout = new QVBoxLayout(list->viewport());
    layout->addWidget(note);
    QAbstractItemModel *entries = list->model();
    const auto update = [note, entries] { note->setVisible(entries->rowCount() == 0); };
    // Bound to the note: the list's model still signals while the list is taken down.
    QObject::connect(entries, &QAbstractItemModel::rowsInserted, note, update);
    QObject::connect(entries, &QAbstractItemModel::rowsRemoved, note, update);
    QObject::connect(entries, &QAbstractItemModel::modelReset, note, update);
    // Sets the first state, since no signal reports rows already there.
    update();
    return note;
}
