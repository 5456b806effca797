// The lift set-up window's controls: its pages, their groups and the floor picture.
#include "devicesetup/lift/lift_setup.h"
#include "devicesetup/lift/lift_setup_look.h"

#include "base/error_catalogue.h"
#include "base/helpers.h"
#include "base/message_box.h"
#include "base/ini_file.h"
#include "base/ok_dialog.h"
#include "base/pictures.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "base/sig_box.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "control/adam_protocol.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "control/form_log.h"
#include "control/sew_telegram.h"
#include "control/unpacker_control.h"
#include "devicesetup/lift/lift_sensors.h"
#include "devicesetup/countdown_bar.h"
#include "devicesetup/key_preview.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/refusal_note.h"
#include "devicesetup/status_panels.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "platform/ticks.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>


using namespace liftsetup;

namespace {

// Every entry has the same shape: a three-digit number, a colon, the four-digit register index and
// a description, with "(чтение)" on entries that are marked for reading. BuildVvodTab adds them to
// ComboBoxReg in this order, so a position in the list is also a position in this array. Keep the
// shape and the order in step with whatever handles the choice.
const char *const RegisterItems[] = {
    "100:8461 Источник уставки (2-RS485)", "101:8462 Источник упр. сигнала (1-RS485)",
    "122:8799 Режим руч. упр панели FBG11 (2)", "601:8336 Двоичный вход DI02 (0-нет)",
    "602:8337 Двоичный вход DI03 (0-нет)", "603:8338 Двоичный вход DI04 (0-нет)",
    "604:8339 Двоичный вход DI05 (0-нет)", "608:8844 Двоичный вход DI00 (0-нет)",
    "870:8304 PO1-Control word 1 (9)", "871:8305 PO2-Setpoint speed [%] (11)", "872:8306 PO3-Ramp (8)",
    "873:8307 PI1-Status word 1 (6)", "874:8308 PI2-Actual speed (1)", "875:8309 PI3-Output current (2)",
    "876:8622 Разблокировка PO-данных (1)", "812:8599 Таймаут RS-485 (2000)", "810:8597 Адрес RS4485",
    "811:8598 Групповой адрес RS485", "136:8476  Темп остановки t13", "000:8318 Частота вращения [об/мин] (чтение)",
    "001:8501 Индикация для пользователя (чтение)", "002:8319 Частота [Гц](чтение)",
    "003:8320 Действительное положение (чтение)", "004:8321 Выходной ток [% Iн] (чтение)",
    "005:8322 Активный ток [% Iн] (чтение)", "006:8323 Степень использ.двиг.1[%] (чтение)",
    "007:8324 Степень использ.двиг.2[%] (чтение)", "008:8325 Напряжение промеж. звена [В] (чтение)",
    "009:8326 Выходной ток [А] (чтение)", "014:8327 Температура радиатора [°C](чтение)",
    "080:8366 Код ошибки t0 (чтение)", "081:8367 Код ошибки t1 (чтение)", "082:8368 Код ошибки t2 (чтение)",
    "083:8369 Код ошибки t3 (чтение)", "084:8370 Код ошибки t4 (чтение)", "300:8515 Част.вр.пуска/остан. 1 [об/мин]",
    "301:8516 Мин.част.вращ. 1 [об/мин]", "302:8517 Макс.част.вращ. 1 [об/мин]", "303:8518 Предельный ток 1 [% Iн]",
    "304:8688 Предельный вращ. момент %", "310:8519 Част.вр.пуска/остан. 2 [об/мин]",
    "311:8520 Мин.част.вращ. 2 [об/мин]", "312:8521 Макс.част.вращ. 2 [об/мин]", "313:8522 Предельный ток 2 [% Iн]",
    "610:8340 Двоичный вход DI10", "611:8341 Двоичный вход DI11", "612:8342 Двоичный вход DI12",
    "613:8343 Двоичный вход DI13", "614:8344 Двоичный вход DI14", "615:8345 Двоичный вход DI15",
    "616:8346 Двоичный вход DI16", "617:8347 Двоичный вход DI17", "620:8350 Двоичный выход DO01",
    "621:8351 Двоичный выход DO02", "622:8916 Двоичный выход DO03", "700:8574 Режим работы 1",
    "701:8575 Режим работы 2", "710:8576 Ток удержания 1 [% Iдв.]", "711:8577 Ток удержания 2 [% Iдв.]",
    "860:8620 Частота ШИМ 1 [кГц]", "861:8621 Частота ШИМ 2 [кГц]", "862:8751 Фиксирование ШИМ 1",
    "863:8752 Фиксирование ШИМ 2",
};

// Indexed by input number together with InputNames, InputLamp and InputCaption. Entry 9, for
// example, is the unpacker's readiness in all four. Moving a caption without moving its name puts
// the text beside the wrong lamp.
const char *const InputCaptions[16] = {
    "Актуатор 1 убран", "Актуатор 1 выдвинут", "Актуатор 2 убран", "Актуатор 2 выдвинут",
    "Датчик состыковки рельсов", "Датчик зоны этажа", "Замедление вниз", "Замедление вверх",
    "Датчик высоты груза", "Готовность распаковщика", "Авария распаковщика", "Питание распаковщика",
    "Подключение распаковщика", "Датчик переподъёма", "Датчик переспуска", "Режим РЕВИЗИЯ",
};
// Object names of the input lamps, in the order of InputCaptions. They are looked up as strings
// outside this builder, so a renamed entry breaks the lookup without any compile error.
const char *const InputNames[16] = {
    "ShapeAct1Begin", "ShapeAct1End", "ShapeAct2Begin", "ShapeAct2End", "ShapeWay", "ShapeFloor",
    "ShapeSlowDown", "ShapeSlowUp", "ShapeHighBox", "ShapeRaspReady", "ShapeRaspAlarm", "ShapeRaspPower",
    "ShapeRaspLink", "ShapeOverUp", "ShapeOverDown", "ShapeRevision",
};
// Indexed by output number, parallel to OutputNames and OutputLamp. The loop in BuildWindow reads
// exactly eight of each, so the arrays have to grow together with the loop's bound.
const char *const OutputCaptions[8] = {
    "Старт распаковщика", "Распаковщик адрес 0", "Распаковщик адрес 1", "Распаковщик выгрузка",
    "Распаковщик контейнер", "Направление актуатора", "Актуатор 1", "Актуатор 2",
};
// Object names of the output lamps, in the order of OutputCaptions: entry 5 is the actuators'
// direction, entries 6 and 7 the actuators themselves.
const char *const OutputNames[8] = {
    "ShapeRaspStart", "ShapeRaspAdr0", "ShapeRaspAdr1", "ShapeRaspUnload",
    "ShapeRaspMk", "ShapeActDir", "ShapeAct1", "ShapeAct2",
};

// The up, down and stop buttons show their pictures.
void ShowMovePictures(QPushButton *up, QPushButton *down, QPushButton *stop)
{
    // Keeps a button and its picture together, so that the icon and the icon size below come from
    // the same pixmap.
    struct Shown {
        QPushButton *b;
        QPixmap pm;
    };
    for (const Shown &s : {Shown{up, UpDownPicture(true)}, Shown{down, UpDownPicture(false)},
                           Shown{stop, ChainPicture(false)}}) {
        // The buttons are created with an arrow or a square as their text. It is cleared here,
        // since a push button would otherwise show the text next to the icon.
        s.b->setText(QString());
        s.b->setIcon(s.pm);
        // Without this Qt would scale a larger picture down to the style's default icon size.
        s.b->setIconSize(s.pm.size());
    }
}

// Makes a button that its parent owns and deletes. The object name is the plain identifier by
// which the rights table and the tests find the control, so it stays equal to the member's name,
// while the visible text goes through U and may be changed freely.
QPushButton *Button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(U(text), parent);
    b->setObjectName(name);
    return b;
}

