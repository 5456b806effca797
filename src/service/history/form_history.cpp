/*
 * Shows stored snapshots of the warehouse day by day, and can write one back into the live
 * warehouse, empty that warehouse or delete a single cargo. A calendar day goes to ListDay, which
 * fills the list and, row for row, FilePaths; the selected row passes through LoadSnapshotFile
 * into Snapshot, and ShowSnapshotHeader hands that to View and the labels. Snapshot is what is
 * looked at, Model() is the live warehouse. The three actions that change the live one ask
 * MayChangeWarehouse before their questions and again after the last answer, and write a history
 * entry before they touch the model.
 */
#include "service/history/form_history.h"

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/small_dialogs.h"
#include "base/window_placement.h"
#include "model/place_text.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/cargo_requests.h"
#include "operations/views/visual_history.h"
#include "service/analyser/form_prot_analize.h"
#include "service/analyser/prot_decode.h"
#include "service/history/snapshot_files.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

// The window PostRelist addresses. It is emptied as soon as the window closes, because
// WA_DeleteOnClose deletes the object only later and a relist must not reach it in between.
QPointer<TFormHistory> FormHistory;

namespace
{

constexpr const char *kBusyRefusal = "Дождитесь завершения\nгрузовой операции...";
constexpr const char *kHardwareRefusal = "На данном рабочем месте\nработа с оборудованием\nсклада ЗАПРЕЩЕНА...";
// Stands in the value labels only until the constructor's first ShowSnapshotHeader clears or
// replaces it.
constexpr const char *kDesignLabel = "---------------------";
constexpr const char *kFilter = "Файлы истории (*.his)";

// Number 0 means no cargo and is shown as a dash; 17 is shown as "17".
QString CargoText(int number)
{
    return number == 0 ? QStringLiteral("-") : QString::number(number);
}

} // namespace

