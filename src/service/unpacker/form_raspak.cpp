/*
 * Builds a dialog that shows the unpacker's signal bits as lamps and starts its operations from
 * buttons. Two flows keep it current: a timer reads link quality, link failure and the last
 * command result from the thread object and orders the next lift poll, while ShowLiftState takes
 * the lift's answer and repaints lamps, texts and button states from it. The constructor registers
 * the window for those answers only after its widgets exist, and FormClose ends the registration
 * once, however the window goes away. The thread is looked up at each use and may be null.
 */
#include "service/unpacker/form_raspak.h"

#include "base/error_catalogue.h"
#include "base/message_box.h"
#include "base/progress.h"
#include "base/shape.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "control/device_states.h"
#include "control/form_log.h"
#include "control/unpacker_control.h"
#include "devicesetup/status_panels.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "service/service_widgets.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TFormRaspak> FormRaspak;

using namespace service;

TFormRaspak::TFormRaspak(QWidget *owner, Context context) : QDialog(owner), ctx_(std::move(context))
{
    // Gaps in the context are filled before anything calls Thread() or dereferences the pointers,
    // so later code uses these members unchecked. Only windows stays null, and it is resolved
    // where the window registers.
    if (!ctx_.thread)
        ctx_.thread = [] { return CarThread.get(); };
    if (!ctx_.model)
        ctx_.model = &WareHouse;
    if (!ctx_.unpacker)
        ctx_.unpacker = &Unpacker;
    if (!ctx_.report)
        ctx_.report = ShowUnpackerRefusal;
    LampOffColour = ctx_.lampOff;
    setObjectName("FormRaspak");
    setWindowTitle(U("Проверка устройства распаковки"));

    auto *root = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(U("&Файл"));
    mQ = file->addAction(U("Качество связи..."));
    mQ->setObjectName("mQ");
    file->addSeparator();
    mExit = file->addAction(U("Выход"));
    mExit->setObjectName("mExit");
    root->setMenuBar(menu);

    auto *panels = new QHBoxLayout;
    auto *left = new QGroupBox(U("Управление устройством распаковки"), this);
    auto *leftLayout = new QVBoxLayout(left);
    auto *ex1 = new QGroupBox(U("Шкаф  (ЕХ1)"), left);
    auto *ex1Layout = new QVBoxLayout(ex1);
    sButtonEx1 = new QPushButton(U("Положение проезда"), ex1);
    sButtonEx1->setObjectName("sButtonEx1");
    ex1Layout->addWidget(sButtonEx1);
    leftLayout->addWidget(ex1);
    auto *ex2 = new QGroupBox(U("Многоярусный  контейнер (ЕХ2)"), left);
    auto *ex2Layout = new QGridLayout(ex2);
    // A button group is exclusive by default, so checking one box button releases the others and
    // one of them stays checked.
    auto *boxes = new QButtonGroup(this);
    // Addresses of the member pointers, so that the loop can create the buttons and store them by
    // index. Index i is the zero-based box number and the caption shows i + 1: the button
    // captioned 4 stands for box 3.
    QToolButton **boxButtons[4] = {&sSpeedButtonBox1, &sSpeedButtonBox2, &sSpeedButtonBox3,
                                   &sSpeedButtonBox4};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(ex2);
        b->setObjectName(QString("sSpeedButtonBox%1").arg(i + 1));
        b->setText(U("Ящик ") + QString::number(i + 1));
        b->setCheckable(true);
        boxes->addButton(b, i);
        ex2Layout->addWidget(b, 0, i);
        *boxButtons[i] = b;
    }
    sSpeedButtonBox1->setChecked(true);
    // Without the unpacker in the settings every operation goes out with box 0: the
    // box buttons would choose nothing, so they say so instead.
    TCarThread *thread = Thread();
    // The running thread's own settings take precedence over the global ones. The first button
    // stays checked while disabled, so SelectedBox() returns 0 in this mode.
    if (!(thread ? thread->Setup().UseRaspak.Load() : SetupParams.UseRaspak.Load()))
        for (QToolButton *b : {sSpeedButtonBox1, sSpeedButtonBox2, sSpeedButtonBox3, sSpeedButtonBox4}) {
            b->setEnabled(false);
            b->setToolTip(U("Устройство распаковки отключено в настройках склада: ящик не выбирается"));
        }
    sButtonEx2Unload = new QPushButton(U("Выгрузка на стол"), ex2);
    sButtonEx2Unload->setObjectName("sButtonEx2Unload");
    sButtonEx2Load = new QPushButton(U("Загрузка на палету"), ex2);
    sButtonEx2Load->setObjectName("sButtonEx2Load");
    ex2Layout->addWidget(sButtonEx2Unload, 1, 0, 1, 4);
    ex2Layout->addWidget(sButtonEx2Load, 2, 0, 1, 4);
    leftLayout->addWidget(ex2);
    panels->addWidget(left);

    auto *right = new QWidget(this);
    auto *lamps = new QGridLayout(right);
    auto *inTitle = new QHBoxLayout;
    inTitle->addWidget(new QLabel(U("Входные сигналы "), right));
    ShapeInp = Lamp(right, "ShapeInp");
    inTitle->addWidget(ShapeInp);
    lamps->addLayout(inTitle, 0, 0, 1, 2);
    // Ties a lamp member to its object name and caption through a pointer to member, so one loop
    // can both create the lamp and assign the right field.
    struct Row {
        TShape *TFormRaspak::*lamp;
        const char *name, *label;
    };
    const Row inputs[] = {{&TFormRaspak::ShapeReady, "ShapeReady", "Готовность"},
                          {&TFormRaspak::ShapeAlarm, "ShapeAlarm", "Авария"},
                          {&TFormRaspak::ShapePower, "ShapePower", "Питание"},
                          {&TFormRaspak::ShapeLink, "ShapeLink", "Подключение"}};
    const Row outputs[] = {{&TFormRaspak::ShapeStart, "ShapeStart", "Старт"},
                           {&TFormRaspak::ShapeAdr0, "ShapeAdr0", "Адрес ящика 0"},
                           {&TFormRaspak::ShapeAdr1, "ShapeAdr1", "Адрес ящика 1"},
                           {&TFormRaspak::ShapeUnload, "ShapeUnload", "Выгрузка/Загрузка"},
                           {&TFormRaspak::ShapeMK, "ShapeMK", "МК/Шкаф"}};
    // One row counter runs through both groups: the title has row 0, the inputs take rows 1 to 4,
    // the output heading row 5 and the outputs rows 6 to 10. The increment stands in the last call
    // of each row, after the lamp has used the same number.
    int r = 1;
    for (const Row &row : inputs) {
        this->*row.lamp = Lamp(right, row.name);
        lamps->addWidget(this->*row.lamp, r, 0);
        lamps->addWidget(new QLabel(U(row.label), right), r++, 1);
    }
    lamps->addWidget(new QLabel(U("Выходные сигналы "), right), r++, 0, 1, 2);
    for (const Row &row : outputs) {
        this->*row.lamp = Lamp(right, row.name);
        lamps->addWidget(this->*row.lamp, r, 0);
        lamps->addWidget(new QLabel(U(row.label), right), r++, 1);
    }
    panels->addWidget(right);
    root->addLayout(panels, 1);

    auto *bottom = new QHBoxLayout;
    ShapeLed = Lamp(this, "ShapeLed");
    ButtonOk = new QPushButton(U("Закрыть"), this);
    ButtonOk->setObjectName("ButtonOk");
    // Push buttons in a dialog are auto-default unless told otherwise; this keeps Enter from
    // closing the panel through this button.
    ButtonOk->setAutoDefault(false);
    // With this policy the button's own actions form its right-click menu, which is how the log
    // action added below is reached.
    ButtonOk->setContextMenuPolicy(Qt::ActionsContextMenu);
    pmShowLog = new QAction(U("Показать протокол обмена"), ButtonOk);
    pmShowLog->setObjectName("pmShowLog");
    ButtonOk->addAction(pmShowLog);
    bottom->addWidget(ShapeLed);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOk);
    root->addLayout(bottom);
    StatusBar1 = MakeStatusPanels(this, "StatusBar1", {300, 300, 50}, StatusBar1Panels);
    StatusBar2 = MakeStatusPanels(this, "StatusBar2", {300, 300, 50}, StatusBar2Panels);
    root->addWidget(StatusBar1);
    root->addWidget(StatusBar2);
    for (TShape *s : {ShapeReady, ShapeAlarm, ShapePower, ShapeLink, ShapeStart, ShapeAdr0, ShapeAdr1,
                      ShapeUnload, ShapeMK, ShapeInp, ShapeLed})
        s->SetBrushColor(LampOffColour);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // This period holds only until the first tick; from then on Timer1Timer applies PollInterval.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFormRaspak::Timer1Timer);
    // The cabinet operation has no box to choose, so it passes 0. The two container operations
    // read the selected box at the moment of the click.
    connect(sButtonEx1, &QPushButton::clicked, this, [this] { StartOperation(false, false, 0); });
    connect(sButtonEx2Unload, &QPushButton::clicked, this,
            [this] { StartOperation(true, true, SelectedBox()); });
    connect(sButtonEx2Load, &QPushButton::clicked, this,
            [this] { StartOperation(false, true, SelectedBox()); });
    connect(mQ, &QAction::triggered, this, &TFormRaspak::mQClick);
    connect(pmShowLog, &QAction::triggered, this, &TFormRaspak::pmShowLogClick);
    connect(mExit, &QAction::triggered, this, &QDialog::reject);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    RestoreFormPosition(this);
    // A link already marked as failed is retried as soon as the panel opens, before the first
    // timer tick.
    if (TCarThread *t = Thread(); t && t->LinkFailed)
        t->Reconnect();
    // From here on lift answers can reach ShowLiftState, which touches lamps, panels and buttons,
    // so this must stay below their creation. The registration is held by pointer so that
    // FormClose can drop it while the window still exists.
    registration_ = std::make_unique<WindowRegistration<IUnpackerPanel>>(
        ctx_.windows ? ctx_.windows->FormRaspak : ThreadWindows().FormRaspak, this);
    Timer1->start();
}

