/*
 * Builds three dialogs in code: one for a flag's stop and position, a two-tab wizard, and one for
 * three whole-number settings. The first and the third only hold their input widgets, which the
 * caller fills and reads. The wizard also keeps a pointer to a settings object: its constructor
 * fills the speed and time frames from it, and the OK handler writes them back before the dialog
 * closes. In between, the 24 frames are the only store of the sets, so the preset and step buttons
 * work by reading them with Sets and refilling them with SetSets.
 */
#include "devicesetup/gripper/zflag_dialogs.h"

#include "base/ini_file.h"
#include "base/small_dialogs.h"
#include "base/window_placement.h"
#include "devicesetup/dialog_buttons.h"
#include "devicesetup/stop_list.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// A QPointer turns null by itself when its dialog is deleted, so test it before use rather than
// keep a raw copy.
QPointer<TFormEditZFlag> FormEditZFlag;
QPointer<TZahMaster> ZahMaster;
QPointer<TFormZAdd> FormZAdd;

namespace
{
// The captions are narrow literals with Cyrillic text. Decoding them explicitly as UTF-8 keeps
// them independent of the system's locale.
QString U(const char *t)
{
    return QString::fromUtf8(t);
}

QLineEdit *Edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}
} // namespace

// ---- one flag

TFormEditZFlag::TFormEditZFlag(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormEditZFlag");
    setWindowTitle(U("Изменить флаг остановки"));
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(U("Флаг остановки захватчика"), this);
    title->setObjectName("sLabelFX1");
    v->addWidget(title);
    auto *h = new QHBoxLayout;
    auto *form = new QFormLayout;
    EditStop = Edit(this, "EditStop");
    EditPos = Edit(this, "EditPos");
    form->addRow(U("Номер флага "), EditStop);
    form->addRow(U("Расстояние по дальномеру, см"), EditPos);
    h->addLayout(form);
    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(U("Осталось создать"), this));
    side->addWidget(new QLabel(U("следующие флаги"), this));
    ListBoxFlags = new QListWidget(this);
    ListBoxFlags->setObjectName("ListBoxFlags");
    side->addWidget(ListBoxFlags);
    h->addLayout(side);
    v->addLayout(h);
    auto *panel = new QWidget(this);
    // The panel has no layout of its own, so it gets a fixed height and resizeEvent places its two
    // buttons by hand.
    panel->setFixedHeight(41);
    ButtonOk = NamedButton(panel, "ButtonOk", "ОК");
    // Enter in either field then presses OK, as this is the dialog's default button.
    ButtonOk->setDefault(true);
    ButtonCancel = NamedButton(panel, "ButtonCancel", "Отмена");
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    v->addWidget(panel);
    connect(ListBoxFlags, &QListWidget::itemDoubleClicked, this, [this] { ListBoxFlagsDblClick(); });
    RestoreFormPosition(this);
}

void TFormEditZFlag::AddStop(int stop)
{
    AddStopOnce(ListBoxFlags, stop);
}

// Copies the stop picked in the list into the number field. With nothing selected the optional is
// empty and the text already typed stays. The position field is left alone either way.
void TFormEditZFlag::ListBoxFlagsDblClick()
{
    if (const auto stop = SelectedStop(ListBoxFlags))
        EditStop->setText(QString::number(*stop));
}

void TFormEditZFlag::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    // Keeps a gap of 16 pixels centred in the dialog's width. At a width of 400, OK ends at x =
    // 192 and Cancel starts at x = 208, whatever the widths of their captions.
    ButtonOk->move(w / 2 - ButtonOk->width() - 8, 8);
    ButtonCancel->move(w / 2 + 8, 8);
}

// Both accept and reject end in done, so saving here stores the window's place after OK, Cancel
// and Escape alike.
void TFormEditZFlag::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}

// ---- the create-all wizard

namespace
{
// An arrow along the gripper's way, to the right (away from the carrier) or to the left.
QPixmap DirectionPicture(bool right)
{
    QPixmap picture(32, 20);
    // A new QPixmap holds undefined pixels, so it must be filled before the arrow is drawn over
    // it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    const QPolygonF arrow({QPointF(2, 7), QPointF(20, 7), QPointF(20, 2), QPointF(30, 10), QPointF(20, 18),
                           QPointF(20, 13), QPointF(2, 13)});
    // The left arrow is the right one mirrored by x' = 32 - x, 32 being the picture's width. The
    // tip at x = 30 lands at x = 2, and the heights stay as they are.
    p.drawPolygon(right ? arrow : QTransform(-1, 0, 0, 1, 32, 0).map(arrow));
    return picture;
}
} // namespace

