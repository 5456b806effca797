#pragma once
// The unpacker check panel "Проверка устройства распаковки": the unpacker's inputs and outputs
// as the lift reports them, its readiness, error, link state and quality, and its three
// operations started by hand.

#include "control/window_callbacks.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;
class TCarThread;
class TShape;
class UNPACKER;
class WAREHOUSE;

// What the panel works on; every member has the program's default.
struct TFormRaspakContext {
    std::function<TCarThread *()> thread;   // empty: CarThread
    CAR_THREAD_WINDOWS *windows = nullptr;  // null: ThreadWindows()
    WAREHOUSE *model = nullptr;             // null: WareHouse
    UNPACKER *unpacker = nullptr;           // null: Unpacker
    QColor lampOff = QColor(192, 192, 192); // the skin's global colour
    // How a refused start is shown (the error sound and window by default).
    std::function<void(int code)> report;
};

class TFormRaspak : public QDialog, public IUnpackerPanel
{
    Q_OBJECT
public:
    using Context = TFormRaspakContext;
    explicit TFormRaspak(QWidget *owner = nullptr, Context context = {});
    ~TFormRaspak() override;

    void ShowLiftState(bool ok, const LIFT_STATE &state) override;

    int PollInterval = 500;
    QColor LampOffColour;

    int SelectedBox() const;
    // Starts one unpacker operation; false when it was refused.
    bool StartOperation(bool unload, bool multiTier, int box);
    void Timer1Timer();
    void mQClick();
    void pmShowLogClick();
    void ShowSignals(uint16_t inputs, uint8_t outputs);
    void EnableOperationButtons(bool ready);

    QPushButton *sButtonEx1, *sButtonEx2Unload, *sButtonEx2Load;
    QToolButton *sSpeedButtonBox1, *sSpeedButtonBox2, *sSpeedButtonBox3, *sSpeedButtonBox4;
    TShape *ShapeReady, *ShapeAlarm, *ShapePower, *ShapeLink;
    TShape *ShapeStart, *ShapeAdr0, *ShapeAdr1, *ShapeUnload, *ShapeMK;
    TShape *ShapeInp, *ShapeLed;
    int ShapeInpTag = 0;
    QPushButton *ButtonOk;
    QAction *pmShowLog, *mQ, *mExit;
    QStatusBar *StatusBar1, *StatusBar2;
    QLabel *StatusBar1Panels[3], *StatusBar2Panels[3];
    QTimer *Timer1;

protected:
    void done(int result) override;

private:
    TCarThread *Thread() const;
    void SetLamp(TShape *lamp, bool on);
    void FormClose();

    Context ctx_;
    std::unique_ptr<WindowRegistration<IUnpackerPanel>> registration_;
    bool closed_ = false;
};

extern QPointer<TFormRaspak> FormRaspak;