TFormRaspak::~TFormRaspak()
{
    // Covers a window deleted without passing through done(), for instance together with its
    // owner.
    FormClose();
}

TCarThread *TFormRaspak::Thread() const
{
    return ctx_.thread();
}

// Returns the zero-based box number. Box 0 is the fallback, so the first button needs no test of
// its own.
int TFormRaspak::SelectedBox() const
{
    if (sSpeedButtonBox4->isChecked())
        return 3;
    if (sSpeedButtonBox3->isChecked())
        return 2;
    if (sSpeedButtonBox2->isChecked())
        return 1;
    return 0;
}

// The checks run from cheapest to last: no thread refuses silently, a busy cargo operation refuses
// with a message, and only then does UnpackerStart decide, with ctx_.report handed over to show
// its refusal code.
bool TFormRaspak::StartOperation(bool unload, bool multiTier, int box)
{
    TCarThread *t = Thread();
    if (!t)
        return false;
    // The unpacker moves a pallet the running operation may be planning around.
    if (IsOperationBusy(*ctx_.model)) {
        ShowInfoBox(this, "Дождитесь завершения\nгрузовой операции...", "Внимание");
        return false;
    }
    return UnpackerStart(*ctx_.unpacker, *t, UNPACKER_OP(unload, multiTier, box), true, ctx_.report);
}

