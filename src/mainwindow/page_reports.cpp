#include "mainwindow/page_reports.h"

#include "base/data_folder.h"
#include "base/serial_log.h"
#include "base/small_dialogs.h"
#include "mainwindow/main_window.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"
#include "operations/db_records.h"
#include "operations/reports/report_editor.h"
#include "operations/reports/report_job.h"
#include "operations/reports/report_print.h"
#include "operations/reports/report_render.h"
#include "operations/reports/report_sources.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The preview in a widget that lays it out over itself with no layout of its own. A new
// set of pages asks the preview's view to be measured anew; within a layout the request
// climbed up to the window's page control, which then drew the whole page again in one
// stretch. Here it ends at the holder, whose size the page's layout gives.
class TPreviewHolder : public QWidget
{
public:
    explicit TPreviewHolder(QWidget *parent) : QWidget(parent)
    {
        setObjectName("PanelPreviewHolder");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

} // namespace

TReportsPage::TReportsPage(TVexa3Main &window)
    : QObject(&window), w_(window), previewPrinter_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName("ReportsPage");
    QWidget *sheet = w_.ReportTabSheet;
    auto *rl = static_cast<QVBoxLayout *>(sheet->layout());
    QWidget *buttons = sheet->findChild<QFrame *>("sPanelReportButtons");
    rl->removeWidget(buttons);
    rl->removeWidget(w_.PanelPreview);
    auto *row = new QHBoxLayout;
    rl->addLayout(row, 1);

    auto *left = new QFrame(sheet);
    left->setObjectName("sPanelReportList");
    left->setMaximumWidth(340);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    row->addWidget(left);

    PanelPeriod = new QFrame(left);
    PanelPeriod->setObjectName("PanelPeriod");
    auto *pl = new QVBoxLayout(PanelPeriod);
    pl->addWidget(new QLabel(QString::fromUtf8("Период подготовки отчета:"), PanelPeriod));
    auto *dates = new QHBoxLayout;
    auto dateEdit = [this](const char *name) {
        auto *d = new QDateEdit(PanelPeriod);
        d->setObjectName(name);
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd.MM.yyyy");
        return d;
    };
    DateEditFrom = dateEdit("DateEditFrom");
    DateEditTo = dateEdit("DateEditTo");
    dates->addWidget(DateEditFrom);
    dates->addWidget(new QLabel(QString::fromUtf8("–"), PanelPeriod));
    dates->addWidget(DateEditTo);
    pl->addLayout(dates);
    GroupTypical = new QGroupBox(QString::fromUtf8("Типовые периоды"), PanelPeriod);
    GroupTypical->setObjectName("GroupTypical");
    auto *tl = new QHBoxLayout(GroupTypical);
    auto radio = [this, tl](const char *name, const char *caption) {
        auto *r = new QRadioButton(QString::fromUtf8(caption), GroupTypical);
        r->setObjectName(name);
        tl->addWidget(r);
        return r;
    };
    sRadioButtonWeekReport = radio("sRadioButtonWeekReport", "Неделя");
    sRadioButton2 = radio("sRadioButton2", "Месяц");
    sRadioButton3 = radio("sRadioButton3", "Квартал");
    sRadioButton4 = radio("sRadioButton4", "Год");
    pl->addWidget(GroupTypical);
    ll->addWidget(PanelPeriod);

    GroupReports = new QGroupBox(QString::fromUtf8("Перечень отчетов и журналов"), left);
    GroupReports->setObjectName("GroupReports");
    auto *gl = new QVBoxLayout(GroupReports);
    ListBoxReports = new QListWidget(GroupReports);
    ListBoxReports->setObjectName("ListBoxReports");
    ListBoxReports->setContextMenuPolicy(Qt::CustomContextMenu);
    gl->addWidget(ListBoxReports);
    LabelNoReports = new QLabel(GroupReports);
    LabelNoReports->setObjectName("LabelNoReports");
    LabelNoReports->setWordWrap(true);
    LabelNoReports->hide();
    gl->addWidget(LabelNoReports);
    ll->addWidget(GroupReports, 1);
    PopupMenuReports = new QMenu(ListBoxReports);
    PopupMenuReports->setObjectName("PopupMenuReports");
    pmNewReport = PopupMenuReports->addAction(QString::fromUtf8("Создать новый отчёт на основе текущего"));
    pmNewReport->setObjectName("pmNewReport");
    pmDeleteReport = PopupMenuReports->addAction(QString::fromUtf8("Удалить отчёт"));
    pmDeleteReport->setObjectName("pmDeleteReport");

