#pragma once
// The warehouse revision window "Ревизия склада (режим ручного управления)": the live warehouse
// floor by floor, single steps and whole cargo operations started on a chosen place, the control
// thread's status and every cargo movement followed in a message list, hand edits of a place's
// cargo, and the cargo state exported to or imported from a `.wh` file.

#include "model/operation_stack.h"
#include "model/warehouse_history.h"
#include "model/whpos.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class PALETA;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QTimer;
class SETUP_PARAMS;
class TCarThread;
class TRefusalNote;
class TVisualHistory;
class WAREHOUSE;

// What the window needs of the program; the set-up bar fills it from the main window.
struct TFormCheckHost {
    WAREHOUSE *Model = nullptr;           // null: WareHouse
    SETUP_PARAMS *Setup = nullptr;        // null: SetupParams
    std::function<TCarThread *()> Thread; // empty: CarThread
    // TVexa3Main::EditPlaceCargo (mode 0 none, 1 a new number, 2 a number asked, 3 and 4 the
    // problem mark set and cleared).
    std::function<void(PALETA *place, int mode)> EditPlaceCargo;
    // The main window's loading-zone choice follows this window's.
    std::function<void(bool zone2)> LoadingZoneChanged;
    // TVexa3Main::CargoChanged (empty: the program's planner).
    std::function<void(PALETA *place, const CARGO_OPERATION &op)> CargoChanged;
    // The file dialogs: a `.wh` path, empty when cancelled (empty: the standard dialogs).
    std::function<QString(bool save)> ChooseFile;
};

class TFormCheck : public QDialog
{
    Q_OBJECT
public:
    explicit TFormCheck(QWidget *owner = nullptr, TFormCheckHost host = {});
    ~TFormCheck() override;

    WAREHOUSE_HISTORY Snapshot;
    WHPOS SelectedPos;
    std::unique_ptr<TVisualHistory> View;

    // The thread's second listeners.
    void OnThreadMessage(const std::string &text);
    void OnCargoMoved(PALETA *place, const CARGO_OPERATION &op);
    // A single move the interlock refused: its rule stands whole under the buttons until the
    // engineer's next action in the window.
    void OnMoveRefused(const std::string &refusal);
    // The view's closures.
    void OnCellClick(const WHPOS &pos);
    void OnEditCargoRequest(int mode, const WHPOS &pos);
    void OnViewEdited();

    void RefreshView();
    void AddMessage(const QString &text);
    bool GetSelectedPosition(WHPOS &pos) const;
    void ShowSelectedCargo();
    void RunSimpleOperation(int code, const WHPOS &pos);

    void ButtonLoadingClick();
    void RadioGroupLoadingClick(int index);
    void ButtonBackClick();
    void ButtonGetClick();
    void ButtonPutClick();
    void ButtonInitClick();
    void ButtonStopClick();
    void ButtonPutNumClick();
    void ButtonGetNumClick();
    void ButtonGetFreeClick();
    void sButtonReorderClick();
    void mExportWhClick();
    void mImportWhClick();
    void N4Click();
    void ImageNoInitDblClick();
    void Timer1Timer();
    bool IsBusy() const;
    // Whether the thread's listeners point at this window.
    bool ListenersInstalled() const { return listening_; }

    QLabel *LabelMsg;
    QPushButton *ButtonLoading;
    QGroupBox *RadioGroupLoading;
    QRadioButton *RadioLoading1, *RadioLoading2;
    QPushButton *ButtonBack, *ButtonPut, *ButtonGet, *ButtonStop, *ButtonInit;
    QLabel *ImageNoInit, *ImageOperationInProgress;
    QPushButton *ButtonPutNum, *ButtonGetNum, *ButtonGetFree, *ButtonShowListBox1, *sButtonReorder, *ButtonOk;
    QLineEdit *EditCargo;
    QCheckBox *CheckBoxOperative;
    QListWidget *ListBox1;
    QLabel *LabelListEmpty; // over the empty list: what it will hold
    QLabel *LabelRefusal;   // a refused single move's rule
    QAction *pmClearListBox, *mExportWh, *mImportWh, *N4, *N3;
    QWidget *PanelHistory;
    QTimer *Timer1;

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TCarThread *Thread() const;
    void InstallListeners();
    void RemoveListeners();
    void SetLoadingRadio(bool zone2);
    void WaitBox();
    PALETA *LoadingPlace();

    TFormCheckHost host_;
    WAREHOUSE &model_;
    SETUP_PARAMS &setup_;
    TRefusalNote *refusal_ = nullptr;
    bool listening_ = false;
    bool closed_ = false;
};

extern QPointer<TFormCheck> FormCheck;