// A new slider stands at 0, so a range that starts higher moves it at once: with 100 to 5000 it
// comes back standing at 100. That happens before a caller can connect valueChanged, so no handler
// hears of this first move.
QSlider *Slider(const char *name, int min, int max, QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    return s;
}

// Returns an empty label; the caller or a later update gives it text or a pixmap.
QLabel *Label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// The radio buttons are children of one group box, and Qt keeps sibling radio buttons exclusive.
// Two TRadioGroups on the same page therefore do not disturb each other. No button is checked at
// first, so ItemIndex() gives -1 until a choice is made.
TRadioGroup::TRadioGroup(const char *name, const char *caption, const std::vector<const char *> &items, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *box = new QGroupBox(U(caption), this);
    auto *v = new QVBoxLayout(box);
    for (const char *item : items) {
        auto *r = new QRadioButton(U(item), box);
        v->addWidget(r);
        // The order of insertion is the item index. The pointers only refer to the buttons; the
        // group box owns them.
        Items.push_back(r);
    }
    auto *outer = new QVBoxLayout(this);
    // The outer widget only carries the index interface, so it adds no margin of its own around
    // the group box.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
}

// Walks the buttons and returns the position of the checked one. Callers have to allow for -1,
// which means that nothing is checked or that the group is empty.
int TRadioGroup::ItemIndex() const
{
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

// Checking one button unchecks its siblings through Qt's exclusivity. An index out of range is
// ignored and leaves the choice as it was, so passing -1 does not clear the group.
void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < static_cast<int>(Items.size()))
        Items[static_cast<size_t>(index)]->setChecked(true);
}

