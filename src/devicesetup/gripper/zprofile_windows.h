#pragma once
// The three windows in which the engineer changes a gripper flag's motion profiles: the
// graphical editor of one profile (both halves), the same profile as a table of numbers,
// and one point's speed and time for several flags at once. Each edits copies; the
// gripper set-up window applies them after OK.
#include "control/motion_profile.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class TFrameZProfile;

class TZUstEdit : public QDialog
{
    Q_OBJECT
public:
    explicit TZUstEdit(QWidget *owner = nullptr);
    void SetFlagNumber(int stop);
    void ButtonTableClick();

    QWidget *PanelOk, *PanelRight, *PanelLeft;
    QLabel *LabelFlag;
    QPushButton *ButtonOk, *ButtonCancel, *ButtonTable;
    TFrameZProfile *FrameZProfileR, *FrameZProfileL;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
};

// A decimal spin edit that takes either decimal sign, whatever the locale.
class TDecimalSpinEdit : public QDoubleSpinBox
{
    Q_OBJECT
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
};

class TFormZTable : public QDialog
{
    Q_OBJECT
public:
    explicit TFormZTable(QWidget *owner = nullptr);
    void SetRight(const PROFILE_HALF &half);
    void SetLeft(const PROFILE_HALF &half);
    void ButtonOkClick();

    PROFILE_HALF RightHalf, LeftHalf;
    QPushButton *ButtonOk, *ButtonCancel;
    // Per side (0 right, 1 left): Start F/Temp, Temp Pos/F/Temp, Slow Pos/F/Temp, Stop Pos.
    TDecimalSpinEdit *SpinStartF[2], *SpinStartTemp[2], *SpinTempPos[2], *SpinTempF[2], *SpinTempTemp[2];
    TDecimalSpinEdit *SpinSlowPos[2], *SpinSlowF[2], *SpinSlowTemp[2], *SpinStopPos[2];

protected:
    void done(int result) override;

private:
    void Fill(int side, const PROFILE_HALF &half);
    void Read(int side, PROFILE_HALF &half) const;
};

class TFormEditF : public QDialog
{
    Q_OBJECT
public:
    explicit TFormEditF(QWidget *owner = nullptr);
    void SetSpeed(double percent);
    double GetSpeed() const;
    void SetTime(int ms);
    int GetTime() const { return Time; }
    void TrackBarFChange();
    void TrackBarTempChange();
    void EditFChange();
    void EditTempChange();
    void CheckBoxAllClick();

    int Time = 0;
    QSlider *TrackBarF, *TrackBarTemp;
    QLineEdit *EditF, *EditTemp;
    QListWidget *CheckListBox1;
    QCheckBox *CheckBoxAll;
    QPushButton *ButtonOk, *ButtonCancel;

protected:
    void done(int result) override;
};

extern QPointer<TZUstEdit> ZUstEdit;
extern QPointer<TFormZTable> FormZTable;
extern QPointer<TFormEditF> FormEditF;
