/*
 * Lets the user edit gripper motion profiles in a diagram window, in a table of numbers and in a
 * dialog for one speed and time. The diagram window keeps the two halves in its frames, gives the
 * table copies and takes them back when it closes. The table moves a half into its spin boxes with
 * Fill and out with Read, which runs only on OK. The speed and time dialog pairs a slider with a
 * text box for each value, and the keyboard focus decides which of the two leads. Closing goes
 * through done, which saves the window position.
 */
#include "devicesetup/gripper/zprofile_windows.h"

#include "base/ok_dialog.h"
#include "base/prompt.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "devicesetup/dialog_buttons.h"
#include "devicesetup/gripper/zprofile_frame.h"
#include "devicesetup/gripper/zprofile_rules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// A QPointer becomes null by itself when its window is destroyed, so these can be tested before
// use and never dangle.
QPointer<TZUstEdit> ZUstEdit;
QPointer<TFormZTable> FormZTable;
QPointer<TFormEditF> FormEditF;

namespace
{
QString U(const char *t)
{
    return QString::fromUtf8(t);
}

} // namespace

// ---- the graphical editor

TZUstEdit::TZUstEdit(QWidget *owner) : QDialog(owner)
{
    setObjectName("ZUstEdit");
    setWindowTitle(U("Профиль движения захватчика к флагу"));
    PanelOk = new QWidget(this);
    PanelOk->setObjectName("PanelOk");
    PanelOk->setFixedHeight(41);
    LabelFlag = new QLabel(U("Флаг: "), PanelOk);
    LabelFlag->setObjectName("LabelFlag");
    LabelFlag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ButtonOk = NamedButton(PanelOk, "ButtonOk", "ОК");
    ButtonOk->setDefault(true);
    ButtonCancel = NamedButton(PanelOk, "ButtonCancel", "Отмена");
    ButtonTable = NamedButton(PanelOk, "ButtonTable", "Таблица");
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonTable, &QPushButton::clicked, this, [this] { ButtonTableClick(); });
    PanelRight = new QWidget(this);
    PanelRight->setObjectName("PanelRight");
    PanelLeft = new QWidget(this);
    PanelLeft->setObjectName("PanelLeft");
    FrameZProfileR = new TFrameZProfile(PanelRight);
    FrameZProfileR->setObjectName("FrameZProfileR");
    FrameZProfileL = new TFrameZProfile(PanelLeft);
    FrameZProfileL->setObjectName("FrameZProfileL");
    // The side is set once per frame and tells the two otherwise equal frames apart; the upper
    // panel is the right half, the lower one the left.
    FrameZProfileR->SetSide(true);
    FrameZProfileL->SetSide(false);
    resize(1100, 600);
    // Comes after resize, so that the default size cannot overwrite what is restored here.
    RestoreFormPosition(this);
}

void TZUstEdit::SetFlagNumber(int stop)
{
    LabelFlag->setText(U("Флаг: ") + QString::number(stop));
}

void TZUstEdit::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The halves share the height above the button strip equally. At 600 pixels each gets (600 -
    // 41) / 2 = 279, and the odd pixel stays free above the strip.
    const int w = width(), panel = (height() - PanelOk->height()) / 2;
    PanelRight->setGeometry(0, 0, w, panel);
    PanelLeft->setGeometry(0, panel, w, panel);
    PanelOk->setGeometry(0, height() - PanelOk->height(), w, PanelOk->height());
    FrameZProfileR->setGeometry(PanelRight->rect());
    FrameZProfileL->setGeometry(PanelLeft->rect());
    // The speed scale depends on the frame height, so the views are refreshed only after the new
    // geometry is set.
    FrameZProfileR->UpdateView();
    FrameZProfileL->UpdateView();
    ButtonCancel->move(w / 2 + 8, 8);
    ButtonOk->move(w / 2 - ButtonOk->width() - 8, 8);
    ButtonTable->move(8, 8);
    LabelFlag->setGeometry(w - 208, 8, 200, ButtonOk->height());
}

// The table works on copies of both halves while this window waits in ExecModal.
void TZUstEdit::ButtonTableClick()
{
    FormZTable = new TFormZTable(this);
    TFormZTable &table = *FormZTable;
    table.setWindowTitle(table.windowTitle() + U(" (Флаг ") + QString::number(FrameZProfileR->FlagStop) +
                         ")");
    table.SetRight(FrameZProfileR->Half);
    table.SetLeft(FrameZProfileL->Half);
    ExecModal(table);
    // Taken back without looking at the dialog's result: only OK reads the spin boxes, so after a
    // cancel these are still the copies handed over above.
    FrameZProfileR->Half = table.RightHalf;
    FrameZProfileL->Half = table.LeftHalf;
    FrameZProfileR->UpdateView();
    FrameZProfileL->UpdateView();
    // The table is a child of this window and would otherwise stay alive until the editor goes,
    // one more for each click. Deleting it also makes FormZTable null.
    delete FormZTable.data();
}

