/*
 * Lets an engineer drive the warehouse by hand: single gripper and cargo moves at a chosen place,
 * full put, get and reorder runs, and export or import of the cargo state. Clicks on the rack
 * view, the loading radio and the loading button all write SelectedPos, and the single take and
 * put read it. Each start handler first asks IsBusy, then hands the work to the cargo request
 * functions. The control thread answers through three event handlers that update the texts, the
 * message list and the view. The view must exist before the handlers are installed, and they are
 * taken out before it is freed.
 */
#include "service/revision/form_check.h"

#include "base/empty_list_note.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/program_end.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "devicesetup/refusal_note.h"
#include "model/place_text.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/views/form_wh_editor.h"
#include "operations/views/visual_history.h"
#include "service/service_keys.h"
#include "service/service_widgets.h"
#include "service/wh_files.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

// A guarded pointer: it turns null by itself when the window it points to is destroyed.
QPointer<TFormCheck> FormCheck;

using namespace service;

namespace
{
const char *const WaitText = "Дождитесь завершения\nгрузовой операции...";
const char *const Attention = "Внимание";

} // namespace

// model_ and setup_ are initialised out of host_, so host_ has to stay declared before them in the
// class; members are built in declaration order, whatever the order of this list.
TFormCheck::TFormCheck(QWidget *owner, TFormCheckHost host)
    : QDialog(owner), host_(std::move(host)), model_(host_.Model ? *host_.Model : WareHouse),
      setup_(host_.Setup ? *host_.Setup : SetupParams)
{
    // Thread, CargoChanged and ChooseFile are called later without a test, so empty ones must be
    // filled here, before anything below uses them. LoadingZoneChanged and EditPlaceCargo stay
    // optional and are tested at each call.
    if (!host_.Thread)
        host_.Thread = [] { return CarThread.get(); };
    if (!host_.CargoChanged)
        host_.CargoChanged = [](PALETA *place, const CARGO_OPERATION &op) {
            // The planner is looked up at each call rather than captured, so one created or
            // removed after this window was opened is still handled rightly.
            if (CargoPlanner)
                CargoPlanner->CargoChanged(place, op);
        };
    if (!host_.ChooseFile)
        host_.ChooseFile = [this](bool save) {
            return ChooseWhFile(this, save, U("Состояние склада (*.wh)"));
        };
    setObjectName("FormCheck");
    setWindowTitle(U("Ревизия склада (режим ручного управления)"));

    auto *root = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(U("Файл"));
    mExportWh = file->addAction(U("Экспорт склада..."));
    mExportWh->setObjectName("mExportWh");
    mImportWh = file->addAction(U("Импорт склада..."));
    mImportWh->setObjectName("mImportWh");
    file->addSeparator();
    N4 = file->addAction(U("Редактор склада..."));
    N4->setObjectName("N4");
    file->addSeparator();
    N3 = file->addAction(U("Выход"));
    N3->setObjectName("N3");
    root->setMenuBar(menu);

    auto *state = new QHBoxLayout;
    state->addWidget(new QLabel(U("Состояние:"), this));
    LabelMsg = new QLabel("---", this);
    LabelMsg->setObjectName("LabelMsg");
    // The thread's texts come and go on a line of their own: however long, they never widen
    // the window nor move its buttons.
    LabelMsg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    state->addWidget(LabelMsg, 1);
    root->addLayout(state);

    auto *controls = new QHBoxLayout;
    auto *loading = new QGroupBox(U("Палетоместо зоны погрузки"), this);
    auto *loadingLayout = new QVBoxLayout(loading);
    ButtonLoading = Button(loading, "ButtonLoading", "Зона погрузки");
    loadingLayout->addWidget(ButtonLoading);
    RadioGroupLoading = new QGroupBox(loading);
    RadioGroupLoading->setObjectName("RadioGroupLoading");
    auto *radioLayout = new QVBoxLayout(RadioGroupLoading);
    RadioLoading1 = new QRadioButton(U("Погрузка 1"), RadioGroupLoading);
    RadioLoading2 = new QRadioButton(U("Погрузка 2"), RadioGroupLoading);
    auto *radios = new QButtonGroup(this);
    // The ids 0 and 1 arrive as the index in RadioGroupLoadingClick. idClicked is sent for a
    // user's click only, not for setChecked, so SetLoadingRadio can follow the model without
    // setting off that handler again.
    radios->addButton(RadioLoading1, 0);
    radios->addButton(RadioLoading2, 1);
    radioLayout->addWidget(RadioLoading1);
    radioLayout->addWidget(RadioLoading2);
    RadioLoading1->setChecked(true);
    loadingLayout->addWidget(RadioGroupLoading);
    controls->addWidget(loading);

    auto *simple = new QGroupBox(U("Простые операции"), this);
    auto *simpleLayout = new QGridLayout(simple);
    ButtonBack = Button(simple, "ButtonBack", "Возврат захватчика");
    ButtonPut = Button(simple, "ButtonPut", "Положить груз");
    ButtonGet = Button(simple, "ButtonGet", "Взять груз");
    ButtonStop = Button(simple, "ButtonStop", "Остановить");
    ButtonInit = Button(simple, "ButtonInit", "Инициализация");
    ImageNoInit = new QLabel(U("Не инициализирован"), simple);
    ImageNoInit->setObjectName("ImageNoInit");
    ImageNoInit->setStyleSheet("color: red; font-weight: bold");
    ImageNoInit->hide();
    ImageOperationInProgress = new QLabel(U("Выполняется операция"), simple);
    ImageOperationInProgress->setObjectName("ImageOperationInProgress");
    ImageOperationInProgress->hide();
    simpleLayout->addWidget(ButtonBack, 0, 0);
    simpleLayout->addWidget(ButtonGet, 0, 1);
    simpleLayout->addWidget(ButtonPut, 0, 2);
    simpleLayout->addWidget(ButtonInit, 1, 0);
    simpleLayout->addWidget(ButtonStop, 1, 1);
    // Both signs keep their room while hidden, so the buttons stand still as they come and go.
    for (QLabel *sign : {ImageNoInit, ImageOperationInProgress}) {
        QSizePolicy keep = sign->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        sign->setSizePolicy(keep);
    }
    simpleLayout->addWidget(ImageNoInit, 2, 0);
    simpleLayout->addWidget(ImageOperationInProgress, 2, 1);
    controls->addWidget(simple);

    auto *full = new QGroupBox(U("Полные грузовые операции"), this);
    auto *fullLayout = new QGridLayout(full);
    ButtonPutNum = Button(full, "ButtonPutNum", "Положить на склад");
    ButtonGetNum = Button(full, "ButtonGetNum", "Привезти на погрузку");
    auto *cargo = new QGroupBox(U("Груз"), full);
    auto *cargoLayout = new QHBoxLayout(cargo);
    cargoLayout->addWidget(new QLabel(U("Номер:"), cargo));
    EditCargo = new QLineEdit(cargo);
    EditCargo->setObjectName("EditCargo");
    cargoLayout->addWidget(EditCargo);
    ButtonGetFree = Button(cargo, "ButtonGetFree", "Новый");
    cargoLayout->addWidget(ButtonGetFree);
    CheckBoxOperative = new QCheckBox(U("Оперативный"), cargo);
    CheckBoxOperative->setObjectName("CheckBoxOperative");
    cargoLayout->addWidget(CheckBoxOperative);
    ButtonShowListBox1 = Button(full, "ButtonShowListBox1", "Сообщения");
    sButtonReorder = Button(full, "sButtonReorder", "Упорядочить");
    fullLayout->addWidget(ButtonPutNum, 0, 0);
    fullLayout->addWidget(ButtonGetNum, 0, 1);
    fullLayout->addWidget(cargo, 1, 0, 1, 2);
    fullLayout->addWidget(ButtonShowListBox1, 2, 0);
    fullLayout->addWidget(sButtonReorder, 2, 1);
    controls->addWidget(full);
    ButtonOk = Button(this, "ButtonOk", "Закрыть");
    controls->addWidget(ButtonOk, 0, Qt::AlignBottom);
    root->addLayout(controls);
    // A refused single move says why on a line of its own under the buttons, which keeps its
    // room while empty: nothing moves when a refusal comes or goes.
    refusal_ = new TRefusalNote(this, this);
    LabelRefusal = refusal_->Label();
    root->addWidget(LabelRefusal);

    // The floors scroll when the rack is taller than the window.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("ScrollHistory");
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(300);
    // Created without a parent because the scroll area takes ownership in setWidget.
    PanelHistory = new QWidget;
    PanelHistory->setObjectName("PanelHistory");
    scroll->setWidget(PanelHistory);
    root->addWidget(scroll, 1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    // With this policy the list's own actions form its context menu, so adding pmClearListBox to
    // the list is enough.
    ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    pmClearListBox = new QAction(U("Очистить"), ListBox1);
    pmClearListBox->setObjectName("pmClearListBox");
    ListBox1->addAction(pmClearListBox);
    ListBox1->hide();
    root->addWidget(ListBox1);
    // Until an operation starts from here or a pallet moves the list is empty; it says so.
    LabelListEmpty = AddEmptyListNote(ListBox1,
                                      U("Сообщений пока нет: здесь появятся операции, начатые в этом окне, "
                                        "и каждое перемещение груза"),
                                      "LabelListEmpty");

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);

    // Construction.
    CheckBoxOperative->setVisible(setup_.UseOperative);
    sButtonReorder->setVisible(setup_.UseOperative);
    // The box must start unchecked even when it is hidden: the number choice reads only its check
    // mark, so a hidden checked box would hand out operative numbers in a warehouse that does not
    // use them.
    CheckBoxOperative->setChecked(false);

    connect(ButtonLoading, &QPushButton::clicked, this, &TFormCheck::ButtonLoadingClick);
    connect(radios, &QButtonGroup::idClicked, this, &TFormCheck::RadioGroupLoadingClick);
    connect(ButtonBack, &QPushButton::clicked, this, &TFormCheck::ButtonBackClick);
    connect(ButtonGet, &QPushButton::clicked, this, &TFormCheck::ButtonGetClick);
    connect(ButtonPut, &QPushButton::clicked, this, &TFormCheck::ButtonPutClick);
    connect(ButtonInit, &QPushButton::clicked, this, &TFormCheck::ButtonInitClick);
    connect(ButtonStop, &QPushButton::clicked, this, &TFormCheck::ButtonStopClick);
    connect(ButtonPutNum, &QPushButton::clicked, this, &TFormCheck::ButtonPutNumClick);
    connect(ButtonGetNum, &QPushButton::clicked, this, &TFormCheck::ButtonGetNumClick);
    connect(ButtonGetFree, &QPushButton::clicked, this, &TFormCheck::ButtonGetFreeClick);
    connect(sButtonReorder, &QPushButton::clicked, this, &TFormCheck::sButtonReorderClick);
    connect(ButtonShowListBox1, &QPushButton::clicked, this,
            [this] { ListBox1->setVisible(!ListBox1->isVisible()); });
    connect(pmClearListBox, &QAction::triggered, ListBox1, &QListWidget::clear);
    connect(mExportWh, &QAction::triggered, this, &TFormCheck::mExportWhClick);
    connect(mImportWh, &QAction::triggered, this, &TFormCheck::mImportWhClick);
    connect(N4, &QAction::triggered, this, &TFormCheck::N4Click);
    connect(N3, &QAction::triggered, this, &QDialog::reject);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::reject);
    connect(Timer1, &QTimer::timeout, this, &TFormCheck::Timer1Timer);

    // FormCreate.
    RestoreFormPosition(this);
    // The order matters from here on. RestoreFormPosition may already resize the window, which is
    // why resizeEvent tests View. ButtonLoadingClick sets the cursor in the view and so needs it,
    // and the listeners come after both, because a cargo event redraws the view at once.
    View = std::make_unique<TVisualHistory>(PanelHistory, model_);
    View->SetOnCellClick([this](QWidget *, const WHPOS &pos) { OnCellClick(pos); });
    View->SetOnCargoEdited([this](const WHPOS &) { OnViewEdited(); });
    View->SetOnCargoEditRequest([this](int mode, const WHPOS &pos) { OnEditCargoRequest(mode, pos); });
    RefreshView();
    ButtonLoadingClick();
    InstallListeners();
    ImageNoInit->setVisible(!model_.Initialised);
    // With two loading zones the radio takes over the zone the model already uses. With one, the
    // group is hidden and shows the first zone, and the model's flag is left as it is.
    if (setup_.UseLoading2) {
        RadioGroupLoading->show();
        SetLoadingRadio(model_.UseLoadingPaleta2);
    } else {
        RadioGroupLoading->hide();
        SetLoadingRadio(false);
    }
    ImageNoInit->installEventFilter(this);
    qApp->installEventFilter(this);
    Timer1->start();
}