TFormHistory::TFormHistory(QWidget *owner, THistoryBrowserHost host) : QDialog(nullptr), host_(std::move(host))
{
    setObjectName(QStringLiteral("FormHistory"));
    setWindowTitle(QStringLiteral("История грузовых операций"));
    // close() also deletes the window, so it has to be created with new and not touched after it
    // has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    // No parent, so the window has a task-bar entry of its own; it still goes with its owner.
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    resize(1000, 760);

    auto *layout = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu *file = menuBar->addMenu(QStringLiteral("&Файл"));
    pmClearHistory = file->addAction(QStringLiteral("Очистить всю историю"), this, &TFormHistory::pmClearHistoryClick);
    file->addSeparator();
    mHistExport = file->addAction(QStringLiteral("Экспорт текущей истории..."), this, &TFormHistory::mHistExportClick);
    mOpen = file->addAction(QStringLiteral("Открыть файл истории..."), this, &TFormHistory::mOpenClick);
    file->addSeparator();
    mShowAnalizer = file->addAction(QStringLiteral("Анализатор протокола..."), this, &TFormHistory::mShowAnalizerClick);
    mShowAnalizer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    mExit = file->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    QMenu *store = menuBar->addMenu(QStringLiteral("Склад"));
    mClearAll = store->addAction(QStringLiteral("Очистить склад"), this, &TFormHistory::mClearAllClick);
    store->addSeparator();
    mBack = store->addAction(QStringLiteral("Поместить загруженную историю в склад"), this, &TFormHistory::mBackClick);
    mGetCurWareHouse =
        store->addAction(QStringLiteral("Взять текущее состояние склада"), this, &TFormHistory::mGetCurWareHouseClick);
    for (auto [a, n] : {std::pair{pmClearHistory, "pmClearHistory"}, {mHistExport, "mHistExport"}, {mOpen, "mOpen"},
                        {mShowAnalizer, "mShowAnalizer"}, {mExit, "mExit"}, {mClearAll, "mClearAll"},
                        {mBack, "mBack"}, {mGetCurWareHouse, "mGetCurWareHouse"}})
        a->setObjectName(QString::fromLatin1(n));

    auto *splitter = new QSplitter(Qt::Vertical, this);
    PageControl1 = new QTabWidget(splitter);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *scroll = new QScrollArea;
    TabSheetWh = new QWidget;
    TabSheetWh->setObjectName(QStringLiteral("TabSheetWh"));
    TabSheetWh->setMinimumSize(600, 400);
    scroll->setWidget(TabSheetWh);
    // The page follows the width of the scroll area, but not below its minimum of 600 by 400; in a
    // smaller window scroll bars appear instead.
    scroll->setWidgetResizable(true);
    TabSheetLog = new QWidget;
    TabSheetLog->setObjectName(QStringLiteral("TabSheetLog"));
    Memo1 = new QPlainTextEdit(TabSheetLog);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(TabSheetLog))->addWidget(Memo1);
    // The order of the two tabs matters: index 0 is selected after each load, and index 1, the
    // log, is hidden and shown by number.
    PageControl1->addTab(scroll, QStringLiteral("Склад"));
    PageControl1->addTab(TabSheetLog, QStringLiteral("Протокол"));

    auto *bottom = new QWidget(splitter);
    auto *bottomLayout = new QHBoxLayout(bottom);
    sMonthCalendar1 = new QCalendarWidget(bottom);
    sMonthCalendar1->setObjectName(QStringLiteral("sMonthCalendar1"));
    ListBox1 = new QListWidget(bottom);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Items run down and then wrap into a further column; resizeEvent sets the cell size that
    // decides how many columns fit.
    ListBox1->setFlow(QListView::TopToBottom);
    ListBox1->setWrapping(true);
    ListBox1->setResizeMode(QListView::Adjust);
    auto *header = new QWidget(bottom);
    auto *grid = new QGridLayout(header);
    // Puts the caption in column 0 and the value label in column 1 of the same row, and returns
    // the value label, the one that is filled later.
    auto label = [header, grid](const char *caption, const char *name, int row) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), header), row, 0);
        auto *l = new QLabel(QString::fromUtf8(kDesignLabel), header);
        l->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l, row, 1);
        return l;
    };
    LabelCmd = label("Операция", "LabelCmd", 0);
    LabelCargo = label("Груз операции", "LabelCargo", 1);
    LabelDate = label("Дата", "LabelDate", 2);
    LabelTime = label("Время", "LabelTime", 3);
    LabelZahvatCargo = label("Груз захватчика", "LabelZahvatCargo", 4);
    sButton1 = new QPushButton(QStringLiteral("Закрыть"), header);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    grid->addWidget(sButton1, 5, 1);
    bottomLayout->addWidget(sMonthCalendar1);
    bottomLayout->addWidget(ListBox1, 1);
    bottomLayout->addWidget(header);
    layout->addWidget(splitter, 1);

    auto *status = new QHBoxLayout;
    // The panels take row, place and floor of the clicked cell, in that order; the first one also
    // carries the message about a file that is too large.
    const int widths[3] = {50, 80, 80};
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanel[i]->setMinimumWidth(widths[i]);
        status->addWidget(StatusPanel[i]);
    }
    status->addStretch();
    layout->addLayout(status);

    connect(sButton1, &QPushButton::clicked, this, &QWidget::close);
    // Reacts to the current row and not to a mouse click, so moving through the list with the
    // arrow keys loads the snapshots too.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(sMonthCalendar1, &QCalendarWidget::selectionChanged, this, &TFormHistory::ListCalendarDay);
    // The window sees the keys before its controls.
    for (QWidget *w : {static_cast<QWidget *>(ListBox1), static_cast<QWidget *>(sMonthCalendar1),
                       static_cast<QWidget *>(Memo1), static_cast<QWidget *>(PageControl1)})
        w->installEventFilter(this);

    // Returns an empty string when the dialog is cancelled, which mHistExportClick takes as giving
    // up.
    chooseExportFile = [this](const QString &proposed) {
        QFileDialog d(this, QString(), proposed, QString::fromUtf8(kFilter));
        d.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without an extension gets one: "report" becomes "report.his".
        d.setDefaultSuffix(QStringLiteral("his"));
        d.setOption(QFileDialog::DontConfirmOverwrite); // an existing file is refused, never replaced
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    chooseOpenFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromUtf8(kFilter)); };

    // FormCreate.
    RestoreFormPosition(this);
    // View is a member, so it is destroyed before the base class deletes the child widgets, and
    // TabSheetWh outlives it.
    View = std::make_unique<TVisualHistory>(TabSheetWh, Model());
    View->SetOnCellClick([this](QWidget *, const WHPOS &pos) { OnCellClick(pos); });
    View->EnablePopup(false);
    // The position of three times -1 stands for no cell; OnCellClick and DeleteOneCargo recognise
    // it by z below 0.
    View->SetMarker(WHPOS(-1, -1, -1));
    ShowSnapshotHeader();
    PageControl1->setCurrentIndex(0);
    Snapshot.Clear();
    // Setting the date may emit selectionChanged, which would list the day a first time; if the
    // date is already today's, no signal comes at all. With the signal blocked, the direct call
    // below lists the day exactly once in both cases.
    const QSignalBlocker block(sMonthCalendar1);
    sMonthCalendar1->setSelectedDate(QDate::currentDate());
    ListDay(sMonthCalendar1->selectedDate());
}