// Both accept and reject arrive here. Returning before QDialog::done keeps the window open with
// the edits intact, which is how a refused question leads back to the editor.
void TZUstEdit::done(int result)
{
    // A half whose movement would brake before it starts is not written unasked.
    if (result == QDialog::Accepted) {
        // The frame's "not used" label is the mark of a half that is never run, and such a half is
        // not checked. isVisibleTo asks about the label within its frame, so the answer does not
        // depend on whether the dialog itself is on screen.
        const bool rightUsed = !FrameZProfileR->LabelNotUsed->isVisibleTo(FrameZProfileR);
        const bool leftUsed = !FrameZProfileL->LabelNotUsed->isVisibleTo(FrameZProfileL);
        // The question is the last operand, so it appears only when a used half is out of order,
        // and only once even if both are.
        if (((rightUsed && TempPastSlow(FrameZProfileR->Half)) ||
             (leftUsed && TempPastSlow(FrameZProfileL->Half))) &&
            !ShowOkDialog(this, TempPastSlowQuestion, "Внимание"))
            return;
    }
    SaveFormPosition(this);
    QDialog::done(result);
}

// ---- the table

QValidator::State TDecimalSpinEdit::validate(QString &input, int &pos) const
{
    // The base class knows the locale's decimal sign, so a dot is exchanged for it on a copy
    // first: with a comma locale "2.5" is checked as "2,5".
    QString text = input;
    text.replace(QLatin1Char('.'), locale().decimalPoint());
    const QValidator::State state = QDoubleSpinBox::validate(text, pos);
    // The exchanged text replaces the typed one only if it is acceptable or may still become so; a
    // rejected text is left as it came.
    if (state != QValidator::Invalid)
        input = text;
    return state;
}

double TDecimalSpinEdit::valueFromText(const QString &text) const
{
    // Replaces the base class's locale-bound parsing, which must accept whatever validate lets
    // through. Suffix and prefix go first because they are part of the text but not of the number.
    QString t = text;
    t.remove(suffix()).remove(prefix());
    return StrToFloatAnySep(t.trimmed().toStdString());
}

TFormZTable::TFormZTable(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormZTable");
    setWindowTitle(U("Таблица профиля движения захватчика"));
    auto *v = new QVBoxLayout(this);
    const char *titles[2] = {"Направо (от носителя)", "Налево (к носителю)"};
    const char *notes[2] = {"Положение задаётся расстоянием от точки остановки",
                            "Положение задаётся расстоянием по дальномеру"};
    const char *sides[2] = {"Right", "Left"};
    for (int side = 0; side < 2; ++side) {
        auto *panel = new QGroupBox(U(titles[side]), this);
        panel->setObjectName(side == 0 ? "sPanel1" : "sPanel2");
        auto *g = new QGridLayout(panel);
        g->addWidget(new QLabel(U(notes[side]), panel), 0, 0, 1, 4);
        g->addWidget(new QLabel(U("Флаг"), panel), 1, 0);
        g->addWidget(new QLabel(U("Положение, см"), panel), 1, 1);
        g->addWidget(new QLabel(U("Скорость, %"), panel), 1, 2);
        g->addWidget(new QLabel(U("Изменение скорости, с"), panel), 1, 3);
        const char *rows[4] = {"Старт", "Движение", "Торможение", "Остановка"};
        for (int r = 0; r < 4; ++r)
            g->addWidget(new QLabel(U(rows[r]), panel), 2 + r, 0);
        // Makes one cell. Grid rows 0 and 1 hold the note and the headings, so profile row 3, the
        // stop, lands in grid row 5. The object name joins side and value, as in
        // SpinEditRightStartF.
        auto spin = [&](const char *what, int row, int col, int decimals, double max) {
            auto *s = new TDecimalSpinEdit(panel);
            s->setObjectName(QString("SpinEdit") + sides[side] + what);
            s->setDecimals(decimals);
            s->setRange(0, max);
            s->setSingleStep(1);
            g->addWidget(s, 2 + row, col);
            return s;
        };
        SpinStartF[side] = spin("StartF", 0, 2, 2, 100);
        SpinStartTemp[side] = spin("StartTemp", 0, 3, 1, 5000);
        SpinTempPos[side] = spin("TempPos", 1, 1, 1, 50000);
        SpinTempF[side] = spin("TempF", 1, 2, 2, 100);
        SpinTempTemp[side] = spin("TempTemp", 1, 3, 1, 5000);
        SpinSlowPos[side] = spin("SlowPos", 2, 1, 1, 50000);
        SpinSlowF[side] = spin("SlowF", 2, 2, 2, 100);
        SpinSlowTemp[side] = spin("SlowTemp", 2, 3, 1, 5000);
        SpinStopPos[side] = spin("StopPos", 3, 1, 1, 50000);
        // Only speeds get the higher minimum. A spin box holds setValue to its range, so a stored
        // speed of 0 is shown as 0.5 and is written back as 0.5 on OK.
        for (TDecimalSpinEdit *s : {SpinStartF[side], SpinTempF[side], SpinSlowF[side]})
            s->setMinimum(ZMinSpeed);
        v->addWidget(panel);
    }
    v->addLayout(OkCancelRow(this, ButtonOk, ButtonCancel));
    RestoreFormPosition(this);
}

