#include "operations/form_finder.h"

#include "base/window_placement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

QPointer<TFFinder> FFinder;

TFFinder::TFFinder(QWidget *owner, TPgDatabase *db, MatchFn onMatch)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), onMatch_(std::move(onMatch))
{
    setObjectName("FFinder");
    setWindowTitle(QString::fromUtf8("Поиск на складе по штрих-коду"));
    auto *l = new QHBoxLayout(this);
    Label1 = new QLabel(QString::fromUtf8("Штрих-код:"), this);
    Label1->setObjectName("Label1");
    sEdit2 = new QLineEdit(this);
    sEdit2->setObjectName("sEdit2");
    sEdit2->setStyleSheet("QLineEdit { background: white; }");
    sEdit2->setMinimumWidth(sEdit2->fontMetrics().horizontalAdvance(QString(16, '0')));
    l->addWidget(Label1);
    l->addWidget(sEdit2, 1);
    l->setSizeConstraint(QLayout::SetFixedSize);
    connect(sEdit2, &QLineEdit::textChanged, this, &TFFinder::sEdit1Change);
    RestoreFormPosition(this);
    FFinder = this;
}

TFFinder::~TFFinder()
{
    if (FFinder == this)
        FFinder = nullptr;
}

void TFFinder::sEdit1Change(const QString &text)
{
    const std::vector<TBarcodeMatch> matches = FindBarcode(db_, text);
    // Every table is served in order; the last match's page stays in front.
    for (const TBarcodeMatch &m : matches)
        if (onMatch_)
            onMatch_(m);
    if (!matches.empty())
        accept();
}

void TFFinder::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}

void TFFinder::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}
