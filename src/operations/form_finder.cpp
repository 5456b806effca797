#include "operations/form_finder.h"

#include "base/window_placement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

QPointer<TFFinder> FFinder;

namespace
{

// Swallows the scanner's Enter that follows the code's last key while the search's
// answer (a page, or a box saying why it cannot open) is being shown.
class TScanEnterFilter : public QObject
{
public:
    explicit TScanEnterFilter(quint64 lastKey) : lastKey_(lastKey) { qApp->installEventFilter(this); }
    ~TScanEnterFilter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        const auto *k = static_cast<const QKeyEvent *>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
            return false;
        // Events that carry no time (made by a program) are never taken for a scanner's.
        if (lastKey_ == 0 || k->timestamp() < lastKey_)
            return false;
        return k->timestamp() - lastKey_ <= TFFinder::ScanEnterMs;
    }

private:
    quint64 lastKey_;
};

} // namespace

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
    LabelNotFound = new QLabel(this);
    LabelNotFound->setObjectName("LabelNotFound");
    // Red whatever skin the application wears: a style sheet of the label's own.
    LabelNotFound->setStyleSheet("QLabel { color: #ff0000; }");
    auto *column = new QVBoxLayout;
    column->addWidget(sEdit2);
    column->addWidget(LabelNotFound);
    l->addWidget(Label1);
    l->addLayout(column, 1);
    l->setSizeConstraint(QLayout::SetFixedSize);
    sEdit2->installEventFilter(this);
    connect(sEdit2, &QLineEdit::textChanged, this, &TFFinder::sEdit1Change);
    // A code ended with Enter is over, found or not: the next one starts afresh.
    connect(sEdit2, &QLineEdit::returnPressed, sEdit2, &QLineEdit::selectAll);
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
    LabelNotFound->setText(text.size() == 13 && matches.empty() ? QString::fromUtf8("Ничего не найдено.")
                                                                : QString());
    if (matches.empty()) {
        // The scanner cannot clear the edit: its next code replaces this one.
        if (!LabelNotFound->text().isEmpty())
            sEdit2->selectAll();
        return;
    }
    {
        // A box a match opens (a page the user may not see) waits for the person.
        const TScanEnterFilter scanEnter(lastKeyTime_);
        // Every table is served in order; the last match's page stays in front.
        for (const TBarcodeMatch &m : matches)
            if (onMatch_)
                onMatch_(m);
    }
    accept();
}

bool TFFinder::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == sEdit2 && e->type() == QEvent::KeyPress)
        lastKeyTime_ = static_cast<QKeyEvent *>(e)->timestamp();
    return QDialog::eventFilter(watched, e);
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