// Also reached without closeEvent, when the owner's destruction deletes the window. The comparison
// keeps a newer window's entry in FormHistory from being wiped by an older one.
TFormHistory::~TFormHistory()
{
    // The analysers opened here are children of this window and go with it.
    if (FormHistory == this)
        FormHistory = nullptr;
}

// A model given by the host has to outlive the window: it is used by reference, and View received
// the same one in the constructor.
WAREHOUSE &TFormHistory::Model() const
{
    return host_.Model ? *host_.Model : WareHouse;
}

// Does nothing when no window is open. A direct call would clear Snapshot under a handler still
// working with it, such as mBackClick. The slot is found by its name at run time, so renaming
// ListCalendarDay without changing the string here still compiles but no longer relists.
void TFormHistory::PostRelist()
{
    if (FormHistory)
        QMetaObject::invokeMethod(FormHistory.data(), "ListCalendarDay", Qt::QueuedConnection);
}

void TFormHistory::ListCalendarDay()
{
    ListDay(sMonthCalendar1->selectedDate());
}

// Rebuilds the list for one day and loads one snapshot at the end. Row i of ListBox1 belongs to
// FilePaths[i], so both are emptied and filled together.
void TFormHistory::ListDay(const QDate &date)
{
    Memo1->clear();
    {
        // Clearing changes the current row; unblocked, that would run ListBox1Click while
        // FilePaths still holds the paths of the previous day.
        const QSignalBlocker block(ListBox1);
        ListBox1->clear();
    }
    FilePaths.clear();
    PageControl1->setTabVisible(1, false);
    Snapshot.Clear();
    // Folder and name are joined below without a separator, so the folder text has to end with its
    // own.
    const std::string folder = history::DayFolderOf(DataFolder, date);
    for (const std::string &name : history::ListSnapshotNames(folder)) {
        // Without the block each added row would be loaded as it becomes current, and before its
        // path is in FilePaths. With three names the rows 0, 1 and 2 are selected silently, and
        // only row 2 is loaded after the loop.
        const QSignalBlocker block(ListBox1);
        ListBox1->addItem(QString::fromStdString(history::SnapshotItemText(name)));
        ListBox1->setCurrentRow(ListBox1->count() - 1);
        FilePaths.push_back(folder + name);
    }
    // A day without snapshots has no current row; the empty path then makes LoadSnapshotFile blank
    // the view and the labels.
    if (ListBox1->currentRow() < 0)
        LoadSnapshotFile(std::string());
    else
        ListBox1Click();
}

// Replaces Snapshot by the content of the file and refreshes the whole window. An empty path, a
// missing file or something other than a regular file leaves an empty Snapshot and no message.
void TFormHistory::LoadSnapshotFile(const std::string &path)
{
    Memo1->clear();
    PageControl1->setTabVisible(1, false);
    StatusPanel[0]->clear();
    struct stat st {
    };
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<std::string> lines;
        // The size is tested before reading, so an oversized file never gets into memory. A file
        // of exactly MaxFileBytes is still read, one byte more is refused.
        if (static_cast<std::uint64_t>(st.st_size) > TProtDecoder::MaxFileBytes) {
            Snapshot.Clear();
            StatusPanel[0]->setText(QStringLiteral("Файл слишком велик"));
        } else {
            std::string bytes;
            history::ReadLogBytes(path, bytes);
            // The ini object serves only as a parser here: its content comes from the bytes just
            // read, not from the path it is given, and it is marked unmodified afterwards.
            TFastIniFile ini("/nonexistent/browser.his", true);
            ini.ParseBytes(bytes);
            ini.SetModified(false);
            // One call fills both the Snapshot and the log lines; a snapshot without log lines
            // keeps the log tab hidden.
            Snapshot.Load(ini, &lines);
        }
        QStringList text;
        text.reserve(static_cast<int>(lines.size()));
        for (const std::string &l : lines)
            text << QString::fromStdString(l);
        Memo1->setPlainText(text.join(QLatin1Char('\n')));
        if (!lines.empty())
            PageControl1->setTabVisible(1, true);
        // Remembered for mShowAnalizerClick, also when the file was too large to be shown here.
        CurrentFile = path;
    } else {
        Snapshot.Clear();
    }
    View->SetMarker(WHPOS(-1, -1, -1));
    ShowSnapshotHeader();
    PageControl1->setCurrentIndex(0);
}

