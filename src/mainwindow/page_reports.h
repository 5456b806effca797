#pragma once

// The page "Отчеты" of the main window: the period with its typical periods,
// the list of the logged-on group's templates with copy and delete, "Просмотр"
// (the report prepared on the read-only session and previewed), "Печать"
// (through the print dialog), and "Редактор" (the template editor embedded in
// PanelPreview over the preview). Built onto the window's ReportTabSheet; the
// window's sBitBtnEditReport and sBitBtnPrintReport are its buttons.

#include "operations/reports/report_folder.h"
#include "operations/reports/report_query.h"
#include "operations/reports/report_render.h"
#include "operations/reports/report_template.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QAction;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPrinter;
class QPrintPreviewWidget;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class TReportDocument;
struct TReportJobResult;
class TReportEditor;
class TVexa3Main;

class TReportsPage : public QObject
{
    Q_OBJECT
public:
    explicit TReportsPage(TVexa3Main &window);
    ~TReportsPage() override;

    // <data folder>Reports/.
    QString Folder() const;

    // TVexa3Main::LoadReportList: the group's templates, or every group's.
    void LoadReportList(int group, bool allGroups);
    const std::vector<TReportEntry> &Entries() const { return entries_; }
    // The chosen entry (the first when none is chosen); -1 with an empty list.
    int ChosenIndex() const;

    // TVexa3Main::ViewReport: loads and prepares the chosen template. The report is
    // prepared in a thread of its own under the progress window "FormReportProgress",
    // whose "Отмена" gives it up (the page then stays as it was).
    void ViewReport();
    // At a change of user: the last report prepared (with its user's name) and the
    // template opened in the designer are dropped; an empty preview shows.
    void ClearPrepared();
    // The variables a report of now would get.
    TReportVariables CurrentVariables() const;

    // Handlers.
    void sBitBtnViewReportClick();
    void sBitBtnEditReportClick();
    void sBitBtnPrintReportClick();
    void sRadioButtonWeekReportClick();
    void sRadioButton2Click();
    void sRadioButton3Click();
    void sRadioButton4Click();
    void pmNewReportClick();
    void pmDeleteReportClick();

    // What the last "Просмотр" prepared: its file, rows and pages (0 before any).
    const QString &PreparedFile() const { return preparedFile_; }
    const TReportRows &PreparedRows() const { return rows_; }
    bool Prepared() const { return doc_ != nullptr; }

    QFrame *PanelPeriod;
    QDateEdit *DateEditFrom, *DateEditTo;
    QGroupBox *GroupTypical;
    QRadioButton *sRadioButtonWeekReport, *sRadioButton2, *sRadioButton3, *sRadioButton4;
    QGroupBox *GroupReports;
    QListWidget *ListBoxReports;
    QLabel *LabelNoReports; // under an empty list: why it is empty
    QMenu *PopupMenuReports;
    QAction *pmNewReport, *pmDeleteReport;
    QPushButton *sBitBtnViewReport, *sBitBtnEditReport, *sBitBtnPrintReport;
    QPrintPreviewWidget *frxPreview2;
    TReportEditor *Designer;
    // Shown in place of the editor; holds the preview.
    QWidget *PanelPreviewHolder;

private:
    void ShiftStart(int days, int months, int years);
    // A new, empty preview over a printer of its own in place of the old one: a preview
    // keeps the pages its printer last recorded, whatever it is asked to show next.
    void MakePreview();
    // Runs the preparation job under the progress window; false when it was given up.
    bool Prepare(QProgressDialog &progress, const TReportTemplate &t, const TReportVariables &vars,
                 TReportJobResult &out);
    // The progress bar's share of the job; the preview's pages fill the rest.
    static constexpr int PreparedShare = 700;
    void Error(const QString &text, const char *caption = "Внимание");
    TReportFolder ReportFolder() const { return TReportFolder(Folder()); }

    // Why the list is empty (the folder holds no template of the group), for the list's label
    // and for "Печать".
    QString NoReportsText() const;

    TVexa3Main &w_;
    std::vector<TReportEntry> entries_;
    int listGroup_ = 0;
    bool listAllGroups_ = false;
    std::unique_ptr<QPrinter> previewPrinter_;
    std::unique_ptr<TReportDocument> doc_;
    TReportPages pages_; // doc_ laid out for the preview
    QProgressDialog *previewProgress_ = nullptr; // while the preview's pages are painted
    TReportTemplate template_;
    TReportRows rows_;
    QString preparedFile_;
};