// Creates the controls and stores them in the public pointers, which the header gives no initial
// value: nothing may touch a control before this has run. From top to bottom the window holds the
// menu, the scrolled signals and pages, the error panel, the close row, the refusal note and two
// status lines. Qt's parent links own all the widgets.
void TLiftSetup::BuildWindow()
{
    auto *v = new QVBoxLayout(this);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu1");
    QMenu *file = MainMenu->addMenu(U("&Файл"));
    mQ = file->addAction(U("Качество связи..."), this, &TLiftSetup::mQClick);
    mQ->setObjectName("mQ");
    mResetCounter = file->addAction(U("Количество перезапусков контроллера..."), this, &TLiftSetup::mResetCounterClick);
    mResetCounter->setObjectName("mResetCounter");
    mVersion = file->addAction(U("Версия ПО контроллера..."), this, &TLiftSetup::mVersionClick);
    mVersion->setObjectName("mVersion");
    file->addSeparator();
    mExit = file->addAction(U("Выход"), this, &QDialog::close);
    mExit->setObjectName("mExit");
    QMenu *opts = MainMenu->addMenu(U("Настройки"));
    QMenu *vvod = opts->addMenu(U("Ввод в эксплуатацию"));
    // An action group is exclusive by default, so checking one address unchecks the other and
    // exactly one stays in force.
    auto *group = new QActionGroup(this);
    mAdr0 = vvod->addAction(U("Адрес преобразователя: 0"));
    mAdr0->setObjectName("mAdr0");
    mAdr254 = vvod->addAction(U("Адрес преобразователя: 254"));
    mAdr254->setObjectName("mAdr254");
    for (QAction *a : {mAdr0, mAdr254}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Checked before the connection below. Listening to mAdr254 alone is enough: choosing 254
    // toggles it on and sets DriveJob.Address254 to true, and choosing 0 makes the group toggle it
    // off, which sets the flag back to false.
    mAdr0->setChecked(true);
    connect(mAdr254, &QAction::toggled, this, [this](bool on) { DriveJob.Address254 = on; });
    v->setMenuBar(MainMenu);

    // Signals and pages scroll on a small screen; the error panel, the close button and the
    // status lines below them stay in view.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("ScrollLift");
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the scroll area's width and height. Scroll bars appear only
    // once the window is smaller than the contents' minimum size.
    scroll->setWidgetResizable(true);
    auto *middle = new QWidget(scroll);
    auto *mv = new QVBoxLayout(middle);
    mv->setContentsMargins(0, 0, 0, 0);

    // Signals.
    auto *panel3 = new QWidget(this);
    panel3->setObjectName("Panel3");
    auto *sig = new QGridLayout(panel3);
    sig->addWidget(new QLabel(U("Входные сигналы "), panel3), 0, 0, 1, 4);
    // Sixteen inputs in two blocks of eight rows, each block a lamp column and a caption column;
    // row 0 is the heading. Input 10 gets row 1 + 10 % 8 = 3, its lamp column 10 / 8 * 2 = 2 and
    // its caption column 3.
    for (int i = 0; i < 16; ++i) {
        InputLamp[i] = Lamp(InputNames[i], panel3);
        InputCaption[i] = new QLabel(U(InputCaptions[i]), panel3);
        sig->addWidget(InputLamp[i], 1 + i % 8, (i / 8) * 2);
        sig->addWidget(InputCaption[i], 1 + i % 8, (i / 8) * 2 + 1);
    }
    sig->addWidget(new QLabel(U("Выходные сигналы "), panel3), 0, 4, 1, 2);
    // Columns 0 to 3 belong to the inputs, so the outputs take 4 and 5. Output 7 lands in row 8,
    // level with the last input of each block.
    for (int i = 0; i < 8; ++i) {
        OutputLamp[i] = Lamp(OutputNames[i], panel3);
        sig->addWidget(OutputLamp[i], 1 + i, 4);
        sig->addWidget(new QLabel(U(OutputCaptions[i]), panel3), 1 + i, 5);
    }
    mv->addWidget(panel3);

    // Built hidden with the "no error" text, so the window opens without an error line. Being
    // hidden it also takes no room in the layout.
    PanelError = new QWidget(this);
    PanelError->setObjectName("PanelError");
    auto *pe = new QHBoxLayout(PanelError);
    LabelError = new QLabel(U("Нет ошибки"), PanelError);
    LabelError->setObjectName("LabelError");
    sBitBtn1 = Button("sBitBtn1", "Сброс ошибок", PanelError);
    pe->addWidget(LabelError, 1);
    pe->addWidget(sBitBtn1);
    PanelError->hide();
    // Shares its handler with ButtonReset on the floor page, so errors can be reset from whichever
    // page is open.
    connect(sBitBtn1, &QPushButton::clicked, this, &TLiftSetup::ButtonResetClick);
    // A filter sees only the events of the object it is installed on. The label covers most of the
    // panel, so both are watched for eventFilter to notice the pointer on the text as well as
    // beside it.
    PanelError->installEventFilter(this);
    LabelError->installEventFilter(this);

    sPageControl1 = new QTabWidget(this);
    sPageControl1->setObjectName("sPageControl1");
    // Each Build function returns a page without a parent and sets the members of its own
    // controls. The tab widget becomes the owner when addTab takes the page.
    sTabSheet1 = BuildFloorTab();
    sTabSheet2 = BuildSpeedTab();
    sTabSheetDirectMotor = BuildMotorTab();
    sTabSheet3 = BuildActuatorTab();
    sTabSheet4 = BuildUnpackerTab();
    TabSheetVvod = BuildVvodTab();
    TabSheetUpdate = BuildUpdateTab();
    // The order of these calls fixes the tab numbers: 0 floors, 1 speeds, 2 motor, 3 actuators, 4
    // unpacker, 5 commissioning, 6 firmware.
    sPageControl1->addTab(sTabSheet1, U("Движение на этаж"));
    sPageControl1->addTab(sTabSheet2, U("Настройка скоростей"));
    sPageControl1->addTab(sTabSheetDirectMotor, U("Управление мотором"));
    sPageControl1->addTab(sTabSheet3, U("Управление актуаторами"));
    sPageControl1->addTab(sTabSheet4, U("Распаковщик"));
    sPageControl1->addTab(TabSheetVvod, U("Ввод в эксплуатацию"));
    sPageControl1->addTab(TabSheetUpdate, U("Обновление ПО"));
    // The commissioning and firmware pages exist from the start but have no visible tab. They are
    // addressed by number, so a page inserted before them means changing 5 and 6 here as well.
    sPageControl1->setTabVisible(5, false);
    sPageControl1->setTabVisible(6, false);
    mv->addWidget(sPageControl1, 1);
    scroll->setWidget(middle);
    // Only the scroll area has a stretch factor. Spare height goes to the signals and pages, while
    // the rows below keep their natural height.
    v->addWidget(scroll, 1);
    // Below the pages: an error that comes while the engineer's pointer is on a button
    // shifts no control under it (a reset clicked at the moment the panel appears would
    // otherwise land on the button above it).
    v->addWidget(PanelError);

    auto *panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto *p1 = new QHBoxLayout(panel1);
    ShapeLed = Lamp("ShapeLed", panel1, 12);
    ButtonOk = Button("ButtonOk", "Закрыть", panel1);
    p1->addWidget(ShapeLed);
    p1->addStretch(1);
    p1->addWidget(ButtonOk);
    // Closing a visible QDialog runs through reject() to done(), which this class overrides. This
    // button and the menu's exit item therefore leave by the same path, and work needed on closing
    // belongs in done(), not in a click handler.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::close);
    // With this policy Qt builds the right-click menu from the panel's own actions, so adding
    // pmShowLog to the panel is all it takes to show it there.
    panel1->setContextMenuPolicy(Qt::ActionsContextMenu);
    pmShowLog = new QAction(U("Показать протокол обмена"), panel1);
    pmShowLog->setObjectName("pmShowLog");
    panel1->addAction(pmShowLog);
    // The exchange log belongs to the main window and outlives this one.
    connect(pmShowLog, &QAction::triggered, this,
            [this] { ShowFormLog(parentWidget() ? parentWidget()->window() : nullptr); });
    v->addWidget(panel1);

    // LabelRefusal is a second pointer to the label that the note hands out. The note has to exist
    // before the label can be placed in the layout.
    refusal_ = new TRefusalNote(this, this);
    LabelRefusal = refusal_->Label();
    v->addWidget(LabelRefusal);

    // Three widths go with the three labels of SB1 and SB2. A further panel needs a further width
    // and a larger array in the header.
    StatusBar1 = MakeStatusPanels(this, "StatusBar1", {400, 300, 50}, SB1);
    StatusBar2 = MakeStatusPanels(this, "StatusBar2", {400, 300, 50}, SB2);
    v->addWidget(StatusBar1);
    v->addWidget(StatusBar2);

    // The timer is only created and connected here. It gets no interval and does not tick until it
    // is started, so Timer1Timer cannot run while the window is still half built.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    connect(Timer1, &QTimer::timeout, this, &TLiftSetup::Timer1Timer);
}

// Three columns: the floor picture, the laser sensors and the movement buttons. The picture is
// placed by coordinates instead of a layout, because the level boxes, the shaft and the cabin
// overlap or have to line up to the pixel.
QWidget *TLiftSetup::BuildFloorTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("sTabSheet1");
    auto *h = new QHBoxLayout(tab);
    auto *picture = new QWidget(tab);
    // The shaft with the level boxes beside it, the cabin in the shaft at its level.
    picture->setFixedSize(250, ShaftRect.bottom() + 6);
    // Qt stacks siblings in the order of their creation. The shaft comes first and fills the whole
    // picture, so the level boxes and the cabin created later lie on top of it.
    ImageShaft = Label("ImageShaft", picture);
    ImageShaft->setGeometry(picture->rect());
    // Makes one level box with its caption as a separate label over it. The label is created after
    // the box so that it lies above it, and is inset by 4 on either side: 4 + 104 = 108 of the
    // box's 112. Only the box is returned, as the caption never changes.
    auto level = [picture](const char *name, const char *text, int y, const QColor &c) {
        auto *s = new TShape(TShape::Rectangle, picture);
        s->setObjectName(name);
        s->setGeometry(0, y, 112, LevelHeight);
        s->SetBrushColor(c);
        auto *l = new QLabel(U(text), picture);
        l->setGeometry(4, y + 4, 104, 20);
        // Dark on the boxes' light colours, whatever the skin's text colour.
        l->setStyleSheet(QStringLiteral("QLabel { color: #000000; background: transparent; }"));
        return s;
    };
    const QColor lightRed(255, 192, 192), lightGreen(192, 255, 192);
    // One row per level, from the top of the picture to the bottom. The pointer to member lets a
    // single loop fill six different fields. The last column is true for the three real floors and
    // false for the two overrun zones and the unknown position.
    const struct {
        TShape *TLiftSetup::*shape;
        const char *name, *text;
        QColor colour;
        bool floor;
    } levels[] = {
        {&TLiftSetup::ShapeLevelOverUp, "ShapeLevelOverUp", "Переподъём", lightRed, false},
        {&TLiftSetup::ShapeLevelFloor3, "ShapeLevelFloor3", "Этаж 3", lightGreen, true},
        {&TLiftSetup::ShapeLevelFloor2, "ShapeLevelFloor2", "Этаж 2", lightGreen, true},
        {&TLiftSetup::ShapeLevelFloor1, "ShapeLevelFloor1", "Этаж 1", lightGreen, true},
        {&TLiftSetup::ShapeLevelOverDown, "ShapeLevelOverDown", "Переспуск", lightRed, false},
        {&TLiftSetup::ShapeLevelUnknown, "ShapeLevelUnknown", "Неизвестно", Silver, false},
    };
    // Boxes start at the shaft's top edge and follow each other at LevelPitch, so the fourth one,
    // floor 1, lies at ShaftRect.top() + 3 * LevelPitch.
    int y = ShaftRect.top();
    for (const auto &l : levels) {
        this->*l.shape = level(l.name, l.text, y, l.colour);
        // Records the same y, colour and floor flag that the box was made with, so the shaft's
        // drawing and the boxes beside it cannot drift apart when a row of the table changes.
        shaftLevels_.push_back({y, l.colour, l.floor});
        y += LevelPitch;
    }
    // Created after the shaft and the boxes, so the cabin is drawn above them. It is 8 narrower
    // than the shaft, which leaves 4 free on each side, and starts at the topmost level.
    ImageLift = Label("ImageLift", picture);
    ImageLift->setGeometry(ShaftRect.left() + 4, ShaftRect.top() + 2, ShaftRect.width() - 8, LevelHeight - 2);
    // The picture is drawn to the label's size, so the geometry has to be set first; a label not
    // yet placed would give Qt's default size.
    ImageLift->setPixmap(LiftCabinPicture(ImageLift->size()));
    // No position is known while the window is being built, so no cabin is shown at a level it may
    // not be at.
    ImageLift->hide();
    // Comes last because it needs the finished picture: the recorded levels, the shaft's label and
    // the cabin's label with its hidden state.
    ShowShaft();
    h->addWidget(picture, 0, Qt::AlignTop);

    auto *sensors = new QGroupBox(U("Лазерные датчики позиционирования"), tab);
    auto *sv = new QVBoxLayout(sensors);
    FrameLiftSensors = new TFrameLiftSensors(sensors);
    sv->addWidget(FrameLiftSensors);
    h->addWidget(sensors);

    auto *right = new QVBoxLayout;
    auto *go = new QGroupBox(U("Движение на этаж"), tab);
    auto *g = new QGridLayout(go);
    UpDownFloor = new QSpinBox(go);
    UpDownFloor->setObjectName("UpDownFloor");
    // The same three floors as in the picture. A spin box never returns a value outside its range,
    // so a reader of UpDownFloor gets 1, 2 or 3 and nothing else. A fourth floor would need a row
    // in the level table too.
    UpDownFloor->setRange(1, 3);
    UpDownFloor->setValue(1);
    ButtonGo = Button("ButtonGo", "Поехали", go);
    ButtonStop = Button("ButtonStop", "Остановить", go);
    ButtonReset = Button("ButtonReset", "Сброс ошибок", go);
    g->addWidget(UpDownFloor, 0, 0);
    g->addWidget(ButtonGo, 0, 1);
    g->addWidget(ButtonStop, 1, 1);
    g->addWidget(ButtonReset, 2, 1);
    right->addWidget(go);
    auto *flag = new QGroupBox(U("Движение до датчика состыковки"), tab);
    auto *f = new QHBoxLayout(flag);
    BitBtUpFlag = Button("BitBtUpFlag", "▲", flag);
    BitBtUpFlag->setToolTip(U("Движение вверх до датчика"));
    BitBtnDownFlag = Button("BitBtnDownFlag", "▼", flag);
    BitBtnDownFlag->setToolTip(U("Движение вниз до датчика"));
    BitBtnStopFlag = Button("BitBtnStopFlag", "■", flag);
    f->addWidget(BitBtUpFlag);
    f->addWidget(BitBtnDownFlag);
    f->addWidget(BitBtnStopFlag);
    // Replaces the arrow texts given above, so the buttons must exist by now. The tooltips set on
    // the up and down buttons stay and tell this pair from the similar one on the motor page.
    ShowMovePictures(BitBtUpFlag, BitBtnDownFlag, BitBtnStopFlag);
    right->addWidget(flag);
    right->addStretch(1);
    h->addLayout(right);
    connect(ButtonGo, &QPushButton::clicked, this, &TLiftSetup::ButtonGoClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TLiftSetup::ButtonStopClick);
    connect(ButtonReset, &QPushButton::clicked, this, &TLiftSetup::ButtonResetClick);
    connect(BitBtUpFlag, &QPushButton::clicked, this, &TLiftSetup::BitBtUpFlagClick);
    connect(BitBtnDownFlag, &QPushButton::clicked, this, &TLiftSetup::BitBtnDownFlagClick);
    connect(BitBtnStopFlag, &QPushButton::clicked, this, &TLiftSetup::BitBtnStopFlagClick);
    return tab;
}