// Has to be called after each change of Snapshot. View gets the address of the member, not of a
// temporary; Snapshot is declared before View in the class, so View is destroyed first and the
// address stays valid for as long as View exists.
void TFormHistory::ShowSnapshotHeader()
{
    View->SetData(&Snapshot);
    // A Count of 0 means that nothing is loaded: the labels are blanked, so they do not keep the
    // values of the previous snapshot.
    if (Snapshot.Count == 0) {
        for (QLabel *l : {LabelCmd, LabelCargo, LabelDate, LabelTime, LabelZahvatCargo})
            l->clear();
        return;
    }
    LabelCmd->setText(QString::fromStdString(Snapshot.Info));
    LabelCargo->setText(CargoText(Snapshot.EventCargo.Number));
    // The locale is fixed, so the month name is Russian whatever the system's language; the day
    // has two digits, 5 becoming 05.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    LabelDate->setText(russian.toString(Snapshot.DateTime.date(), QStringLiteral("dd MMM yyyy")) +
                       QStringLiteral(" г."));
    LabelTime->setText(Snapshot.DateTime.time().toString(QStringLiteral("hh:mm:ss")));
    LabelZahvatCargo->setText(CargoText(Snapshot.GripperCargo.Number));
}

// The cursor is set even for a click outside the cells, so DeleteOneCargo, which reads it back
// from View, finds no cell then and does nothing.
void TFormHistory::OnCellClick(const WHPOS &pos)
{
    View->SetCursor(pos);
    if (pos.z < 0) {
        for (QLabel *p : StatusPanel)
            p->clear();
        return;
    }
    StatusPanel[0]->setText(QString::fromStdString("Ряд " + RowText(pos)));
    StatusPanel[1]->setText(QString::fromStdString("Место " + PlaceNumberText(pos)));
    StatusPanel[2]->setText(QString::fromStdString("Этаж " + FloorText(pos)));
}

// Passes the text to AskConfirmation; its callers add further questions of their own through
// ShowOkDialog.
bool TFormHistory::ConfirmTwice(const QString &text)
{
    return AskConfirmation(this, text);
}

// The row is -1 when nothing is selected; testing both bounds first makes the cast to an unsigned
// index valid.
void TFormHistory::ListBox1Click()
{
    const int i = ListBox1->currentRow();
    if (i >= 0 && i < static_cast<int>(FilePaths.size()))
        LoadSnapshotFile(FilePaths[static_cast<std::size_t>(i)]);
}

void TFormHistory::mOpenClick()
{
    const QString name = chooseOpenFile();
    if (!name.isEmpty())
        LoadSnapshotFile(name.toStdString());
}

// Copies the file of the selected row, as it lies on disk, to a name chosen by the user. A refusal
// or cancel at any step ends it before anything is written.
void TFormHistory::mHistExportClick()
{
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= static_cast<int>(FilePaths.size()))
        return;
    // The address in the text is a setting. The built-in one is used when there is no settings
    // object, and it is also the default given to ReadString.
    if (!ConfirmTwice(QStringLiteral("Будет выполнен экспорт просматриваемой истории в отдельный файл с расширением "
                                     "HIS.Экспорт требуется, когда необходимо послать данные о проблемах в работе "
                                     "склада предприятию - изготовителю. Сделанные файлы экспорта следует послать по "
                                     "адресу: ") +
                      QString::fromStdString(SettingsIni ? SettingsIni->ReadString("FormHistory", "SupportEmail",
                                                                                   "support@vexa3.ru")
                                                         : std::string("support@vexa3.ru")) +
                      QStringLiteral(" вместе с подробным описанием проблемы...")))
        return;
    if (!ShowOkDialog(this, "Выполнить экспорт ?", "Внимание"))
        return;
    const QString source = QString::fromStdString(FilePaths[static_cast<std::size_t>(i)]);
    // Tested only after the questions, because the file may have gone since the day was listed.
    if (!QFileInfo::exists(source)) {
        ShowErrorBox(this, QStringLiteral("Не найден файл: ") + source, "Сообщение");
        return;
    }
    const QString target = chooseExportFile(QFileInfo(source).fileName());
    if (target.isEmpty())
        return;
    // exists() follows links, so a link whose target is missing counts as not existing;
    // isSymLink() catches that case.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        ShowErrorBox(this, QStringLiteral("Файл уже существует: ") + target, "Сообщение");
        return;
    }
    // QFile::copy does not overwrite either: a file that appears after the test above leads to the
    // failure message and stays as it is.
    if (QFile::copy(source, target))
        ShowInfoBox(this, "Экспорт выполнен успешно...", "Сообщение");
    else
        ShowErrorBox(this, QStringLiteral("Не удалось экспортировать файл записи: ") + target, "Сообщение");
}