// The listeners go before the view, so that no cargo event can ask for a redraw of a view already
// freed. After a normal close RemoveListeners has nothing left to do; it matters here when the
// window is deleted without passing through done. The view is released while its panel, a child of
// the dialog, still exists.
TFormCheck::~TFormCheck()
{
    qApp->removeEventFilter(this);
    RemoveListeners();
    View.reset();
}

TCarThread *TFormCheck::Thread() const
{
    return host_.Thread();
}

// Each event holds one handler, so an assignment here replaces whatever was set before. Without a
// thread nothing is installed and listening_ stays false; the constructor is the only caller, so a
// thread that appears later is not picked up by this window.
void TFormCheck::InstallListeners()
{
    TCarThread *t = Thread();
    if (!t)
        return;
    // The closures hold a guarded pointer: a call that was already under way when the window
    // went finds it null instead of a freed window.
    QPointer<TFormCheck> self(this);
    t->Events.OnCheckStatus = [self](const std::string &text, const CARGO_OPERATION &) {
        if (self)
            self->OnThreadMessage(text);
    };
    t->Events.OnCheckCargoChanged = [self](PALETA *place, const CARGO_OPERATION &op) {
        if (self)
            self->OnCargoMoved(place, op);
    };
    t->Events.OnCheckRefusal = [self](const std::string &refusal) {
        if (self)
            self->OnMoveRefused(refusal);
    };
    listening_ = true;
}

