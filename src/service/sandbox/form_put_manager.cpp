/*
 * Runs a window in which the put-place search is tried on a private copy of the warehouse, so
 * cargo can be placed, moved, cleared or filled there without changing the live state. The live
 * warehouse is only read: its place kinds are copied at construction, its cargo then and again on
 * request. Handlers change Copy and then call Refresh, which photographs Copy into Snapshot and
 * hands that to View. The view's cursor is the chosen place and its marker the place last found,
 * and the handlers pass positions to each other through these two. The criteria sliders write to
 * the set-up parameters, not to the copy.
 */
#include "service/sandbox/form_put_manager.h"

#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/wait_cursor.h"
#include "base/window_placement.h"
#include "control/form_log.h"
#include "model/place_text.h"
#include "operations/views/visual_history.h"
#include "service/service_widgets.h"
#include "service/wh_files.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <random>

// The QPointer becomes null by itself when the window is deleted, which is how OpenPutManager
// knows that it has to build a new one.
QPointer<TFormPutManager> FormPutManager;

using namespace service;

namespace
{
const char *const Attention = "Внимание";

} // namespace

// Keeps a single window: while one exists it is only brought to the front, and the owner passed
// then is ignored. The owner counts only for the call that creates the window.
TFormPutManager *OpenPutManager(QWidget *owner)
{
    if (!FormPutManager)
        FormPutManager = new TFormPutManager(owner);
    FormPutManager->show();
    FormPutManager->raise();
    FormPutManager->activateWindow();
    return FormPutManager;
}

