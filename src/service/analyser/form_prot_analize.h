#pragma once

// The protocol analyser window "Анализатор протокола": the decoded frames of one or more
// history snapshots in a grid, five filter boxes, the hardware panel with the sensors,
// distance and error of the selected answer, a text search, the analyser's own
// rangefinder calibrations, the CSV reports and the grid export. A top-level window of
// its own (own task-bar entry), modeless, freed when closed.

#include "control/lt_calib.h"
#include "service/analyser/prot_decode.h"
#include "service/analyser/prot_reports.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;
class QTableView;
class TFormSelHis;
class TFrameLiftSensors;
class TFrameNositSensors;
class TFrameZahvatSensors;
class TLtKalib;

// The grid's rows as a table: row 0 of the grid is the header, so grid row r is rows[r-1];
// with no rows the table still shows one empty row.
class TProtGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TProtGridModel(const std::vector<PROT_ROW> &rows, const std::vector<std::string> &files, QObject *parent)
        : QAbstractTableModel(parent), rows_(rows), files_(files)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

private:
    const std::vector<PROT_ROW> &rows_;
    const std::vector<std::string> &files_;
};

class TFormProtAnalize : public QWidget
{
    Q_OBJECT
public:
    explicit TFormProtAnalize(QWidget *owner = nullptr);
    ~TFormProtAnalize() override;

    // ---- files and loading ----
    void OpenFile(const std::string &fileName);
    void ClearFiles();
    void AddFile(const std::string &fileName);
    // Rebuilds the grid from every listed file (off the UI thread, the window kept
    // painting with the progress shown) and writes the status bar.
    void LoadFiles();
    PROT_FILTER Filter() const;

    // The selected grid row (1 = the first data row); 0 when none.
    int SelectedRow() const;
    void SelectRow(int gridRow);
    // The text of a cell of a data row as the grid shows it (grid row 1 = rows[0]).
    std::string CellText(int gridRow, int column) const;
    int GridRowCount() const { return static_cast<int>(Rows.size() > 0 ? Rows.size() : 1) + 1; }

    // ---- state ----
    int MouseCol = 0;
    int MouseRow = 0;
    std::string KeepTime;
    std::vector<std::string> Files;
    std::vector<PROT_ROW> Rows;
    LT_CALIB LtX;
    LT_CALIB LtY;
    int ReportStart = 0;
    int ReportEnd = 0;
    QString FindText = QStringLiteral("READFLASH");

    // ---- what the window asks of the person; tests replace each ----
    // A save dialog for a report; the chosen name or empty.
    std::function<QString(const QString &defaultName)> askReportFileName;
    // "Да" to replace an existing file.
    std::function<bool(const QString &question, const QString &caption)> askYesNo;
    std::function<void(const QString &text, const QString &caption)> showError;
    // Opens a written report with the program that handles it.
    std::function<void(const QString &file)> openDocument;
    // The open dialog of "Открыть...": the chosen files, or none.
    std::function<QStringList()> chooseFiles;
    // Shows the history file chooser modally; its result code.
    std::function<int(TFormSelHis &chooser)> runChooser;
    // Copies the control thread's two calibrations (under its lock); false when there is
    // no control thread.
    std::function<bool(LT_CALIB &carrier, LT_CALIB &gripper)> mainCalibrations;

    // ---- controls ----
    QCheckBox *CheckBoxNositel, *CheckBoxZahvat, *CheckBoxLift, *CheckBoxState, *CheckBoxRaspak;
    QTableView *StringGrid1;
    TProtGridModel *GridModel;
    QWidget *PanelHardware;
    QTabWidget *PageControlHardware;
    QWidget *TabSheetNositel, *TabSheetZahvat, *TabSheetLift;
    TFrameNositSensors *FrameNositSensors;
    TFrameZahvatSensors *FrameZahvatSensors;
    TFrameLiftSensors *FrameLiftSensors;
    QLabel *StatusPanel[3];
    QLabel *NosLabels[4];
    QLabel *ZahvLabels[8];
    QLabel *LiftLabels[16];
    QAction *mOpen, *mSelHis, *mExit, *mHardvarePanel, *mUseMainLaserMeters, *mLaserMeterNosit,
        *mLaserMeterZahvat;
    QAction *pmFind, *pmNext, *pmExcel, *pmText, *pmReportStart, *pmReportEnd, *pmSelAll, *pmZahReport,
        *pmNosReport, *pmLiftReport, *pmCopy;
    QMenu *PopupMenu1;
    // This analyser's own calibration window, null when closed.
    QPointer<TLtKalib> Kalib;
    // The distance text the hardware panel shows for the carrier and the gripper.
    QString NosPosText, ZahPosText;

public slots:
    void CheckBoxNositelClick();
    void StringGrid1Click();
    void mOpenClick();
    void mSelHisClick();
    void mHardvarePanelClick();
    void mUseMainLaserMetersClick();
    void mLaserMeterNositClick();
    void mLaserMeterZahvatClick();
    void pmFindClick();
    void pmNextClick();
    void PopupMenu1Popup();
    void pmReportStartClick();
    void pmReportEndClick();
    void pmSelAllClick();
    void pmZahReportClick();
    void pmNosReportClick();
    void pmLiftReportClick();
    void pmExcelClick();
    void pmTextClick();
    void pmCopyClick();

public:
    // Writes a report of the kind over the report range; false when nothing was written.
    bool WriteReport(ProtReport kind);
    // Searches from the row after the selected one; false without a hit.
    bool FindNext();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SaveSettings();
    void OpenCalibration(LT_CALIB *record, const QString &caption);
    void ShowLabels(int device, int bits);
    bool loading_ = false;
    LT_CALIB *kalibRecord_ = nullptr;
};

extern QPointer<TFormProtAnalize> FormProtAnalize;

// Where a new analyser takes the main calibrations from: the control thread's records,
// copied under its lock; false when there is none. Tests replace it.
extern std::function<bool(LT_CALIB &carrier, LT_CALIB &gripper)> ProtAnalizeMainCalibrations;
