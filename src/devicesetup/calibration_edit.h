#pragma once
// The rangefinder calibration window of a set-up window, on a copy of one of the control
// thread's calibrations (the carrier's or the gripper's): the thread's record changes only
// under its lock, when the window closes with changed points.
#include "control/lt_calib.h"

#include <QPointer>

class QWidget;
class TCarThread;
class TLtKalib;

class TCalibrationEdit
{
public:
    TCalibrationEdit() = default;
    TCalibrationEdit(const TCalibrationEdit &) = delete;
    TCalibrationEdit &operator=(const TCalibrationEdit &) = delete;
    // The window works on a member: it goes first.
    ~TCalibrationEdit() { Close(); }
    // Frees an open window without taking its points.
    void Close();
    // Closes an open window taking the points typed into it, as its own close does; false
    // when the window refuses them (it says why and stays open).
    bool CloseKeeping();

    // Creates the window when the program has none (owner the set-up window, caption when
    // given) on a copy of threadRecord, and shows the program's window. False when none is
    // open afterwards.
    bool Open(QWidget *owner, TCarThread &car, LT_CALIB &threadRecord, const char *caption);
    // The window this editor opened, null when closed.
    TLtKalib *Window() const;

private:
    LT_CALIB copy_;
    QPointer<TLtKalib> window_;
    QWidget *owner_ = nullptr;
};