// The settings pointer is kept, not owned, and is used again on OK, so the object must outlive the
// dialog. Null is allowed: the wizard then starts from the standard sets and saves nothing.
TZahMaster::TZahMaster(QWidget *owner, TFastIniFile *settings) : QDialog(owner), Settings(settings)
{
    setObjectName("ZahMaster");
    setWindowTitle(U("Мастер создания флагов захватчика"));
    auto *v = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    v->addWidget(PageControl1);

    auto *tab1 = new QWidget;
    tab1->setObjectName("TabSheet1");
    auto *t1 = new QVBoxLayout(tab1);
    t1->addWidget(new QLabel(U("Мастер готов создать все флаги остановок захватчика.\n"
                               "Проверьте показания дальномера и нажмите кнопку \"Создать флаги\".\n"
                               "Параметры движения задаются на закладке \"Настройки движения\"."),
                             tab1));
    auto *group = new QGroupBox(U("Показания дальномера захватчика, см"), tab1);
    auto *form = new QFormLayout(group);
    EditOnNositel = Edit(group, "EditOnNositel");
    EditLoadingArea1 = Edit(group, "EditLoadingArea1");
    EditFirst = Edit(group, "EditFirst");
    EditSizeY = Edit(group, "EditSizeY");
    EditRaspakArea = Edit(group, "EditRaspakArea");
    EditLoadingArea2 = Edit(group, "EditLoadingArea2");
    LabelLoadingArea1 = new QLabel(U("Захватчик на палетоместе погрузки"), group);
    LabelLoadingArea1->setObjectName("LabelLoadingArea1");
    LabelLoadingArea2 = new QLabel(U("Захватчик на палетоместе погрузки 2"), group);
    LabelLoadingArea2->setObjectName("LabelLoadingArea2");
    form->addRow(U("Захватчик на носителе"), EditOnNositel);
    form->addRow(LabelLoadingArea1, EditLoadingArea1);
    form->addRow(U("Захватчик на первом палетоместе"), EditFirst);
    form->addRow(U("Ширина каждого палетоместа"), EditSizeY);
    form->addRow(U("Захватчик на распаковщике"), EditRaspakArea);
    form->addRow(LabelLoadingArea2, EditLoadingArea2);
    t1->addWidget(group);
    PageControl1->addTab(tab1, U("Мастер"));

    auto *tab2 = new QWidget;
    tab2->setObjectName("TabSheet2");
    auto *t2 = new QVBoxLayout(tab2);
    const char *kinds[2] = {"Put", "Get"};
    const char *dirs[2] = {"Right", "Left"};
    const char *values[6] = {"StartF", "StartRazgon", "TempF", "TempRazgon", "SlowF", "SlowRazgon"};
    const char *captions[6] = {"Старт [%]",    "Старт [с]",      "Движение [%]",
                               "Движение [с]", "Торможение [%]", "Торможение [с]"};
    for (int kind = 0; kind < 2; ++kind) {
        auto *g = new QGroupBox(U(kind == 0 ? "Положить груз" : "Взять груз"), tab2);
        auto *gl = new QGridLayout(g);
        for (int dir = 0; dir < 2; ++dir) {
            // Numbers the four halves 0 put right, 1 put left, 2 get right, 3 get left. Frames,
            // Images and the Half array of the sets share this index, so a change of the loop
            // order here would mix up the profiles.
            const int half = kind * 2 + dir;
            auto *image = new QLabel(g);
            image->setPixmap(DirectionPicture(dir == 0));
            image->setObjectName(QString("Image") + kinds[kind] + dirs[dir]);
            // A QLabel has no double-click signal, so the dialog watches the picture's events and
            // handles them in eventFilter.
            image->installEventFilter(this);
            Images[half] = image;
            gl->addWidget(image, dir * 2, 0, 2, 1);
            gl->addWidget(new QLabel(U(dir == 0 ? "Скорость движения от носителя (направо)"
                                                : "Скорость движения к носителю (налево)"),
                                     g),
                          dir * 2, 1);
            gl->addWidget(new QLabel(U("Время изменения скорости"), g), dir * 2 + 1, 1);
            for (int value = 0; value < 6; ++value) {
                auto *f = new TFrameDouble(g);
                f->setObjectName(QString("Frame") + kinds[kind] + dirs[dir] + values[value]);
                f->Label1->setText(U(captions[value]));
                // Odd values are times in seconds and even ones are speeds in percent, following
                // the order of the captions. The two kinds need different limits: a time stays
                // within 0.2 to 10, while a speed gets ZMinSpeed as its lower limit.
                if (value % 2 == 1) {
                    f->Max = 10;
                    f->Min = 0.2;
                } else {
                    f->Min = ZMinSpeed;
                }
                f->SetValue(f->Value);
                Frames[half][value] = f;
                // Each direction takes two grid rows, with the speed above its time. For the left
                // direction (dir 1) value 3, the movement time, goes to row 2 + 1 = 3 and column 2
                // + 1 = 3, right under its speed in row 2.
                gl->addWidget(f, dir * 2 + value % 2, 2 + value / 2);
            }
        }
        t2->addWidget(g);
    }
    auto *buttons = new QHBoxLayout;
    ButtonStandart = NamedButton(tab2, "ButtonStandart", "Стандарт");
    ButtonFast = NamedButton(tab2, "ButtonFast", "Ускоренно");
    ButtonSlow = NamedButton(tab2, "ButtonSlow", "Замедленно");
    ButtonPlus1 = NamedButton(tab2, "ButtonPlus1", "+1%");
    ButtonMinus1 = NamedButton(tab2, "ButtonMinus1", "-1%");
    for (QPushButton *b : {ButtonStandart, ButtonFast, ButtonSlow, ButtonPlus1, ButtonMinus1})
        buttons->addWidget(b);
    t2->addLayout(buttons);
    PageControl1->addTab(tab2, U("Настройки движения"));
    // The menu offers the same three presets as the buttons. It belongs to the tab, so the
    // pointers caught by the popup handler stay valid as long as the tab can send the signal.
    auto *menu = new QMenu(tab2);
    menu->setObjectName("PopupMenu1");
    menu->addAction(U("Стандартные параметры движения"), this, [this] { ButtonStandartClick(); })
        ->setObjectName("pmDefault");
    menu->addAction(U("Ускоренное движение"), this, [this] { SetScaled(1.5, 0.8); })
        ->setObjectName("pmFastMove");
    menu->addAction(U("Замедленное движение"), this, [this] { SetScaled(0.5, 1.2); })
        ->setObjectName("pmSlowMove");
    tab2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tab2, &QWidget::customContextMenuRequested, this,
            [menu, tab2](const QPoint &at) { menu->popup(tab2->mapToGlobal(at)); });
    connect(ButtonStandart, &QPushButton::clicked, this, [this] { ButtonStandartClick(); });
    connect(ButtonFast, &QPushButton::clicked, this, [this] { SetScaled(1.5, 0.8); });
    connect(ButtonSlow, &QPushButton::clicked, this, [this] { SetScaled(0.5, 1.2); });
    connect(ButtonPlus1, &QPushButton::clicked, this, [this] { ButtonPlus1Click(); });
    connect(ButtonMinus1, &QPushButton::clicked, this, [this] { ButtonMinus1Click(); });

    ButtonOk = NamedButton(this, "ButtonOk", "Создать флаги");
    ButtonOk->setDefault(true);
    // The sets are written before accept, so a caller that waits for the dialog finds the new
    // values in the settings object as soon as it regains control.
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        ButtonOkClick();
        accept();
    });
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ButtonOk);
    row->addStretch();
    v->addLayout(row);
    // The second loading place is off at first. A caller whose warehouse has one must turn it on
    // before showing the wizard.
    SetUseLoading2(false);
    PageControl1->setCurrentIndex(0);
    RestoreFormPosition(this);
    // Must come after the loops above, since SetSets writes through all 24 frame pointers.
    SetSets(Settings != nullptr ? ReadZDefaults(*Settings) : StandardZDefaults());
}