void TFormCheck::RemoveListeners()
{
    // Lets the removal run once per installation. done and the destructor both call it, and
    // without this test the second call would also wipe handlers that another window had installed
    // in between.
    if (!listening_)
        return;
    listening_ = false;
    if (TCarThread *t = Thread()) {
        t->Events.OnCheckStatus = nullptr;
        t->Events.OnCheckCargoChanged = nullptr;
        t->Events.OnCheckRefusal = nullptr;
    }
}

// Judged from the model alone, so it also answers when there is no control thread. Every handler
// that starts an operation asks it before it changes anything.
bool TFormCheck::IsBusy() const
{
    return IsOperationBusy(model_);
}

void TFormCheck::WaitBox()
{
    ShowInfoBox(this, WaitText, Attention);
}

void TFormCheck::OnThreadMessage(const std::string &text)
{
    LabelMsg->setText(QString::fromStdString(text));
}

// The view is redrawn even when no place is given; only the message needs the place, since it
// prints its position.
void TFormCheck::OnCargoMoved(PALETA *place, const CARGO_OPERATION &op)
{
    RefreshView();
    if (!place)
        return;
    AddMessage(U("ИЗМЕНЕНИЕ: ") + QString::fromStdString(OperationName(op)) + U(" изменила место:") +
               QString::fromStdString(PlaceText(place->Pos)));
}

