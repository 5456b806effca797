/*
 * Builds the two-panel operator window and hands its input to the logic object, which answers
 * through the view methods defined here. A code typed or scanned into sEdit1 goes out through
 * ScanEdited and a quantity through QuantityEdited; back come ShowStep, the edits' texts and the
 * refusals. The labels show the work table's current row, read again at each data change and each
 * step. The unit at the end creates the window on demand, follows it by QPointer and drops
 * terminal input while none is open. After a close the object lives on until Qt frees it, and
 * closing_ marks that interval.
 */
#include "operations/ex_wizard.h"

#include "base/window_placement.h"
#include "operations/dataset.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

QPointer<TFExWizard> FExWizard;

namespace
{

QLabel *ValueLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// Red whatever skin the application wears: a style sheet of the label's own. The room of
// two lines is kept while no refusal stands, so that a refusal of two lines takes no room
// from the window it does not have.
QLabel *RefusalLabel(QWidget *parent, const char *name)
{
    QLabel *l = ValueLabel(parent, name);
    l->setStyleSheet(QStringLiteral("QLabel { color: #ff0000; }"));
    // Polishing applies the style sheet first, so that the metrics below are those of the font
    // really used. With a line spacing of 16 and no margin the label keeps 32 pixels.
    l->ensurePolished();
    l->setMinimumHeight(2 * l->fontMetrics().lineSpacing() + 2 * l->margin());
    return l;
}

QString Field(TPgDataSet *ds, const char *name)
{
    // No table, a closed one, no current row or no such column all give an empty text, so a label
    // goes blank instead of keeping the previous row's value.
    if (!ds || !ds->Active() || ds->RecNo() < 0 || ds->FieldIndex(name) < 0)
        return {};
    return ds->FieldByName(name).AsQString();
}

} // namespace

