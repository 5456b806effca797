/*
 * Shows the operator a catalogue error and turns the answer into a yes or no. ShowErrorWindow
 * builds a TFormError, SetError fills it from the catalogue, ExecModal runs it, and the result
 * counts as "continue" only if the window was accepted with its continue button enabled. From
 * there ButtonAddClick opens TFormErrAdd as a second modal window, whose SetDetails splits the
 * details text and appends it line by line with formatting.
 */
#include "base/error_window.h"

#include "base/error_catalogue.h"
#include "base/prompt.h"
#include "base/window_placement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

QPointer<TFormError> FormError;
QPointer<TFormErrAdd> FormErrAdd;

namespace
{

QFont PixelFont(const char *family, int px, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

void SetLabelColours(QLabel *label, const QColor &fg, const QColor &bg = QColor())
{
    // A style sheet survives the skin's palette, which would otherwise repaint the label.
    QString sheet = QString("color: %1;").arg(fg.name());
    if (bg.isValid())
        sheet += QString(" background-color: %1;").arg(bg.name());
    label->setStyleSheet(sheet);
}

} // namespace

// ---------------------------------------------------------------- TFormError

TFormError::TFormError(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormError");
    setWindowTitle("Ошибка в работе автоматического склада");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setProperty("helpContext", 730);
    resize(640, 440);

    auto *top = new QWidget(this);
    top->setObjectName("PanelTop");
    auto *topLayout = new QHBoxLayout(top);
    auto *picture = new QLabel(top);
    picture->setObjectName("Image1");
    picture->setFixedSize(64, 64);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    auto *title = new QLabel("При выполнении грузовой\nоперации произошла ошибка", top);
    title->setObjectName("LabelTitle");
    title->setFont(PixelFont("Arial", 24));
    SetLabelColours(title, Qt::black);
    topLayout->addWidget(picture);
    topLayout->addWidget(title, 1);

    auto *middle = new QWidget(this);
    middle->setObjectName("PanelMiddle");
    auto *midLayout = new QVBoxLayout(middle);
    LabelHeader = new QLabel(middle);
    LabelHeader->setObjectName("LabelHeader");
    LabelHeader->setFont(PixelFont("Arial", 21));
    LabelHeader->setWordWrap(true);
    SetLabelColours(LabelHeader, QColor(187, 0, 0));
    LabelErrorText = new QLabel(middle);
    LabelErrorText->setObjectName("LabelErrorText");
    LabelErrorText->setFont(PixelFont("Arial", 21));
    LabelErrorText->setWordWrap(true);
    LabelErrorText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetLabelColours(LabelErrorText, Qt::black, QColor(226, 226, 226));
    LabelErrorNum = new QLabel(middle);
    LabelErrorNum->setObjectName("LabelErrorNum");
    LabelErrorNum->setFont(PixelFont("Arial", 27));
    LabelErrorNum->setAlignment(Qt::AlignCenter);
    LabelErrorNum->setToolTip("Номер ошибки");
    SetLabelColours(LabelErrorNum, Qt::white, QColor(204, 0, 0));
    ButtonAdd = new QPushButton("Подробнее...", middle);
    ButtonAdd->setObjectName("ButtonAdd");
    // Push buttons in a dialog are auto-default unless told otherwise: with the focus here, Enter
    // would open the details instead of pressing the window's default button.
    ButtonAdd->setAutoDefault(false);
    auto *headRow = new QHBoxLayout;
    headRow->addWidget(LabelHeader, 1);
    headRow->addWidget(LabelErrorNum);
    midLayout->addLayout(headRow);
    midLayout->addWidget(LabelErrorText, 1);
    midLayout->addWidget(ButtonAdd, 0, Qt::AlignHCenter);

    auto *bottom = new QWidget(this);
    bottom->setObjectName("PanelBottom");
    auto *botLayout = new QHBoxLayout(bottom);
    BitBtnOk = new QPushButton("  Продолжить", bottom);
    BitBtnOk->setObjectName("BitBtnOk");
    BitBtnCancel = new QPushButton("  Остановить", bottom);
    BitBtnCancel->setObjectName("BitBtnCancel");
    for (QPushButton *b : {BitBtnOk, BitBtnCancel}) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setFixedSize(180, 44);
    }
    BitBtnOk->setDefault(true);
    BitBtnCancel->setAutoDefault(false);
    // Equal widths around a 16 px gap keep both buttons 8 px from the panel's centre.
    botLayout->addStretch(1);
    botLayout->addWidget(BitBtnOk);
    botLayout->addSpacing(16);
    botLayout->addWidget(BitBtnCancel);
    botLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(middle, 1);
    layout->addWidget(bottom);