void TFormCheck::OnMoveRefused(const std::string &refusal)
{
    refusal_->Show(QString::fromStdString(refusal));
}

void TFormCheck::SetLoadingRadio(bool zone2)
{
    (zone2 ? RadioLoading2 : RadioLoading1)->setChecked(true);
}

// A click on a loading zone does more than select it: with two zones in use it also makes that
// zone the current one in the model, moves the radio and tells the host, the same effects as a
// click on the radio itself. A click on a rack cell leaves the current zone alone.
void TFormCheck::OnCellClick(const WHPOS &pos)
{
    View->SetCursor(pos);
    SelectedPos = pos;
    if (setup_.UseLoading2 && pos.IsLoadingZone()) {
        const bool zone2 = pos.IsLoading2();
        model_.UseLoadingPaleta2 = zone2;
        SetLoadingRadio(zone2);
        if (host_.LoadingZoneChanged)
            host_.LoadingZoneChanged(zone2);
    }
    ShowSelectedCargo();
}

void TFormCheck::OnEditCargoRequest(int mode, const WHPOS &pos)
{
    PALETA *place = model_.GetPlace(pos);
    if (!place)
        return;
    if (host_.EditPlaceCargo)
        host_.EditPlaceCargo(place, mode);
    RefreshView();
}

void TFormCheck::OnViewEdited()
{
    RefreshView();
}