// The logic receives `this` before any widget exists. That holds because its constructor only
// stores the pointer; a call to the view from there would reach unset widget pointers.
TFExWizard::TFExWizard(QWidget *owner, const EX_WIZARD_LINKS &links)
    : QWidget(owner, (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      logic_(links, this), workTable_(links.WorkTable), liveView_(links.LiveView)
{
    setObjectName("FExWizard");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Выполнение операции с НП"));
    // The height of 327 is made of the two fixed heights below, 251 for the panels and 76 for the
    // button row.
    resize(422, 327);

    Panels = new QStackedWidget(this);
    Panels->setFixedHeight(251);

    sPanelBar = new QWidget(Panels);
    sPanelBar->setObjectName("sPanelBar");
    auto *bar = new QFormLayout(sPanelBar);
    DBTextName = ValueLabel(sPanelBar, "DBTextName");
    DBTextBox = ValueLabel(sPanelBar, "DBTextBox");
    DBTextSection = ValueLabel(sPanelBar, "DBTextSection");
    DBTextBarcode = ValueLabel(sPanelBar, "DBTextBarcode");
    sEdit1 = new QLineEdit(sPanelBar);
    sEdit1->setObjectName("sEdit1");
    sBitBtnAccept = new QPushButton(QString::fromUtf8("Подтвердить"), sPanelBar);
    sBitBtnAccept->setObjectName("sBitBtnAccept");
    auto *place = new QVBoxLayout;
    place->addWidget(DBTextBox);
    place->addWidget(DBTextSection);
    bar->addRow(QString::fromUtf8("Наименование НП:"), DBTextName);
    bar->addRow(QString::fromUtf8("Размещение:"), place);
    bar->addRow(QString::fromUtf8("Штрих-код НП:"), DBTextBarcode);
    bar->addRow(QString::fromUtf8("Подтверждение\r\nштрих-кода"), sEdit1);
    bar->addRow(QString(), sBitBtnAccept);
    LabelRefusalBar = RefusalLabel(sPanelBar, "LabelRefusalBar");
    bar->addRow(LabelRefusalBar);

    sPanelQ = new QWidget(Panels);
    sPanelQ->setObjectName("sPanelQ");
    auto *qty = new QFormLayout(sPanelQ);
    DBTextNameQ = ValueLabel(sPanelQ, "DBTextNameQ");
    DBTextOrder = ValueLabel(sPanelQ, "DBTextOrder");
    DBTextOper = ValueLabel(sPanelQ, "DBTextOper");
    DBTextInSection = ValueLabel(sPanelQ, "DBTextInSection");
    DBTextAsk = ValueLabel(sPanelQ, "DBTextAsk");
    DBTextFree = ValueLabel(sPanelQ, "DBTextFree");
    DBEditQ = new QLineEdit(sPanelQ);
    DBEditQ->setObjectName("DBEditQ");
    qty->addRow(QString::fromUtf8("Наименование НП:"), DBTextNameQ);
    qty->addRow(QString::fromUtf8("Наряд:"), DBTextOrder);
    qty->addRow(QString::fromUtf8("Операция:"), DBTextOper);
    qty->addRow(QString::fromUtf8("Числится в секции:"), DBTextInSection);
    qty->addRow(QString::fromUtf8("Требуется:"), DBTextAsk);
    qty->addRow(QString::fromUtf8("Свободное место:"), DBTextFree);
    qty->addRow(QString::fromUtf8("Количество:"), DBEditQ);
    LabelRefusalQ = RefusalLabel(sPanelQ, "LabelRefusalQ");
    qty->addRow(LabelRefusalQ);

    Panels->addWidget(sPanelBar);
    Panels->addWidget(sPanelQ);

    auto *buttons = new QWidget(this);
    buttons->setFixedHeight(76);
    auto *bb = new QHBoxLayout(buttons);
    sBitBtnNext = new QPushButton(QString::fromUtf8("Сделано\r\nПерейти к следующей \r\nоперации"), buttons);
    sBitBtnNext->setObjectName("sBitBtnNext");
    sBitBtnStop = new QPushButton(QString::fromUtf8("Прервать \r\nобработку ЕХ"), buttons);
    sBitBtnStop->setObjectName("sBitBtnStop");
    for (QPushButton *b : {sBitBtnNext, sBitBtnStop}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setAutoDefault(false);
        bb->addWidget(b);
    }

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(Panels);
    main->addWidget(buttons);

    // textEdited comes only from the user's own edits, not from setText. SetScanText and
    // SetQuantityText can therefore fill the edits from inside the logic without being called
    // back; with textChanged they would re-enter it.
    connect(sEdit1, &QLineEdit::textEdited, this, &TFExWizard::sEdit1Change);
    // A matching code has already changed the step through textEdited and moved the focus to
    // DBEditQ, so the scanner's closing Enter lands there, where nothing is connected to it. Enter
    // reaches this handler for a code that did not match.
    connect(sEdit1, &QLineEdit::returnPressed, this, [this] { logic_.ScanEntered(sEdit1->text().toStdString()); });
    connect(DBEditQ, &QLineEdit::textEdited, this, &TFExWizard::DBEditQChange);
    connect(sBitBtnAccept, &QPushButton::clicked, this, &TFExWizard::sBitBtnAcceptClick);
    connect(sBitBtnNext, &QPushButton::clicked, this, &TFExWizard::sBitBtnNextClick);
    connect(sBitBtnStop, &QPushButton::clicked, this, &TFExWizard::sBitBtnStopClick);
    // The window sees keys before its controls (F12 in either edit or on a button).
    for (QWidget *c : findChildren<QWidget *>())
        c->installEventFilter(this);
    if (workTable_)
        connect(workTable_, &TPgDataSet::DataChanged, this, &TFExWizard::RefreshFields);

    RestoreFormPosition(this);
    FExWizard = this;
}

TFExWizard::~TFExWizard() = default;

void TFExWizard::RefreshFields()
{
    TPgDataSet *ds = workTable_;
    DBTextName->setText(Field(ds, "queue_details_name"));
    DBTextNameQ->setText(DBTextName->text());
    DBTextBox->setText(Field(ds, "boxes_num"));
    DBTextSection->setText(Field(ds, "sections_num"));
    DBTextBarcode->setText(Field(ds, "queue_details_barcode"));
    DBTextOrder->setText(Field(ds, "queue_orders_num"));
    DBTextOper->setText(Field(ds, "queue_oper"));
    DBTextInSection->setText(Field(ds, "sections_details_quantity"));
    DBTextAsk->setText(Field(ds, "ask_quantity"));
    DBTextFree->setText(Field(ds, "free_space"));
}

void TFExWizard::ShowStep(bool barcodeStep)
{
    RefreshFields();
    // The operator watches the machinery while picking: the window appears beside it.
    const bool appears = !isVisible();
    QWidget *view = liveView_ ? liveView_() : nullptr;
    // `appears` is taken before show(), after which isVisible() would be true. A window already on
    // screen is not moved when the step changes, so it stays where the operator put it.
    if (appears)
        KeepClearOf(this, view);
    show();
    if (appears)
        KeepClearOf(this, view); // now with the frame the window manager gave it
    Panels->setCurrentWidget(barcodeStep ? sPanelBar : sPanelQ);
    // The window waits for a scan: the keys go to it, not to the window the operator
    // pressed a button in last (the scanner's Enter and F12 work at once).
    raise();
    activateWindow();
    // The quantity is selected so that typing replaces it: over a proposed 12, a typed 5 gives 5
    // and not 125. The scan edit needs no selection, as ShowBarcodeStep empties it right after
    // this call.
    QLineEdit *edit = barcodeStep ? sEdit1 : DBEditQ;
    edit->setFocus();
    if (!barcodeStep)
        DBEditQ->selectAll();
}

// Used between two rows: hiding runs no closeEvent, so the same window, with its logic and
// connections, serves the next row.
void TFExWizard::HideWizard()
{
    hide();
}

// Takes the full way through closeEvent. Qt defers the deletion to the event loop, so the button
// handler that led here still returns into a living object.
void TFExWizard::CloseWizard()
{
    close();
}

void TFExWizard::SetScanText(const std::string &text)
{
    sEdit1->setText(QString::fromStdString(text));
}

void TFExWizard::SetQuantityText(const std::string &text)
{
    DBEditQ->setText(QString::fromStdString(text));
}

void TFExWizard::SetQuantityInvalid(bool invalid)
{
    // A style sheet of the edit's own holds whatever skin the application wears.
    DBEditQ->setProperty("invalid", invalid);
    DBEditQ->setStyleSheet(invalid ? QStringLiteral("QLineEdit { background-color: #ff0000; }") : QString());
}

void TFExWizard::SetRefusal(const std::string &text)
{
    const QString t = QString::fromStdString(text);
    // Both labels get the text, so that clearing a refusal also clears it on the panel not shown
    // now.
    LabelRefusalBar->setText(t);
    LabelRefusalQ->setText(t);
    // The scan edit turns red in the barcode step alone; a refused quantity is marked by
    // SetQuantityInvalid. The logic must therefore set its step before it refuses, as
    // ShowQuantityStep does before CheckQuantity.
    const bool wrongCode = !text.empty() && logic_.BarcodeStep();
    sEdit1->setProperty("invalid", wrongCode);
    sEdit1->setStyleSheet(wrongCode ? QStringLiteral("QLineEdit { background-color: #ff0000; }") : QString());
    // A scanner cannot clear the edit: the next code replaces the refused one.
    if (wrongCode)
        sEdit1->selectAll();
}

void TFExWizard::sEdit1Change(const QString &text)
{
    logic_.ScanEdited(text.toStdString());
}

void TFExWizard::DBEditQChange(const QString &text)
{
    logic_.QuantityEdited(text.toStdString());
}

// Moves to the quantity step without comparing the scan edit with the row's barcode, as F12 does.
void TFExWizard::sBitBtnAcceptClick()
{
    logic_.Accept();
}

// The result is not needed here: when Next refuses, the window simply stays on its step with the
// input kept.
void TFExWizard::sBitBtnNextClick()
{
    logic_.Next();
}

void TFExWizard::sBitBtnStopClick()
{
    logic_.Stop();
}

// Returning true ends the key press here, so the focused control does not see an F12 that was
// used. The constructor installs the filter on the children existing at its end; a control added
// later needs its own.
bool TFExWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TFExWizard::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event))
        QWidget::keyPressEvent(event);
}