    connect(BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonAdd, &QPushButton::clicked, this, &TFormError::ButtonAddClick);
}

// Fills the window for one code and decides what Enter may do in it. For a code without an entry
// the number serves as the header and the details button goes. Nothing shows that button again, so
// a window serves a single code.
void TFormError::SetError(int code)
{
    ErrorCode = code;
    const ERROR_INFO *info = FindErrorInfo(code);
    if (info) {
        LabelHeader->setText(QString::fromUtf8(info->Header));
        LabelErrorText->setText(QString::fromUtf8(info->Text));
    } else {
        ButtonAdd->hide();
        LabelHeader->setText(QString("Номер ошибки: %1").arg(code));
        LabelErrorText->setText("Пока описания данной ошибки не готово.\nОбратитесь к документации...");
    }
    LabelErrorNum->setText(QString::number(code));
    setProperty("promptText", LabelHeader->text());

    // A keyboard-wedge scanner ends every code with Enter; for a danger code that
    // must never count as "continue", so the window has no default button.
    const bool danger = IsDangerError(code);
    BitBtnOk->setDefault(!danger);
    // Both flags have to go: an auto-default button that has the focus acts as the default one, so
    // clearing setDefault alone would still let Enter press it.
    BitBtnOk->setAutoDefault(!danger);
    if (danger)
        BitBtnCancel->setFocus();
}

// Drops a plain Enter while a danger code is shown, before QDialog can look for a button to press.
// Enter on the numeric keypad carries a modifier of its own and passes on to QDialog, which finds
// no default button because SetError left none. Escape passes on too and rejects the window, which
// means "stop".
void TFormError::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && IsDangerError(ErrorCode)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormError::ButtonAddClick()
{
    const ERROR_INFO *info = FindErrorInfo(ErrorCode);
    // The slot is public, so it can run for a code without an entry even though SetError hides the
    // button then.
    if (!info)
        return;
    // The details window is both owned here and a child of this one; deleting it here takes it off
    // the parent's list of children, so it is freed once.
    auto details = std::make_unique<TFormErrAdd>(this);
    FormErrAdd = details.get();
    details->setWindowTitle(QString("Ошибка №%1").arg(ErrorCode));
    details->SetDetails(info->Details);
    ExecModal(*details);
    details.reset();
    FormErrAdd = nullptr;
}

// Escape and the title bar's close button reject the window, so they count as "stop". With
// canContinue false the continue button stays the default for ordinary codes, but Enter finds it
// disabled and does nothing.
bool ShowErrorWindow(QWidget *owner, int code, bool canContinue)
{
    auto window = std::make_unique<TFormError>(owner);
    FormError = window.get();
    window->SetError(code);
    if (!canContinue)
        window->BitBtnOk->setEnabled(false);
    const int result = ExecModal(*window);
    // A disabled "continue" cannot be the answer, whatever a prompt returned.
    const bool cont = result == QDialog::Accepted && window->BitBtnOk->isEnabled();
    window.reset();
    FormError = nullptr;
    return cont;
}

// ---------------------------------------------------------------- TFormErrAdd