// The view is given the address of the Snapshot member, which is refilled in place on each call,
// so the member has to live as long as the view may draw from it. The event place and cargo are
// blanked because this picture shows the present state and not a recorded event.
void TFormCheck::RefreshView()
{
    Snapshot.TakeSnapshot(model_);
    Snapshot.Info = "Сейчас";
    Snapshot.EventLoc = WHPOS();
    Snapshot.EventCargo = CARGO_INFO(0, 0);
    Snapshot.LoadingCargo = CARGO_INFO(model_.Loading1.Cargo.Number, model_.Loading1.Cargo.Weight);
    Snapshot.Loading2Cargo = CARGO_INFO(model_.Loading2.Cargo.Number, model_.Loading2.Cargo.Weight);
    View->SetData(&Snapshot);
}

void TFormCheck::AddMessage(const QString &text)
{
    ListBox1->addItem(QTime::currentTime().toString("hh:mm:ss") + " " + text);
}

// pos is filled in even when the answer is false, so callers must test the result before using it.
// A loading zone counts whatever its z is; any other place needs z of at least 0, so z = 0 passes
// and z = -1 does not.
bool TFormCheck::GetSelectedPosition(WHPOS &pos) const
{
    pos = SelectedPos;
    return pos.IsLoadingZone() || pos.z >= 0;
}

// An empty place leaves the number field untouched. After a click on pallet 12 and then on an
// empty cell the field still reads 12, and the full put and get would use that 12.
void TFormCheck::ShowSelectedCargo()
{
    WHPOS pos;
    if (!GetSelectedPosition(pos))
        return;
    const PALETA *p = model_.GetPlace(pos);
    if (p && p->Cargo.Number != 0)
        EditCargo->setText(QString::number(p->Cargo.Number.Load()));
}

PALETA *TFormCheck::LoadingPlace()
{
    return model_.GetLoadingPlace();
}

// The common path of the gripper return, take and put buttons. The busy test comes first because
// the step below may write a cargo number into the model, which must not happen under a running
// operation.
void TFormCheck::RunSimpleOperation(int code, const WHPOS &pos)
{
    if (IsBusy()) {
        WaitBox();
        return;
    }
    if (code == CARGO_OPERATION::TakeCargo && pos.IsLoadingZone()) {
        // A pallet standing on an empty-looking loading zone gets a number before it is taken in.
        PALETA *zone = model_.GetPlace(pos);
        if (zone && zone->Cargo.Number == 0) {
            const int n = CheckBoxOperative->isChecked() ? model_.NextFreeOperativeCargoNumber()
                                                         : model_.NextFreeCargoNumber();
            zone->SetCargoNumber(n);
        }
    }
    StartSingleOperation(CARGO_OPERATION(code, pos), true);
    // Focus moves to the stop button, so a button pressed from the keyboard next is a stop and not
    // a second start.
    ButtonStop->setFocus();
}

// Selects the loading zone the model currently uses. The constructor calls it too, which gives the
// window a valid selection before the first click.
void TFormCheck::ButtonLoadingClick()
{
    SelectedPos = LoadingPlace()->Pos;
    View->SetCursor(SelectedPos);
}

// The selection follows the radio only when it stands on the zone being left: with the first zone
// selected, index 1 moves it to the second. A selected rack cell stays selected, and the cursor is
// not touched.
void TFormCheck::RadioGroupLoadingClick(int index)
{
    const bool zone2 = index != 0;
    model_.UseLoadingPaleta2 = zone2;
    if (host_.LoadingZoneChanged)
        host_.LoadingZoneChanged(zone2);
    if (SelectedPos.IsLoading1() && zone2)
        SelectedPos = WHPOS::Loading2();
    else if (SelectedPos.IsLoading2() && !zone2)
        SelectedPos = WHPOS::Loading1();
    else
        return;
    View->SetCursor(SelectedPos);
}

void TFormCheck::ButtonBackClick()
{
    RunSimpleOperation(CARGO_OPERATION::GripperInit, WHPOS());
}

void TFormCheck::ButtonGetClick()
{
    WHPOS pos;
    if (!GetSelectedPosition(pos))
        return;
    const PALETA *p = model_.GetPlace(pos);
    if (p && p->Kind != PALETA::KindUnused)
        RunSimpleOperation(CARGO_OPERATION::TakeCargo, pos);
}

void TFormCheck::ButtonPutClick()
{
    WHPOS pos;
    if (!GetSelectedPosition(pos))
        return;
    const PALETA *p = model_.GetPlace(pos);
    if (p && p->Kind != PALETA::KindUnused)
        RunSimpleOperation(CARGO_OPERATION::PutCargo, pos);
}