void TFormRaspak::mQClick()
{
    // An open quality window is reused instead of creating a second one. It is given the current
    // period here, and Timer1Timer reads the period back from it.
    if (!FormQ)
        new TFormQ(this); // sets FormQ; freed with this window at the latest
    FormQ->SetInterval(PollInterval);
    FormQ->show();
}

void TFormRaspak::pmShowLogClick()
{
    ShowFormLog(parentWidget());
}

void TFormRaspak::Timer1Timer()
{
    TCarThread *t = Thread();
    // The rate is kept in tenths of a percent: 985 gives 98 after the integer division below.
    // Without a thread the quality shows as 0.
    const int q = t ? static_cast<int>(t->LiftAnswerRate) : 0;
    StatusBar1Panels[2]->setText(U("Качество связи: ") + QString::number(q / 10) + " %");
    // Only a quality window of this panel sets its period.
    if (FormQ && FormQ->parentWidget() == this) {
        FormQ->SetQuality(q / 10);
        if (FormQ->GetInterval() != PollInterval)
            PollInterval = FormQ->GetInterval();
    }
    // Each tick puts the lamp back to grey, or red on a failed link, and each good answer turns it
    // lime in ShowLiftState, so a working exchange makes it blink.
    ShapeLed->SetBrushColor(t && t->LinkFailed ? QColor(Qt::red) : QColor(192, 192, 192));
    // A poll is requested only while the thread can take a command; otherwise this tick orders
    // nothing and the next one tries again.
    if (t && t->CanRunCommand())
        t->PollLift = true;
    // The floor of 20 ms matters because a zero-interval QTimer fires on every pass of the event
    // loop: a period of 5 becomes 20, while 500 stays.
    PollInterval = std::max(PollInterval, 20);
    Timer1->setInterval(PollInterval);
    StatusBar2Panels[2]->setText(t ? QString::fromStdString(t->GetCommandResult()) : QString());
}

