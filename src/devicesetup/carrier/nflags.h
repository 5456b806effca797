#pragma once
// The carrier's stop flags: where each stop of the carrier lies (the rangefinder's
// distance to the lift's reflector, in whole centimetres) and with which motion profile
// the carrier runs up to it. They are stored in the settings file as [NosFlag] and
// [NosFlag<i>], which the control thread reads to know what each stop should hold.
#include "devicesetup/flag_strip.h"

#include <string>
#include <vector>

class QLabel;
class QMenu;
class QAction;
class TFastIniFile;
class TFrameNFlag;
class TShape;
class WAREHOUSE;

// What the carrier set-up window does for a flag's presses and menu items.
class INFlagWindow
{
public:
    virtual ~INFlagWindow() = default;
    virtual void SelectFlag(TFrameNFlag *flag) = 0;
    virtual void EditFlag(TFrameNFlag *flag) = 0;
    virtual void GoToFlag(TFrameNFlag *flag) = 0;
    virtual void CopyFlag(TFrameNFlag *flag) = 0;
    virtual void DeleteFlag(TFrameNFlag *flag) = 0;
    virtual void GoToFlashFlag(TFrameNFlag *flag) = 0;
    virtual void RequestFlashCompare(TFrameNFlag *flag) = 0;
    // Re-layout and refresh after a drag or a nudge.
    virtual void FlagsMoved() = 0;
};

// One flag on the carrier window's flags panel, 100 x 57.
class TFrameNFlag : public TFlagFrame
{
    Q_OBJECT
public:
    static constexpr int LeftOffset = 9;
    static constexpr int BaseTop = 100;
    static constexpr int FirstRowTop = 204;

    explicit TFrameNFlag(QWidget *parent);

    void SetStop(int stop);
    void SetProfileName(const std::string &name);
    void SetColor(const QColor &colour);
    void UpdateView() override;
    int StopNumber() const override { return StopX; }
    // True when the stop number is that of some row of the floor.
    bool IsOnFloor(const WAREHOUSE &warehouse, int floor) const;

    std::string ProfileName;
    int StopX = 0;
    QColor Colour{Qt::white};
    INFlagWindow *Window = nullptr;

    TShape *Shape1;
    QLabel *LabelName;
    QLabel *LabelPos;
    QLabel *LabelStopX;
    TShape *Shape2;
    QLabel *Image1;
    QMenu *PopupMenu1;
    QAction *pmGoToFlag, *pmCreateCopy, *pmEditFlag, *pmDelete, *pmToFlashFlag, *pmCompareFlash;

protected:
    void Pressed(QMouseEvent *event) override;
    void ShowPos() override;
    void AfterDrag() override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

using NFLAG_MOVE_STACK = FLAG_MOVE_STACK;
using NFLAG_MOVE_STACK_RECORD = FLAG_MOVE_RECORD;

class NFLAGS : public TFlagList
{
public:
    NFLAGS() : TFlagList(TFrameNFlag::BaseTop, TFrameNFlag::FirstRowTop) {}

    // A new frame on the panel, named "FNFlag" + its number.
    TFrameNFlag *CreateFlag(QWidget *panel);
    TFrameNFlag *Get(int index) const { return static_cast<TFrameNFlag *>(FrameAt(index)); }
    TFrameNFlag *GetSelected() const { return static_cast<TFrameNFlag *>(SelectedFrame()); }
    TFrameNFlag *FindByStop(int stop) const { return static_cast<TFrameNFlag *>(FrameByStop(stop)); }
    TFrameNFlag *FindOverlapping(int index) const
    {
        return static_cast<TFrameNFlag *>(FindOverlappingFrame(index));
    }
    TFrameNFlag *UndoMove() { return static_cast<TFrameNFlag *>(Undo()); }
    TFrameNFlag *RedoMove() { return static_cast<TFrameNFlag *>(Redo()); }
    // Selected of the first flag of that stop; false when there is none.
    bool IsStopCurrent(int stop) const;
    // The largest right edge of the frames, 0 without frames.
    int GetRightEdge() const;
    // The lowest bottom edge of the frames (those moved down a row among them), 0 without frames.
    int GetBottomEdge() const;

    // Rewrites [NosFlag] and the flag sections under one hold of the file's lock, so the
    // control thread never reads half of them.
    void SaveToIni(TFastIniFile &file) const;
    // The flags as plain data, in list order.
    std::vector<struct CARRIER_FLAG> Snapshot() const;
    // Replaces every flag by the stored ones. A section whose stop or position is not a
    // whole number, or whose position is negative, is left out and named in problems.
    void LoadFromIni(TFastIniFile &file, QWidget *panel, FlagLoadProblems *problems = nullptr);

    // Given to every frame made here.
    INFlagWindow *Window = nullptr;
};