// A null live or setup stands for the program's own WareHouse or SetupParams. Copy gets the same
// set-up object by pointer. The widget has no Qt parent, so the owner does not delete it, and the
// connection to the owner's destroyed signal closes it instead.
TFormPutManager::TFormPutManager(QWidget *owner, const WAREHOUSE *live, SETUP_PARAMS *setup)
    : QWidget(nullptr, Qt::Window), Copy(setup ? setup : &SetupParams), live_(live ? *live : WareHouse),
      setup_(setup ? *setup : SetupParams)
{
    // A window of its own on the task bar; it still goes when its opener does.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QWidget::close);
    // Closing also deletes the window, so it must be created with new. Nothing may use it after
    // close() once control is back in the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("FormPutManager");
    setWindowTitle(U("Настройка постановщика (работа с копией склада)"));
    // The file choice is a replaceable function. Export and import rely on just one thing from it:
    // an empty path means that the user cancelled.
    ChooseFile = [this](bool save) { return ChooseWhFile(this, save, U("Склад (*.wh)")); };

    auto *root = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(U("&Файл"));
    mExport = file->addAction(U("Экспорт склада в файл..."));
    mImport = file->addAction(U("Импорт склада из файла..."));
    file->addSeparator();
    mExit = file->addAction(U("Выход"));
    QMenu *wh = menu->addMenu(U("Склад"));
    mClearAll = wh->addAction(U("Очистить склад"));
    mWhRandom = wh->addAction(U("Случайное заполнение склада"));
    mFillFull = wh->addAction(U("Заполнить склад"));
    wh->addSeparator();
    mCurWH = wh->addAction(U("Взять текущее состояние из склада"));
    for (auto [a, n] :
         {std::pair{mExport, "mExport"}, std::pair{mImport, "mImport"}, std::pair{mExit, "mExit"},
          std::pair{mClearAll, "mClearAll"}, std::pair{mWhRandom, "mWhRandom"},
          std::pair{mFillFull, "mFillFull"}, std::pair{mCurWH, "mCurWH"}})
        a->setObjectName(n);
    root->setMenuBar(menu);

    auto *top = new QHBoxLayout;
    auto *panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto *p1 = new QGridLayout(panel1);
    p1->addWidget(new QLabel(U("Алгоритм постановщика"), panel1), 0, 0, 1, 4);
    // Holds pointers to members, so that one loop can build each slider with its label and store
    // both in the right fields of the window.
    struct Bar {
        QSlider *TFormPutManager::*bar;
        QLabel *TFormPutManager::*label;
        const char *name, *labelName, *title;
    };
    const Bar bars[] = {
        {&TFormPutManager::TrackBarFloorCrit, &TFormPutManager::LabelFloorCrit, "TrackBarFloorCrit",
         "LabelFloorCrit", "Реже использовать верх. этажи"},
        {&TFormPutManager::TrackBarWeightCrit, &TFormPutManager::LabelWeightCrit, "TrackBarWeightCrit",
         "LabelWeightCrit", "Лёгкие грузы выше"},
        {&TFormPutManager::TrackBarCurFloorCrit, &TFormPutManager::LabelCurFloorCrit, "TrackBarCurFloorCrit",
         "LabelCurFloorCrit", "Чаще использовать текущий этаж"},
    };
    int row = 1;
    for (const Bar &b : bars) {
        auto *slider = new QSlider(Qt::Horizontal, panel1);
        slider->setObjectName(b.name);
        // The range must be set before the stored criteria are loaded, because a QSlider clamps
        // what it is given. A stored 12 shows as 10, while setup_ keeps 12 until the slider moves
        // or SetCriteria runs.
        slider->setRange(0, 10);
        auto *label = new QLabel(panel1);
        label->setObjectName(b.labelName);
        this->*b.bar = slider;
        this->*b.label = label;
        p1->addWidget(new QLabel(U(b.title), panel1), row, 0);
        p1->addWidget(new QLabel("0", panel1), row, 1);
        p1->addWidget(slider, row, 2);
        p1->addWidget(new QLabel("10", panel1), row, 3);
        p1->addWidget(label, row, 4);
        ++row;
    }
    ButtonStandart = Button(panel1, "ButtonStandart", "Стандартный");
    p1->addWidget(ButtonStandart, row++, 0);
    CheckBoxToOperative = new QCheckBox(U("В зону оперативного хранения"), panel1);
    CheckBoxToOperative->setObjectName("CheckBoxToOperative");
    p1->addWidget(CheckBoxToOperative, row++, 0, 1, 4);
    auto *note =
        new QLabel(U("Все действия на этой странице\nне изменяют состояние грузов\nна складе."), panel1);
    p1->addWidget(note, row++, 0, 1, 4);
    top->addWidget(panel1);

    auto *chosen = new QGridLayout;
    chosen->addWidget(new QLabel(U("Выбрано палетоместо"), this), 0, 0, 1, 2);
    chosen->addWidget(new QLabel(U("Этаж"), this), 1, 0);
    chosen->addWidget(new QLabel(U("Ряд"), this), 2, 0);
    chosen->addWidget(new QLabel(U("Место"), this), 3, 0);
    LabelZ = new QLabel("---", this);
    LabelZ->setObjectName("LabelZ");
    LabelX = new QLabel("---", this);
    LabelX->setObjectName("LabelX");
    LabelY = new QLabel("---", this);
    LabelY->setObjectName("LabelY");
    chosen->addWidget(LabelZ, 1, 1);
    chosen->addWidget(LabelX, 2, 1);
    chosen->addWidget(LabelY, 3, 1);
    ButtonPutManager = Button(this, "ButtonPutManager", "Куда положить? F5");
    ButtonDoPut = Button(this, "ButtonDoPut", "Положить F6");
    ButtonReplaceManager = Button(this, "ButtonReplaceManager", "Куда переложить? F7");
    ButtonDoReplace = Button(this, "ButtonDoReplace", "Переложить F8");
    // Both stay disabled until OnCellClick receives a real place, since a move needs a source.
    ButtonReplaceManager->setEnabled(false);
    ButtonDoReplace->setEnabled(false);
    sButton1 = Button(this, "sButton1", "Закрыть");
    chosen->addWidget(ButtonPutManager, 4, 0);
    chosen->addWidget(ButtonDoPut, 4, 1);
    chosen->addWidget(ButtonReplaceManager, 5, 0);
    chosen->addWidget(ButtonDoReplace, 5, 1);
    chosen->addWidget(sButton1, 6, 1);
    top->addLayout(chosen);
    root->addLayout(top);
    // The floors scroll when the rack is taller than the window.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("ScrollWh");
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(300);
    PanelWh = new QWidget;
    PanelWh->setObjectName("PanelWh");
    scroll->setWidget(PanelWh);
    root->addWidget(scroll, 1);

    FillTimer = new QTimer(this);
    FillTimer->setObjectName("FillTimer");
    // With a zero interval the timer fires each time the event loop has dealt with its pending
    // events, so the fill runs as fast as it can without blocking the window.
    FillTimer->setInterval(0);
    connect(FillTimer, &QTimer::timeout, this, &TFormPutManager::FillStep);

    // Construction.
    TrackBarFloorCrit->setValue(setup_.FloorCrit);
    TrackBarWeightCrit->setValue(setup_.WeightCrit);
    TrackBarCurFloorCrit->setValue(setup_.CurFloorCrit);
    // The labels are set by hand here because the sliders are not connected yet. Loading the
    // stored values therefore writes nothing back to setup_.
    LabelFloorCrit->setNum(TrackBarFloorCrit->value());
    LabelWeightCrit->setNum(TrackBarWeightCrit->value());
    LabelCurFloorCrit->setNum(TrackBarCurFloorCrit->value());
    CheckBoxToOperative->setVisible(setup_.UseOperative);
    CheckBoxToOperative->setChecked(false);

    // Ties a slider to one criterion: every change goes to setup_ at once, so the next search can
    // use it without an apply step.
    auto follow = [this](QSlider *bar, QLabel *label, AtomicValue<int> SETUP_PARAMS::*field) {
        connect(bar, &QSlider::valueChanged, this, [this, label, field](int v) {
            setup_.*field = v;
            label->setNum(v);
        });
    };
    follow(TrackBarFloorCrit, LabelFloorCrit, &SETUP_PARAMS::FloorCrit);
    follow(TrackBarWeightCrit, LabelWeightCrit, &SETUP_PARAMS::WeightCrit);
    follow(TrackBarCurFloorCrit, LabelCurFloorCrit, &SETUP_PARAMS::CurFloorCrit);
    // Every action but the criteria and closing waits while a full fill runs.
    auto guarded = [this](void (TFormPutManager::*handler)()) {
        // FillRunning is tested at the moment of the click, not when the connection is made. A
        // click during a fill is dropped, not queued.
        return [this, handler] {
            if (!FillRunning)
                (this->*handler)();
        };
    };
    connect(ButtonStandart, &QPushButton::clicked, this, &TFormPutManager::ButtonStandartClick);
    connect(ButtonPutManager, &QPushButton::clicked, this, guarded(&TFormPutManager::ButtonPutManagerClick));
    connect(ButtonDoPut, &QPushButton::clicked, this, guarded(&TFormPutManager::ButtonDoPutClick));
    connect(ButtonReplaceManager, &QPushButton::clicked, this,
            guarded(&TFormPutManager::ButtonReplaceManagerClick));
    connect(ButtonDoReplace, &QPushButton::clicked, this, guarded(&TFormPutManager::ButtonDoReplaceClick));
    connect(mClearAll, &QAction::triggered, this, guarded(&TFormPutManager::mClearAllClick));
    connect(mCurWH, &QAction::triggered, this, guarded(&TFormPutManager::mCurWHClick));
    connect(mWhRandom, &QAction::triggered, this, guarded(&TFormPutManager::mWhRandomClick));
    connect(mFillFull, &QAction::triggered, this, guarded(&TFormPutManager::mFillFullClick));
    connect(mExport, &QAction::triggered, this, guarded(&TFormPutManager::mExportClick));
    connect(mImport, &QAction::triggered, this, guarded(&TFormPutManager::mImportClick));
    connect(sButton1, &QPushButton::clicked, this, &QWidget::close);
    connect(mExit, &QAction::triggered, this, &QWidget::close);

    // FormCreate.
    RestoreFormPosition(this);
    {
        // The lock covers the whole walk over the live places and is released at the end of this
        // block, before the view is built.
        auto hold = live_.Lock();
        // The copy is sized from the set-up and not from live_, so a position may exist in one
        // warehouse and not in the other. That is why both pointers are tested below.
        Copy.Build(setup_.Size.x, setup_.Size.y, setup_.Size.z);
        for (int z = 0; z < Copy.Size.z; ++z)
            for (int x = 0; x < Copy.Size.x; ++x)
                for (int y = 0; y < Copy.Size.y; ++y) {
                    PALETA *mine = Copy.GetPlace(WHPOS(x, y, z));
                    const PALETA *theirs = live_.GetPlace(WHPOS(x, y, z));
                    if (mine && theirs)
                        mine->Kind = theirs->Kind.Load();
                }
    }
    View = std::make_unique<TVisualHistory>(PanelWh, Copy);
    View->SetOnCellClick([this](QWidget *, const WHPOS &pos) { OnCellClick(pos); });
    View->SetOnCargoEdited([this](const WHPOS &) { OnViewEdited(); });
    View->EnablePopup(true);
    // Snapshot serves as the carrier from the live warehouse to the copy. Refresh then overwrites
    // it with the state of Copy, so it must be applied before that call.
    Snapshot.TakeSnapshot(live_);
    Snapshot.ApplyTo(Copy);
    Refresh();
}