// Builds the fast, slow and ultra-slow groups in one loop from a table and keeps them in groups_,
// then points the named members at the same controls. Code may work with either: TrackBarSlowF and
// groups_[1].speed are one slider.
QWidget *TLiftSetup::BuildSpeedTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("sTabSheet2");
    auto *v = new QVBoxLayout(tab);
    v->addWidget(new QLabel(U("Настройка движения платформы"), tab));
    // Two units meet here. speedMax and rampMax are trackbar positions, and a ramp position is in
    // milliseconds; rampMin and rampLimit bound the number typed for the ramp, in seconds. A
    // position of 100 and a typed 0.1 are thus the same shortest ramp.
    struct Def {
        const char *box, *title, *speedName, *rampName, *speedLabel, *rampLabel, *lamp;
        int speedMax, rampMax;
        const char *speedCaption, *rampCaption;
        double rampMin, rampLimit;
    };
    // The ramp trackbars start at 100 ms: a telegram never carries a shorter ramp, so the
    // window never shows one.
    const Def defs[3] = {
        {"GroupBoxBS", "Большая скорость", "TrackBarFastF", "TrackBarFastTemp", "LabelFastF", "LabelFastTemp",
         "ShapeMoveFast", 1000, 5000, "Большая скорость, %", "Темп разгона БС, с", 0.1, 5.0},
        {"GroupBoxMS", "Малая скорость", "TrackBarSlowF", "TrackBarSlowTemp", "LabelSlowF", "LabelSlowTemp",
         "ShapeMoveSlow", 500, 2000, "Малая скорость, %", "Темп разгона МС, с", 0.1, 5.0},
        {"GroupBoxUMS", "Сверхмалая скорость", "TrackBarUltraSlowF", "TrackBarUltraSlowTemp", "LabelUltraSlowF",
         "LabelUltraSlowTemp", "ShapeMoveUltraSlow", 100, 1000, "Сверхмалая скорость, %", "Темп разгона УМС, с", 0.1,
         1.0},
    };
    for (const Def &d : defs) {
        auto *box = new QGroupBox(U(d.title), tab);
        box->setObjectName(d.box);
        auto *g = new QGridLayout(box);
        SpeedGroup sg;
        sg.speed = Slider(d.speedName, 0, d.speedMax, box);
        sg.ramp = Slider(d.rampName, 100, d.rampMax, box);
        sg.speedLabel = Label(d.speedLabel, box);
        sg.rampLabel = Label(d.rampLabel, box);
        sg.lamp = Lamp(d.lamp, box);
        // The hand cursor is the only hint that the number can be clicked to type a value.
        sg.speedLabel->setCursor(Qt::PointingHandCursor);
        sg.rampLabel->setCursor(Qt::PointingHandCursor);
        g->addWidget(sg.lamp, 0, 0);
        g->addWidget(sg.speedLabel, 0, 1);
        g->addWidget(sg.speed, 0, 2);
        g->addWidget(sg.rampLabel, 1, 1);
        g->addWidget(sg.ramp, 1, 2);
        v->addWidget(box);
        // Read before push_back, so it is the index of the group about to be added: 0, 1, then 2.
        // The handlers capture this index instead of a reference, because sg ends with each pass
        // and the vector may move its elements as it grows.
        const size_t k = groups_.size();
        groups_.push_back(sg);
        // Runs when the position changes, whether by the mouse, the keyboard or setValue, and
        // turns the lamp red. Code that moves the trackbars to values known to match the
        // controller must therefore repaint the lamp after the move, not before it. Setting the
        // position it already has emits nothing and leaves the lamp alone.
        connect(sg.speed, &QSlider::valueChanged, this, [this, k](int pos) {
            groups_[k].speedLabel->setText(SpeedText(pos));
            groups_[k].lamp->SetBrushColor(Qt::red);
        });
        // Speed and ramp share their group's one lamp, so a change to either marks the whole
        // group.
        connect(sg.ramp, &QSlider::valueChanged, this, [this, k](int pos) {
            groups_[k].rampLabel->setText(RampText(pos));
            groups_[k].lamp->SetBrushColor(Qt::red);
        });
        const QString speedCaption = U(d.speedCaption), rampCaption = U(d.rampCaption);
        const double rampMin = d.rampMin, rampLimit = d.rampLimit;
        // The labels take clicks through this window's event filter. Each carries the caption and
        // the limits for its number dialog as dynamic properties, so the filter needs no table of
        // labels. A new label of this kind needs the filter and all three properties:
        // clickCaption, clickMin and clickMax.
        sg.speedLabel->installEventFilter(this);
        sg.rampLabel->installEventFilter(this);
        sg.speedLabel->setProperty("clickCaption", speedCaption);
        sg.rampLabel->setProperty("clickCaption", rampCaption);
        sg.speedLabel->setProperty("clickMin", 0.0);
        sg.speedLabel->setProperty("clickMax", 100.0);
        sg.rampLabel->setProperty("clickMin", rampMin);
        sg.rampLabel->setProperty("clickMax", rampLimit);
    }
    // From here on the order of defs matters: row 0 becomes the fast controls, row 1 the slow and
    // row 2 the ultra-slow ones. Swapping two rows would leave the page looking right while the
    // named members point at the wrong speed.
    TrackBarFastF = groups_[0].speed;
    TrackBarFastTemp = groups_[0].ramp;
    LabelFastF = groups_[0].speedLabel;
    LabelFastTemp = groups_[0].rampLabel;
    ShapeMoveFast = groups_[0].lamp;
    TrackBarSlowF = groups_[1].speed;
    TrackBarSlowTemp = groups_[1].ramp;
    LabelSlowF = groups_[1].speedLabel;
    LabelSlowTemp = groups_[1].rampLabel;
    ShapeMoveSlow = groups_[1].lamp;
    TrackBarUltraSlowF = groups_[2].speed;
    TrackBarUltraSlowTemp = groups_[2].ramp;
    LabelUltraSlowF = groups_[2].speedLabel;
    LabelUltraSlowTemp = groups_[2].rampLabel;
    ShapeMoveUltraSlow = groups_[2].lamp;
    auto *buttons = new QHBoxLayout;
    ButtonWriteLift = Button("ButtonWriteLift", "Записать в подъёмник", tab);
    sButton1 = Button("sButton1", "Прочитать из  подъёмника", tab);
    ButtonUstStandart = Button("ButtonUstStandart", "Стандартные значения", tab);
    buttons->addWidget(ButtonWriteLift);
    buttons->addWidget(sButton1);
    buttons->addWidget(ButtonUstStandart);
    v->addLayout(buttons);
    // The page reads from its top; what its window leaves over stays below.
    v->addStretch(1);
    connect(ButtonWriteLift, &QPushButton::clicked, this, &TLiftSetup::ButtonWriteLiftClick);
    connect(sButton1, &QPushButton::clicked, this, &TLiftSetup::sButton1Click);
    connect(ButtonUstStandart, &QPushButton::clicked, this, &TLiftSetup::ButtonUstStandartClick);
    return tab;
}

