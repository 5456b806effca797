#pragma once
// The placement sandbox "Настройка постановщика (работа с копией склада)": the place selection
// for new pallets tried on a private copy of the warehouse. Only the three selection criteria
// are shared with the running warehouse; nothing else here reaches the live stock.

#include "model/warehouse.h"
#include "model/warehouse_history.h"
#include "service/sandbox/sandbox_fill.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TVisualHistory;
class TWaitCursor;

class TFormPutManager : public QWidget
{
    Q_OBJECT
public:
    // live: the warehouse the copy is taken from (WareHouse); setup: its settings (SetupParams).
    explicit TFormPutManager(QWidget *owner = nullptr, const WAREHOUSE *live = nullptr,
                             SETUP_PARAMS *setup = nullptr);
    ~TFormPutManager() override;

    WAREHOUSE Copy;
    WAREHOUSE_HISTORY Snapshot;
    std::unique_ptr<TVisualHistory> View;
    bool FillRunning = false;
    bool ShowCosts = false;

    void Refresh();
    void OnCellClick(const WHPOS &pos);
    void OnViewEdited();
    static void LogToExchangeWindow(const std::string &text);

    void ButtonStandartClick();
    void ButtonPutManagerClick();
    void ButtonDoPutClick();
    void ButtonReplaceManagerClick();
    void ButtonDoReplaceClick();
    void mClearAllClick();
    void mCurWHClick();
    void mWhRandomClick();
    void mFillFullClick();
    void mExportClick();
    void mImportClick();
    void InsertKey();
    void DeleteKey();
    // Stops a running full fill where it is.
    void StopFill();

    // The file dialogs: a `.wh` path, empty when cancelled (empty: the standard dialogs).
    std::function<QString(bool save)> ChooseFile;

    QSlider *TrackBarFloorCrit, *TrackBarWeightCrit, *TrackBarCurFloorCrit;
    QLabel *LabelFloorCrit, *LabelWeightCrit, *LabelCurFloorCrit;
    QPushButton *ButtonStandart;
    QCheckBox *CheckBoxToOperative;
    QLabel *LabelZ, *LabelX, *LabelY;
    QPushButton *ButtonPutManager, *ButtonDoPut, *ButtonReplaceManager, *ButtonDoReplace, *sButton1;
    QAction *mExport, *mImport, *mExit, *mClearAll, *mWhRandom, *mFillFull, *mCurWH;
    QWidget *PanelWh;
    // The steps of a full fill.
    QTimer *FillTimer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FillStep();
    void EndFill();
    void SetCriteria();
    PALETA *CursorPlace();
    void GiveNumber(PALETA *p);

    const WAREHOUSE &live_;
    SETUP_PARAMS &setup_;
    std::optional<SANDBOX_FILL> fill_;
    std::unique_ptr<TWaitCursor> waitCursor_;
};

extern QPointer<TFormPutManager> FormPutManager;

// "Алгоритмы": creates the sandbox on first use and shows it.
TFormPutManager *OpenPutManager(QWidget *owner);