// The view goes first, while PanelWh, Copy and Snapshot still exist. The child widgets are deleted
// later, by the QWidget destructor.
TFormPutManager::~TFormPutManager()
{
    StopFill();
    View.reset();
}

// Must follow every change to Copy, because the view is given the snapshot and not the copy's
// cargo directly. ShowCosts is set on by the searches and stays on through later refreshes until
// an import turns it off.
void TFormPutManager::Refresh()
{
    Snapshot.TakeSnapshot(Copy);
    Snapshot.ShowCost = ShowCosts;
    View->SetData(&Snapshot);
}

// Moves the cursor and brings the labels and the move buttons into line with it. A position with z
// below 0 means no place: the labels go blank and the buttons are disabled.
void TFormPutManager::OnCellClick(const WHPOS &pos)
{
    View->SetCursor(pos);
    const bool place = pos.z >= 0;
    LabelX->setText(place ? QString::fromStdString(RowText(pos)) : QString());
    LabelY->setText(place ? QString::fromStdString(PlaceNumberText(pos)) : QString());
    LabelZ->setText(place ? QString::fromStdString(FloorText(pos)) : QString());
    ButtonReplaceManager->setEnabled(place);
    ButtonDoReplace->setEnabled(place);
}

void TFormPutManager::OnViewEdited()
{
    Refresh();
}