// The page for driving the motor directly: movement buttons, speed and ramp, the dead-man's bar,
// and the inverter's answer with its state lamps.
QWidget *TLiftSetup::BuildMotorTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("sTabSheetDirectMotor");
    auto *v = new QVBoxLayout(tab);
    v->addWidget(new QLabel(U("Аварийное управление электродвигателем"), tab));
    BitBtnExtremStop = Button("BitBtnExtremStop", "Быстрая остановка", tab);
    v->addWidget(BitBtnExtremStop);
    auto *moves = new QHBoxLayout;
    moves->addWidget(new QLabel(U("Безусловное\r\nдвижение"), tab));
    BitBtnMotorUp = Button("BitBtnMotorUp", "▲", tab);
    BitBtnMotorUp->setToolTip(U("Безусловное движение вверх"));
    BitBtnMotorStop = Button("BitBtnMotorStop", "■", tab);
    BitBtnMotorDown = Button("BitBtnMotorDown", "▼", tab);
    BitBtnMotorDown->setToolTip(U("Безусловное движение вниз"));
    moves->addWidget(BitBtnMotorUp);
    moves->addWidget(BitBtnMotorStop);
    moves->addWidget(BitBtnMotorDown);
    // The arguments go up, down, stop, while the buttons stand in the order up, stop, down.
    // Passing them in screen order would put the down picture on the stop button.
    ShowMovePictures(BitBtnMotorUp, BitBtnMotorDown, BitBtnMotorStop);
    v->addLayout(moves);
    auto *params = new QGroupBox(U("Параметры движения"), tab);
    auto *g = new QGridLayout(params);
    LabelF = Label("LabelF", params);
    LabelTemp = Label("LabelTemp", params);
    // The positions 100 and 2500 are set before the valueChanged handlers are connected at the end
    // of this method, so these two calls write nothing into LabelF and LabelTemp.
    TrackBar1 = Slider("TrackBar1", 0, 1000, params);
    TrackBar1->setValue(100);
    TrackBarTemp = Slider("TrackBarTemp", 100, 5000, params);
    TrackBarTemp->setValue(2500);
    // Takes the same constant as the dead-man time of a direct move, so a change to DirectMoveMs
    // reaches the bar without an edit here.
    ProgressBarMotor = MakeCountdownBar(params, "ProgressBarMotor", DirectMoveMs);
    g->addWidget(LabelF, 0, 0);
    g->addWidget(TrackBar1, 0, 1);
    g->addWidget(LabelTemp, 1, 0);
    g->addWidget(TrackBarTemp, 1, 1);
    g->addWidget(ProgressBarMotor, 2, 0, 1, 2);
    v->addWidget(params);
    auto *inv = new QGroupBox(U("Состояние преобразователя"), tab);
    auto *ig = new QGridLayout(inv);
    LabelMotorAnswer = Label("LabelMotorAnswer", inv);
    LabelMotorAnswer->setText(U("Ответ:"));
    ig->addWidget(LabelMotorAnswer, 0, 0, 1, 2);
    const char *names[4] = {"ShapeOutputStageEnable", "ShapeInverterReady", "ShapePO", "ShapeFault"};
    const char *texts[4] = {"Выход разрешён", "Готовность инвертора", "PO-данные разблокированы", "Ошибка/Предупреждение"};
    // Addresses of the members, not their values: the lamps do not exist yet, and the loop stores
    // each new one through its pointer. The three arrays share an index, so entry 3 is the fault
    // lamp with its name and caption.
    TShape **lamps[4] = {&ShapeOutputStageEnable, &ShapeInverterReady, &ShapePO, &ShapeFault};
    // Row 0 holds the answer text, so the lamps take rows 1 to 4 and the two measured values
    // follow in rows 5 and 6. A fifth lamp would have to push those two down.
    for (int i = 0; i < 4; ++i) {
        *lamps[i] = Lamp(names[i], inv);
        ig->addWidget(*lamps[i], 1 + i, 0);
        ig->addWidget(new QLabel(U(texts[i]), inv), 1 + i, 1);
    }
    LabelRealF = Label("LabelRealF", inv);
    LabelRealCur = Label("LabelRealCur", inv);
    ig->addWidget(LabelRealF, 5, 0, 1, 2);
    ig->addWidget(LabelRealCur, 6, 0, 1, 2);
    v->addWidget(inv);
    connect(BitBtnExtremStop, &QPushButton::clicked, this, &TLiftSetup::BitBtnExtremStopClick);
    connect(BitBtnMotorUp, &QPushButton::clicked, this, &TLiftSetup::BitBtnMotorUpClick);
    connect(BitBtnMotorDown, &QPushButton::clicked, this, &TLiftSetup::BitBtnMotorDownClick);
    connect(BitBtnMotorStop, &QPushButton::clicked, this, &TLiftSetup::BitBtnMotorStopClick);
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int p) { LabelF->setText(SpeedText(p)); });
    connect(TrackBarTemp, &QSlider::valueChanged, this, [this](int p) { LabelTemp->setText(RampText(p)); });
    // The same click scheme as on the speed page. The limits agree with the sliders: a ramp of 0.1
    // to 5.0 seconds covers exactly TrackBarTemp's 100 to 5000.
    LabelF->installEventFilter(this);
    LabelF->setProperty("clickCaption", U("Скорость движения, %"));
    LabelF->setProperty("clickMin", 0.0);
    LabelF->setProperty("clickMax", 100.0);
    LabelTemp->installEventFilter(this);
    LabelTemp->setProperty("clickCaption", U("Темп разгона, с"));
    LabelTemp->setProperty("clickMin", 0.1);
    LabelTemp->setProperty("clickMax", 5.0);
    return tab;
}

