/*
 * Puts up a dialog for driving the carrier, the gripper and the lift by hand, behind a warning
 * that has to be answered first. Clicks go out through drive_ (moves, chains and their stops) or
 * straight to the thread that Thread() looks up at that moment. Timer1 ticks drive_, while Timer2
 * sets a poll flag for the device of the shown tab; answers come back through the Show methods,
 * which turn them into lamp colours, tooltips and the window title. The current tab index is the
 * state they share: it picks the device for moves, stops, polling and error titles. Closing runs
 * through FormClose, which ends the timers and the registration before it sends the last stops.
 */
#include "service/pult/form_pult.h"

#include "base/error_catalogue.h"
#include "base/pictures.h"
#include "base/shape.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/refusal_note.h"
#include "model/setup_params.h"
#include "service/service_keys.h"
#include "service/service_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// A QPointer turns null by itself when the dialog is destroyed, so this global does not keep a
// dangling address.
QPointer<TFormPult> FormPult;

using namespace service;

namespace
{

// Makes a label owned by its parent, with an object name by which it can be found.
QLabel *Text(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(U(text), parent);
    l->setObjectName(name);
    return l;
}
} // namespace

// An empty `thread` falls back to a lambda reading the global CarThread. The lookup is kept as a
// function and not as a pointer, so a thread that is replaced or gone later is noticed at the next
// use; drive_ is given the same lookup through Thread(). A null `windows` or `setup` selects the
// global one.
TFormPult::TFormPult(QWidget *owner, std::function<TCarThread *()> thread, CAR_THREAD_WINDOWS *windows,
                     SETUP_PARAMS *setup)
    : QDialog(owner), thread_(thread ? std::move(thread) : [] { return CarThread.get(); }),
      setup_(setup ? *setup : SetupParams), drive_([this] { return Thread(); })
{
    setObjectName("FormPult");
    setWindowTitle(U("Пульт аварийного управления"));
    auto *root = new QVBoxLayout(this);

    PanelInfo = new QWidget(this);
    PanelInfo->setObjectName("PanelInfo");
    auto *info = new QVBoxLayout(PanelInfo);
    auto *warning = new QLabel(U("ВНИМАНИЕ!    Использование аварийного пульта управления может привести к "
                                 "повреждению оборудования склада !"),
                               PanelInfo);
    warning->setWordWrap(true);
    info->addWidget(warning);
    ButtonIUnderstand =
        Button(PanelInfo, "ButtonIUnderstand", "Я понимаю и обладаю \r\nдостаточной квалификацией");
    info->addWidget(ButtonIUnderstand);
    // The warning and the pages take turns in one place as large as either, so that the
    // window keeps its size, and every control its place, when the warning is answered.
    auto *pages = new QStackedWidget(this);
    pages->setObjectName("PanelPages");
    // A QStackedWidget shows the first page added to it, so the warning has to go in before the
    // tabs.
    pages->addWidget(PanelInfo);
    root->addWidget(pages, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // This makes the stack's own widget the parent of the tabs in place of the dialog.
    // ButtonIUnderstandClick relies on it: it casts PageControl1->parentWidget() to QStackedWidget
    // without a check, so wrapping the tabs in another widget would break that cast.
    pages->addWidget(PageControl1);

    // Carrier.
    TabSheetNositel = new QWidget;
    TabSheetNositel->setObjectName("TabSheetNositel");
    {
        auto *g = new QGridLayout(TabSheetNositel);
        ImageNositel = Text(TabSheetNositel, "ImageNositel", "Носитель");
        // A QLabel holds either a text or a picture, so the pixmap replaces the word set just
        // before. The same goes for the gripper and lift images.
        ImageNositel->setPixmap(DevicePicture(DeviceKind::Carrier, QSize(48, 32)));
        StaticTextLtX = Text(TabSheetNositel, "StaticTextLtX", " --- см ");
        SensorTO = Lamp(TabSheetNositel, "SensorTO", Silver, "Датчик точной остановки");
        SensorZahvat = Lamp(TabSheetNositel, "SensorZahvat", Silver, "Датчик наличия захватчика");
        BitBtnNRight = Button(TabSheetNositel, "BitBtnNRight", "Движение от подъёмника...");
        BitBtnNLeft = Button(TabSheetNositel, "BitBtnNLeft", "Движение к подъёмнику...");
        BitBtnNositStop = Button(TabSheetNositel, "BitBtnNositStop", "Остановить носитель (кнопка F2)");
        g->addWidget(ImageNositel, 0, 0, 1, 2);
        g->addWidget(StaticTextLtX, 1, 0, 1, 2);
        g->addWidget(SensorTO, 2, 0);
        g->addWidget(SensorZahvat, 2, 1);
        g->addWidget(BitBtnNLeft, 3, 0);
        g->addWidget(BitBtnNRight, 3, 1);
        g->addWidget(BitBtnNositStop, 4, 0, 1, 2);
    }
    // Gripper.
    TabSheetZahvat = new QWidget;
    TabSheetZahvat->setObjectName("TabSheetZahvat");
    {
        auto *g = new QGridLayout(TabSheetZahvat);
        ImageZahvat = Text(TabSheetZahvat, "ImageZahvat", "Захватчик");
        ImageZahvat->setPixmap(DevicePicture(DeviceKind::Gripper, QSize(48, 32)));
        StaticTextLtY = Text(TabSheetZahvat, "StaticTextLtY", " --- см ");
        SensorHorizontal = Lamp(TabSheetZahvat, "SensorHorizontal", Silver, "Горизонтальный датчик груза");
        SensorVertical = Lamp(TabSheetZahvat, "SensorVertical", Silver, "Вертикальный датчик груза");
        SensorRight = Lamp(TabSheetZahvat, "SensorRight", Silver, "Правый УЗ датчик груза");
        SensorLeft = Lamp(TabSheetZahvat, "SensorLeft", Silver, "Левый УЗ датчик груза");
        BitBtnZUp = Button(TabSheetZahvat, "BitBtnZUp", "Движение от носителя...");
        BitBtnDown = Button(TabSheetZahvat, "BitBtnDown", "Движение к носителю...");
        BitBtnZahvatStop = Button(TabSheetZahvat, "BitBtnZahvatStop", "Остановить захватчик (кнопка F2)");
        BitBtnChainLeft = Button(TabSheetZahvat, "BitBtnChainLeft", "         Цепь ВЗЯТЬ груз",
                                 "Включить цепь ВЗЯТЬ груз  на 2 секунды...");
        BitBtnChainRight = Button(TabSheetZahvat, "BitBtnChainRight", "   Цепь СБРОСИТЬ груз",
                                  "Включить цепь СБРОСИТЬ груз  на 2 секунды...");
        BitBtnStopChain = Button(TabSheetZahvat, "BitBtnStopChain", "    ОСТАНОВИТЬ цепи");
        ButtonZahvatReset =
            Button(TabSheetZahvat, "ButtonZahvatReset", "Сброс", "Сброс ошибок захватчика...");
        ButtonBack = Button(TabSheetZahvat, "ButtonBack", "Возврат", "Возврат захватчика на носитель");
        g->addWidget(ImageZahvat, 0, 0, 1, 4);
        g->addWidget(StaticTextLtY, 1, 0, 1, 4);
        g->addWidget(SensorHorizontal, 2, 0);
        g->addWidget(SensorVertical, 2, 1);
        g->addWidget(SensorLeft, 2, 2);
        g->addWidget(SensorRight, 2, 3);
        g->addWidget(BitBtnDown, 3, 0, 1, 2);
        g->addWidget(BitBtnZUp, 3, 2, 1, 2);
        g->addWidget(BitBtnZahvatStop, 4, 0, 1, 4);
        g->addWidget(BitBtnChainLeft, 5, 0, 1, 2);
        g->addWidget(BitBtnChainRight, 5, 2, 1, 2);
        g->addWidget(BitBtnStopChain, 6, 0, 1, 4);
        g->addWidget(ButtonZahvatReset, 7, 0, 1, 2);
        g->addWidget(ButtonBack, 7, 2, 1, 2);
    }
    // Lift.
    TabSheetLift = new QWidget;
    TabSheetLift->setObjectName("TabSheetLift");
    {
        auto *h = new QHBoxLayout(TabSheetLift);
        auto *inputs = new QGridLayout;
        auto *title = new QHBoxLayout;
        title->addWidget(new QLabel(U("Входные сигналы "), TabSheetLift));
        ShapeInp = Lamp(TabSheetLift, "ShapeInp");
        title->addWidget(ShapeInp);
        inputs->addLayout(title, 0, 0, 1, 2);
        // Pointers to members let one loop both build the row and fill the form's fields. `label`
        // is null where the form keeps no pointer to the caption; the four captions it does keep
        // belong to the actuators, which may have to be hidden further down.
        struct Row {
            TShape *TFormPult::*lamp;
            const char *name;
            QLabel *TFormPult::*label;
            const char *labelName, *text;
        };
        const Row rows[] = {
            {&TFormPult::ShapeAct1Begin, "ShapeAct1Begin", &TFormPult::LabelA1In, "LabelA1In",
             "Актуатор 1 убран"},
            {&TFormPult::ShapeAct1End, "ShapeAct1End", &TFormPult::LabelA1Out, "LabelA1Out",
             "Актуатор 1 выдвинут"},
            {&TFormPult::ShapeAct2Begin, "ShapeAct2Begin", &TFormPult::LabelA2In, "LabelA2In",
             "Актуатор 2 убран"},
            {&TFormPult::ShapeAct2End, "ShapeAct2End", &TFormPult::LabelA2Out, "LabelA2Out",
             "Актуатор 2 выдвинут"},
            {&TFormPult::ShapeWay, "ShapeWay", nullptr, "LabelWay", "Датчик состыковки рельсов"},
            {&TFormPult::ShapeFloor, "ShapeFloor", nullptr, "LabelFloorZone", "Датчик зоны этажа"},
            {&TFormPult::ShapeSlowDown, "ShapeSlowDown", nullptr, "LabelSlowDown", "Замедление вниз"},
            {&TFormPult::ShapeSlowUp, "ShapeSlowUp", nullptr, "LabelSlowUp", "Замедление вверх"},
            {&TFormPult::ShapeHighBox, "ShapeHighBox", nullptr, "LabelHighBox", "Датчик высоты груза"},
            {&TFormPult::ShapeOverUp, "ShapeOverUp", nullptr, "LabelOverUp", "Датчик переподъёма"},
            {&TFormPult::ShapeOverDown, "ShapeOverDown", nullptr, "LabelOverDown", "Датчик переспуска"},
            {&TFormPult::ShapeRevision, "ShapeRevision", nullptr, "LabelRevision", "Режим РЕВИЗИЯ"},
        };
        // Grid row 0 holds the title. The twelve lamps take rows 1 to 12 and leave r at 13, so the
        // three actuator buttons land in rows 13, 14 and 15; a lamp added to the table moves them
        // down without further changes.
        int r = 1;
        for (const Row &row : rows) {
            TShape *lamp = Lamp(TabSheetLift, row.name);
            QLabel *label = Text(TabSheetLift, row.labelName, row.text);
            this->*row.lamp = lamp;
            if (row.label)
                this->*row.label = label;
            inputs->addWidget(lamp, r, 0);
            inputs->addWidget(label, r, 1);
            ++r;
        }
        sButtonActuatorsOut = Button(TabSheetLift, "sButtonActuatorsOut", "Выдвинуть актуаторы");
        sButtonActuatorsIn = Button(TabSheetLift, "sButtonActuatorsIn", "Убрать актуаторы");
        sButtonActuatorsStop = Button(TabSheetLift, "sButtonActuatorsStop", "Остановить актуаторы");
        inputs->addWidget(sButtonActuatorsOut, r++, 0, 1, 2);
        inputs->addWidget(sButtonActuatorsIn, r++, 0, 1, 2);
        inputs->addWidget(sButtonActuatorsStop, r++, 0, 1, 2);
        h->addLayout(inputs);

        PanelFloorCtrl = new QWidget(TabSheetLift);
        PanelFloorCtrl->setObjectName("PanelFloorCtrl");
        auto *f = new QGridLayout(PanelFloorCtrl);
        ImageLift = Text(PanelFloorCtrl, "ImageLift", "Подъёмник");
        ImageLift->setPixmap(DevicePicture(DeviceKind::Lift, QSize(48, 32)));
        LabelFloor = Text(PanelFloorCtrl, "LabelFloor", "Этаж:");
        sButtonFloor1 = Button(PanelFloorCtrl, "sButtonFloor1", "1");
        sButtonFloor2 = Button(PanelFloorCtrl, "sButtonFloor2", "2");
        sButtonFloor3 = Button(PanelFloorCtrl, "sButtonFloor3", "3");
        ButtonGoUpFlag = Button(PanelFloorCtrl, "ButtonGoUpFlag", "К этажу выше");
        sButtonGoDownFlag = Button(PanelFloorCtrl, "sButtonGoDownFlag", "К этажу ниже");
        sButtonLiftStop = Button(PanelFloorCtrl, "sButtonLiftStop", "Стоп");
        sButtonLiftRes = Button(PanelFloorCtrl, "sButtonLiftRes", "Сброс");
        f->addWidget(ImageLift, 0, 0, 1, 3);
        f->addWidget(LabelFloor, 1, 0, 1, 3);
        f->addWidget(sButtonFloor3, 2, 0);
        f->addWidget(sButtonFloor2, 3, 0);
        f->addWidget(sButtonFloor1, 4, 0);
        f->addWidget(ButtonGoUpFlag, 2, 1, 1, 2);
        f->addWidget(sButtonGoDownFlag, 3, 1, 1, 2);
        f->addWidget(sButtonLiftStop, 4, 1);
        f->addWidget(sButtonLiftRes, 4, 2);
        h->addWidget(PanelFloorCtrl);
    }
    // addTab takes over the pages, which were made without a parent. The order here fixes the
    // indices tested throughout the class: 0 carrier, 1 gripper, 2 lift. Reordering the tabs would
    // send moves and stops to the wrong device.
    PageControl1->addTab(TabSheetNositel, U("Носитель "));
    PageControl1->addTab(TabSheetZahvat, U("Захватчик "));
    PageControl1->addTab(TabSheetLift, U("Подъёмник"));
    PageControl1->setCurrentIndex(2); // the design-time page, polled until the warning is acknowledged

    refusal_ = new TRefusalNote(this, this);
    LabelRefusal = refusal_->Label();
    root->addWidget(LabelRefusal);

    auto *bottom = new QHBoxLayout;
    ShapeLed = Lamp(this, "ShapeLed");
    LabelStopPending = Text(this, "LabelStopPending", "");
    LabelStopPending->setStyleSheet("color: red; font-weight: bold");
    Button1 = Button(this, "Button1", "Закрыть");
    bottom->addWidget(ShapeLed);
    bottom->addWidget(LabelStopPending, 1);
    bottom->addWidget(Button1);
    root->addLayout(bottom);

    // Timer1 serves drive_ ten times a second, Timer2 asks for a device state twice a second. Both
    // are started at the end of the constructor, when the widgets their handlers touch exist.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFormPult::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TFormPult::Timer2Timer);

    connect(ButtonIUnderstand, &QPushButton::clicked, this, &TFormPult::ButtonIUnderstandClick);
    // The sign is the direction: +1.0 leads the carrier away from the lift or the gripper away
    // from the carrier, -1.0 leads back. Which of the two moves is not said here; SendMove takes
    // it from the current tab, which is the one holding the clicked button.
    connect(BitBtnNRight, &QPushButton::clicked, this, [this] { SendMove(1.0, TPultDrive::MoveRampMs); });
    connect(BitBtnZUp, &QPushButton::clicked, this, [this] { SendMove(1.0, TPultDrive::MoveRampMs); });
    connect(BitBtnNLeft, &QPushButton::clicked, this, [this] { SendMove(-1.0, TPultDrive::MoveRampMs); });
    connect(BitBtnDown, &QPushButton::clicked, this, [this] { SendMove(-1.0, TPultDrive::MoveRampMs); });
    // Stops for the carrier, gripper and chains go through drive_, the object that FormClose later
    // asks for the closing stops. Resets, the gripper's return and the lift commands bypass it by
    // way of Post.
    connect(BitBtnNositStop, &QPushButton::clicked, this, [this] { drive_.StopCarrier(); });
    connect(BitBtnZahvatStop, &QPushButton::clicked, this, [this] { drive_.StopGripper(); });
    connect(BitBtnChainLeft, &QPushButton::clicked, this, [this] { drive_.StartChains(22); });
    connect(BitBtnChainRight, &QPushButton::clicked, this, [this] { drive_.StartChains(24); });
    connect(BitBtnStopChain, &QPushButton::clicked, this, [this] { drive_.StopChains(); });
    connect(ButtonZahvatReset, &QPushButton::clicked, this, [this] { Post(19); });
    connect(ButtonBack, &QPushButton::clicked, this, [this] { Post(21); });
    // Buttons are labelled from 1 but floors are counted from 0, so button "3" sends 2.
    // ShowLiftInputs adds the 1 back for display.
    connect(sButtonFloor1, &QPushButton::clicked, this, [this] { GoToFloor(0); });
    connect(sButtonFloor2, &QPushButton::clicked, this, [this] { GoToFloor(1); });
    connect(sButtonFloor3, &QPushButton::clicked, this, [this] { GoToFloor(2); });
    connect(ButtonGoUpFlag, &QPushButton::clicked, this, [this] { Post(37); });
    connect(sButtonGoDownFlag, &QPushButton::clicked, this, [this] { Post(38); });
    connect(sButtonLiftStop, &QPushButton::clicked, this, [this] { Post(28); });
    connect(sButtonLiftRes, &QPushButton::clicked, this, [this] { Post(29); });
    // Each handler captures its own std::string copy of the command word, as it runs long after
    // this loop has ended. The thread is looked up at the click, and without one nothing is sent.
    for (auto [button, text] : {std::pair{sButtonActuatorsOut, "OUT"}, std::pair{sButtonActuatorsIn, "IN"},
                                std::pair{sButtonActuatorsStop, "STOP"}})
        connect(button, &QPushButton::clicked, this, [this, t = std::string(text)] {
            if (TCarThread *th = Thread())
                PostLiftActuatorsCommand(*th, t);
        });
    // reject() leads to done(), so this button and the Escape key share one closing path, with its
    // stops.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    RestoreFormPosition(this);
    // The widgets are hidden, not left out, because ShowLiftInputs colours the actuator lamps
    // whether or not they are in use.
    if (!setup_.UseActuators)
        for (QWidget *w : std::initializer_list<QWidget *>{
                 sButtonActuatorsOut, sButtonActuatorsIn, sButtonActuatorsStop, ShapeAct1Begin, LabelA1In,
                 ShapeAct1End, LabelA1Out, ShapeAct2Begin, LabelA2In, ShapeAct2End, LabelA2Out})
            w->hide();
    // Installed on the application, the filter sees a key press before the focused button or tab
    // does, so the stop key works wherever the focus is.
    qApp->installEventFilter(this);
    // Registration comes after the widgets are built, since the Show methods write to lamps and
    // labels without checking them for null.
    registration_ = std::make_unique<WindowRegistration<IManualPanel>>(
        windows ? windows->FormPult : ThreadWindows().FormPult, this);
    Timer1->start();
    Timer2->start();
}

// The filter goes first because FormClose may serve events, and a key press must not come back
// into a form being destroyed. FormClose does nothing here when done() has already run it;
// otherwise this is where the closing stops are sent.
TFormPult::~TFormPult()
{
    qApp->removeEventFilter(this);
    FormClose();
}

// May return null, so callers test the result each time and do not keep it between events.
TCarThread *TFormPult::Thread() const
{
    return thread_ ? thread_() : nullptr;
}

// Sends a command that needs no arguments. Without a thread it is dropped silently, and the caller
// learns nothing of the outcome.
void TFormPult::Post(int command)
{
    if (TCarThread *t = Thread())
        t->RunCommand(command); // a refusal stays the thread's result text
}

// Besides uncovering the tabs, this switches from the lift page to the carrier page, so the next
// Timer2 tick polls the carrier. A link already marked as failed is reconnected now, once the
// operator has accepted the warning.
void TFormPult::ButtonIUnderstandClick()
{
    static_cast<QStackedWidget *>(PageControl1->parentWidget())->setCurrentWidget(PageControl1);
    PageControl1->setCurrentIndex(0);
    if (TCarThread *t = Thread(); t && t->LinkFailed)
        t->Reconnect();
}

// On the lift tab this does nothing: the lift is moved by floor commands and not by a speed.
void TFormPult::SendMove(double speedPercent, int rampMs)
{
    (void)rampMs; // every hand move uses the drive's move ramp
    const int tab = PageControl1->currentIndex();
    if (tab == 0)
        drive_.SendMove(TPultDrive::CarrierDrive, speedPercent);
    else if (tab == 1)
        drive_.SendMove(TPultDrive::GripperDrive, speedPercent);
}

// `floorIndex` counts from 0, and -1 means no floor and is ignored. Other values are passed on
// unchecked.
void TFormPult::GoToFloor(int floorIndex)
{
    TCarThread *t = Thread();
    if (floorIndex == -1 || !t)
        return;
    // The floor travels in Args and not with the call, so it has to be set before the command is
    // issued; the other way round the command could start with the previous target.
    t->Args.TargetFloor = floorIndex;
    t->RunCommand(32);
}

// Serves the stop key. It also works while the warning is still up: the tab index is then 2, so
// the lift is sent its stop command.
void TFormPult::StopSelectedDevice()
{
    // Whatever moves stops first; then the device of the shown tab.
    const int tab = PageControl1->currentIndex();
    // Read before StopMoving, which may change the answer. The value keeps one device from being
    // stopped twice: with the carrier moving and its tab shown, StopMoving is enough, but with the
    // gripper moving and the carrier tab shown, the gripper stops first and StopCarrier follows.
    const TPultDrive::Drive moving = drive_.MovingDrive();
    drive_.StopMoving();
    if (tab == 2)
        Post(28);
    else if (tab == 1 && moving != TPultDrive::GripperDrive)
        drive_.StopGripper();
    else if (tab == 0 && moving != TPultDrive::CarrierDrive)
        drive_.StopCarrier();
}

// The tick comes before the text, so the label shows what is pending after this step and not
// before it.
void TFormPult::Timer1Timer()
{
    drive_.Tick();
    LabelStopPending->setText(QString::fromStdString(drive_.PendingText()));
}

// Resets the link lamp and requests the next state. Since the lamp returns to silver at each tick
// unless the link has failed, the green set by an answer shows as a blink, and a lamp that stays
// silver means no answers are coming in.
void TFormPult::Timer2Timer()
{
    TCarThread *t = Thread();
    ShapeLed->SetBrushColor(t && t->LinkFailed ? QColor(Qt::red) : Silver);
    if (!t || !t->CanRunCommand())
        return;
    // Just the shown device is polled, which leaves the others' lamps and distances at their last
    // values. The default case is the lift, also the page behind the unanswered warning.
    switch (PageControl1->currentIndex()) {
    case 0:
        t->PollCarrier = true;
        break;
    case 1:
        t->PollGripper = true;
        break;
    default:
        t->PollLift = true;
        break;
    }
}

// Text for a measured distance, counted from the device's base position `onBaseCm`. A raw code of
// 0 counts as no reading and gives a question mark, whatever `positionCm` holds.
QString TFormPult::DistanceText(double positionCm, int rawCode, int onBaseCm)
{
    if (rawCode == 0)
        return QStringLiteral("  ?  ");
    // Truncation drops the fraction towards zero: 152.9 with a base of 30 gives 152 - 30 = 122. At
    // the base a reading may fall slightly short, so -1 and -2 are shown as 0: 28.7 gives 28 - 30
    // = -2 and reads 0, while 27.9 gives -3 and is shown as such.
    int d = static_cast<int>(std::trunc(positionCm)) - onBaseCm;
    if (d == -1 || d == -2)
        d = 0;
    return QStringLiteral(" %1 ").arg(d) + U("см ");
}

// A missing link outranks the sensor bit: the lamp turns yellow, as the flags of a failed answer
// say nothing about the sensor. Gray means off, which differs from the silver the lamps are
// created with.
void TFormPult::SetSensorLamp(TShape *lamp, bool on, bool link)
{
    lamp->SetBrushColor(!link ? QColor(Qt::yellow) : on ? Lime : Gray);
}

// Has no colour for a lost link, because ShowLiftState calls ShowLiftInputs for successful answers
// alone.
void TFormPult::SetInputLamp(TShape *lamp, bool on)
{
    lamp->SetBrushColor(on ? Lime : Silver);
}

// Code 0 restores the plain title, so an error disappears from it once the device reports none.
// The prefix comes from the shown tab, as the code by itself does not name a device.
void TFormPult::ShowErrorCaption(int code)
{
    if (code == 0) {
        setWindowTitle(U("Пульт аварийного управления"));
        return;
    }
    const char *prefix = "Ошибка носителя: ";
    if (PageControl1->currentIndex() == 2)
        prefix = "Ошибка подъёмника: ";
    else if (PageControl1->currentIndex() == 1)
        prefix = "Ошибка захватчика: ";
    setWindowTitle(U(prefix) + QString::fromStdString(GetErrorHeader(code)));
}

// Common part of the carrier and gripper answers: colours the link lamp, updates the title and
// returns the tooltip text. A failed answer returns early, leaving the title as it was and
// ignoring the state and error arguments.
QString TFormPult::ShowDeviceAnswer(bool ok, const char *device, const std::string &stateText, int error,
                                    const std::string &errorText)
{
    ShapeLed->SetBrushColor(ok ? Lime : QColor(Qt::red));
    if (!ok)
        return U(device) + U(" недоступен...");
    QString text = U(device) + U(" на связи...") + U("\nСостояние: ") + QString::fromStdString(stateText);
    if (error != 0)
        text += U("\nОшибка №") + QString::number(error) + ": " + QString::fromStdString(errorText);
    ShowErrorCaption(error);
    return text;
}

// drive_ is told of failed answers too, with HandDriveStands judging from both `ok` and the state.
// The distance is rewritten only on success, so during a break the last known value stays visible
// while the sensor lamps turn yellow.
void TFormPult::ShowCarrierState(bool ok, const CARRIER_STATE &state)
{
    drive_.DeviceReported(TPultDrive::CarrierDrive, HandDriveStands(ok, state));
    if (ok)
        StaticTextLtX->setText(DistanceText(state.Lt.Position(), state.Lt.rawCode, setup_.DistXOnLift));
    const int n = state.Error;
    ImageNositel->setToolTip(ShowDeviceAnswer(ok, "Носитель", state.StateText(), n, CarrierErrorCodeText(n)));
    SetSensorLamp(SensorTO, state.Flags & CARRIER_STATE::FlagExactStop, ok);
    SetSensorLamp(SensorZahvat, state.Flags & CARRIER_STATE::FlagGripperHome, ok);
}

void TFormPult::ShowGripperState(bool ok, const GRIPPER_STATE &state)
{
    drive_.DeviceReported(TPultDrive::GripperDrive, HandDriveStands(ok, state));
    if (ok)
        StaticTextLtY->setText(DistanceText(state.Lt.Position(), state.Lt.rawCode, setup_.DistYOnNositel));
    const int n = state.Error;
    ImageZahvat->setToolTip(ShowDeviceAnswer(ok, "Захватчик", state.StateText(), n, GripperErrorCodeText(n)));
    // One bit for each sensor, not in the order of the lamps on the page. Flags of 0x41, for
    // example, light the horizontal sensor (0x01) and the right one (0x40).
    const uint16_t f = state.Flags;
    SetSensorLamp(SensorHorizontal, f & 0x01, ok);
    SetSensorLamp(SensorLeft, f & 0x02, ok);
    SetSensorLamp(SensorVertical, f & 0x04, ok);
    SetSensorLamp(SensorRight, f & 0x40, ok);
}

void TFormPult::ShowLiftInputs(uint16_t inputs, const LIFT_STATE &state)
{
    // Ties each lamp to one bit of the input word: 0x0021 lights "actuator 1 retracted" (0x0001)
    // and "floor zone" (0x0020). Bits 0x0200 to 0x1000 have no lamp and are ignored.
    const std::pair<TShape *, uint16_t> lamps[] = {
        {ShapeAct1Begin, 0x0001}, {ShapeAct1End, 0x0002}, {ShapeAct2Begin, 0x0004}, {ShapeAct2End, 0x0008},
        {ShapeWay, 0x0010},       {ShapeFloor, 0x0020},   {ShapeSlowDown, 0x0040},  {ShapeSlowUp, 0x0080},
        {ShapeHighBox, 0x0100},   {ShapeOverUp, 0x2000},  {ShapeOverDown, 0x4000},  {ShapeRevision, 0x8000},
    };
    for (const auto &[lamp, bit] : lamps)
        SetInputLamp(lamp, inputs & bit);
    // The lamp changes colour with every answer, so a steady one tells the operator that the
    // inputs beside it are no longer being refreshed.
    ShapeInp->SetBrushColor(ShapeInpTag % 2 ? Lime : Silver);
    ++ShapeInpTag;
    // The two end positions are tested before the floor number, so they are named even when
    // Floor() is negative and would otherwise read as unknown. A Floor() of 0 is shown as floor 1.
    if (state.IsPosCode(3))
        LabelFloor->setText(U("Переподъём..."));
    else if (state.IsAtDockingFlag())
        LabelFloor->setText(U("Переспуск..."));
    else if (state.Floor() < 0)
        LabelFloor->setText(U("Этаж неизвестен..."));
    else
        LabelFloor->setText(U("Этаж: ") + QString::number(state.Floor() + 1));
}

// Does not use ShowDeviceAnswer, because the title may change only while the lift tab is current;
// a lift answer arriving on another tab would otherwise get that tab's prefix.
void TFormPult::ShowLiftState(bool ok, const LIFT_STATE &state)
{
    QString text;
    if (ok) {
        ShapeLed->SetBrushColor(Lime);
        text = U("Подъёмник на связи...");
        ShowLiftInputs(state.Inputs, state);
        text += U("\nСостояние: ") + QString::fromStdString(state.StateText());
        const int n = state.Error;
        if (n != 0)
            text += U("\nОшибка №") + QString::number(n) + ": " + QString::fromStdString(GetErrorHeader(n));
        if (PageControl1->currentIndex() == 2)
            ShowErrorCaption(n);
    } else {
        // Without an answer just the link lamp and the tooltip change; the input lamps and the
        // floor text keep what the last good answer showed.
        ShapeLed->SetBrushColor(Qt::red);
        text = U("Подъёмник недоступен...");
    }
    ImageLift->setToolTip(text);
}

void TFormPult::ShowSafetyRefusal(const std::string &reason)
{
    refusal_->Show(QString::fromStdString(reason));
}

// Returning true consumes the key, so that neither the dialog nor the focused button acts on it a
// second time. Other events pass through untouched.
bool TFormPult::eventFilter(QObject *watched, QEvent *event)
{
    const QKeyEvent *key = WindowKeyPress(this, watched, event);
    if (!key)
        return false;
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (IsMachineStopKey(*key)) {
        StopSelectedDevice();
        return true;
    }
    return false;
}

// Runs once, from done() or from the destructor, whichever comes first. It can hold its caller for
// a little over a second while the stops go out.
void TFormPult::FormClose()
{
    if (closed_)
        return;
    // Set before anything else because the waits below process events, and one of those may lead
    // back here through done().
    closed_ = true;
    Timer1->stop();
    Timer2->stop();
    // Timers and registration end before events are served, so no tick, poll request or device
    // answer arriving during the wait works on a closing form.
    registration_.reset();
    SaveFormPosition(this);
    TCarThread *t = Thread();
    // CloseStops stands on the left so that it is called even without a thread. When it returns
    // false there is nothing to wait for, and the window closes at once.
    if (!drive_.CloseStops() || !t)
        return;
    // Give the thread a moment to send the stops, serving its synchronised calls meanwhile (a
    // plain sleep would hold a call in flight). The stops go first in its queue, also ahead of a
    // move or chain start it has already taken; so once the queue has run empty and a tick has
    // passed, they are sent once more and reach the machine after any such start.
    QElapsedTimer waited;
    waited.start();
    // Handles pending events until `ms` have passed since `waited` was last started or, if
    // `untilEmpty` is set, until the thread's queue is empty.
    auto serveFor = [&](int ms, bool untilEmpty) {
        while (waited.elapsed() < ms && !(untilEmpty && t->QueuedCommands() == 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    serveFor(1000, true);
    // Without the restart, the time spent on the queue would count against the next wait: after
    // 300 ms of emptying, the 100 ms would already be over and the second round of stops would
    // follow at once.
    waited.restart();
    serveFor(100, false);
    drive_.RepeatCloseStops();
}

// FormClose goes first, while the window is still open: QDialog::done hides it and emits
// finished(), whose receivers may go on to delete the form.
void TFormPult::done(int result)
{
    FormClose();
    QDialog::done(result);
}
