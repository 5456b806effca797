#pragma once
// The carrier motion profile editor: the speed over the distance before the flag, three
// handles dragged with the mouse, labels that open number inputs, and three ramp times.
// It edits a copy; the set-up window takes the whole profile back on OK.
#include "control/motion_profile.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QMenu;

class TNUEditor : public QDialog
{
    Q_OBJECT
public:
    enum Direction { Left = 0, Right = 1, Symmetric = 2 };

    explicit TNUEditor(QWidget *owner = nullptr);
    ~TNUEditor() override;

    void SetProfile(const MOTION_PROFILE &profile);
    void SetDirection(Direction item);
    Direction GetDirection() const { return direction_; }
    void ShowProfile();
    // One arrow press of a ramp box (1 start, 2 deceleration, 3 search).
    void RampStep(int tag, bool up);
    // Text typed into a ramp box that has the focus.
    void RampTyped(int tag, const QString &text);
    // The six number inputs: 1..3 positions (Temp, Slow, Stop), 4..6 speeds.
    void InputValue(int which);
    // A handle (1 Temp, 2 Slow, 3 Stop) dragged so its Left/Top are these.
    void DragHandle(int tag, int left, int top);
    void SetDefaults();
    PROFILE_HALF &CurrentHalf() { return direction_ == Right ? Profile.Right : Profile.Left; }

    MOTION_PROFILE Profile;
    int GrabX = 0, GrabY = 0;

    QWidget *PanelProfil;
    QLabel *LabelProfileName;
    QLabel *ImageLeft, *ImageRight, *ImageFinish;
    QLabel *ImageTemp, *ImageSlow, *ImageStopF;
    QLabel *LabelStartF, *LabelTempF, *LabelSlowF, *LabelTempPos, *LabelSlowPos, *LabelStopPos;
    QLineEdit *EditStartTemp, *EditTempTemp, *EditSlowTemp;
    QRadioButton *RadioLeft, *RadioRight, *RadioSym;
    QPushButton *ButtonOk, *ButtonCancel;
    QMenu *PopupMenu1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int ZeroLine() const;
    QPoint HandlePoint(const QLabel *handle) const;
    void PlaceHandle(QLabel *handle, double pos, double f);
    void PaintProfile(QPainter &p);
    bool radioEnabled_ = true;
    Direction direction_ = Left;
    QLabel *dragged_ = nullptr;
};

extern QPointer<TNUEditor> NUEditor;