// Switches between one and two loading places. The first label carries a number only when there
// are two to tell apart. The second field is hidden but not cleared, so a text entered earlier can
// still be read from it.
void TZahMaster::SetUseLoading2(bool use)
{
    LabelLoadingArea1->setText(
        U(use ? "Захватчик на палетоместе погрузки 1" : "Захватчик на палетоместе погрузки"));
    LabelLoadingArea2->setVisible(use);
    EditLoadingArea2->setVisible(use);
}

// Shows the sets in the frames, replacing whatever was entered there. Nothing reaches the settings
// object until OK.
void TZahMaster::SetSets(const ZDEFAULT_SETS &sets)
{
    const ZDEFAULT_HALF *h = sets.Half;
    for (int half = 0; half < 4; ++half) {
        // The order must match the value index used when the frames were built, and the order in
        // which Sets reads them back. A swap in one place alone would turn a speed into a time.
        const double v[6] = {h[half].StartF,     h[half].StartRazgon, h[half].TempF,
                             h[half].TempRazgon, h[half].SlowF,       h[half].SlowRazgon};
        for (int value = 0; value < 6; ++value)
            Frames[half][value]->SetValue(v[value]);
    }
}

ZDEFAULT_SETS TZahMaster::Sets() const
{
    ZDEFAULT_SETS s;
    for (int half = 0; half < 4; ++half) {
        TFrameDouble *const *f = Frames[half];
        // The braces fill the half by position, so this line depends on the order in which
        // ZDEFAULT_HALF declares its fields.
        s.Half[half] = {f[0]->Value, f[1]->Value, f[2]->Value, f[3]->Value, f[4]->Value, f[5]->Value};
    }
    return s;
}