// Each call opens a further analyser beside the earlier ones, and FormProtAnalize names the
// latest. It is shown without waiting, so the browser stays usable.
void TFormHistory::mShowAnalizerClick()
{
    // A child window: the browser's modal loop would block a window of its own.
    auto *analyser = new TFormProtAnalize(this);
    FormProtAnalize = analyser;
    analyser->OpenFile(CurrentFile);
    analyser->show();
}

// Works on the whole DataFolder, not just the day listed. MayChangeWarehouse is not asked, since
// the live model is left alone.
void TFormHistory::pmClearHistoryClick()
{
    if (!ConfirmTwice(QStringLiteral(
            "Будет выполнена полная очистка истории операций. Все данные о выполняемых ранее операциях будут "
            "удалены. Данное действие не удаляет записи в базах данных, а только выполняет удаление протоколов "
            "обмена, нужных для сообщения фирмы-изготовителю об ошибках в работе склада...")))
        return;
    if (!ShowOkDialog(this, "Пожалуйста, подтвердите удаление\nистории операций ещё раз...!\t\nУдалить?...",
                      "Внимание"))
        return;
    // Only the snapshots go; the live exchange log stays where it is written.
    history::RemoveAllSnapshots(DataFolder);
    // The list and FilePaths still name the files just removed, so the window closes instead of
    // offering them.
    close();
}

// Shows the reason itself when it refuses, so callers simply return. The permission comes before
// the busy state: a workplace that may not drive the hardware gets that message even while an
// operation runs.
bool TFormHistory::MayChangeWarehouse()
{
    // An empty function in the host counts as false and selects the program's own setting; Busy
    // below works the same way.
    const bool may = host_.MayDriveMachinery ? host_.MayDriveMachinery() : static_cast<bool>(SetupParams.EnableHardware);
    if (!may) {
        ShowErrorBox(this, kHardwareRefusal, "Внимание");
        return false;
    }
    const bool busy = host_.Busy ? host_.Busy() : IsOperationBusy(Model());
    if (busy) {
        ShowErrorBox(this, kBusyRefusal, "Внимание");
        return false;
    }
    return true;
}

// Callers write the entry before changing the model, while the old number and weight can still be
// read.
bool TFormHistory::WriteHistory(const std::string &text, const WHPOS &pos, int number, int weight)
{
    return Model().WriteHistory(text, pos, number, weight, false);
}

void TFormHistory::mBackClick()
{
    if (!MayChangeWarehouse())
        return;
    if (!ConfirmTwice(QStringLiteral(
            "Будет выполнено копирование данних из просматриваемой истории в текущее состояние склада (в базы "
            "данных). Это может привести к утере информации о грузах некоторых палет! Подтвердите действие только, "
            "если Вы чётко понимаете необходимость данной операции...")))
        return;
    if (!ShowOkDialog(this,
                      "Пожалуйста, подтвердите восстановление\nсклада из истории ещё раз...!\t\nВзять расположение "
                      "груза из истории?...",
                      "Внимание"))
        return;
    // The questions take time: the machinery may have started meanwhile.
    if (!MayChangeWarehouse())
        return;
    // Written while the model still holds the state that ApplyTo is about to replace.
    WriteHistory("Восстановление", WHPOS(-1, -1, -1), 0, 0);
    Snapshot.ApplyTo(Model());
}

// Asks three questions in a row; a refusal of any one leaves the model and the history untouched.
void TFormHistory::mClearAllClick()
{
    if (!MayChangeWarehouse())
        return;
    if (!ConfirmTwice(QStringLiteral(
            "Будет выполнена полная очистка склада ! В базе данных будут удалены все записи о палетах на складе. "
            "Возникнет несоответствие записей о грузах в базе данных и текущим состоянием склада... Подтвердите "
            "действие только, если Вы чётко понимаете необходимость данной операции...")))
        return;
    if (!ShowOkDialog(this, "Действительно очистить склад...?\t\nУверены?...", "Внимание"))
        return;
    if (!ShowOkDialog(this, "Пожалуйста, подтвердите\nочистку склада ещё раз...!\t\nУдалить все грузы?...",
                      "Внимание"))
        return;
    if (!MayChangeWarehouse())
        return;
    WriteHistory("Очистка", WHPOS(-1, -1, -1), 0, 0);
    Model().ClearCargo();
    Snapshot.ShowCost = false;
    // Takes the emptied warehouse into Snapshot, so the window does not go on showing cargo that
    // has been cleared.
    mGetCurWareHouseClick();
}

