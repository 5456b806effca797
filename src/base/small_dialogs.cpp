/*
 * Builds the program's small windows and the number frame in code. AskConfirmation and InputText
 * each own their form for one modal run: they fill it, run it, take the answer and destroy it,
 * while a global pointer names the open form and afterwards gets its former value back. Numbers go
 * through shared helpers, Clamp on the way in, FormatTenths for display and ParseAnySep for
 * reading. TFrameDouble treats Value as the truth and its edit as a view of it, and reports
 * changes through ValueChanged.
 */
#include "base/small_dialogs.h"

#include "base/text_numbers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#ifndef VEXA3_VERSION
#define VEXA3_VERSION "0.0.0"
#endif

QPointer<TFormAsk> FormAsk;
QPointer<TFormInFloat> FormInFloat;
QPointer<TFormInpText> FormInpText;
QPointer<TFormAbout> FormAbout;

namespace
{

QFont PixelFont(int px, bool bold = false)
{
    QFont f("Tahoma");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QString FormatTenths(double value)
{
    return QString::fromStdString(FloatToStrTenths(value));
}

double ParseAnySep(const QString &text)
{
    return StrToFloatAnySep(text.toStdString());
}

double Clamp(double value, double min, double max)
{
    // NaN compares false with everything, so without its own test it would pass both limits and be
    // returned. With limits 0 and 100, NaN and -5 give 0, 150 gives 100 and 42 stays 42.
    if (std::isnan(value) || value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

bool IsEscape(QKeyEvent *event)
{
    return event->key() == Qt::Key_Escape;
}

} // namespace

// ---------------------------------------------------------------- TFormAsk

TFormAsk::TFormAsk(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAsk");
    setWindowTitle("Подтверждение действия");
    resize(460, 260);
    LabelTitle = new QLabel("ВНИМАНИЕ!", this);
    LabelTitle->setObjectName("LabelTitle");
    LabelTitle->setFont(PixelFont(24, true));
    LabelTitle->setAlignment(Qt::AlignCenter);
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName("LabelInfo");
    LabelInfo->setFont(PixelFont(21));
    LabelInfo->setWordWrap(true);
    LabelInfo->setAlignment(Qt::AlignCenter);
    LabelInfo->setStyleSheet("color: rgb(206, 0, 0);");
    ButtonOk = new QPushButton("Выполнить", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton("Отмена", this);
    ButtonCancel->setObjectName("ButtonCancel");
    // Without autoDefault this button does not become the default one when it gets the focus, so
    // Enter stays with ButtonOk.
    ButtonCancel->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ButtonOk);
    row->addWidget(ButtonCancel);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelTitle);
    layout->addWidget(LabelInfo, 1);
    layout->addLayout(row);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool AskConfirmation(QWidget *owner, UiText question)
{
    auto form = std::make_unique<TFormAsk>(owner);
    // A question may be asked while another is open: the outer form is remembered here and put
    // back at the end. As a QPointer it turns null by itself if that form is destroyed meanwhile.
    QPointer<TFormAsk> outer = FormAsk;
    FormAsk = form.get();
    form->LabelInfo->setText(question.q);
    form->setProperty("promptText", question.q);
    // The question is read whole: the box keeps its width and grows as tall as the text needs.
    form->layout()->activate();
    // The layout is activated first so that this height is computed from the new text and not from
    // the empty label. At width 460 a text needing 310 pixels raises the height from 260 to 310; a
    // shorter one leaves the box as it is.
    const int tall = form->layout()->totalHeightForWidth(form->width());
    if (tall > form->height())
        form->resize(form->width(), tall);
    const bool ok = ExecModal(*form) == QDialog::Accepted;
    // Destroying the form already sets FormAsk to null, so the outer form is assigned after it.
    form.reset();
    FormAsk = outer;
    return ok;
}

// ---------------------------------------------------------------- TFormInFloat

TFormInFloat::TFormInFloat(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormInFloat");
    // The constructor registers the window itself, so the pointer names the one built last and
    // turns null when that one is destroyed.
    FormInFloat = this;
    // No border icons: the window is answered with its button or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    LabelQuestion = new QLabel(this);
    LabelQuestion->setObjectName("LabelQuestion");
    LabelQuestion->setWordWrap(true);
    LabelQuestion->setAlignment(Qt::AlignCenter);
    // Hidden until a caption arrives through changeEvent, so an untitled window shows no empty
    // line.
    LabelQuestion->hide();
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setFont(PixelFont(21));
    Edit1->setAlignment(Qt::AlignRight);
    ButtonOk = new QPushButton("ОК", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelQuestion);
    layout->addWidget(Edit1);
    layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

// Copies each new caption into the label, so openers set only the window title. The constructor
// must not set a title before LabelQuestion is created, because the event arrives here at once and
// uses that pointer.
void TFormInFloat::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        LabelQuestion->setText(windowTitle());
        LabelQuestion->setVisible(!windowTitle().isEmpty());
    }
    QDialog::changeEvent(event);
}

// The limits are applied at this moment only, so Min and Max have to be set before the call;
// changing them later leaves the shown text alone. The edit is the only store, so digits beyond
// the first decimal are not kept.
void TFormInFloat::SetValue(double value)
{
    Edit1->setText(FormatTenths(Clamp(value, Min, Max)));
}

// Parses the edit afresh at each call. A caller that needs the limits kept has to apply them to
// the result, since the user may have typed a number outside them.
double TFormInFloat::GetValue() const
{
    return ParseAnySep(Edit1->text());
}

void TFormInFloat::keyPressEvent(QKeyEvent *event)
{
    if (IsEscape(event)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- TFormInpText

TFormInpText::TFormInpText(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormInpText");
    resize(420, 150);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    ButtonOk = new QPushButton("    ОК", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addWidget(ButtonOk, 0, Qt::AlignHCenter);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormInpText::keyPressEvent(QKeyEvent *event)
{
    if (IsEscape(event)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Works as AskConfirmation does, including the saved outer form, with the caller's text as the
// starting content of the edit.
bool InputText(QWidget *owner, UiText caption, UiText prompt, QString &text)
{
    auto form = std::make_unique<TFormInpText>(owner);
    QPointer<TFormInpText> outer = FormInpText;
    FormInpText = form.get();
    form->setWindowTitle(caption.q);
    form->Label1->setText(prompt.q);
    form->Edit1->setText(text);
    form->setProperty("promptText", prompt.q);
    const bool ok = ExecModal(*form) == QDialog::Accepted;
    // The edit is destroyed with the form, so its text is copied out before the reset below.
    if (ok)
        text = form->Edit1->text();
    form.reset();
    FormInpText = outer;
    return ok;
}

bool InputText(QWidget *owner, UiText caption, UiText prompt, std::string &text)
{
    // The dialog works on a separate UTF-16 copy; the caller's UTF-8 string is replaced only after
    // OK.
    QString q = QString::fromStdString(text);
    if (!InputText(owner, caption, prompt, q))
        return false;
    text = q.toStdString();
    return true;
}

// ---------------------------------------------------------------- TFormAbout

bool GetFileVersion(const std::string &fileName, unsigned short &major, unsigned short &minor,
                    unsigned short &release, unsigned short &build)
{
    // Only the program itself carries a version: the one it was built as.
    const QString self = QCoreApplication::applicationFilePath();
    // Comparing canonical paths lets a symbolic link or a relative name still match the running
    // program. An empty name stands for the program itself. For another file the function returns
    // false and the four outputs keep their former values.
    if (!fileName.empty() && QFileInfo(QString::fromStdString(fileName)).canonicalFilePath() !=
                                 QFileInfo(self).canonicalFilePath())
        return false;
    const QStringList parts = QString(VEXA3_VERSION).split('.');
    auto part = [&](int i) {
        // Missing parts and parts that are not a number count as 0: "3.1" gives 3, 1, 0, 0.
        return static_cast<unsigned short>(i < parts.size() ? parts[i].toUShort() : 0);
    };
    major = part(0);
    minor = part(1);
    release = part(2);
    build = part(3);
    return true;
}

TFormAbout::TFormAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormAbout");
    setWindowTitle("О программе");
    auto *title = new QLabel("Vexa3\nСистема управления автоматическим складом", this);
    title->setObjectName("LabelTitle");
    title->setFont(PixelFont(21, true));
    title->setAlignment(Qt::AlignCenter);
    LabelVer = new QLabel(this);
    LabelVer->setObjectName("LabelVer");
    LabelVer->setAlignment(Qt::AlignCenter);
    unsigned short major = 0, minor = 0, release = 0, build = 0;
    // With an empty name the call cannot return false, so the result needs no check.
    GetFileVersion({}, major, minor, release, build);
    LabelVer->setText(QString("Версия ПО: %1.%2.%3").arg(major).arg(minor).arg(release));
    auto *contact =
        new QLabel("По вопросам работы склада обращайтесь\nв службу технической поддержки поставщика.", this);
    contact->setObjectName("LabelContact");
    contact->setAlignment(Qt::AlignCenter);
    ButtonClose = new QPushButton("Закрыть", this);
    ButtonClose->setObjectName("ButtonClose");
    ButtonClose->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(LabelVer);
    layout->addWidget(contact);
    layout->addWidget(ButtonClose, 0, Qt::AlignHCenter);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    setProperty("promptText", LabelVer->text());
}

// ---------------------------------------------------------------- TFrameDouble

TFrameDouble::TFrameDouble(QWidget *parent) : QWidget(parent)
{
    setObjectName("FrameDouble");
    Label1 = new QLabel("Старт [%]", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setAlignment(Qt::AlignRight);
    // Room for the widest value ("100,0", "-10,00") whatever room the window gives the caption.
    {
        QStyleOptionFrame frame;
        frame.initFrom(Edit1);
        const QMargins m = Edit1->textMargins();
        // The sample has one digit more than either value needs. The style then adds its own frame
        // around the text width, so the minimum fits whatever style is active.
        const int text =
            Edit1->fontMetrics().horizontalAdvance(QStringLiteral("-000,00")) + m.left() + m.right() + 4;
        Edit1->setMinimumWidth(
            Edit1->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, 1), Edit1).width());
    }
    UpDown1 = new QWidget(this);
    UpDown1->setObjectName("UpDown1");
    UpButton = new QToolButton(UpDown1);
    UpButton->setObjectName("UpDown1Up");
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(UpDown1);
    DownButton->setObjectName("UpDown1Down");
    DownButton->setArrowType(Qt::DownArrow);
    auto *arrows = new QVBoxLayout(UpDown1);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(UpButton);
    arrows->addWidget(DownButton);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Label1, 1);
    row->addWidget(Edit1);
    row->addWidget(UpDown1);
    connect(UpButton, &QToolButton::clicked, this, [this] { UpDown1Click(true); });
    connect(DownButton, &QToolButton::clicked, this, [this] { UpDown1Click(false); });
    // textEdited fires for the user's typing only, never for SetValue's own text.
    connect(Edit1, &QLineEdit::textEdited, this, &TFrameDouble::Edit1Change);
    // Leaving the edit or pressing Enter replaces the typed text with the stored number in its
    // usual form, so "5" becomes "5,0". Value itself is not touched and keeps the precision that
    // was typed.
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1->setText(FormatTenths(Value)); });
    // Fills the edit with its first text, so it has to follow the creation of Edit1.
    SetValue(0.0);
}

TFrameDouble::~TFrameDouble()
{
    // The edit loses the focus while QWidget destroys the children, which emits
    // editingFinished when this frame is no longer a TFrameDouble.
    disconnect(Edit1, nullptr, this, nullptr);
}

// Value is stored before the edit is rewritten and the signal sent, so listeners already read the
// limited number. The signal goes out even when the number is unchanged; a slot that calls
// SetValue on the same frame would therefore recurse without end. New limits take effect at the
// next call.
void TFrameDouble::SetValue(double value)
{
    Value = Clamp(value, Min, Max);
    Edit1->setText(FormatTenths(Value));
    emit ValueChanged(Value);
}

void TFrameDouble::AddValue(double delta)
{
    // The sum is limited too: with Max 100, a step of 0.1 from 99.95 stops at 100.
    SetValue(Value + delta);
}

void TFrameDouble::UpDown1Click(bool up)
{
    AddValue(up ? 0.1 : -0.1);
}

void TFrameDouble::Edit1Change(const QString &text)
{
    // Text that changes while the user is not in the edit must not alter Value.
    if (!Edit1->hasFocus())
        return;
    // Rewriting the edit on every keystroke would move the caret and garble what the
    // user types ("1" then "2" giving "21,0"); the typed text stays unless the limits
    // changed the number, and it is reformatted when editing ends.
    const double typed = ParseAnySep(text);
    // With Max 100, typing "150" passes through 1 and 15 untouched; at 150 Value becomes 100 and
    // the edit is rewritten as "100,0". A NaN differs from every number, itself included, so it
    // also leads to a rewrite, with Min.
    Value = Clamp(typed, Min, Max);
    if (Value != typed)
        Edit1->setText(FormatTenths(Value));
    emit ValueChanged(Value);
}
