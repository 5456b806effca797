#pragma once
// The editor of one half of a gripper motion profile: a speed diagram over the row of
// places, one pixel a centimetre, with three pins dragged to move the points and set the
// speeds, number labels that open inputs, and three speed-change times. It edits a copy
// of the half; its window copies the half in and out.
#include "control/motion_profile.h"

#include <QLine>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class SETUP_PARAMS;
class TPaintBox;
class WAREHOUSE;

// What the frame's background shows of the warehouse.
struct ZPROFILE_SCENE {
    int DistYOnNositel = 0;
    int DistY1 = 0;
    int PlaceWidth = 0; // along the row
    int CargoHeight = 0;
    int DistYLoading = 0;
    int DistYRaspakArea = 0;
    int LoadingStopY = -1;
    int RaspakStopY = -1;
    std::vector<int> RowStops; // the gripper stop of each place of a row, floor 0

    int RowEnd() const { return DistY1 + static_cast<int>(RowStops.size()) * PlaceWidth; }
};
ZPROFILE_SCENE ZProfileSceneOf(const SETUP_PARAMS &setup, const WAREHOUSE &warehouse);

class TFrameZProfile : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameZProfile(QWidget *owner = nullptr);

    void SetSide(bool right);
    void UpdateView();
    void DrawDiagram();
    int YofSpeed(double f) const;
    double SpeedOfY(int y) const;
    static QPoint PinFoot(const QLabel *pin);
    // Where the movement starts: 0 on the right side; on the left the flag, or the far
    // end of the row for the emergency return of stop 0.
    int StartX() const;

    // The speed labels (1 Start, 2 Temp, 3 Slow), the position labels (1 Temp, 2 Slow,
    // 3 Stop) and the distance labels: each opens its input and then shows the half.
    void AskSpeedOf(int which);
    void AskPositionOf(int which);
    void AskDistanceOf(QLabel *label);
    // The time arrows and typing (1 Start, 2 Temp, 3 Slow).
    void StepTime(int tag, bool up);
    void TimeChanged(int tag, const QString &text);
    // A pin picture (tag 1..3) dropped with its Left/Top here.
    void DropPin(QLabel *pin, int left, int top);

    QLabel *Pin(int tag) const;
    // The fill of a number label.
    static QColor LabelFill(const QLabel *label);

    ZPROFILE_SCENE Scene;
    int GrabX = 0, GrabY = 0;
    QLine GuideLines[9];
    bool GuidesVisible = false;
    bool Typing = false;
    bool RightSide = false;
    PROFILE_HALF Half;
    int FlagPos = 0;
    int FlagStop = 0;
    bool IsGet = false;

    TPaintBox *PaintBox1;
    QLabel *ImageRight, *ImageLeft;
    QLabel *ImageTemp, *ImageSlow, *ImageStop;
    QLabel *ImageTempChain, *ImageSlowChain;
    QLabel *LabelStartF, *LabelTempF, *LabelSlowF;
    QLabel *LabelTempPos, *LabelSlowPos, *LabelStopPos;
    QLabel *LabelStartTemp, *LabelTempSlow, *LabelSlowStop;
    QLineEdit *EditStartTemp, *EditTempTemp, *EditSlowTemp;
    QLabel *LabelNotUsed;
    QMenu *PopupMenu1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PaintBackground(QPainter &p);
    // The number input at the label; nothing when it is not closed with OK.
    std::optional<double> Ask(const QString &caption, QLabel *at, double value, double min, double max);
    void SetFill(QLabel *label, const QColor &fill);
    QLabel *dragged_ = nullptr;
};