    // The window's report buttons, with "Просмотр" in front of them.
    buttons->setParent(left);
    sBitBtnViewReport = new QPushButton(QString::fromUtf8("Просмотр"), buttons);
    sBitBtnViewReport->setObjectName("sBitBtnViewReport");
    static_cast<QHBoxLayout *>(buttons->layout())->insertWidget(0, sBitBtnViewReport);
    sBitBtnEditReport = w_.sBitBtnEditReport;
    sBitBtnPrintReport = w_.sBitBtnPrintReport;
    for (QPushButton *b : {sBitBtnViewReport, sBitBtnEditReport, sBitBtnPrintReport})
        b->hide();
    ll->addWidget(buttons);

    auto *right = new QFrame(sheet);
    right->setObjectName("sPanelReportPreview");
    auto *prl = new QVBoxLayout(right);
    prl->setContentsMargins(0, 0, 0, 0);
    frxPreview2 = nullptr;
    PanelPreviewHolder = new TPreviewHolder(right);
    prl->addWidget(PanelPreviewHolder, 1);
    MakePreview();
    w_.PanelPreview->setParent(right);
    prl->addWidget(w_.PanelPreview, 1);
    w_.PanelPreview->hide();
    auto *dl = new QVBoxLayout(w_.PanelPreview);
    dl->setContentsMargins(0, 0, 0, 0);
    Designer = new TReportEditor(w_.PanelPreview);
    Designer->setObjectName("frxDesigner1");
    dl->addWidget(Designer);
    row->addWidget(right, 1);

    connect(sBitBtnViewReport, &QPushButton::clicked, this, &TReportsPage::sBitBtnViewReportClick);
    connect(sBitBtnEditReport, &QPushButton::clicked, this, &TReportsPage::sBitBtnEditReportClick);
    connect(sBitBtnPrintReport, &QPushButton::clicked, this, &TReportsPage::sBitBtnPrintReportClick);
    connect(sRadioButtonWeekReport, &QRadioButton::clicked, this, &TReportsPage::sRadioButtonWeekReportClick);
    connect(sRadioButton2, &QRadioButton::clicked, this, &TReportsPage::sRadioButton2Click);
    connect(sRadioButton3, &QRadioButton::clicked, this, &TReportsPage::sRadioButton3Click);
    connect(sRadioButton4, &QRadioButton::clicked, this, &TReportsPage::sRadioButton4Click);
    connect(pmNewReport, &QAction::triggered, this, &TReportsPage::pmNewReportClick);
    connect(pmDeleteReport, &QAction::triggered, this, &TReportsPage::pmDeleteReportClick);
    connect(ListBoxReports, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuReports->popup(ListBoxReports->mapToGlobal(at)); });
    connect(ListBoxReports, &QListWidget::itemDoubleClicked, this, [this] { sBitBtnViewReportClick(); });

    const QDate today = w_.Services.Now ? w_.Services.Now().date() : QDate::currentDate();
    DateEditTo->setDate(today);
    sRadioButton2->setChecked(true);
    sRadioButton2Click();
}

TReportsPage::~TReportsPage() = default;

void TReportsPage::MakePreview()
{
    QPrintPreviewWidget *old = frxPreview2;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (old)
        printer->setPageLayout(previewPrinter_->pageLayout());
    frxPreview2 = new QPrintPreviewWidget(printer.get(), PanelPreviewHolder);
    frxPreview2->setObjectName("frxPreview2");
    frxPreview2->setGeometry(PanelPreviewHolder->rect());
    delete old;
    frxPreview2->show();
    previewPrinter_ = std::move(printer);
    connect(frxPreview2, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) {
        if (!doc_)
            return;
        // Between the pages of a long report the control thread's calls are served;
        // the preview itself is not repainted while its pages are being made.
        std::function<void()> serve;
        if (previewProgress_)
            serve = [this, painted = 0]() mutable {
                ++painted;
                previewProgress_->setValue(PreparedShare +
                                           painted * (1000 - PreparedShare) / std::max(1, pages_.PageCount));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            };
        doc_->Paint(pages_, p, serve);
    });
}