// Offers two ways to move the actuators. The upper group addresses those picked in RadioGroupAct
// through PostActWrite; the lower one sends a bare command word through PostActuators. The picture
// underneath shows the end positions, the motors and the direction.
QWidget *TLiftSetup::BuildActuatorTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("sTabSheet3");
    auto *v = new QVBoxLayout(tab);
    auto *emergency = new QGroupBox(U("Аварийное управление актуаторами"), tab);
    auto *e = new QHBoxLayout(emergency);
    // The item order gives the index: 0 and 1 are the single actuators, 2 is both.
    RadioGroupAct = new TRadioGroup("RadioGroupAct", "Выбор актуаторов", {"Актуатор 1", "Актуатор 2", "Оба актуатора"},
                                    emergency);
    // With both actuators chosen beforehand, the emergency buttons have a valid choice from the
    // first click on instead of an index of -1.
    RadioGroupAct->SetItemIndex(2);
    e->addWidget(RadioGroupAct);
    ButtonActOut = Button("ButtonActOut", "Выдвинуть", emergency);
    ButtonActIn = Button("ButtonActIn", "Убрать", emergency);
    ButtonActStop = Button("ButtonActStop", "Остановить", emergency);
    e->addWidget(ButtonActOut);
    e->addWidget(ButtonActIn);
    e->addWidget(ButtonActStop);
    v->addWidget(emergency);
    auto *regular = new QGroupBox(U("Управление актуаторами"), tab);
    auto *r = new QHBoxLayout(regular);
    sButtonActuatorsOut = Button("sButtonActuatorsOut", "Выдвинуть актуаторы", regular);
    sButtonActuatorsIn = Button("sButtonActuatorsIn", "Убрать актуаторы", regular);
    sButtonActuatorsStop = Button("sButtonActuatorsStop", "Остановить актуаторы", regular);
    r->addWidget(sButtonActuatorsOut);
    r->addWidget(sButtonActuatorsIn);
    r->addWidget(sButtonActuatorsStop);
    v->addWidget(regular);
    auto *picture = new QGridLayout;
    // Separate lamps from the first four inputs of the signal panel, although they stand for the
    // same end positions; whatever updates one set has to update the other.
    Shape1Begin = Lamp("Shape1Begin", tab);
    Shape1End = Lamp("Shape1End", tab);
    Shape2Begin = Lamp("Shape2Begin", tab);
    Shape2End = Lamp("Shape2End", tab);
    ShapeMotor1 = Lamp("ShapeMotor1", tab);
    ShapeMotor2 = Lamp("ShapeMotor2", tab);
    // The direction pictures: in (to the left) or out (to the right).
    ImageActLeft = Label("ImageActLeft", tab);
    ImageActLeft->setPixmap(DirectionPicture(false));
    // Both arrows start hidden, so no direction is shown before one is known.
    ImageActLeft->hide();
    ImageActRight = Label("ImageActRight", tab);
    ImageActRight->setPixmap(DirectionPicture(true));
    ImageActRight->hide();
    picture->addWidget(new QLabel(U("Убран"), tab), 0, 1);
    picture->addWidget(new QLabel(U("Выдвинут"), tab), 0, 3);
    // Each actuator between its end lamps, its motor's lamp before it.
    for (int row : {1, 2}) {
        // Row 1 is actuator 1 and row 2 is actuator 2, and every choice below follows from that.
        // The picture itself has no member and can be reached only by its object name.
        auto *actuator = Label(row == 1 ? "ImageAct1" : "ImageAct2", tab);
        actuator->setPixmap(ActuatorPicture(QSize(160, 24)));
        picture->addWidget(row == 1 ? ShapeMotor1 : ShapeMotor2, row, 0);
        picture->addWidget(row == 1 ? Shape1Begin : Shape2Begin, row, 1);
        picture->addWidget(actuator, row, 2);
        picture->addWidget(row == 1 ? Shape1End : Shape2End, row, 3);
    }
    // Both arrows lie in row 3 and overlap in column 2: one spans columns 1 and 2 and keeps to the
    // left, the other spans 2 and 3 and keeps to the right.
    picture->addWidget(ImageActLeft, 3, 1, 1, 2, Qt::AlignLeft);
    picture->addWidget(ImageActRight, 3, 2, 1, 2, Qt::AlignRight);
    // Column 4 is empty and takes all the spare width, so the lamps stay close to their actuators
    // in a wide window.
    picture->setColumnStretch(4, 1);
    v->addLayout(picture);
    v->addStretch(1);
    // ActuatorPrefix() is called at the click, not while the page is built, so the radio button
    // checked at that moment counts. The command is the prefix followed by "=OUT", "=IN" or
    // "=STOP".
    connect(ButtonActOut, &QPushButton::clicked, this, [this] { PostActWrite(ActuatorPrefix() + "=OUT"); });
    connect(ButtonActIn, &QPushButton::clicked, this, [this] { PostActWrite(ActuatorPrefix() + "=IN"); });
    connect(ButtonActStop, &QPushButton::clicked, this, [this] { PostActWrite(ActuatorPrefix() + "=STOP"); });
    // These three pass only the word and take nothing from the radio group at this point.
    connect(sButtonActuatorsOut, &QPushButton::clicked, this, [this] { PostActuators("OUT"); });
    connect(sButtonActuatorsIn, &QPushButton::clicked, this, [this] { PostActuators("IN"); });
    connect(sButtonActuatorsStop, &QPushButton::clicked, this, [this] { PostActuators("STOP"); });
    return tab;
}