void TFormPutManager::LogToExchangeWindow(const std::string &text)
{
    PostToFormLog(text);
}

void TFormPutManager::ButtonStandartClick()
{
    TrackBarFloorCrit->setValue(0);
    TrackBarWeightCrit->setValue(0);
    TrackBarCurFloorCrit->setValue(5);
    // setValue sends no signal when the slider already stands at that value. If setup_ holds -3
    // the slider shows 0, and setting 0 again would leave -3 stored, so all three are written
    // explicitly.
    SetCriteria();
}

void TFormPutManager::SetCriteria()
{
    setup_.FloorCrit = TrackBarFloorCrit->value();
    setup_.WeightCrit = TrackBarWeightCrit->value();
    setup_.CurFloorCrit = TrackBarCurFloorCrit->value();
}

// Gives the place the next number that is free in the copy, from the operative or the ordinary
// numbering according to where the place lies. The pointer must not be null, and callers that must
// not renumber a cargo check first that the place is empty.
void TFormPutManager::GiveNumber(PALETA *p)
{
    p->SetCargoNumber(p->IsOperativePlace(setup_) ? Copy.NextFreeOperativeCargoNumber()
                                                  : Copy.NextFreeCargoNumber());
}

// Searches for a place for a new cargo and only marks it. A cargo standing on the copy's Loading1
// is dropped, not stored: ButtonDoPutClick gives the found place a fresh number instead. The
// earlier selection is replaced by a default position, so the search does not depend on it.
void TFormPutManager::ButtonPutManagerClick()
{
    if (Copy.Loading1.Cargo.Number != 0)
        Copy.Loading1.SetCargo(0, 0);
    OnCellClick(WHPOS());
    const WHPOS target = Copy.ChoosePutPlace(WHPOS(), WHPOS(), CheckBoxToOperative->isChecked());
    View->SetMarker(target);
    ShowCosts = true;
    View->SetMarkerColour(Qt::blue);
    Refresh();
}