QString TReportsPage::Folder() const
{
    return QString::fromStdString(DataFolder) + "Reports/";
}

void TReportsPage::Error(const QString &text, const char *caption)
{
    w_.Services.ErrorBox(&w_, text.toStdString(), caption);
}

int TReportsPage::ChosenIndex() const
{
    if (entries_.empty())
        return -1;
    const int row = ListBoxReports->currentRow();
    return row >= 0 && row < static_cast<int>(entries_.size()) ? row : 0;
}

void TReportsPage::LoadReportList(int group, bool allGroups)
{
    ListBoxReports->clear();
    entries_ = ListReports(Folder(), group, allGroups);
    for (const TReportEntry &e : entries_)
        ListBoxReports->addItem(e.Name);
    listGroup_ = group;
    listAllGroups_ = allGroups;
    if (!entries_.empty()) {
        ListBoxReports->setCurrentRow(0);
        sBitBtnViewReport->show();
    } else {
        sBitBtnViewReport->hide();
    }
    LabelNoReports->setText(NoReportsText());
    LabelNoReports->setVisible(entries_.empty());
    // The record tables are made by the first record; the period reports read them
    // before that, so a workstation that has recorded nothing yet still shows an
    // empty report rather than a missing table.
    if (DataModule1 && DataModule1->Database1.Connected()) {
        TPgDatabase *db = &DataModule1->Database1;
        if (!DbTableExists(db, "wms.operations"))
            DbExecute(db, CreateOperationsTableSql, "", nullptr);
        if (!DbTableExists(db, "wms.carerrors"))
            DbExecute(db, CreateCarErrorsTableSql, "", nullptr);
    }
}

TReportVariables TReportsPage::CurrentVariables() const
{
    TReportVariables v;
    v.startDT = DateEditFrom->date();
    v.endDT = DateEditTo->date();
    v.User_Name = QString::fromStdString(w_.CurrentUserName);
    FillReportVariables(v, DataModule1);
    return v;
}

bool TReportsPage::Prepare(QProgressDialog &progress, const TReportTemplate &t, const TReportVariables &vars,
                           TReportJobResult &out)
{
    previewPrinter_->setPageLayout(ReportPageLayout(t));
    // The query, the document and its pages: all in the job's thread, laid out for the preview.
    TReportJob job(DataModule1 ? &DataModule1->ReportDatabase : nullptr, t, vars, w_.Services.Now(),
                   TReportDeviceMetrics(previewPrinter_.get()));
    job.Start();

    // Meanwhile the UI thread only shows the progress and serves its events (the
    // control thread's calls among them).
    const QMetaObject::Connection cancelled = connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        progress.setLabelText(QString::fromUtf8("Отмена..."));
        job.Cancel();
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        progress.setValue(job.Progress() * PreparedShare / 1000);
        if (job.Done())
            loop.quit();
    });
    poll.start();
    if (!job.Done())
        loop.exec();
    poll.stop();
    disconnect(cancelled);
    out = std::move(job.Result());
    return !out.Cancelled && !progress.wasCanceled();
}

