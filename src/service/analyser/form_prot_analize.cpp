/*
 * Shows decoded history files as a coloured grid, with the selected row's sensors and distances
 * beside it, and writes reports. Files holds the list; LoadFiles decodes it on a worker thread
 * through the check box filter and swaps the result into Rows, which grid, delegate, search and
 * reports read. Grid rows count from 1 and Rows from 0, so each crossing adds or subtracts one.
 * Selecting a row drives the panels through StringGrid1Click. LtX and LtY turn laser codes into
 * distances; settings are read in the constructor and written on close.
 */
#include "service/analyser/form_prot_analize.h"

#include "base/data_folder.h"
#include "base/file.h"
#include "base/grid_export.h"
#include "base/helpers.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "operations/dataset_model.h"
#include "control/lt_kalib.h"
#include "devicesetup/carrier/nosit_sensors.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/lift/lift_sensors.h"
#include "platform/shell_open.h"
#include "service/analyser/form_sel_his.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

// The QPointer becomes null when the window is deleted. closeEvent and the destructor also clear
// it, but only while it still points at the window that is going.
QPointer<TFormProtAnalize> FormProtAnalize;

namespace
{

// Section names of the settings file. The constructor reads and SaveSettings writes under them, so
// changing one loses the values users have stored.
constexpr const char *kSection = "FormProtAnalize";
constexpr const char *kSectionLtX = "FormProtAnalizeLtX";
constexpr const char *kSectionLtY = "FormProtAnalizeLtY";
// Starting widths in pixels, one for each column. Widths from the settings replace them, and the
// constructor then widens columns that are too narrow for their text.
constexpr int kDesignWidths[ProtColumnCount] = {119, 45, 48, 179, 128, 64, 261, 189, 64, 64, 64};
// A cell's text stands this far from its left edge.
constexpr int CellTextIndent = 3;

// Splits a 0xRRGGBB number: 0xFFC080 becomes red 255, green 192, blue 128. Zero stands for no
// colour and gives white, so black cannot be expressed.
QColor ColourOf(int value)
{
    return value == 0 ? QColor(Qt::white) : QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Legend labels: caption and sensor bit, per device.
struct LEGEND {
    // Becomes the label's object name.
    const char *name;
    const char *caption;
    // Number of the bit in the sensor word that ShowLabels tests. The tables follow the display
    // order, which differs from the bit order.
    int bit;
};
// The lengths 4, 8 and 16 of these three tables are repeated in the constructor's legendRow calls
// and in ShowLabels; a table that grows needs all of them changed.
constexpr LEGEND kNosLegend[4] = {{"LabelNosDaln", "Д - Дальномер испр. ", 3},
                                  {"LabelNosPlat", "П - Платформа ", 2},
                                  {"LabelNosZah", "З - Захватчик ", 1},
                                  {"LabelNosTO", "Т - Точная ост. ", 0}};
constexpr LEGEND kZahvLegend[8] = {{"LabelZahvRight", "П - Правый УДГ ", 6},
                                   {"LabelZahvLeft", "Л - Левый УДГ ", 1},
                                   {"LabelZahvVert", "В - Вертикальный ДГ ", 2},
                                   {"LabelZahvHoriz", "Г - Горизонтальный ДГ ", 0},
                                   {"LabelZahvNosit", "Н - на Носителе ", 7},
                                   {"LabelZahvChain", "Ц - движение Цепей ", 5},
                                   {"LabelZahvDaln", "Д - Дальномер испр. ", 4},
                                   {"LabelZahvDrum", "Б - Барабан ", 3}};
constexpr LEGEND kLiftLegend[16] = {{"LabelLiftAkt1in", "н - Акт1 убран ", 0},
                                    {"LabelLiftAkt1out", "1 - Акт1 вышел ", 1},
                                    {"LabelLiftAkt2in", "Н - Акт2 убран ", 2},
                                    {"LabelLiftAkt2out", "2 - Акт2 вышел ", 3},
                                    {"LabelLiftWay", "С - Состыковка ", 4},
                                    {"LabelLiftTO", "Т - Точная ост. ", 5},
                                    {"LabelLiftZVN", "V - датчик ЗВН ", 6},
                                    {"LabelLiftZVV", "^ - датчик ЗВВ ", 7},
                                    {"LabelLiftH", "В - Высота груза ", 8},
                                    {"LabelLiftRReady", "г - Готовность расп. ", 9},
                                    {"LabelLiftRAlarm", "а - Авария расп. ", 10},
                                    {"LabelLiftRPower", "u - Питание расп. ", 11},
                                    {"LabelLiftRLink", "о - Подключение расп. ", 12},
                                    {"LabelLiftOverup", "П - Переподъём ", 13},
                                    {"LabelLiftOverdown", "С - Переспуск ", 14},
                                    {"LabelLiftReviz", "Р - Ревизия ", 15}};

// The looks of a legend label: a style sheet, so that a skin cannot override them.
const char *const kLabelOn[3] = {"background: rgb(255,255,193); color: black;",
                                 "background: rgb(185,255,185); color: black;",
                                 "background: rgb(223,239,255); color: black;"};
// The carrier's own light yellow would vanish on a light background: its dark olive instead.
const char *const kLabelOff[3] = {"background: transparent; color: rgb(128,112,0);",
                                  "background: transparent; color: rgb(0,128,0);",
                                  "background: transparent; color: rgb(0,64,128);"};

// Cells drawn by the window: the row colour as a gradient, red for an error cell, blue
// for the selection, and the report range's marks in column 0.
class TProtCellDelegate : public QStyledItemDelegate
{
public:
    // The form is the delegate's parent and deletes it; the view does not take ownership of a
    // delegate. form_ is therefore valid for as long as the delegate lives.
    TProtCellDelegate(TFormProtAnalize *form) : QStyledItemDelegate(form), form_(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Counted from 1, like ReportStart and ReportEnd, with which it is compared below. Model
        // row 0 is grid row 1.
        const int gridRow = index.row() + 1;
        // The model shows one blank row when there are no records. For that row the pointer is
        // null and the background falls back to white.
        const PROT_ROW *row =
            gridRow <= static_cast<int>(form_->Rows.size()) ? &form_->Rows[static_cast<std::size_t>(gridRow - 1)] : nullptr;
        const QString text = index.data(Qt::DisplayRole).toString();
        QColor base = ColourOf(row ? row->Values[ProtColour] : 0);
        // Column 9 carries the error text that StringGrid1Click also puts in the status line; any
        // text there overrides the record's own colour.
        if (index.column() == 9 && !text.isEmpty())
            base = QColor(255, 196, 196);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        FillGradient(*painter, option.rect, selected ? QColor(Qt::blue) : base);
        // A selected row is drawn in reverse, its own colour becoming the text colour on blue, so
        // the kind of record stays visible.
        painter->setPen(selected ? base : QColor(Qt::black));
        const QRect textRect = option.rect.adjusted(CellTextIndent, 0, 0, 0);
        painter->drawText(textRect, (index.column() == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text);
        if (index.column() == 0 && (gridRow == form_->ReportStart || gridRow == form_->ReportEnd)) {
            const QRect mark(option.rect.left() + 2, option.rect.top() + 4, 12, 12);
            painter->setPen(Qt::NoPen);
            // When start and end are marked on the same row, the start wins and only the green
            // triangle is drawn.
            painter->setBrush(gridRow == form_->ReportStart ? QColor(0, 160, 0) : QColor(200, 0, 0));
            if (gridRow == form_->ReportStart) {
                const QPoint tri[3] = {mark.topLeft(), mark.bottomLeft(), QPoint(mark.right(), mark.center().y())};
                painter->drawPolygon(tri, 3);
            } else {
                painter->drawRect(mark);
            }
        }
        painter->restore();
    }

private:
    TFormProtAnalize *form_;
};

// Returns false and leaves both arguments alone when there is no control thread. The copies are
// the caller's own, so they can be used after the lock is gone.
bool ThreadCalibrations(LT_CALIB &carrier, LT_CALIB &gripper)
{
    if (!CarThread)
        return false;
    // The control thread writes its records while it runs: copy them under its lock.
    auto hold = CarThread->RecordsLock();
    carrier.CopyCalibration(CarThread->Nositel.Lt);
    gripper.CopyCalibration(CarThread->Zahvat.Lt);
    return true;
}

} // namespace

// Each window takes a copy of this function in its constructor, so assigning another one affects
// windows created later and not those already open.
std::function<bool(LT_CALIB &, LT_CALIB &)> ProtAnalizeMainCalibrations = ThreadCalibrations;

// ---- grid model

int TProtGridModel::rowCount(const QModelIndex &parent) const
{
    // An empty list still gives one row, for which data returns nothing. A valid parent gives 0
    // because a table has no child rows.
    return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(rows_.size()));
}

int TProtGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ProtColumnCount;
}

