#pragma once

// The history browser "История грузовых операций": the snapshots of a chosen day, the
// floors as they were, the exchange log stored with each, export for the maker's
// support, the protocol analyser on the snapshot shown, and, after repeated questions,
// restoring the warehouse from a snapshot, clearing it, deleting one cargo or deleting
// the whole history. Modal, its own top-level window, freed when closed.

#include "model/warehouse_history.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCalendarWidget;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TVisualHistory;
class WAREHOUSE;

// What the browser needs of the program; every member has the program's default.
struct THistoryBrowserHost {
    WAREHOUSE *Model = nullptr;              // null: WareHouse
    std::function<bool()> Busy;              // empty: IsOperationBusy(model)
    std::function<bool()> MayDriveMachinery; // empty: SetupParams.EnableHardware
};

class TFormHistory : public QDialog
{
    Q_OBJECT
public:
    // The window has no parent (its own task-bar entry); it goes with `owner` all the same.
    explicit TFormHistory(QWidget *owner = nullptr, THistoryBrowserHost host = {});
    ~TFormHistory() override;

    // The list of the calendar's day again, as a queued call (what the window message
    // 1028 did): safe from any handler, it runs once the current event is done.
    static void PostRelist();

    void ListDay(const QDate &date);
    void LoadSnapshotFile(const std::string &path);
    void ShowSnapshotHeader();
    void OnCellClick(const WHPOS &pos);
    bool ConfirmTwice(const QString &text);

    std::string CurrentFile;
    WAREHOUSE_HISTORY Snapshot;
    std::vector<std::string> FilePaths;
    std::unique_ptr<TVisualHistory> View;

    // The file dialogs; tests replace them (every other question goes through ExecModal).
    std::function<QString(const QString &proposed)> chooseExportFile;
    std::function<QString()> chooseOpenFile;

    QTabWidget *PageControl1;
    QWidget *TabSheetWh, *TabSheetLog;
    QPlainTextEdit *Memo1;
    QCalendarWidget *sMonthCalendar1;
    QListWidget *ListBox1;
    QLabel *LabelCmd, *LabelCargo, *LabelDate, *LabelTime, *LabelZahvatCargo;
    QLabel *StatusPanel[3];
    QPushButton *sButton1;
    QAction *pmClearHistory, *mHistExport, *mOpen, *mShowAnalizer, *mExit, *mClearAll, *mBack, *mGetCurWareHouse;
    int ListColumns = 1;

public slots:
    void ListCalendarDay();
    void ListBox1Click();
    void mOpenClick();
    void mHistExportClick();
    void mShowAnalizerClick();
    void pmClearHistoryClick();
    void mBackClick();
    void mClearAllClick();
    void mGetCurWareHouseClick();
    void DeleteOneCargo();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WAREHOUSE &Model() const;
    // The refusals of the actions that change the live warehouse.
    bool MayChangeWarehouse();
    bool WriteHistory(const std::string &text, const WHPOS &pos, int number, int weight);
    THistoryBrowserHost host_;
};

extern QPointer<TFormHistory> FormHistory;
