#include "operations/oper_done.h"

#include "base/ok_dialog.h"
#include "base/window_placement.h"
#include "operations/dataset.h"
#include "operations/dataset_model.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TFOperDone> FOperDone;
bool TFOperDone::Blink = false;

namespace
{

const std::vector<DataSetColumn> kColumns = {
    {"queue_id", "Очередь", true},
    {"queue_orders_num", "Наряд", true},
    {"queue_details_barcode", "Штрих-код", true},
    {"queue_orders_executor_name", "Исполнитель", true},
    {"queue_details_name", "Наименование НП", true},
    {"exes_pallete_num", "Палета", true},
    {"boxes_num", "Ящик", true},
    {"sections_num", "Секция", true},
    // What the line still asks for on this pallet: after earlier pallets and after the
    // rows of this one the wizard has served, as the wizard's own "Требуется:" shows it.
    {"ask_quantity", "Требуется", true},
    {"queue_details_quantity_done", "Обработано", true},
    {"sections_details_quantity", "Кол. в секции", true},
    {"queue_oper", "Операция", true},
    // What the wizard carried into the row: what the booking books.
    {"oper_done", "Опер. кол.", true},
};

// The status line's two looks. A style sheet, unlike the palette, survives the skin's
// own style sheet.
const char *const kStatusLook = "color: red;";
const char *const kStatusBlinkLook = "color: white; background-color: red;";

QFont BoldPixels(int px)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(true);
    return f;
}

} // namespace

TFOperDone::TFOperDone(QWidget *owner, TCargoQueue &queue, TPgDataSet *workTable)
    : QWidget(owner, WindowFlagsFor(owner)), queue_(queue)
{
    setObjectName("FOperDone");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Выполните следующие действия");
    resize(1015, 559);

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    GridModel = new DataSetModel(workTable, kColumns, this);
    GridModel->SetReadOnly(true);
    DBGridEh1->setModel(GridModel);
    // Each column as wide as its title or its numbers, the item's name takes the rest:
    // every column lies inside the window at its size (the grid is never narrower than its
    // columns, the item's name whole among them).
    DBGridEh1->horizontalHeader()->setDefaultSectionSize(40);
    FitHeaderTitles(DBGridEh1);
    const auto name = std::find_if(kColumns.begin(), kColumns.end(),
                                   [](const DataSetColumn &c) { return c.Field == "queue_details_name"; });
    const int nameColumn = int(name - kColumns.begin());
    DBGridEh1->horizontalHeader()->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    // The current row follows the queue; a click never moves the queue's row.
    auto follow = [this, workTable] {
        if (workTable && workTable->RecNo() >= 0 && DBGridEh1->currentIndex().row() != workTable->RecNo())
            DBGridEh1->setCurrentIndex(GridModel->index(workTable->RecNo(), 0));
    };
    if (workTable) {
        connect(workTable, &TPgDataSet::AfterScroll, this, follow);
        connect(GridModel, &QAbstractItemModel::modelReset, this, follow);
        connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, follow);
    }

    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName("StatusPanel");
    StatusPanel->setFixedHeight(41);
    StatusPanel->setAlignment(Qt::AlignCenter);
    StatusPanel->setFont(BoldPixels(16));
    StatusPanel->setStyleSheet(kStatusLook);

    BitBtnStartEX = new QPushButton("Начать обработку", this);
    BitBtnStartEX->setObjectName("BitBtnStartEX");
    BitBtnReady = new QPushButton("Обработка закончена", this);
    BitBtnReady->setObjectName("BitBtnReady");
    for (QPushButton *b : {BitBtnStartEX, BitBtnReady}) {
        b->setFont(BoldPixels(19));
        b->setEnabled(false);
        b->setFixedHeight(49);
    }
    connect(BitBtnStartEX, &QPushButton::clicked, this, &TFOperDone::BitBtnStartEXClick);
    connect(BitBtnReady, &QPushButton::clicked, this, &TFOperDone::BitBtnReadyClick);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(BitBtnStartEX, 1);
    bar->addWidget(BitBtnReady, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(DBGridEh1, 1);
    main->addWidget(StatusPanel);
    main->addLayout(bar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFOperDone::Timer1Timer);
    Timer1->start();

    RestoreFormPosition(this);
    Timer1Timer();
}

