/*
 * Makes named push buttons and a dialog's closing row. The buttons belong to the widget they are
 * made on, but the row is returned without a parent, so the caller must put it into the dialog's
 * layout.
 */
#include "devicesetup/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QPushButton *NamedButton(QWidget *parent, const char *name, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(name);
    return b;
}

QHBoxLayout *OkCancelRow(QDialog *dialog, QPushButton *&ok, QPushButton *&cancel, const char *okText)
{
    auto *row = new QHBoxLayout;
    ok = NamedButton(dialog, "ButtonOk", okText);
    ok->setDefault(true);
    cancel = NamedButton(dialog, "ButtonCancel", "Отмена");
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch();
    return row;
}
