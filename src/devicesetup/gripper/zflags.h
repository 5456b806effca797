#pragma once
// The gripper's stop flags: for every stop of the gripper the rangefinder position at
// which it halts and two motion profiles, one to put a pallet there and one to take it.
// Stored in the settings file as [ZahFlag], [ZahFlag<i>], [ZahFlagGet<i>] and
// [ZahFlagPut<i>], which the control thread reads for automatic operation.
#include "control/motion_profile.h"
#include "devicesetup/flag_strip.h"

#include <functional>

class QAction;
class QLabel;
class QMenu;
class TFastIniFile;
class TFrameZFlag;
class TShape;
class ZFLAGS;

// What the gripper set-up window does for a flag's presses and menu items.
class IZFlagWindow
{
public:
    virtual ~IZFlagWindow() = default;
    virtual void SelectFlag(TFrameZFlag *flag) = 0;
    virtual void EditFlag(TFrameZFlag *flag) = 0;
    virtual void CopyFlag(TFrameZFlag *flag) = 0;
    virtual void DeleteFlag(TFrameZFlag *flag) = 0;
    // Re-layout after a drag, then the selected flag's profiles.
    virtual void ArrangeFlags() = 0;
    virtual void ShowSelectedProfile() = 0;
    // While true the flags stay where they are (a write into the gripper runs).
    virtual bool FlagsLocked() const { return false; }
};

// One gripper flag, 62 x 34, on the gripper window.
class TFrameZFlag : public TFlagFrame
{
    Q_OBJECT
public:
    static constexpr int LeftOffset = 47;
    static constexpr int BaseTop = 120;
    static constexpr int FirstRowTop = 194;

    explicit TFrameZFlag(QWidget *parent);

    void SetStop(int stop);
    void UpdateView() override;
    int StopNumber() const override { return Stop; }
    // The four halves from the default sets for the flag's position.
    void SetDefaultProfiles();

    int Stop = 0;
    int DragStartLeft = 0, DragStartTop = 0;
    MOTION_PROFILE GetProfile; // Get word 1
    MOTION_PROFILE PutProfile; // Get word 0
    ZFLAGS *Owner = nullptr;
    IZFlagWindow *Window = nullptr;

    TShape *Shape1;
    QLabel *Image1;
    QLabel *LabelStop;
    QLabel *LabelPos;
    QMenu *PopupMenu1;
    QAction *pmEditFlag, *pmCreateCopy, *pmDelete;

protected:
    void Pressed(QMouseEvent *event) override;
    void ShowPos() override;
    void AfterDrag() override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

using ZFLAG_MOVE_STACK = FLAG_MOVE_STACK;
using ZFLAG_MOVE_STACK_RECORD = FLAG_MOVE_RECORD;

class ZFLAGS : public TFlagList
{
public:
    // The settings file holds the default sets [ZDEFAULT_*]; distYOnNositel gives the
    // gripper's reading on the carrier. Without a file new flags keep bare profiles.
    explicit ZFLAGS(TFastIniFile *settings = nullptr, std::function<int()> distYOnNositel = {})
        : TFlagList(TFrameZFlag::BaseTop, TFrameZFlag::FirstRowTop), Settings(settings),
          DistYOnNositel(std::move(distYOnNositel))
    {
    }

    // A new flag on the window, named "FZFlag" + its number, with the default
    // profiles for position 200.
    TFrameZFlag *CreateFlag(QWidget *parent);
    TFrameZFlag *Get(int index) const { return static_cast<TFrameZFlag *>(FrameAt(index)); }
    TFrameZFlag *GetSelected() const { return static_cast<TFrameZFlag *>(SelectedFrame()); }
    TFrameZFlag *FindOverlapping(int index) const { return static_cast<TFrameZFlag *>(FindOverlappingFrame(index)); }
    TFrameZFlag *UndoMove() { return static_cast<TFrameZFlag *>(Undo()); }
    TFrameZFlag *RedoMove() { return static_cast<TFrameZFlag *>(Redo()); }

    // Rewrites the flag sections under one hold of the file's lock; the profile sections
    // of a former, larger count go too, so the control thread never finds a ghost.
    void SaveToIni(TFastIniFile &file) const;
    // Replaces every flag by the stored ones. A section whose stop or position is not a
    // whole number, or whose position is negative, is left out and named in problems.
    void LoadFromIni(TFastIniFile &file, QWidget *parent, FlagLoadProblems *problems = nullptr);

    // Fills a half-set for a position: the default sets of the settings file.
    void FillDefaults(TFrameZFlag &flag, int pos) const;

    TFastIniFile *Settings;
    std::function<int()> DistYOnNositel;
    IZFlagWindow *Window = nullptr;
};