// Repeats the search first, so the marker fits the present cargo and criteria. Pressing it again
// and again therefore fills one place after another in the order the search picks them. When
// nothing is found, the aim is still logged but no cargo is added.
void TFormPutManager::ButtonDoPutClick()
{
    ButtonPutManagerClick();
    const WHPOS aim = View->GetMarker();
    LogToExchangeWindow("\n aim=" + PlaceText(aim));
    if (aim.z >= 0)
        if (PALETA *p = Copy.GetPlace(aim); p && p->Cargo.Number == 0)
            GiveNumber(p);
    ShowCosts = true;
    Refresh();
}

// Looks for a new place for the cargo under the cursor and marks it without moving anything. F7
// and F8 reach this method even while the buttons are disabled, hence the test for a missing
// cursor.
void TFormPutManager::ButtonReplaceManagerClick()
{
    const WHPOS source = View->GetCursor();
    if (source.z < 0)
        return;
    // Names the last place of the source's row: with Size.y of 8, a source at x 3, y 2, z 1 gives
    // x 3, y 7, z 1.
    Copy.FetchSource = WHPOS(source.x, Copy.Size.y - 1, source.z);
    const bool operative = IsOperativePosition(source.x, source.y, setup_);
    WHPOS target = Copy.ChoosePutPlace(source, source, operative);
    View->SetMarker(target);
    // The second search runs only when the first found nothing, the source is outside the
    // operative zone, and the set-up both uses that zone and allows it as temporary storage.
    // FetchSource is set again so that this search starts from the same value, whatever the first
    // one did with it.
    if (target.z < 0 && setup_.UseOperative && !operative && setup_.UseOperativeAsTmp) {
        Copy.FetchSource = WHPOS(source.x, Copy.Size.y - 1, source.z);
        target = Copy.ChooseFreeWayPlace(source, source);
        View->SetMarker(target);
    }
    ShowCosts = true;
    Refresh();
}

// Searches afresh, then moves number and weight only from an occupied place to an empty one. The
// target is written before the source is cleared, because the values are read from the source. The
// cursor stays on the emptied source, so a second press moves nothing.
void TFormPutManager::ButtonDoReplaceClick()
{
    ButtonReplaceManagerClick();
    const WHPOS from = View->GetCursor();
    const WHPOS to = View->GetMarker();
    if (from.z < 0 || to.z < 0)
        return;
    PALETA *source = Copy.GetPlace(from);
    PALETA *target = Copy.GetPlace(to);
    if (!source || source->Cargo.Number == 0 || !target || target->Cargo.Number != 0)
        return;
    target->SetCargo(source->Cargo.Number, source->Cargo.Weight);
    source->SetCargo(0, 0);
    Refresh();
}

void TFormPutManager::mClearAllClick()
{
    if (!ShowOkDialog(this, "Действительно\nочистить склад...?\nУверены?...", Attention))
        return;
    Copy.ClearCargo();
    Refresh();
}

// Replaces the cargo in the copy without asking, unlike the clearing and filling commands.
void TFormPutManager::mCurWHClick()
{
    Snapshot.TakeSnapshot(live_);
    Snapshot.ApplyTo(Copy);
    Refresh();
}

void TFormPutManager::mWhRandomClick()
{
    if (!ShowOkDialog(this, "Действительно заполнить\nслучайными данными...?\nУверены?...", Attention))
        return;
    Copy.ClearCargo();
    std::mt19937 random(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    const WHPOS size = live_.Size;
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x) {
            // With size.y of 8, n is 0 to 7. For n = 3 the places y 7, 6 and 5 are filled; even n
            // = 7 stops at y 1, so y 0 stays empty in each row. The max keeps the upper bound from
            // falling below 0, which the distribution does not allow.
            const int n = std::uniform_int_distribution<int>(0, std::max(0, size.y - 1))(random);
            for (int y = size.y - 1; y >= size.y - n; --y)
                if (PALETA *p = Copy.GetPlace(WHPOS(x, y, z)))
                    GiveNumber(p);
        }
    Refresh();
}