void TFormRaspak::SetLamp(TShape *lamp, bool on)
{
    lamp->SetBrushColor(on ? Lime : LampOffColour);
}

void TFormRaspak::EnableOperationButtons(bool ready)
{
    for (QPushButton *b : {sButtonEx1, sButtonEx2Unload, sButtonEx2Load})
        b->setEnabled(ready);
}

// Each lamp follows one bit. For example, in = 0x0A00 lights ShapeReady and ShapePower, and out =
// 0x0B lights ShapeStart, ShapeAdr0 and ShapeUnload.
void TFormRaspak::ShowSignals(uint16_t in, uint8_t out)
{
    SetLamp(ShapeReady, in & 0x0200);
    SetLamp(ShapeAlarm, in & 0x0400);
    SetLamp(ShapePower, in & 0x0800);
    SetLamp(ShapeLink, in & 0x1000);
    SetLamp(ShapeStart, out & 0x01);
    SetLamp(ShapeAdr0, out & 0x02);
    SetLamp(ShapeAdr1, out & 0x04);
    SetLamp(ShapeUnload, out & 0x08);
    SetLamp(ShapeMK, out & 0x10);
    // The lamp changes with the parity of the call count, so it flickers while answers keep coming
    // and freezes when they stop.
    ShapeInp->SetBrushColor(ShapeInpTag % 2 ? Lime : LampOffColour);
    ++ShapeInpTag;
    // The same bit that lights ShapeReady unlocks the operation buttons, so they follow the latest
    // good answer.
    EnableOperationButtons(in & 0x0200);
}

void TFormRaspak::ShowLiftState(bool ok, const LIFT_STATE &state)
{
    // A failed poll carries no usable state, so the signal lamps keep their last reading and only
    // the link lamp and the texts change.
    if (!ok) {
        ShapeLed->SetBrushColor(Qt::red);
        StatusBar1Panels[1]->setText(U("Подъёмник недоступен..."));
        StatusBar2Panels[1]->setText("?");
        return;
    }
    ShapeLed->SetBrushColor(Lime);
    StatusBar1Panels[1]->setText(U("Подъёмник на связи..."));
    const int n = state.Error;
    StatusBar2Panels[1]->setText(n != 0 ? U("Ошибка распаковщика: ") + QString::number(n) : U("Нет ошибки"));
    ShowSignals(state.Inputs, state.Outputs);
    // The readiness text from this answer itself: asking the thread would order another poll.
    int code = UnpackerCheckReady(state);
    // The ready check may find no error while the ready bit is clear; code 223 then replaces 0, so
    // the text cannot claim readiness that the lamp denies.
    if (code == 0 && !(state.Inputs & LIFT_STATE::InUnpackerReady))
        code = 223;
    StatusBar2Panels[0]->setText(code ? QString::fromStdString(GetErrorHeader(code))
                                      : U("Распаковщик готов к работе..."));
}

// Runs its body once, since both done() and the destructor call it. The timer and the registration
// go first, so neither feeds a window that is closing.
void TFormRaspak::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    Timer1->stop();
    registration_.reset();
    SaveFormPosition(this);
}

// Accepting, rejecting, Escape and the window's close button all end in QDialog's done(), which
// makes this the one place to clean up on a normal close.
void TFormRaspak::done(int result)
{
    FormClose();
    QDialog::done(result);
}