// Times are milliseconds in the profile and seconds in the boxes. The boxes round to their
// decimals: 1234 ms becomes 1.2 s, and Read returns that rounded value. A box added here needs its
// counterpart in Read.
void TFormZTable::Fill(int side, const PROFILE_HALF &h)
{
    SpinStartF[side]->setValue(h.Start.F);
    SpinStartTemp[side]->setValue(h.Start.Temp * 0.001);
    SpinTempPos[side]->setValue(h.Temp.Pos);
    SpinTempF[side]->setValue(h.Temp.F);
    SpinTempTemp[side]->setValue(h.Temp.Temp * 0.001);
    SpinSlowPos[side]->setValue(h.Slow.Pos);
    SpinSlowF[side]->setValue(h.Slow.F);
    SpinSlowTemp[side]->setValue(h.Slow.Temp * 0.001);
    SpinStopPos[side]->setValue(h.Stop.Pos);
}

// Overwrites only the fields that have a box; anything else in the half keeps the value stored by
// SetRight or SetLeft.
void TFormZTable::Read(int side, PROFILE_HALF &h) const
{
    h.Start.F = SpinStartF[side]->value();
    h.Start.Temp = MsOfSeconds(SpinStartTemp[side]->value());
    h.Temp.Pos = SpinTempPos[side]->value();
    h.Temp.F = SpinTempF[side]->value();
    h.Temp.Temp = MsOfSeconds(SpinTempTemp[side]->value());
    h.Slow.Pos = SpinSlowPos[side]->value();
    h.Slow.F = SpinSlowF[side]->value();
    h.Slow.Temp = MsOfSeconds(SpinSlowTemp[side]->value());
    h.Stop.Pos = SpinStopPos[side]->value();
}

void TFormZTable::SetRight(const PROFILE_HALF &half)
{
    // The whole half is kept besides the boxes, so that a cancelled table still hands back what it
    // was given.
    RightHalf = half;
    Fill(0, half);
}

void TFormZTable::SetLeft(const PROFILE_HALF &half)
{
    LeftHalf = half;
    Fill(1, half);
}

void TFormZTable::ButtonOkClick()
{
    Read(0, RightHalf);
    Read(1, LeftHalf);
}

// The boxes are read before the base class closes the dialog, so RightHalf and LeftHalf are
// complete when ExecModal returns to the editor.
void TFormZTable::done(int result)
{
    if (result == QDialog::Accepted)
        ButtonOkClick();
    SaveFormPosition(this);
    QDialog::done(result);
}

// ---- one point for several flags