// Outside the barcode step F12 is left to the normal key handling.
bool TFExWizard::FormKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F12 || !logic_.BarcodeStep())
        return false;
    logic_.KeyF12();
    return true;
}

void TFExWizard::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    logic_.Hidden();
    // From here IsOpen() is false although the QPointer is still set, so the unit neither shows
    // nor feeds a window waiting for its deletion.
    closing_ = true;
    event->accept();
}

// ---- the unit ----

TExWizardUnit::~TExWizardUnit()
{
    // The pointer is already null when the window was closed and freed or went with its owner, and
    // deleting null does nothing.
    delete window_.data();
}

void TExWizardUnit::Open()
{
    // A closing window counts as not open: the pointer moves on to a new one and the old one frees
    // itself. The new window stays hidden until a step is shown.
    if (!IsOpen())
        window_ = new TFExWizard(owner_, links_);
}

void TExWizardUnit::ShowBarcodeStep()
{
    // Opening first lets the queue ask for a step without calling Open itself; an open window is
    // kept.
    Open();
    window_->ShowBarcodeStep();
}

void TExWizardUnit::ShowQuantityStep()
{
    Open();
    window_->ShowQuantityStep();
}

void TExWizardUnit::Close()
{
    if (IsOpen())
        window_->close();
}

void TExWizardUnit::TerminalBarcode(const std::string &code)
{
    // Without a window the code is dropped, not kept for the next one.
    if (IsOpen())
        window_->TerminalBarcode(code);
}

void TExWizardUnit::TerminalSetQuantity(const std::string &value)
{
    if (IsOpen())
        window_->TerminalSetQuantity(value);
}

void TExWizardUnit::SendToTerminal()
{
    // Asks for a visible window, not just an open one: between rows Next has hidden the window and
    // taken the terminal's forms down, and sending would put a screen back up.
    if (WizardVisible())
        window_->SendToTerminal();
}