TFOperDone::~TFOperDone() = default;

void TFOperDone::CloseByProgram()
{
    byProgram_ = true;
    close();
}

void TFOperDone::BitBtnStartEXClick()
{
    BitBtnStartEX->setEnabled(false);
    queue_.SetState(CQ_START_ROW);
}

void TFOperDone::BitBtnReadyClick()
{
    BitBtnReady->setEnabled(false);
    QPointer<TFOperDone> self(this);
    queue_.BookWorkTable();
    // A failed booking stops the queue, which has closed the window already.
    if (self)
        self->CloseByProgram();
}

void TFOperDone::Timer1Timer()
{
    // While the queue waits for one of the two buttons the line blinks, and it tells
    // what to press in both looks: it never goes blank.
    StatusPanel->setText(QString::fromStdString(queue_.GetStateText()));
    const bool waiting = queue_.State == CQ_WAIT_START || queue_.State == CQ_FINISH;
    StatusPanel->setStyleSheet(waiting && Blink ? kStatusBlinkLook : kStatusLook);
    Blink = waiting && !Blink;
}

void TFOperDone::closeEvent(QCloseEvent *event)
{
    // Closed by its frame with quantities carried but not booked: the next
    // build would drop them with the work table, so the operator decides.
    if (!byProgram_ && queue_.HasUnbookedQuantities()) {
        const std::string question = "Обработанные количества не учтены в базе данных.\n"
                                     "Закрыть окно без учёта количеств?";
        const bool close =
            Ask ? Ask(this, question) : ShowOkDialog(this, question, "Выполните следующие действия");
        if (!close) {
            event->ignore();
            return;
        }
    }
    byProgram_ = false;
    Timer1->stop();
    SaveFormPosition(this);
    // The window is gone for the queue at once, though Qt frees it later.
    if (FOperDone == this)
        FOperDone = nullptr;
    event->accept();
}

// ---------------------------------------------------------------------------

void TOperDoneWindows::Open()
{
    QWidget *view = liveView_ ? liveView_() : nullptr;
    if (!FOperDone) {
        FOperDone = new TFOperDone(owner_ ? owner_() : nullptr, queue_, table_ ? table_() : nullptr);
        KeepClearOf(FOperDone, view);
    }
    const bool appears = !FOperDone->isVisible();
    FOperDone->show();
    if (appears)
        KeepClearOf(FOperDone, view); // now with the frame the window manager gave it
}

void TOperDoneWindows::Close()
{
    if (FOperDone)
        FOperDone->CloseByProgram();
}

void TOperDoneWindows::SetCaption(const std::string &caption)
{
    if (FOperDone)
        FOperDone->setWindowTitle(QString::fromStdString(caption));
}

void TOperDoneWindows::BringToFront()
{
    if (FOperDone) {
        FOperDone->raise();
        FOperDone->activateWindow();
    }
}

void TOperDoneWindows::EnableStart()
{
    if (FOperDone) {
        FOperDone->BitBtnStartEX->setEnabled(true);
        FOperDone->BitBtnStartEX->setFocus();
    }
}

void TOperDoneWindows::EnableReady()
{
    if (FOperDone)
        FOperDone->BitBtnReady->setEnabled(true);
}

void TOperDoneWindows::PressStart()
{
    if (FOperDone)
        FOperDone->BitBtnStartEXClick();
}

void TOperDoneWindows::PressReady()
{
    if (FOperDone)
        FOperDone->BitBtnReadyClick();
}