void TFormCheck::ButtonInitClick()
{
    if (IsBusy()) {
        WaitBox();
        return;
    }
    if (StartInitOperation())
        AddMessage(U("Начало инициализации"));
}

// Only raises a flag for the control thread to act on, so the operation may still be running when
// this returns. While idle the flag is left alone.
void TFormCheck::ButtonStopClick()
{
    TCarThread *t = Thread();
    if (IsBusy() && t)
        t->StopRequest = true;
}

void TFormCheck::ButtonPutNumClick()
{
    if (IsBusy()) {
        ShowErrorBox(parentWidget(), "Положить груз на склад невозможно...\nВыполняется грузовая операция...",
                     "Ошибка");
        return;
    }
    const int n = AnsiToInt(EditCargo->text().toStdString());
    WHPOS at;
    // The number must be free as well as in range. With a largest number of 200, both 0 and 201
    // are turned away, and so is 57 if FindCargo already finds it in the warehouse.
    if (n < 1 || n > model_.GetMaxCargoNumber() || model_.FindCargo(n, at))
        return;
    if (StartPutCargo(n, 0, 0)) {
        AddMessage(U("Начало PUT"));
        ButtonStop->setFocus();
    }
}

void TFormCheck::ButtonGetNumClick()
{
    if (IsBusy()) {
        WaitBox();
        return;
    }
    // Agreeing to the reorder replaces the request: the get is dropped and has to be asked for
    // again afterwards. Declining goes on with the get, and with Confirmation off the question is
    // never put.
    if (setup_.Confirmation && model_.CountToReorder() > 0 &&
        ShowOkDialog(this, "Необходимо упорядочить склад!\nВыполнить упорядочивание?", Attention)) {
        sButtonReorderClick();
        return;
    }
    const int n = AnsiToInt(EditCargo->text().toStdString());
    if (n == 0) {
        // Said, not silently ignored: the engineer asked for a pallet.
        ShowInfoBox(this, "Не указан номер груза.\nВведите номер в поле \"Номер:\"...", Attention);
        return;
    }
    if (StartGetCargo(n, 0)) {
        AddMessage(U("Начало GET"));
        ButtonStop->setFocus();
    }
}

void TFormCheck::ButtonGetFreeClick()
{
    const int n =
        CheckBoxOperative->isChecked() ? model_.NextFreeOperativeCargoNumber() : model_.NextFreeCargoNumber();
    EditCargo->setText(QString::number(n));
}

void TFormCheck::sButtonReorderClick()
{
    if (IsBusy()) {
        WaitBox();
        return;
    }
    if (StartReorder()) {
        AddMessage(U("Начало упорядочивания"));
        ButtonStop->setFocus();
    }
}

void TFormCheck::mExportWhClick()
{
    const QString path = host_.ChooseFile(true);
    if (path.isEmpty())
        return;
    ExportCargoFile(this, model_, path);
}