TFormEditF::TFormEditF(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormEditF");
    setWindowTitle(U("Настройка скорости движения"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto track = [this](const char *name, int max, int ticks) {
        auto *t = new QSlider(Qt::Vertical, this);
        t->setObjectName(name);
        t->setRange(0, max);
        t->setTickInterval(ticks);
        t->setTickPosition(QSlider::TicksBothSides);
        // Position 0 at the top, which stands for the maximum.
        t->setInvertedAppearance(true);
        t->setMinimumHeight(200);
        return t;
    };
    auto group = [&](const char *caption, QSlider *t, QLineEdit *e) {
        auto *g = new QGroupBox(U(caption), this);
        auto *gl = new QVBoxLayout(g);
        t->setParent(g);
        e->setParent(g);
        gl->addWidget(t, 1, Qt::AlignHCenter);
        gl->addWidget(e);
        top->addWidget(g);
    };
    // Tenths of a per cent, counted down from 100: position 250 stands for (1000 - 250) * 0.1 = 75
    // %.
    TrackBarF = track("TrackBarF", 1000, 50);
    EditF = new QLineEdit(this);
    EditF->setObjectName("EditF");
    group("Скорость движения, %", TrackBarF, EditF);
    // Milliseconds, counted down from 5 s: position 3500 stands for 1500 ms.
    TrackBarTemp = track("TrackBarTemp", 5000, 200);
    EditTemp = new QLineEdit(this);
    EditTemp->setObjectName("EditTemp");
    group("Время изменения скорости, с", TrackBarTemp, EditTemp);
    auto *flags = new QGroupBox(U("Применить для флагов"), this);
    auto *fl = new QVBoxLayout(flags);
    // Starts without rows; this class adds none and only sets the check state of those it finds.
    CheckListBox1 = new QListWidget(flags);
    CheckListBox1->setObjectName("CheckListBox1");
    CheckBoxAll = new QCheckBox(U("   Все флаги"), flags);
    CheckBoxAll->setObjectName("CheckBoxAll");
    fl->addWidget(CheckListBox1);
    fl->addWidget(CheckBoxAll);
    top->addWidget(flags);
    v->addLayout(top);
    auto *row = new QHBoxLayout;
    ButtonOk = NamedButton(this, "ButtonOk", "ОК");
    ButtonOk->setDefault(true);
    ButtonCancel = NamedButton(this, "ButtonCancel", "Отмена");
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch();
    row->addWidget(ButtonCancel);
    row->addWidget(ButtonOk);
    v->addLayout(row);
    // These signals also fire when the code itself changes a slider or a text. Each handler of a
    // slider or text box therefore acts only while its own control has the focus, otherwise the
    // pair would keep rewriting each other.
    connect(TrackBarF, &QSlider::valueChanged, this, [this] { TrackBarFChange(); });
    connect(TrackBarTemp, &QSlider::valueChanged, this, [this] { TrackBarTempChange(); });
    connect(EditF, &QLineEdit::textChanged, this, [this] { EditFChange(); });
    connect(EditTemp, &QLineEdit::textChanged, this, [this] { EditTempChange(); });
    connect(CheckBoxAll, &QCheckBox::clicked, this, [this] { CheckBoxAllClick(); });
    RestoreFormPosition(this);
}

// Writes the text first and places the slider from GetSpeed, that is from the text held to the
// limits. For 42.3 the slider goes to 1000 - 423 = 577; for 0 it goes to 995, the place of 0.5 %.
void TFormEditF::SetSpeed(double percent)
{
    EditF->setText(QString::fromStdString(FloatToStrTenths(percent)));
    // A slider with the focus is the source of this call and must not be moved under the user's
    // hand.
    if (!TrackBarF->hasFocus())
        TrackBarF->setValue(1000 - static_cast<int>(std::lround(GetSpeed() * 10)));
}

// The text box is the only store of the speed, so this parses it anew at each call.
double TFormEditF::GetSpeed() const
{
    return ClampZSpeed(StrToFloatAnySep(EditF->text().toStdString()));
}

// Time keeps the exact value, since the text may be rounded. A time above 5 s leaves the slider at
// its top end: 7000 gives 5000 - 7000 = -2000, held to 0, while Time stays 7000 if neither control
// has the focus.
void TFormEditF::SetTime(int ms)
{
    Time = ms;
    // The formatter takes a whole profile point, so a temporary one carries the time.
    PROFILE_POINT p;
    p.Temp = ms;
    EditTemp->setText(QString::fromStdString(ProfilePointTimeText(p)));
    if (!TrackBarTemp->hasFocus())
        TrackBarTemp->setValue(5000 - ms);
}

void TFormEditF::TrackBarFChange()
{
    if (TrackBarF->hasFocus())
        SetSpeed((1000 - TrackBarF->value()) * 0.1);
}

void TFormEditF::TrackBarTempChange()
{
    if (TrackBarTemp->hasFocus())
        SetTime(5000 - TrackBarTemp->value());
}

// Moves the slider after the typing but leaves the text alone, so a half-typed number is not
// reformatted under the cursor.
void TFormEditF::EditFChange()
{
    if (!EditF->hasFocus())
        return;
    const double v = GetSpeed();
    TrackBarF->setValue(1000 - static_cast<int>(std::lround(v * 10)));
}

void TFormEditF::EditTempChange()
{
    if (!EditTemp->hasFocus())
        return;
    double v = StrToFloatAnySep(EditTemp->text().toStdString());
    // NaN is caught first because std::clamp does not bring it into the range. Typing 7 gives 5 s,
    // so Time is 5000 and the slider goes to 0, while the text still shows 7.
    v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 5.0);
    // Set here directly: the slider has no focus now, so its handler will not pass the time on.
    Time = MsOfSeconds(v);
    TrackBarTemp->setValue(5000 - Time);
}

// Runs on a user's click only, not when the box is set by code. It overwrites each row's own
// check, also when clearing.
void TFormEditF::CheckBoxAllClick()
{
    const Qt::CheckState state = CheckBoxAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(state);
}

// Applies nothing: speed, time and checked flags stay readable after a cancel too, so the caller
// has to look at the result.
void TFormEditF::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}