void TZahMaster::ButtonStandartClick()
{
    SetSets(StandardZDefaults());
}

// Replaces one half and keeps the other three as they stand in the frames, unsaved edits included.
// The index is not checked and must be 0 to 3.
void TZahMaster::SetHalfStandard(int half)
{
    ZDEFAULT_SETS s = Sets();
    s.Half[half] = StandardZDefaults().Half[half];
    SetSets(s);
}

// Scales the standard sets, not the ones on show. Pressing the same button twice therefore gives
// the same result as once, and hand-made edits are lost.
void TZahMaster::SetScaled(double k, double m)
{
    SetSets(StandardZDefaults(k, m));
}

// Works from the frames' current values, unlike the scaled presets, so repeated presses add up and
// earlier edits are carried along.
void TZahMaster::ButtonPlus1Click()
{
    SetSets(ShiftZDefaultSpeeds(Sets(), 1));
}

void TZahMaster::ButtonMinus1Click()
{
    SetSets(ShiftZDefaultSpeeds(Sets(), -1));
}

// Only stores the sets and does not close the dialog; the click handler calls accept afterwards.
void TZahMaster::ButtonOkClick()
{
    if (Settings != nullptr)
        WriteZDefaults(*Settings, Sets());
}

bool TZahMaster::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        for (int half = 0; half < 4; ++half)
            if (watched == Images[half]) {
                SetHalfStandard(half);
                // Returning true ends the handling of this double click. Other events, and double
                // clicks on other objects, go on to the base class, so the pictures still paint
                // and react as usual.
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// Escape leaves through reject, which skips ButtonOkClick, so the changed sets are dropped. The
// window's place is still saved, in done.
void TZahMaster::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZahMaster::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}

// ---- the extra gripper settings

TFormZAdd::TFormZAdd(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormZAdd");
    setWindowTitle(U("Настройка захватчика"));
    auto *v = new QVBoxLayout(this);
    // Makes one captioned group with a note and a spin box, and returns the spin box. The note is
    // plain text, so its stated limits have to be kept equal to the max argument by hand.
    auto box = [&](const char *caption, const char *note, const char *edit, const char *upDown, int max,
                   int step) {
        auto *g = new QGroupBox(U(caption), this);
        auto *gl = new QVBoxLayout(g);
        gl->addWidget(new QLabel(U(note), g));
        auto *s = new QSpinBox(g);
        s->setObjectName(upDown);
        // The spin box itself holds a typed number within 0 to max, so whoever reads its value
        // needs no range check of its own.
        s->setRange(0, max);
        s->setSingleStep(step);
        // A spin box contains its own line edit. Naming it lets the text field be looked up
        // separately from the box around it.
        s->findChild<QLineEdit *>()->setObjectName(edit);
        gl->addWidget(s);
        v->addWidget(g);
        return s;
    };
    UpDownZMin = box("Длительность обязательного затягивания груза, мс", "Допустимые значения: 0...1000 мс",
                     "EditZMin", "UpDownZMin", 1000, 50);
    UpDownZMax = box("Длительность затягивания груза при перекосе, мс", "Допустимые значения: 0...20000 мс",
                     "EditZMax", "UpDownZMax", 20000, 100);
    UpDownDrumSm = box("Расстояние проверки датчика вращения барабана, см",
                       "Допустимые значения: 0...100 см  (0-отключить)", "EditDrum", "UpDownDrumSm", 100, 1);
    v->addLayout(OkCancelRow(this, ButtonOk, ButtonCancel));
    // Puts the dialog's centre over the owner's. Without an owner the position is left to the
    // system.
    if (owner != nullptr)
        move(owner->geometry().center() - rect().center());
}