// The unpacker's test page: the operation, the storage unit and the drawer are chosen on the left,
// and eight signal boxes below record what the unpacker does. None of the radio groups gets a
// choice here, so ItemIndex() is -1 until one is set or clicked.
QWidget *TLiftSetup::BuildUnpackerTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("sTabSheet4");
    auto *v = new QVBoxLayout(tab);
    auto *control = new QGroupBox(U("Управление распаковщиком"), tab);
    auto *c = new QHBoxLayout(control);
    RadioGroupUnload = new TRadioGroup("RadioGroupUnload", "Операция",
                                       {"Загрузка  с поворотного стола", "Выгрузка на поворотный стол"}, control);
    RadioGroupMk = new TRadioGroup("RadioGroupMk", "Единица хранения",
                                   {"Шкаф (ЕХ1)", "Многоярусный контейнер (ЕХ2)"}, control);
    // The captions count from 1 but the index from 0: drawer "3" is ItemIndex() 2.
    RadioGroupAdr = new TRadioGroup("RadioGroupAdr", "Номер ящика контейнера", {"1", "2", "3", "4"}, control);
    c->addWidget(RadioGroupUnload);
    c->addWidget(RadioGroupMk);
    c->addWidget(RadioGroupAdr);
    auto *cb = new QVBoxLayout;
    ButtonStartRaspak = Button("ButtonStartRaspak", "Начать операцию", control);
    ButtonResetRaspak = Button("ButtonResetRaspak", "Сброс", control);
    cb->addWidget(ButtonStartRaspak);
    cb->addWidget(ButtonResetRaspak);
    c->addLayout(cb);
    v->addWidget(control);
    auto *monitor = new QGroupBox(U("Монитор сигналов распаковщика"), tab);
    auto *m = new QVBoxLayout(monitor);
    // This order fixes the meaning of SigBoxes[0] to SigBoxes[7] and differs from the lamps'
    // numbering: readiness is box 0 here but input 9 on the signal panel.
    const char *names[8] = {"SigBoxReady", "SigBoxStart", "SigBoxUnload", "SigBoxMk",
                            "SigBoxAdr0", "SigBoxAdr1", "SigBoxPower", "SigBoxAlarm"};
    for (int i = 0; i < 8; ++i) {
        SigBoxes[i] = new TSigBox(monitor);
        SigBoxes[i]->setObjectName(names[i]);
        m->addWidget(SigBoxes[i]);
    }
    ButtonMonitorClear = Button("ButtonMonitorClear", "Очистить", monitor);
    m->addWidget(ButtonMonitorClear);
    v->addWidget(monitor);
    connect(ButtonStartRaspak, &QPushButton::clicked, this, &TLiftSetup::ButtonStartRaspakClick);
    connect(ButtonResetRaspak, &QPushButton::clicked, this, &TLiftSetup::ButtonResetRaspakClick);
    connect(ButtonMonitorClear, &QPushButton::clicked, this, &TLiftSetup::ButtonMonitorClearClick);
    return tab;
}