// Fills Snapshot from the live model instead of a file. The list keeps its selection, and nothing
// is written to disk by the lines here.
void TFormHistory::mGetCurWareHouseClick()
{
    WAREHOUSE &m = Model();
    Snapshot.TakeSnapshot(m);
    Snapshot.Info = "Сейчас";
    // The present state belongs to no operation, so it gets no place and cargo 0, which the label
    // shows as a dash.
    Snapshot.EventLoc = WHPOS(-1, -1, -1);
    Snapshot.EventCargo = CARGO_INFO(0, 0);
    Snapshot.LoadingCargo = CARGO_INFO(m.Loading1.Cargo.Number, m.Loading1.Cargo.Weight);
    Snapshot.Loading2Cargo = CARGO_INFO(m.Loading2.Cargo.Number, m.Loading2.Cargo.Weight);
    Snapshot.GripperCargo = CARGO_INFO(m.Gripper.Cargo.Number, m.Gripper.Cargo.Weight);
    ShowSnapshotHeader();
}

// Deletes from the live model, not from the snapshot on display: the cell clicked last gives the
// position, the model says what stands there now. A place that held cargo in an old snapshot but
// is empty today is passed over without a question.
void TFormHistory::DeleteOneCargo()
{
    const WHPOS pos = View->GetCursor();
    if (pos.z < 0)
        return;
    WAREHOUSE &m = Model();
    PALETA *place = m.GetPlace(pos);
    if (!place || !place->HasCargo())
        return;
    if (!MayChangeWarehouse())
        return;
    // Kept from before the question, to be compared with the place again after the answer.
    const int number = place->Cargo.Number;
    // The first arg() fills %1; the call with three texts then fills %2 to %4 in one pass, in the
    // order floor, row, place.
    const QString question = QStringLiteral("Действительно удалить груз %1\n(этаж %2, ряд %3, место %4)...?\nУверены?...")
                                 .arg(number)
                                 .arg(QString::fromStdString(FloorText(pos)), QString::fromStdString(RowText(pos)),
                                      QString::fromStdString(PlaceNumberText(pos)));
    if (!ShowOkDialog(this, question, "Внимание"))
        return;
    // The place may have changed while the question was open: act only on the cargo named.
    if (!MayChangeWarehouse() || place->Cargo.Number != number)
        return;
    // Has to come before SetCargo, which sets the weight recorded here to zero.
    WriteHistory("Редактирование", pos, number, place->Cargo.Weight);
    place->SetCargo(0, 0);
    mGetCurWareHouseClick();
}

// Handles Delete when it reaches the window itself; eventFilter takes it from the four controls it
// was installed on.
void TFormHistory::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        DeleteOneCargo();
        return;
    }
    QDialog::keyPressEvent(event); // Escape closes
}

bool TFormHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DeleteOneCargo();
        // Consumes the key. Passed on, a control that ignores Delete would hand it up to the
        // window, and keyPressEvent would start a second deletion.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fits the list's columns to the new width. The event can come before the constructor has built
// View, hence the test before Arrange.
void TFormHistory::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The sample is a time with four blanks on either side; the lower bound of 1 prevents a
    // division by zero below.
    const int textWidth = std::max(1, fontMetrics().horizontalAdvance(QStringLiteral("    99:99:99    ")));
    // With a list 500 pixels wide and a text of 120 this gives 4 columns; a viewport of 480 then
    // makes cells 120 wide. A list narrower than one text still gets one column, which keeps the
    // next division valid.
    ListColumns = std::max(1, ListBox1->width() / textWidth);
    ListBox1->setGridSize(QSize(std::max(1, ListBox1->viewport()->width() / ListColumns), fontMetrics().height() + 4));
    if (View)
        View->Arrange(TabSheetWh->width());
}

// The position is saved while the window still exists. The event is accepted here and not passed
// on to QDialog.
void TFormHistory::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    if (FormHistory == this)
        FormHistory = nullptr;
    event->accept();
}