// Only prepares the fill and returns; the places are filled by FillStep on timer ticks. The copy
// is emptied before the fill is set up, and the wait cursor is held until EndFill.
void TFormPutManager::mFillFullClick()
{
    if (!ShowOkDialog(this, "Действительно заполнить\nвесь склад...?\nУверены?...", Attention))
        return;
    Copy.ClearCargo();
    waitCursor_ = std::make_unique<TWaitCursor>();
    FillRunning = true;
    const WHPOS size = live_.Size;
    fill_.emplace(Copy, size.x, size.y, size.z, setup_.UseOperative);
    FillTimer->start();
}

// A false result from Step means that the fill is finished. The refresh comes after EndFill as
// well, so the final state is shown.
void TFormPutManager::FillStep()
{
    // One place (or one row) a tick: the window repaints and can be closed between steps.
    if (!fill_ || !fill_->Step())
        EndFill();
    Refresh();
}

void TFormPutManager::EndFill()
{
    FillTimer->stop();
    fill_.reset();
    FillRunning = false;
    waitCursor_.reset();
}

// Does nothing when no fill is running, so closeEvent and the destructor can both call it.
void TFormPutManager::StopFill()
{
    if (FillRunning)
        EndFill();
}

void TFormPutManager::mExportClick()
{
    const QString path = ChooseFile(true);
    if (path.isEmpty())
        return;
    ExportCargoFile(this, Copy, path);
}

void TFormPutManager::mImportClick()
{
    const QString path = ChooseFile(false);
    if (path.isEmpty())
        return;
    // The copy is emptied before the file is read, so a file that fails to load leaves it empty.
    Copy.ClearCargo();
    TFastIniFile file(path.toStdString());
    if (!file.LoadFailed())
        Copy.LoadCargo(file);
    // The costs on show came from a search over the previous cargo, so they are hidden until the
    // next search.
    ShowCosts = false;
    Refresh();
}

// Gives null both when no place is chosen and when the copy has no place there, so callers need a
// single test.
PALETA *TFormPutManager::CursorPlace()
{
    const WHPOS at = View->GetCursor();
    return at.z >= 0 ? Copy.GetPlace(at) : nullptr;
}

// Works on an empty place only; an occupied one keeps its number.
void TFormPutManager::InsertKey()
{
    PALETA *p = CursorPlace();
    if (!p || p->Cargo.Number != 0)
        return;
    GiveNumber(p);
    Refresh();
}

void TFormPutManager::DeleteKey()
{
    PALETA *p = CursorPlace();
    if (!p || p->Cargo.Number == 0)
        return;
    p->SetCargo(0, 0);
    Refresh();
}

void TFormPutManager::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Insert:
        InsertKey();
        return;
    case Qt::Key_Delete:
        DeleteKey();
        return;
    default:
        break;
    }
    // The function keys call the handlers directly and so bypass the guarded wrappers of the
    // buttons. This test holds them back during a fill.
    if (FillRunning) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_F5:
        ButtonPutManagerClick();
        break;
    case Qt::Key_F6:
        ButtonDoPutClick();
        break;
    case Qt::Key_F7:
        ButtonReplaceManagerClick();
        break;
    case Qt::Key_F8:
        ButtonDoReplaceClick();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TFormPutManager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // View is null until late in the constructor and again after the destructor resets it, so a
    // resize at such a time has nothing to arrange.
    if (View)
        View->Arrange(PanelWh->width());
}

void TFormPutManager::closeEvent(QCloseEvent *event)
{
    // Closing ends a running fill at the step it has reached; the copy goes with the window.
    StopFill();
    // Stores the criteria as the sliders show them, so the values tried here stay in setup_ after
    // the copy is gone.
    SetCriteria();
    SaveFormPosition(this);
    event->accept();
}
