#pragma once

// The rangefinder calibration window: edits the two points of one LT_CALIB record and
// saves or loads them as a ".lt" file (section [Lt]). Modeless, stays on top, frees
// itself when closed; the global LtKalib is null whenever the window does not exist.

#include <functional>

#include <QDialog>
#include <QPointer>
#include <QString>

#include "control/lt_calib.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TLtKalib : public QDialog {
    Q_OBJECT

public:
    explicit TLtKalib(QWidget* owner = nullptr);
    ~TLtKalib() override;

    // Binds the record (it must outlive the window) and shows its two points.
    void SetCalibration(LT_CALIB* record);
    void HideLiveReading();
    // The live raw code the opener shows on each poll; "-" without a valid reading.
    void SetLiveReading(int code);
    void SetNoLiveReading();

    // Reads the four edits back into the bound record. A degenerate pair of points
    // (a zero code, equal codes or equal positions) or a value beyond 16 bits is refused
    // with a message and changes nothing: such a line would send machines to wrong stops.
    bool ApplyEdits();

    // File choosers, replaceable so that tests open no dialog; an empty name cancels.
    std::function<QString()> chooseSaveFile;
    std::function<QString()> chooseLoadFile;
    // Shows a refusal or failure; a warning box unless replaced.
    std::function<void(const QString&)> reportError;

public slots:
    void SpeedButtonToLeftClick();
    void SpeedButtonToRightClick();
    void SaveAs();
    void Load();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowRecord();
    int LiveValue() const;
    void SetStayOnTop(bool on);

    LT_CALIB* record_ = nullptr;
    QLineEdit* editPos1_ = nullptr;
    QLineEdit* editCode1_ = nullptr;
    QLineEdit* editPos2_ = nullptr;
    QLineEdit* editCode2_ = nullptr;
    QLabel* liveCaption_ = nullptr;
    QLabel* labelValue_ = nullptr;
    QFrame* bevel_ = nullptr;
    QToolButton* toLeft_ = nullptr;
    QToolButton* toRight_ = nullptr;
};

extern QPointer<TLtKalib> LtKalib;