// The commissioning steps stand on the left in the order they are meant to be done. The message
// list and the register panel beside them are built hidden and take no room until they are shown.
QWidget *TLiftSetup::BuildVvodTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("TabSheetVvod");
    auto *h = new QHBoxLayout(tab);
    auto *jobs = new QVBoxLayout;
    jobs->addWidget(new QLabel(U("Ввод в эксплуатацию нового преобразователя"), tab));
    jobs->addWidget(new QLabel(U("1. Проверка необходимости ввода в эксплуатацию"), tab));
    sButtonPrivodCheck = Button("sButtonPrivodCheck", "Выполнить проверку", tab);
    jobs->addWidget(sButtonPrivodCheck);
    jobs->addWidget(new QLabel(U("2. Сброс на заводские установки всех параметров преобразователя"), tab));
    sButton2 = Button("sButton2", "Выполнить сброс параметров", tab);
    jobs->addWidget(sButton2);
    jobs->addWidget(new QLabel(U("3. Ввод в эксплуатацию (запись необходимых настроек)"), tab));
    sButton3 = Button("sButton3", "Выполнить настройку", tab);
    jobs->addWidget(sButton3);
    jobs->addWidget(new QLabel(U("4. Ручной режим работы с регистрами преобразователя"), tab));
    sButton4 = Button("sButton4", "Показать", tab);
    jobs->addWidget(sButton4);
    jobs->addStretch(1);
    h->addLayout(jobs);
    ListBox1 = new QListWidget(tab);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *clear = new QAction(U("Очистить"), ListBox1);
    clear->setObjectName("pmVvodClear");
    auto *copy = new QAction(U("Копировать"), ListBox1);
    copy->setObjectName("pmVvodCopy");
    ListBox1->addAction(clear);
    ListBox1->addAction(copy);
    // Connected straight to the list, with the list as receiver, so clearing needs no handler in
    // the window.
    connect(clear, &QAction::triggered, ListBox1, &QListWidget::clear);
    // Joins the rows, each ended by a line break, so rows "a" and "b" become "a", break, "b",
    // break. An empty list passes on an empty string.
    connect(copy, &QAction::triggered, this, [this] {
        std::string all;
        for (int i = 0; i < ListBox1->count(); ++i)
            all += ListBox1->item(i)->text().toStdString() + "\n";
        CopyTextToClipboard(all);
    });
    ListBox1->hide();
    h->addWidget(ListBox1, 1);
    PanelManual = new QGroupBox(U("Регистр преобразователя"), tab);
    PanelManual->setObjectName("PanelManual");
    auto *g = new QGridLayout(PanelManual);
    // Starts with the index of the first entry in RegisterItems, so the panel opens on a register
    // that is in the list.
    EditReg = new QLineEdit("8461", PanelManual);
    EditReg->setObjectName("EditReg");
    EditRegValue = new QLineEdit(PanelManual);
    EditRegValue->setObjectName("EditRegValue");
    EditRegNewValue = new QLineEdit(PanelManual);
    EditRegNewValue->setObjectName("EditRegNewValue");
    sButtonRead = Button("sButtonRead", "Чтение", PanelManual);
    sButtonWrite = Button("sButtonWrite", "Запись", PanelManual);
    ComboBoxReg = new QComboBox(PanelManual);
    ComboBoxReg->setObjectName("ComboBoxReg");
    for (const char *item : RegisterItems)
        ComboBoxReg->addItem(U(item));
    // Adding the first item to an empty combo box selects it. Resetting to -1 shows that no
    // register has been picked from the list yet.
    ComboBoxReg->setCurrentIndex(-1);
    g->addWidget(new QLabel(U("Индекс"), PanelManual), 0, 0);
    g->addWidget(EditReg, 0, 1);
    g->addWidget(new QLabel(U("Значение"), PanelManual), 1, 0);
    g->addWidget(EditRegValue, 1, 1);
    g->addWidget(new QLabel(U("Новое значение"), PanelManual), 2, 0);
    g->addWidget(EditRegNewValue, 2, 1);
    g->addWidget(sButtonRead, 3, 0);
    g->addWidget(sButtonWrite, 3, 1);
    g->addWidget(ComboBoxReg, 4, 0, 1, 2);
    // An explicit hide() keeps the panel hidden when its page is shown; without it Qt would show
    // it together with the other children.
    PanelManual->hide();
    h->addWidget(PanelManual);
    connect(sButtonPrivodCheck, &QPushButton::clicked, this, &TLiftSetup::sButtonPrivodCheckClick);
    connect(sButton2, &QPushButton::clicked, this, &TLiftSetup::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &TLiftSetup::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &TLiftSetup::sButton4Click);
    connect(sButtonRead, &QPushButton::clicked, this, &TLiftSetup::sButtonReadClick);
    connect(sButtonWrite, &QPushButton::clicked, this, &TLiftSetup::sButtonWriteClick);
    // A value on display belongs to the index it was read from, so typing another index clears it.
    // textEdited fires only for the user's typing; code that fills EditReg with setText leaves the
    // value alone and has to clear it itself if needed.
    connect(EditReg, &QLineEdit::textEdited, EditRegValue, &QLineEdit::clear);
    // activated reports only the user's choice, also when the same entry is picked again, and not
    // the setCurrentIndex(-1) above. The handler receives the position in RegisterItems.
    connect(ComboBoxReg, &QComboBox::activated, this, &TLiftSetup::ComboBoxRegClick);
    return tab;
}

// Two steps: choose a file, then run the update. EditUpdateName links them, as it shows the chosen
// file to the engineer between the two clicks.
QWidget *TLiftSetup::BuildUpdateTab()
{
    auto *tab = new QWidget;
    tab->setObjectName("TabSheetUpdate");
    auto *v = new QVBoxLayout(tab);
    v->addWidget(new QLabel(U("1. Выбор файла обновления"), tab));
    auto *h = new QHBoxLayout;
    h->addWidget(new QLabel(U("Имя файла:"), tab));
    EditUpdateName = new QLineEdit(tab);
    EditUpdateName->setObjectName("EditUpdateName");
    // The name cannot be typed or altered by hand; it changes only when code sets it.
    EditUpdateName->setReadOnly(true);
    ButtonSelUpdate = Button("ButtonSelUpdate", "Выбрать", tab);
    h->addWidget(EditUpdateName, 1);
    h->addWidget(ButtonSelUpdate);
    v->addLayout(h);
    v->addWidget(new QLabel(U("2. Выполнить обновление ПО"), tab));
    ButtonUpdatePO = Button("ButtonUpdatePO", "Обновление", tab);
    v->addWidget(ButtonUpdatePO);
    v->addStretch(1);
    connect(ButtonSelUpdate, &QPushButton::clicked, this, &TLiftSetup::ButtonSelUpdateClick);
    // Nothing here disables the update button while no file is chosen, so its handler can be
    // called with an empty EditUpdateName.
    connect(ButtonUpdatePO, &QPushButton::clicked, this, &TLiftSetup::ButtonUpdatePOClick);
    return tab;
}