// Every check returns before the live model is touched, so a cancelled, missing, unreadable,
// wrongly sized or half-read file changes nothing. Only then are the places overwritten, between
// two history records.
void TFormCheck::mImportWhClick()
{
    // The import rewrites every place the running operation plans with.
    if (IsBusy()) {
        WaitBox();
        return;
    }
    const QString path = host_.ChooseFile(false);
    if (path.isEmpty())
        return;
    if (!ShowOkDialog(this,
                      "Действительно выполнить импорт?\nРаботоспособность склада\nможет быть нарушена!?",
                      Attention))
        return;
    const std::string name = path.toStdString();
    if (!QFileInfo(path).isFile()) {
        ShowErrorBox(this, "Файл не найден:\n" + name, "Ошибка");
        return;
    }
    TFastIniFile file(name);
    if (file.LoadFailed()) {
        ShowErrorBox(this, "Не удалось прочитать файл:\n" + name, "Ошибка");
        return;
    }
    WHPOS size;
    const bool haveSize = ReadPosTriple(size, file, "Warehouse", "Size");
    // Places are copied below by index, so both warehouses need the same dimensions; with
    // different ones, the same index could mean another cell.
    if (!haveSize || !(size == model_.Size)) {
        auto triple = [](const WHPOS &p) {
            return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + ")";
        };
        ShowErrorBox(this,
                     (haveSize ? "Размер склада в файле " + triple(size) +
                                     "\nне совпадает с размером склада " + triple(model_.Size) + ":\n"
                               : std::string("В файле не указан размер склада:\n")) +
                         name,
                     "Ошибка");
        return;
    }
    // Read into a scratch copy; the live warehouse changes only when the whole file was read.
    WAREHOUSE scratch(model_);
    // The scratch copy starts with the live cargo in it. Without clearing, a place the file does
    // not fill would keep its present pallet and look as if it had been imported.
    scratch.ClearCargo();
    if (!scratch.LoadCargo(file)) {
        ShowErrorBox(this, "Файл прочитан не полностью, склад не изменён:\n" + name, "Ошибка");
        return;
    }
    // Recorded before the first write, so the history keeps the state that the import replaces.
    model_.WriteHistory("До импорта", WHPOS(), 0, 0, true);
    const int count = model_.PlaceCount();
    for (int i = 0; i < count; ++i) {
        PALETA *live = model_.GetPlaceByIndex(i);
        const PALETA *read = scratch.GetPlaceByIndex(i);
        if (!live || !read)
            continue;
        live->Problem = read->Problem.Load();
        live->SetCargo(read->Cargo.Number, read->Cargo.Weight);
    }
    // A second pass, so that CargoChanged is first called when all places hold their new cargo; a
    // handler that looks at other places then sees no mixture of old and new. The operation passed
    // has code 0 and a default place, as no machine move caused the change.
    for (int i = 0; i < count; ++i)
        if (PALETA *live = model_.GetPlaceByIndex(i))
            host_.CargoChanged(live, CARGO_OPERATION(0, WHPOS()));
    model_.WriteHistory("Импорт", WHPOS(), 0, 0, true);
    RefreshView();
}

void TFormCheck::N4Click()
{
    // Owned by this window: it goes (and FormWhEditor is cleared) when the window is freed.
    if (!FormWhEditor)
        FormWhEditor = new TFormWhEditor(this, &model_);
    FormWhEditor->show();
    FormWhEditor->raise();
}

// Marks the warehouse as initialised without running an initialisation. The red sign goes at the
// next Timer1 tick, up to a second later.
void TFormCheck::ImageNoInitDblClick()
{
    if (IsBusy()) {
        WaitBox();
        return;
    }
    if (setup_.Confirmation &&
        !ShowOkDialog(this, "Отменить автоматическую\nинициализацию склада? Уверены?", Attention))
        return;
    model_.Initialised = true;
}

// Both signs are polled here once a second, so they can lag behind the model by that much. The
// handlers do not rely on them and ask IsBusy themselves.
void TFormCheck::Timer1Timer()
{
    ImageNoInit->setVisible(!model_.Initialised);
    ImageOperationInProgress->setVisible(IsBusy());
}

bool TFormCheck::eventFilter(QObject *watched, QEvent *event)
{
    // This filter sits on both the application and the label. The application's filters run first
    // and returning true ends the delivery, so one double click asks the question once.
    if (watched == ImageNoInit && event->type() == QEvent::MouseButtonDblClick) {
        ImageNoInitDblClick();
        return true;
    }
    const QKeyEvent *key = WindowKeyPress(this, watched, event);
    if (!key)
        return false;
    // Escape is taken before the stop keys, so here it means closing the window, with the question
    // in done if an operation runs, and not stopping the machine.
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Stop keys are swallowed only during an operation. When idle they fall through to the focused
    // control, so they can still be typed or press a button.
    if (IsBusy() && IsMachineStopKey(*key)) {
        if (TCarThread *t = Thread())
            t->StopRequest = true;
        return true;
    }
    return false;
}

void TFormCheck::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (View)
        View->Arrange(PanelHistory->width());
}

// Closing by button, menu, Escape or the window frame ends up here through reject. Returning
// without the base call keeps the window open. Leaving does not stop the operation; it merely runs
// on without this window listening.
void TFormCheck::done(int result)
{
    // At the program's end nobody may be there to answer.
    if (!closed_ && IsBusy() && !EndingUnattended() &&
        !ShowOkDialog(this, "Выполняется грузовая операция!\nДействительно выйти? Уверены?", Attention))
        return;
    // The clean-up runs once; closed_ also spares a repeated call the question. Nothing here
    // restarts the timer or the listeners, so a closed window is finished and a new one has to be
    // created.
    if (!closed_) {
        closed_ = true;
        Timer1->stop();
        SaveFormPosition(this);
        RemoveListeners();
    }
    QDialog::done(result);
}