void TReportsPage::ViewReport()
{
    if (w_.ReportPreparing || entries_.empty())
        return;
    if (ListBoxReports->currentRow() < 0)
        ListBoxReports->setCurrentRow(0);
    ListBoxReports->setEnabled(false);
    PanelPeriod->setEnabled(false);

    // The chosen entry's own file, never another group's template of that name.
    const TReportEntry e = entries_[static_cast<size_t>(ChosenIndex())];
    const QString path = Folder() + e.FileName;
    TReportTemplate t;
    if (t.Load(path)) {
        const TReportVariables vars = CurrentVariables();
        w_.ReportPreparing = true;
        // The page drawn disabled, then the progress window made and drawn: each in a stretch
        // of its own, with the events served in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QProgressDialog progress(&w_);
        progress.setObjectName("FormReportProgress");
        progress.setWindowTitle(QString::fromUtf8("Подготовка отчёта"));
        progress.setLabelText(QString::fromUtf8("Подготовка отчёта \"") + e.Name + "\"...");
        auto *cancel = new QPushButton(QString::fromUtf8("Отмена"), &progress);
        cancel->setObjectName("ButtonCancel");
        progress.setCancelButton(cancel);
        progress.setRange(0, 1000);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumDuration(0);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        TReportJobResult r;
        if (!Prepare(progress, t, vars, r)) {
            // Given up by the operator: the page stays as it was.
            progress.hide();
            w_.ReportPreparing = false;
            ListBoxReports->setEnabled(true);
            PanelPeriod->setEnabled(true);
            ListBoxReports->setFocus();
            return;
        }
        if (r.Run.Ok && r.Doc) {
            template_ = t;
            rows_ = std::move(r.Rows);
            preparedFile_ = e.FileName;
            doc_ = std::move(r.Doc);
            pages_ = std::move(r.Pages);
        } else {
            // The error itself, not an empty report that looks like "nothing found".
            progress.hide();
            doc_.reset();
            pages_ = TReportPages{};
            rows_ = TReportRows{};
            preparedFile_.clear();
            const std::string text = "Не удалось подготовить отчёт \"" + e.Name.toStdString() + "\"";
            if (r.Run.Failure.Failed())
                DbLogError(text, &r.Run.Failure);
            Error(QString::fromStdString(text) + ":\n" + r.Run.Error, "Ошибка");
        }
        // The preview's pages are painted here, a page at a time with the events
        // served in between; the report is made by then, so it is no longer given up.
        cancel->setEnabled(false);
        frxPreview2->setUpdatesEnabled(false);
        previewProgress_ = &progress;
        frxPreview2->updatePreview();
        previewProgress_ = nullptr;
        // The preview keeps each page as an image of the whole page at the screen's scale, made
        // when the page first shows: for a page of many rows a long stretch of the UI thread.
        // Without that cache a page draws only the part that shows, when it shows.
        for (QGraphicsView *view : frxPreview2->findChildren<QGraphicsView *>())
            if (view->scene())
                for (QGraphicsItem *page : view->scene()->items())
                    page->setCacheMode(QGraphicsItem::NoCache);
        frxPreview2->setUpdatesEnabled(true);
        // The preview's first page is drawn at the screen's scale in an event of its own, and
        // the window around it in the next ones: no one of them holds the UI thread long.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // The editor takes the template and the page is enabled while the progress window
        // still shows: the page drawn anew and laid out in a stretch of its own, before the
        // window's close hands the activation back.
        TReportEditorContext ctx;
        ctx.Db = DataModule1 ? &DataModule1->ReportDatabase : nullptr;
        ctx.Vars = vars;
        ctx.ErrorBox = [this](QWidget *, const QString &text) { Error(text, "Ошибка"); };
        Designer->SetContext(ctx);
        Designer->SetTemplate(t, path);
        ListBoxReports->setEnabled(true);
        PanelPeriod->setEnabled(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        progress.hide();
        w_.ReportPreparing = false;
        // A report cut at its bound says so, so that nobody takes it for the whole.
        if (r.Run.Ok && r.Run.Truncated)
            w_.Services.InfoBox(&w_, r.Run.Notice.toStdString(), "Внимание");
    }
    ListBoxReports->setEnabled(true);
    PanelPeriod->setEnabled(true);
    ListBoxReports->setFocus();
}

void TReportsPage::ClearPrepared()
{
    doc_.reset();
    pages_ = TReportPages{};
    rows_ = TReportRows{};
    preparedFile_.clear();
    template_ = TReportTemplate{};
    Designer->SetContext(TReportEditorContext{});
    Designer->SetTemplate(TReportTemplate{}, QString());
    w_.PanelPreview->hide();
    MakePreview();
    PanelPreviewHolder->show();
}

void TReportsPage::sBitBtnViewReportClick()
{
    w_.SetControlVisible(sBitBtnEditReport, true);
    w_.SetControlVisible(sBitBtnPrintReport, true);
    w_.PanelPreview->hide();
    PanelPreviewHolder->show();
    ViewReport();
}

void TReportsPage::sBitBtnEditReportClick()
{
    sBitBtnEditReport->hide();
    sBitBtnPrintReport->hide();
    PanelPreviewHolder->hide();
    w_.PanelPreview->show();
}

QString TReportsPage::NoReportsText() const
{
    const QString files = listAllGroups_ ? QStringLiteral("*.*.rpt") : QString::number(listGroup_) + ".*.rpt";
    return QString::fromUtf8("Отчётов для этой группы пользователей нет: в папке отчётов ") + Folder() +
           QString::fromUtf8(" нет шаблонов ") + files +
           QString::fromUtf8(".\nШаблоны отчётов группы даёт администратор...");
}

void TReportsPage::sBitBtnPrintReportClick()
{
    if (!doc_) {
        Error(entries_.empty()
                  ? NoReportsText()
                  : QString::fromUtf8("Отчёт не подготовлен.\nВыберите отчёт и нажмите \"Просмотр\"..."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The report prints on its template's own page, as the preview shows it.
    if (!RunPrintDialogOnPage(&w_, printer, ReportPageLayout(template_)))
        return;
    // The preview's pages when the device measures as the preview does.
    auto paint = [this](QPagedPaintDevice *device) {
        if (pages_.Metrics && TReportDeviceMetrics(device) == *pages_.Metrics)
            return doc_->Paint(pages_, device);
        return doc_->Print(device);
    };
    // Printed into a file, it is written whole beside it and renamed over it, so a failed
    // write keeps the older file.
    QString error;
    if (PrintPages(printer, template_.Title, paint, &error) <= 0) {
        if (SerialLog)
            SerialLog->Write("\nREPORT: " + error.toStdString());
        Error(error, "Ошибка");
    }
}

void TReportsPage::ShiftStart(int days, int months, int years)
{
    DateEditFrom->setDate(DateEditTo->date().addDays(days).addMonths(months).addYears(years));
}

void TReportsPage::sRadioButtonWeekReportClick()
{
    ShiftStart(-7, 0, 0);
}

void TReportsPage::sRadioButton2Click()
{
    ShiftStart(0, -1, 0);
}

void TReportsPage::sRadioButton3Click()
{
    ShiftStart(0, -3, 0);
}

void TReportsPage::sRadioButton4Click()
{
    ShiftStart(0, 0, -1);
}

void TReportsPage::pmNewReportClick()
{
    const int i = ChosenIndex();
    if (i < 0)
        return;
    const TReportEntry from = entries_[static_cast<size_t>(i)];
    const TReportFolder folder = ReportFolder();
    const int group = w_.CurrentUserGroupId;
    if (!folder.IsOwnTemplate(from, group))
        return;
    QString answer = from.Name;
    if (!InputText(&w_, "Название отчёта", "Введите название нового отчёта или журнала ...", answer))
        return;
    TReportEntry made;
    switch (folder.Copy(from, group, answer.trimmed(), &made)) {
    case TReportCopyResult::EmptyName:
        Error(QString::fromUtf8("Пустое имя отчёта не допускается..."));
        break;
    case TReportCopyResult::BadName:
        Error(QString::fromUtf8("Имя отчёта не может содержать точку\nи разделители пути..."));
        break;
    case TReportCopyResult::Exists:
        Error(QString::fromUtf8("Такой отчёт уже существует..."));
        break;
    case TReportCopyResult::Failed:
        Error(QString::fromUtf8("Не удалось создать отчёт..."));
        break;
    case TReportCopyResult::Copied:
        entries_.push_back(made);
        ListBoxReports->addItem(made.Name);
        break;
    case TReportCopyResult::NoSource:
        break;
    }
}

void TReportsPage::pmDeleteReportClick()
{
    const int i = ChosenIndex();
    if (i < 0)
        return;
    const TReportEntry e = entries_[static_cast<size_t>(i)];
    const TReportFolder folder = ReportFolder();
    const int group = w_.CurrentUserGroupId;
    if (!folder.IsOwnTemplate(e, group))
        return;
    const std::string name = e.Name.toStdString();
    if (!w_.Services.OkDialog(&w_, "Действительно удалить отчёт:\n\"" + name + "\"...?", "Внимание"))
        return;
    if (!w_.Services.OkDialog(&w_, "Отчёт \"" + name + "\" будет удалён ... \nПодтверждаете ?...",
                              "Внимание"))
        return;
    if (folder.Delete(e, group) != TReportDeleteResult::Deleted) {
        Error(QString::fromUtf8("Не удалось удалить отчёт..."));
        return;
    }
    entries_.erase(entries_.begin() + i);
    delete ListBoxReports->takeItem(i);
    if (entries_.empty()) {
        sBitBtnViewReport->hide();
        LabelNoReports->setText(NoReportsText());
        LabelNoReports->show();
    }
}