QVariant TProtGridModel::data(const QModelIndex &index, int role) const
{
    // The row test matters even for indexes the view obtained properly: with no records the blank
    // row 0 exists in the model but not in rows_.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size()))
        return {};
    // Cell texts are made on request and not stored, so a long history costs text only for the
    // cells that are drawn, searched or exported.
    return QString::fromStdString(ProtCellText(rows_[static_cast<std::size_t>(index.row())], index.column(), files_));
}

QVariant TProtGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal)
        return QString::fromUtf8(ProtColumnTitle(section));
    if (role == Qt::FontRole && orientation == Qt::Horizontal) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

// ---- the window

TFormProtAnalize::TFormProtAnalize(QWidget *owner) : QWidget(owner, WindowFlagsFor(owner))
{
    setObjectName(QStringLiteral("FormProtAnalize"));
    setWindowTitle(QStringLiteral("Анализатор протокола"));
    // An accepted close also deletes the window. Code that keeps a pointer to it needs one that
    // notices, such as the QPointer above.
    setAttribute(Qt::WA_DeleteOnClose);
    // Designed for a large screen; a small one gets it smaller, the grid scrolling.
    ResizeToFitScreen(this, QSize(1399, 958));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu *file = menuBar->addMenu(QStringLiteral("&Файл"));
    mOpen = file->addAction(QStringLiteral("&Открыть..."), this, &TFormProtAnalize::mOpenClick);
    mOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mSelHis = file->addAction(QStringLiteral("Выбрать в &каталоге..."), this, &TFormProtAnalize::mSelHisClick);
    mSelHis->setShortcut(QKeySequence(Qt::Key_F5));
    file->addSeparator();
    mExit = file->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    QMenu *view = menuBar->addMenu(QStringLiteral("&Вид"));
    mHardvarePanel = view->addAction(QStringLiteral("&Панель оборудования"), this, &TFormProtAnalize::mHardvarePanelClick);
    mHardvarePanel->setCheckable(true);
    QMenu *setup = menuBar->addMenu(QStringLiteral("Настройки"));
    mUseMainLaserMeters = setup->addAction(QStringLiteral("Использовать калибровку основных дальномеров"), this,
                                           &TFormProtAnalize::mUseMainLaserMetersClick);
    mLaserMeterNosit =
        setup->addAction(QStringLiteral("Дальномер носителя"), this, &TFormProtAnalize::mLaserMeterNositClick);
    mLaserMeterZahvat =
        setup->addAction(QStringLiteral("Дальномер захватчика"), this, &TFormProtAnalize::mLaserMeterZahvatClick);
    // The object names equal the member names, so findChild and style sheets can reach the actions
    // by them.
    for (auto [a, n] : {std::pair{mOpen, "mOpen"}, {mSelHis, "mSelHis"}, {mExit, "mExit"},
                        {mHardvarePanel, "mHardvarePanel"}, {mUseMainLaserMeters, "mUseMainLaserMeters"},
                        {mLaserMeterNosit, "mLaserMeterNosit"}, {mLaserMeterZahvat, "mLaserMeterZahvat"}})
        a->setObjectName(QString::fromLatin1(n));

    // Top panel: legend, filter boxes, two buttons.
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto *topLayout = new QVBoxLayout(top);
    // Eight legend labels a line at most, so the window fits a small screen.
    auto legendRow = [this, top, topLayout](const LEGEND *legend, int n, QLabel **labels, int device) {
        constexpr int PerLine = 8;
        auto *row = new QGridLayout;
        row->setHorizontalSpacing(6);
        row->setVerticalSpacing(2);
        for (int i = 0; i < n; ++i) {
            labels[i] = new QLabel(QString::fromUtf8(legend[i].caption), top);
            labels[i]->setObjectName(QString::fromLatin1(legend[i].name));
            labels[i]->setStyleSheet(QString::fromLatin1(kLabelOff[device]));
            // Label i goes to line i / 8, column i % 8: the twelfth lift label, i = 11, stands in
            // the second line at column 3.
            row->addWidget(labels[i], i / PerLine, i % PerLine);
        }
        // The column after the last label takes the spare width, which keeps the labels packed at
        // the left.
        row->setColumnStretch(PerLine, 1);
        topLayout->addLayout(row);
    };
    legendRow(kNosLegend, 4, NosLabels, 0);
    legendRow(kZahvLegend, 8, ZahvLabels, 1);
    legendRow(kLiftLegend, 16, LiftLabels, 2);
    auto *boxes = new QHBoxLayout;
    auto box = [this, top, boxes](const char *name, const char *caption) {
        auto *b = new QCheckBox(QString::fromUtf8(caption), top);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        boxes->addWidget(b);
        return b;
    };
    CheckBoxNositel = box("CheckBoxNositel", "Носитель");
    CheckBoxZahvat = box("CheckBoxZahvat", "Захватчик");
    CheckBoxLift = box("CheckBoxLift", "Подъёмник");
    CheckBoxState = box("CheckBoxState", "Состояние");
    CheckBoxRaspak = box("CheckBoxRaspak", "Распаковщик");
    boxes->addStretch();
    auto *dirButton = new QToolButton(top);
    dirButton->setObjectName(QStringLiteral("sSpeedButtonDir"));
    dirButton->setText(QStringLiteral("Каталог..."));
    auto *closeButton = new QToolButton(top);
    closeButton->setObjectName(QStringLiteral("sSpeedButtonClose"));
    closeButton->setText(QStringLiteral("Закрыть"));
    boxes->addWidget(dirButton);
    boxes->addWidget(closeButton);
    topLayout->addLayout(boxes);
    layout->addWidget(top);
    connect(dirButton, &QToolButton::clicked, this, &TFormProtAnalize::mSelHisClick);
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);

    // The grid and the hardware panel.
    auto *middle = new QHBoxLayout;
    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    GridModel = new TProtGridModel(Rows, Files, this);
    StringGrid1->setModel(GridModel);
    StringGrid1->setItemDelegate(new TProtCellDelegate(this));
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->setWordWrap(false);
    // Without tracking, move events arrive only while a button is held, and eventFilter could not
    // follow the hovered cell.
    StringGrid1->setMouseTracking(true);
    // The filter sits on the viewport because a scroll area gets its mouse events there, in the
    // coordinates that indexAt expects.
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int c = 0; c < ProtColumnCount; ++c)
        StringGrid1->setColumnWidth(c, kDesignWidths[c]);
    middle->addWidget(StringGrid1, 1);

    PanelHardware = new QWidget(this);
    PanelHardware->setObjectName(QStringLiteral("PanelHardware"));
    PanelHardware->setFixedWidth(330);
    auto *hw = new QVBoxLayout(PanelHardware);
    PageControlHardware = new QTabWidget(PanelHardware);
    PageControlHardware->setObjectName(QStringLiteral("PageControlHardware"));
    TabSheetNositel = new QWidget;
    TabSheetNositel->setObjectName(QStringLiteral("TabSheetNositel"));
    TabSheetZahvat = new QWidget;
    TabSheetZahvat->setObjectName(QStringLiteral("TabSheetZahvat"));
    TabSheetLift = new QWidget;
    TabSheetLift->setObjectName(QStringLiteral("TabSheetLift"));
    PageControlHardware->addTab(TabSheetNositel, QStringLiteral("Носитель"));
    PageControlHardware->addTab(TabSheetZahvat, QStringLiteral("Захватчик"));
    PageControlHardware->addTab(TabSheetLift, QStringLiteral("Подъёмник"));
    FrameNositSensors = new TFrameNositSensors(TabSheetNositel);
    (new QVBoxLayout(TabSheetNositel))->addWidget(FrameNositSensors);
    FrameZahvatSensors = new TFrameZahvatSensors(TabSheetZahvat);
    (new QVBoxLayout(TabSheetZahvat))->addWidget(FrameZahvatSensors);
    FrameLiftSensors = new TFrameLiftSensors(TabSheetLift);
    (new QVBoxLayout(TabSheetLift))->addWidget(FrameLiftSensors);
    hw->addWidget(PageControlHardware);
    middle->addWidget(PanelHardware);
    layout->addLayout(middle, 1);

    auto *status = new QHBoxLayout;
    const int widths[3] = {400, 150, 50};
    for (int i = 0; i < 3; ++i) {
        StatusPanel[i] = new QLabel(this);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanel[i]->setMinimumWidth(widths[i]);
        StatusPanel[i]->setFrameShape(QFrame::StyledPanel);
        // The third panel takes the remaining width, since it shows error texts and file paths of
        // varying length.
        status->addWidget(StatusPanel[i], i == 2 ? 1 : 0);
    }
    layout->addLayout(status);

    // The grid's popup menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const char *caption, const QKeySequence &key, void (TFormProtAnalize::*slot)()) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(caption), this, slot);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The keys answer while this window is active, whichever of its widgets has the focus.
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a); // the keys work without the menu open
        }
        return a;
    };
    pmFind = item("pmFind", "Поиск...", QKeySequence(Qt::CTRL | Qt::Key_F), &TFormProtAnalize::pmFindClick);
    pmNext = item("pmNext", "Продолжить поиск", QKeySequence(Qt::Key_F3), &TFormProtAnalize::pmNextClick);
    PopupMenu1->addSeparator();
    pmExcel = item("pmExcel", "Экспорт в файл для Excel...", {}, &TFormProtAnalize::pmExcelClick);
    pmText = item("pmText", "Экспорт в текстовый файл...", {}, &TFormProtAnalize::pmTextClick);
    PopupMenu1->addSeparator();
    pmReportStart = item("pmReportStart", "Начало отчёта", QKeySequence(Qt::Key_F7), &TFormProtAnalize::pmReportStartClick);
    pmReportEnd = item("pmReportEnd", "Окончание отчёта", QKeySequence(Qt::Key_F8), &TFormProtAnalize::pmReportEndClick);
    pmSelAll = item("pmSelAll", "Выбрать всё", QKeySequence(Qt::CTRL | Qt::Key_A), &TFormProtAnalize::pmSelAllClick);
    pmZahReport = item("pmZahReport", "Показать отчёт по захватчику", QKeySequence(Qt::Key_F9),
                       &TFormProtAnalize::pmZahReportClick);
    pmNosReport = item("pmNosReport", "Показать отчёт по носителю", QKeySequence(Qt::Key_F10),
                       &TFormProtAnalize::pmNosReportClick);
    pmLiftReport = item("pmLiftReport", "Показать отчёт по подъёмнику", QKeySequence(Qt::Key_F11),
                        &TFormProtAnalize::pmLiftReportClick);
    PopupMenu1->addSeparator();
    pmCopy = item("pmCopy", "Копировать", QKeySequence(Qt::CTRL | Qt::Key_C), &TFormProtAnalize::pmCopyClick);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TFormProtAnalize::PopupMenu1Popup);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(p)); });

    // clicked comes only from the user, not from setChecked, so restoring the boxes from the
    // settings below does not start a load for each one.
    for (QCheckBox *b : {CheckBoxNositel, CheckBoxZahvat, CheckBoxLift, CheckBoxState, CheckBoxRaspak})
        connect(b, &QCheckBox::clicked, this, &TFormProtAnalize::CheckBoxNositelClick);
    // This has to follow setModel, which gives the view a new selection model. The signal covers
    // the keyboard and SelectRow as well as mouse clicks.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { StringGrid1Click(); });

    // What the window asks of the person.
    askReportFileName = [this](const QString &defaultName) {
        QFileDialog d(this, QStringLiteral("Экспорт данных отчёта в CSV файл"), QDir::currentPath(),
                      QStringLiteral("Файл экспорта (*.csv)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("csv"));
        d.setOption(QFileDialog::DontConfirmOverwrite); // the window asks itself
        d.selectFile(defaultName);
        // An empty name stands for a cancelled dialog; WriteReport then stops without writing.
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    askYesNo = [this](const QString &q, const QString &c) { return ShowOkDialog(this, q, c); };
    showError = [this](const QString &t, const QString &c) { ShowErrorBox(this, t, c); };
    openDocument = [](const QString &f) { ShellOpen(QUrl::fromLocalFile(f)); };
    chooseFiles = [this] {
        QFileDialog d(this, QString(), QDir::currentPath(), QStringLiteral("Файлы истории (*.his)"));
        d.setFileMode(QFileDialog::ExistingFiles);
        d.setDefaultSuffix(QStringLiteral("his"));
        return d.exec() == QDialog::Accepted ? d.selectedFiles() : QStringList();
    };
    runChooser = [](TFormSelHis &chooser) { return chooser.exec(); };
    mainCalibrations = ProtAnalizeMainCalibrations;

    // FormCreate: placement, column widths, filter, panel, find text, calibrations.
    RestoreFormPosition(this);
    if (SettingsIni) {
        auto hold = SettingsIni->Lock();
        // The stored widths come before the title fit below; in the other order an old narrow
        // width would undo it.
        SettingsIni->RestoreGrid(kSection, StringGrid1);
        // A key missing from the file leaves its device shown. The defaults apply at the first
        // start: all five boxes on, the hardware panel hidden.
        CheckBoxRaspak->setChecked(SettingsIni->ReadBool(kSection, "Raspak", true));
        CheckBoxNositel->setChecked(SettingsIni->ReadBool(kSection, "Nositel", true));
        CheckBoxZahvat->setChecked(SettingsIni->ReadBool(kSection, "Zahvat", true));
        CheckBoxLift->setChecked(SettingsIni->ReadBool(kSection, "Lift", true));
        CheckBoxState->setChecked(SettingsIni->ReadBool(kSection, "State", true));
        mHardvarePanel->setChecked(SettingsIni->ReadBool(kSection, "HardvarePanel", false));
        FindText = QString::fromStdString(SettingsIni->ReadString(kSection, "FindText", "READFLASH"));
    }
    // No column narrower than its title, whatever the design or the settings file gave; the
    // two device columns no narrower than the longest device name drawn in them.
    FitHeaderTitles(StringGrid1);
    int deviceName = 0;
    for (ProtDevice d : {ProtDevice::Carrier, ProtDevice::Gripper, ProtDevice::Lift, ProtDevice::Workstation})
        deviceName = std::max(deviceName, StringGrid1->fontMetrics().horizontalAdvance(
                                              QString::fromUtf8(ProtDeviceName(d))));
    // The indent is counted on both sides of the text: a longest name of 50 pixels needs a column
    // of 56. Wider columns keep their width.
    for (int c : {1, 2})
        if (StringGrid1->columnWidth(c) < deviceName + 2 * CellTextIndent)
            StringGrid1->setColumnWidth(c, deviceName + 2 * CellTextIndent);
    PanelHardware->setVisible(mHardvarePanel->isChecked());
    LT_CALIB mainX, mainY;
    // Fetched before the choice below, which is made for each record on its own: a section in the
    // settings wins, then the main calibration, and failing both the record keeps its initial
    // values.
    const bool haveMain = mainCalibrations && mainCalibrations(mainX, mainY);
    if (SettingsIni && SettingsIni->SectionExists(kSectionLtX))
        LtX.Load(*SettingsIni, kSectionLtX);
    else if (haveMain)
        LtX.CopyCalibration(mainX);
    if (SettingsIni && SettingsIni->SectionExists(kSectionLtY))
        LtY.Load(*SettingsIni, kSectionLtY);
    else if (haveMain)
        LtY.CopyCalibration(mainY);
    // Comes last because it reads the check boxes, and because selecting a row uses the
    // calibrations, labels and sensor frames set up above.
    LoadFiles();
}

TFormProtAnalize::~TFormProtAnalize()
{
    // The calibration window is bound to a record of this window: it goes first, its
    // values written back when they are usable.
    if (Kalib) {
        // Unusable values are dropped without a message here, as a dialog must not open in the
        // middle of destruction.
        Kalib->reportError = [](const QString &) {};
        // LtX and LtY still exist in the destructor body. Left to the QWidget base, the child
        // window would be deleted only after these members were gone.
        Kalib->ApplyEdits();
        delete Kalib.data();
    }
    // Another window may have been registered in the meantime, and its pointer must survive this
    // one.
    if (FormProtAnalize == this)
        FormProtAnalize = nullptr;
}

PROT_FILTER TFormProtAnalize::Filter() const
{
    PROT_FILTER f;
    f.Nositel = CheckBoxNositel->isChecked();
    f.Zahvat = CheckBoxZahvat->isChecked();
    f.Lift = CheckBoxLift->isChecked();
    f.State = CheckBoxState->isChecked();
    f.Raspak = CheckBoxRaspak->isChecked();
    return f;
}

void TFormProtAnalize::OpenFile(const std::string &fileName)
{
    // Forgets the remembered time, so the new file opens at its first row and not at a row that
    // happens to share a time with the old file.
    KeepTime.clear();
    Files.clear();
    Files.push_back(fileName);
    LoadFiles();
}

// Changes the list only; the grid keeps its rows until LoadFiles is called, as mOpenClick does
// after adding the chosen names.
void TFormProtAnalize::ClearFiles()
{
    KeepTime.clear();
    Files.clear();
}

// Appends without loading. The position in Files serves as the file's number during decoding, so
// the order of adding is the order of the rows.
void TFormProtAnalize::AddFile(const std::string &fileName)
{
    Files.push_back(fileName);
}

void TFormProtAnalize::LoadFiles()
{
    // While decoding runs, processEvents can lead back into this method. A nested call returns at
    // once, since a second worker would compete for the same window state.
    if (loading_)
        return;
    StatusPanel[2]->clear();
    // The worker fills this local list, so the grid can go on painting the old Rows until the new
    // ones are complete.
    std::vector<PROT_ROW> rows;
    std::string problem;
    if (!Files.empty()) {
        loading_ = true;
        // Decoding runs beside the UI thread; the window keeps painting and shows how far
        // it got, but takes no input until the rows are there.
        const std::vector<std::string> files = Files;
        // The worker gets copies of the list and the filter: widgets may be read only on the UI
        // thread, and Files could change meanwhile.
        const PROT_FILTER filter = Filter();
        std::atomic<int> progress{0};
        std::atomic<int> fileNo{0};
        std::atomic<bool> cancel{false};
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread worker([&] {
            // One decoder goes through the files in list order and appends to the same vector, so
            // the rows of a later file follow those of an earlier one.
            TProtDecoder decoder(filter);
            for (std::size_t i = 0; i < files.size(); ++i) {
                fileNo = static_cast<int>(i);
                const auto r = decoder.DecodeFile(files[i], static_cast<int>(i), rows, &progress, &cancel);
                // Only the first problem is kept for the status line. A file that fails does not
                // stop the loop; the next one is still decoded.
                if (r == TProtDecoder::FileResult::TooLarge && problem.empty())
                    problem = "Файл слишком велик: " + files[i];
                else if (r == TProtDecoder::FileResult::Unreadable && problem.empty())
                    problem = "Не удалось прочитать файл: " + files[i];
            }
            // The flag changes under the mutex, so the waiting loop cannot test it and then miss
            // the notification.
            std::lock_guard hold(m);
            done = true;
            cv.notify_all();
        });
        for (;;) {
            {
                std::unique_lock hold(m);
                // Each round waits up to 30 ms for the worker, then lets the window process events
                // for up to 20 ms. The predicate also covers spurious wake-ups.
                if (cv.wait_for(hold, std::chrono::milliseconds(30), [&] { return done; }))
                    break;
            }
            // Progress is counted in thousandths, so a value of 455 is shown as 45%.
            StatusPanel[1]->setText(QStringLiteral("Загрузка: %1%").arg(progress.load() / 10));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        }
        // After the join no other thread touches rows and problem, so the code below reads them
        // without a lock.
        worker.join();
        loading_ = false;
    }
    // The swap must stay between the two reset calls: the view would otherwise keep indexes into
    // rows that no longer exist.
    GridModel->BeginReset();
    Rows = std::move(rows);
    // The marks are row numbers of the old list and mean nothing in the new one, so the report
    // range has to be marked again after each load.
    ReportStart = 0;
    ReportEnd = 0;
    GridModel->EndReset();

    // Looks for the row whose time was kept before the reload. If several share it, the last wins:
    // matches at indexes 4 and 7 select grid row 8. If the filter removed it, the first row is
    // selected.
    int select = 1;
    if (!KeepTime.empty())
        for (std::size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Time() == KeepTime)
                select = static_cast<int>(i) + 1;
    SelectRow(select);

    if (Files.empty()) {
        StatusPanel[0]->setText(QStringLiteral("Нет файлов"));
        StatusPanel[1]->clear();
        return;
    }
    StatusPanel[0]->setText(Files.size() == 1 ? QStringLiteral("Файл: ") + QString::fromStdString(Files.front())
                                              : QStringLiteral("Файлов: %1").arg(Files.size()));
    // GridRowCount is one more than the last grid row number, hence the subtraction.
    StatusPanel[1]->setText(QStringLiteral("Записей: %1").arg(GridRowCount() - 1));
    // Written after SelectRow, because the selection puts the row's own error text in this same
    // panel and would wipe the message.
    if (!problem.empty())
        StatusPanel[2]->setText(QString::fromStdString(problem));
}

// Gives the row counted from 1, so model row 4 is 5, and 0 when no row is current. Callers test
// for a value of at least 1.
int TFormProtAnalize::SelectedRow() const
{
    const QModelIndex i = StringGrid1->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

// Requests outside the grid are ignored. Making the row current also fires currentRowChanged, so
// the panels follow without a separate call.
void TFormProtAnalize::SelectRow(int gridRow)
{
    if (gridRow < 1 || gridRow >= GridRowCount())
        return;
    const QModelIndex i = GridModel->index(gridRow - 1, 0);
    StringGrid1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    StringGrid1->scrollTo(i);
}

// Rows outside the records give an empty string, so a caller may pass the number of the blank row
// without testing first.
std::string TFormProtAnalize::CellText(int gridRow, int column) const
{
    if (gridRow < 1 || gridRow > static_cast<int>(Rows.size()))
        return {};
    return ProtCellText(Rows[static_cast<std::size_t>(gridRow - 1)], column, Files);
}

// Serves all five check boxes. The time text of the selected row is kept, since the row number
// itself changes when the new filter adds or removes records.
void TFormProtAnalize::CheckBoxNositelClick()
{
    const int row = SelectedRow();
    if (row >= 1)
        KeepTime = CellText(row, 0);
    LoadFiles();
}

// Device 0 is the carrier, 1 the gripper and 2 the lift; the order matches kLabelOn and kLabelOff.
// For the carrier, bits = 5 lights bits 0 and 2, that is LabelNosTO and LabelNosPlat, and turns
// the other two off.
void TFormProtAnalize::ShowLabels(int device, int bits)
{
    QLabel **labels = device == 0 ? NosLabels : device == 1 ? ZahvLabels : LiftLabels;
    const LEGEND *legend = device == 0 ? kNosLegend : device == 1 ? kZahvLegend : kLiftLegend;
    const int n = device == 0 ? 4 : device == 1 ? 8 : 16;
    for (int i = 0; i < n; ++i)
        labels[i]->setStyleSheet(
            QString::fromLatin1((bits >> legend[i].bit) & 1 ? kLabelOn[device] : kLabelOff[device]));
}

// Runs at each change of the current row and brings tab, labels and sensor frame into line with
// it. A record of another device leaves them showing the last one.
void TFormProtAnalize::StringGrid1Click()
{
    const int r = SelectedRow();
    if (r < 1)
        return;
    // The device is recognised by its displayed name, so these literals have to match the text
    // that ProtCellText gives for column 2.
    const std::string device = CellText(r, 2);
    if (device == "Носит")
        PageControlHardware->setCurrentWidget(TabSheetNositel);
    else if (device == "Захват")
        PageControlHardware->setCurrentWidget(TabSheetZahvat);
    else if (device == "Подъём")
        PageControlHardware->setCurrentWidget(TabSheetLift);
    StatusPanel[2]->setText(QString::fromStdString(CellText(r, 9)));
    // Null for the blank row of an empty grid, which has a row number but no record behind it.
    const PROT_ROW *row = r <= static_cast<int>(Rows.size()) ? &Rows[static_cast<std::size_t>(r - 1)] : nullptr;
    if (!row)
        return;
    auto distance = [](LT_CALIB &lt, int code) {
        // Code 0 gives an empty text instead of a distance. Otherwise the fraction is cut off, not
        // rounded: 1234.9 is shown as 1234.
        if (code == 0)
            return QString();
        return QString::number(static_cast<long long>(std::trunc(lt.CodeToPos(static_cast<std::uint16_t>(code))))) +
               QStringLiteral(" см");
    };
    if (device == "Носит") {
        // The carrier has 8 sensor bits and the lift 16; the masks keep higher bits of the record
        // out of the frames.
        const int bits = row->Values[ProtNosSensors] & 0xFF;
        FrameNositSensors->ShowSensors(static_cast<unsigned char>(bits), true);
        ShowLabels(0, bits);
        // Carrier codes are converted with LtX and gripper codes with LtY. The lift branch has no
        // laser code to convert.
        NosPosText = distance(LtX, row->Values[ProtNosCode]);
        FrameNositSensors->SetPosText(NosPosText);
    } else if (device == "Захват") {
        const int bits = row->Values[ProtZahSensors];
        FrameZahvatSensors->ShowSensors(static_cast<unsigned char>(bits & 0xFF), true);
        ShowLabels(1, bits);
        ZahPosText = distance(LtY, row->Values[ProtZahCode]);
        FrameZahvatSensors->SetPosText(ZahPosText);
    } else if (device == "Подъём") {
        const int bits = row->Values[ProtLiftSensors] & 0xFFFF;
        FrameLiftSensors->ShowSensors(static_cast<std::uint16_t>(bits), true);
        ShowLabels(2, bits);
    }
}

// Remembers the cell last under the mouse, for pmCopyClick. Positions outside the cells leave the
// old values, and the event is passed on so that the grid still handles it.
bool TFormProtAnalize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex i = StringGrid1->indexAt(p);
        if (i.isValid()) {
            MouseCol = i.column();
            MouseRow = i.row() + 1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormProtAnalize::mOpenClick()
{
    const QStringList names = chooseFiles();
    // A cancelled dialog returns no names, and the files loaded so far stay as they are.
    if (names.isEmpty())
        return;
    ClearFiles();
    for (const QString &n : names)
        AddFile(n.toStdString());
    LoadFiles();
}

void TFormProtAnalize::mSelHisClick()
{
    auto chooser = std::make_unique<TFormSelHis>(this);
    // The global points at the chooser for the length of this method; it is set before the dialog
    // runs and cleared after the dialog is destroyed.
    FormSelHis = chooser.get();
    const int result = runChooser(*chooser);
    if (result == QDialog::Accepted) {
        // With AddToEnd the list grows and KeepTime survives. Otherwise the selected files replace
        // the list, and the time is forgotten with it.
        if (!chooser->AddToEnd)
            ClearFiles();
        for (const std::string &p : chooser->SelectedPaths())
            AddFile(p);
        LoadFiles();
    }
    chooser.reset();
    FormSelHis = nullptr;
}

void TFormProtAnalize::mHardvarePanelClick()
{
    PanelHardware->setVisible(mHardvarePanel->isChecked());
}

// Both records are replaced together or, when the main calibrations cannot be had, neither. The
// new values reach the settings file when the window closes.
void TFormProtAnalize::mUseMainLaserMetersClick()
{
    LT_CALIB x, y;
    if (mainCalibrations && mainCalibrations(x, y)) {
        LtX.CopyCalibration(x);
        LtY.CopyCalibration(y);
        if (Kalib && kalibRecord_) // an open window shows the record it edits
            Kalib->SetCalibration(kalibRecord_);
    }
}

// One calibration window serves both records, rebound from one to the other. It writes into the
// record it is given, so the record must outlive it; LtX and LtY do, as the destructor deletes the
// window first.
void TFormProtAnalize::OpenCalibration(LT_CALIB *record, const QString &caption)
{
    // A closed window has given its values back and deletes itself: a new one opens,
    // named after the calibration it edits.
    if (Kalib && !Kalib->isVisible())
        Kalib = nullptr;
    if (!Kalib) {
        Kalib = new TLtKalib(this);
        Kalib->setWindowTitle(caption);
    } else {
        // The values edited so far belong to the record bound before.
        Kalib->ApplyEdits();
    }
    // Kept so that mUseMainLaserMetersClick can bind the open window to the same record again
    // after changing its values.
    kalibRecord_ = record;
    Kalib->SetCalibration(record);
    Kalib->HideLiveReading();
    Kalib->show();
}

void TFormProtAnalize::mLaserMeterNositClick()
{
    OpenCalibration(&LtX, QStringLiteral("Калибровка лазерного дальномера носителя (протокол)"));
}

void TFormProtAnalize::mLaserMeterZahvatClick()
{
    OpenCalibration(&LtY, QStringLiteral("Калибровка лазерного дальномера захватчика (протокол)"));
}

// Searches downwards from the row after the selected one: with row 5 selected it starts at 6.
// Column 0, the time, is left out, and upper and lower case differ. There is no wrap to the top;
// without a hit the selection stays and the result is false.
bool TFormProtAnalize::FindNext()
{
    const int from = SelectedRow();
    if (from < 1 || FindText.isEmpty())
        return false;
    const std::string needle = FindText.toStdString();
    for (int r = from + 1; r <= static_cast<int>(Rows.size()); ++r)
        for (int c = 1; c < ProtColumnCount; ++c)
            if (CellText(r, c).find(needle) != std::string::npos) {
                SelectRow(r);
                return true;
            }
    return false;
}

void TFormProtAnalize::pmFindClick()
{
    QDialog d(this);
    d.setObjectName(QStringLiteral("FindDialog1"));
    d.setWindowTitle(QStringLiteral("Поиск"));
    auto *v = new QVBoxLayout(&d);
    auto *edit = new QLineEdit(FindText, &d);
    edit->setObjectName(QStringLiteral("FindEdit"));
    v->addWidget(edit);
    auto *buttons = new QDialogButtonBox(&d);
    buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    v->addWidget(buttons);
    // Accepting does not close the dialog, so each press moves on from the row just found. The
    // lambda may hold references to the locals because exec returns only when the dialog is
    // finished.
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        FindText = edit->text();
        FindNext();
    });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    d.exec();
}

void TFormProtAnalize::pmNextClick()
{
    FindNext();
}

// Enables the gripper report only for a range whose end lies below its start. Start 3 with end 7
// qualifies; 3 with 3 does not, nor do the zeros left by a load.
void TFormProtAnalize::PopupMenu1Popup()
{
    const int count = GridRowCount();
    pmZahReport->setEnabled(ReportStart < count && ReportEnd < count && ReportStart < ReportEnd);
}

void TFormProtAnalize::pmReportStartClick()
{
    if (const int r = SelectedRow(); r >= 1) {
        ReportStart = r;
        // The marks are drawn by the delegate and are not part of the model, so a repaint is asked
        // for explicitly; otherwise the old mark would stay on screen.
        StringGrid1->viewport()->update();
    }
}

void TFormProtAnalize::pmReportEndClick()
{
    if (const int r = SelectedRow(); r >= 1) {
        ReportEnd = r;
        StringGrid1->viewport()->update();
    }
}

// Sets the report range to the whole list and leaves the grid's selection alone: ten records give
// a range from 1 to 10.
void TFormProtAnalize::pmSelAllClick()
{
    ReportStart = 1;
    ReportEnd = GridRowCount() - 1;
    StringGrid1->viewport()->update();
}

// Asks for a name, confirms replacement, builds the report, saves it and offers to open it. True
// means the file was written, even if the user declines to open it.
bool TFormProtAnalize::WriteReport(ProtReport kind)
{
    const QString name = askReportFileName(QString::fromLatin1(ProtReportDefaultName(kind)));
    if (name.isEmpty())
        return false;
    // The file dialog was told not to ask about overwriting, so this question is the only one
    // before an existing file is replaced.
    if (QFileInfo::exists(name) &&
        !askYesNo(QStringLiteral("Файл уже существует:\n%1\nЗаменить его?").arg(name), QStringLiteral("Внимание")))
        return false;
    // The report is built in memory before saving starts. The gripper's report uses its own
    // calibration; carrier and lift reports are both given LtX.
    const std::string bytes =
        ProtReportBytes(kind, Rows, ReportStart, ReportEnd, kind == ProtReport::Gripper ? LtY : LtX);
    if (!SaveProtReport(name.toStdString(), bytes)) {
        showError(QString::fromStdString(ProtReportWriteFailureText(name.toStdString())),
                  QStringLiteral("Внимание"));
        return false;
    }
    if (askYesNo(QStringLiteral("Отчет сохранен в виде файла \nдля Microsoft Excel или OpenOffice...\nОткрыть "
                                "сохраненный файл ?"),
                 name))
        openDocument(name);
    return true;
}

void TFormProtAnalize::pmZahReportClick()
{
    // F9 reaches this method without opening the menu, so the range is checked again here against
    // the present marks.
    PopupMenu1Popup();
    if (pmZahReport->isEnabled())
        WriteReport(ProtReport::Gripper);
}

void TFormProtAnalize::pmNosReportClick()
{
    WriteReport(ProtReport::Carrier);
}

void TFormProtAnalize::pmLiftReportClick()
{
    WriteReport(ProtReport::Lift);
}

void TFormProtAnalize::pmExcelClick()
{
    // The last argument picks the format: true for the Excel export, false for plain text in
    // pmTextClick.
    ExportGridToFile(this, StringGrid1, true);
}

void TFormProtAnalize::pmTextClick()
{
    ExportGridToFile(this, StringGrid1, false);
}

void TFormProtAnalize::pmCopyClick()
{
    // The row is the selected one, but the column is the one the mouse was last over: with row 8
    // selected and the mouse last in column 3, that cell is copied.
    if (const int r = SelectedRow(); r >= 1)
        CopyTextToClipboard(CellText(r, MouseCol));
}

// The keys must stay the same as those the constructor reads. Without a settings file nothing is
// stored, not even the window's position.
void TFormProtAnalize::SaveSettings()
{
    if (!SettingsIni)
        return;
    {
        auto hold = SettingsIni->Lock();
        SettingsIni->WriteBool(kSection, "Raspak", CheckBoxRaspak->isChecked());
        SettingsIni->WriteBool(kSection, "Nositel", CheckBoxNositel->isChecked());
        SettingsIni->WriteBool(kSection, "Zahvat", CheckBoxZahvat->isChecked());
        SettingsIni->WriteBool(kSection, "Lift", CheckBoxLift->isChecked());
        SettingsIni->WriteBool(kSection, "State", CheckBoxState->isChecked());
        SettingsIni->WriteBool(kSection, "HardvarePanel", mHardvarePanel->isChecked());
        SettingsIni->WriteString(kSection, "FindText", FindText.toStdString());
        SettingsIni->SaveGrid(kSection, StringGrid1);
        // Once these sections exist, the next window loads them and no longer starts from the main
        // calibrations.
        LtX.Save(*SettingsIni, kSectionLtX);
        LtY.Save(*SettingsIni, kSectionLtY);
    }
    SaveFormPosition(this);
}

void TFormProtAnalize::closeEvent(QCloseEvent *event)
{
    // While decoding runs, LoadFiles is still on the stack and its worker uses that method's
    // locals. An accepted close would delete the window under it, so the request is refused.
    if (loading_) {
        event->ignore();
        return;
    }
    // An open calibration window gives its values back first (or keeps the analyser open
    // while they are unusable).
    if (Kalib && !Kalib->close()) {
        event->ignore();
        return;
    }
    // Follows the closing of the calibration window, so that the edits it has just written back
    // are saved too.
    SaveSettings();
    // Deletion after an accepted close is deferred, so the pointer is cleared now; code that looks
    // at it in between does not find a window that is on its way out.
    if (FormProtAnalize == this)
        FormProtAnalize = nullptr;
    event->accept();
}