TFormErrAdd::TFormErrAdd(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormErrAdd");
    setWindowTitle("Ошибка");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setProperty("helpContext", 730);
    resize(760, 520);

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setFont(PixelFont("Tahoma", 21));
    RichEdit1->setStyleSheet("QTextEdit { background-color: white; color: black; }");
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    QAction *copy = PopupMenu1->addAction("Копировать");
    copy->setObjectName("pmCopy");
    connect(copy, &QAction::triggered, this, &TFormErrAdd::pmCopyClick);
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(RichEdit1->mapToGlobal(p)); });

    auto *bottom = new QWidget(this);
    bottom->setObjectName("PanelBottom");
    auto *botLayout = new QHBoxLayout(bottom);
    ButtonClose = new QPushButton("Закрыть", bottom);
    ButtonClose->setObjectName("ButtonClose");
    QFont f = ButtonClose->font();
    f.setBold(true);
    ButtonClose->setFont(f);
    ButtonClose->setDefault(true);
    botLayout->addStretch(1);
    botLayout->addWidget(ButtonClose);
    botLayout->addStretch(1);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RichEdit1, 1);
    layout->addWidget(bottom);

    RestoreFormPosition(this); // section "FormErrAdd" of the settings file
}

TFormErrAdd::~TFormErrAdd() = default;

// accept(), reject() and the title bar's close button all end here, so one override saves the
// position for each of them. It is saved before QDialog::done hides the window.
void TFormErrAdd::done(int r)
{
    SaveFormPosition(this);
    QDialog::done(r);
}

void TFormErrAdd::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape both close the window with OK.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Appends to what the editor already holds; nothing is cleared first. promptText then takes the
// whole text, not just the lines of this call.
void TFormErrAdd::SetDetails(const std::string &details)
{
    for (const DetailsLine &line : SplitDetails(details))
        AddDetailsLine(line.text, line.wordStart, line.wordEnd);
    setProperty("promptText", RichEdit1->toPlainText());
}

// Appends one line as a paragraph of its own and then recolours the button word in it. The format
// is chosen by comparing the whole line with the fixed catalogue lines, so a heading that differs
// by even one character is shown as plain text. wordEnd is one past the word's last character.
void TFormErrAdd::AddDetailsLine(const std::string &line, int wordStart, int wordEnd)
{
    QTextDocument *doc = RichEdit1->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block. The first line goes into it, as a new block would
    // leave a blank line on top.
    if (hasLines_)
        cursor.insertBlock();
    hasLines_ = true;
    // Document position of the line's first character. After a first line of 20 characters the
    // second block starts at 21, since the block break takes one position; a word at 11 to 21 of
    // it is then selected from 32 to 42.
    const int blockStart = cursor.block().position();

    QTextCharFormat fmt;
    fmt.setFontFamilies({"Tahoma"});
    fmt.setFontWeight(QFont::Normal);
    if (line == kCausesHeading) {
        fmt.setForeground(QColor(242, 0, 0));
        fmt.setFontPointSize(22);
        fmt.setFontWeight(QFont::Bold);
    } else if (line == kActionsHeading) {
        fmt.setForeground(QColor(0, 128, 0));
        fmt.setFontPointSize(22);
        fmt.setFontWeight(QFont::Bold);
    } else if (line == kDangerLine) {
        fmt.setForeground(QColor(255, 0, 0));
        fmt.setFontPointSize(22);
    } else {
        fmt.setForeground(Qt::black);
        fmt.setFontPointSize(16);
    }
    // Gives an empty line the height of its font too, as inserting no text would leave the block's
    // format untouched.
    cursor.setBlockCharFormat(fmt);
    cursor.insertText(QString::fromStdString(line), fmt);

    // By the rule of SplitDetails a marked word ends past the tenth character, and both words are
    // ten long, so a start of 0 cannot occur and is free to mean "none".
    if (wordStart != 0) {
        // Positions count characters; the catalogue is all in the Basic Multilingual Plane.
        QTextCursor word(doc);
        word.setPosition(blockStart + wordStart);
        word.setPosition(blockStart + wordEnd, QTextCursor::KeepAnchor);
        QTextCharFormat hl;
        hl.setForeground(QColor(0, 0, 128));
        hl.setFontPointSize(16);
        hl.setFontWeight(QFont::Bold);
        // Merging changes only colour, size and weight; the font family set above stays.
        word.mergeCharFormat(hl);
    }
}

void TFormErrAdd::pmCopyClick()
{
    RichEdit1->copy();
}
