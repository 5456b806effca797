#pragma once
// What the carrier's and the gripper's stop flags have in common. A flag is a small
// frame on a strip, standing at a horizontal place that follows its position (one pixel
// a centimetre); it is dragged with the mouse, selected, and laid out in rows so that no
// two frames overlap. Moves are kept for undo under the flag's number, which a list
// never gives twice, so an entry of a deleted flag can never move another frame.
#include <QDateTime>
#include <QFrame>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFastIniFile;

// One undo entry, also the redo slot: which flag, and the position to go back to.
struct FLAG_MOVE_RECORD {
    FLAG_MOVE_RECORD() = default;
    FLAG_MOVE_RECORD(int flagId, int pos) : FlagId(flagId), Pos(pos) {}
    int FlagId = -1;
    int Pos = 0;
    // A slot without a flag, or with position 0, counts as empty.
    bool Empty() const { return FlagId < 0 || Pos == 0; }
};

// The undo list of flag moves, oldest first; never more than 49 entries.
class FLAG_MOVE_STACK
{
public:
    static constexpr int Capacity = 49;

    // Appends; when the list then holds 50, the oldest goes.
    void Push(int flagId, int pos);
    // The newest entry, removed; false when the list is empty.
    bool Pop(FLAG_MOVE_RECORD &out);
    void Clear() { records_.clear(); }
    // Drops every entry of that flag, the others keep their order.
    void RemoveFlag(int flagId);
    int Count() const { return static_cast<int>(records_.size()); }
    const FLAG_MOVE_RECORD &At(int index) const { return records_[static_cast<size_t>(index)]; }

private:
    std::deque<FLAG_MOVE_RECORD> records_;
};

// Runs a pop-up menu item's operation once the menu is done with the click that chose it:
// the operation may free the menu's owner, and the menu with it. Nothing when the owner is
// gone by then.
void AfterMenuOf(QWidget *owner, std::function<void()> operation);

// A flag's frame: position, selection, row, and the mouse drag. The carrier's and the
// gripper's frames derive from it with their own components.
class TFlagFrame : public QFrame
{
    Q_OBJECT
public:
    // leftOffset: Left = Pos + leftOffset; baseTop: the first row's Top.
    TFlagFrame(QWidget *parent, int leftOffset, int baseTop, QSize size);

    // The list's number of this frame (its component name's number); -1 before it has one.
    int Id() const { return id_; }
    void SetId(int id) { id_ = id; }

    void SetPos(int pos);
    int GetPos() const { return Pos; }
    // Pos from the frame's place (while and after a drag).
    void PosFromLeft();
    int LeftOffset() const { return leftOffset_; }
    int BaseTop() const { return baseTop_; }

    virtual int StopNumber() const = 0;
    bool IsSelected() const { return Selected; }
    void SetSelected(bool selected) { Selected = selected; }
    virtual void UpdateView() = 0;

    int CentreX() const { return x() + width() / 2; }
    int CentreY() const { return y() + height() / 2; }
    bool Overlaps(const TFlagFrame &other) const;

    // Begins a drag with the mouse held at `grab` (frame coordinates); no threshold.
    void StartDrag(QPoint grab);
    bool Dragging() const { return dragging_; }

    int Pos = 0;
    bool Selected = false;
    int GrabX = 0, GrabY = 0;
    int DragStartPos = 0;
    int Level = 0;
    FLAG_MOVE_STACK *MoveStack = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // A press that did not start a drag: the frame's own bindings.
    virtual void Pressed(QMouseEvent *event) = 0;
    // Shows the position in the frame's label.
    virtual void ShowPos() = 0;
    // The window's re-layout after a drag, before the undo entry is pushed.
    virtual void AfterDrag() {}
    // The topmost visible component under a point of the frame, null on the bare frame.
    // The components take no mouse input of their own (the frame gets every press), so
    // QWidget::childAt, which passes over such components, cannot tell them.
    QWidget *ComponentAt(QPoint at) const;
    // Runs a menu item's operation once the menu is done with the click that chose it: the
    // operation may free this frame, and the menu with it. Nothing when the frame is gone.
    void AfterMenu(std::function<void()> operation);

private:
    void EndDrag();

    int id_ = -1;
    int leftOffset_;
    int baseTop_;
    bool dragging_ = false;
};

// Lays the frames out in rows: every frame first on the base row, then, from the last
// frame down, one that overlaps another goes one row down and the scan starts again at
// the last frame, until no frame overlaps another. A frame at level L (L >= 1) stands
// at firstRowTop + (L - 1) * height. Later frames in the list are the ones moved down.
// Overlap counts are kept per frame, so many flags lay out in far less than the
// rescans' quadratic time.
void ArrangeFlagRows(const std::vector<TFlagFrame *> &flags, int baseTop, int firstRowTop);

// The flags of one device: owned frames in creation or load order, the undo list with
// its one-level redo slot, and the time all flags were last written into the device.
class TFlagList
{
public:
    TFlagList() = default;
    TFlagList(const TFlagList &) = delete;
    TFlagList &operator=(const TFlagList &) = delete;
    virtual ~TFlagList();

    int Count() const { return static_cast<int>(frames_.size()); }
    TFlagFrame *FrameAt(int index) const;
    int IndexOf(const TFlagFrame *flag) const;
    bool Contains(const TFlagFrame *flag) const { return IndexOf(flag) >= 0; }
    // The flag of that number, null when it was deleted.
    TFlagFrame *FrameById(int id) const;
    const std::vector<TFlagFrame *> &Frames() const { return frames_; }

    // Frees flag i and drops its undo entries; nothing when out of range.
    void Delete(int index);
    // Deletes every flag, then empties the undo list; the redo slot stays.
    void Clear();
    // Toggles the flag, clears every other; null clears all.
    void Select(TFlagFrame *flag);
    void SelectOnly(TFlagFrame *flag);
    TFlagFrame *SelectedFrame() const;
    bool HasStop(int stop) const;
    TFlagFrame *FrameByStop(int stop) const;
    // The first stop number two flags share (pairs i < j, outer loop over i), or -1.
    int FindDuplicateStop() const;
    // The first other flag that flag i overlaps; null when none or out of range.
    TFlagFrame *FindOverlappingFrame(int index) const;
    void Arrange() { ArrangeFlagRows(frames_, baseTop_, firstRowTop_); }

    // Undo: the newest entry's flag goes back and the redo slot keeps where it was.
    // The flag moved, or null (nothing to undo, or the entry's flag is gone).
    TFlagFrame *Undo();
    // Redo: the slot's flag goes to the slot's position, the slot keeps where it was.
    TFlagFrame *Redo();

    FLAG_MOVE_STACK MoveStack;
    FLAG_MOVE_RECORD RedoRecord;
    int NameCounter = 0;
    QDateTime MTime; // null: never written

protected:
    TFlagList(int baseTop, int firstRowTop) : baseTop_(baseTop), firstRowTop_(firstRowTop) {}
    // Takes the frame, numbers it and names it prefix + number.
    void Adopt(TFlagFrame *flag, const char *namePrefix);
    int Add(TFlagFrame *flag);

private:
    std::vector<TFlagFrame *> frames_;
    int baseTop_ = 0;
    int firstRowTop_ = 0;
};

// What a load found unsound: one line a problem, for the window to show and the log.
using FlagLoadProblems = std::vector<std::string>;

// Reads a whole number key; false (with a line in problems) when the key is missing or
// its text is not a whole number.
bool ReadFlagInteger(const TFastIniFile &file, const std::string &section, const char *key, int &value,
                     FlagLoadProblems *problems);
// One counted flag section of a load: false when the load ends here (the section is
// missing); `sound` false when its stop or position is not a whole number or the
// position is negative. Every problem is named in problems.
bool ReadFlagSection(const TFastIniFile &file, const std::string &section, const char *stopKey, int &stop, int &pos,
                     bool &sound, FlagLoadProblems *problems);

// Appends the value unless the list holds it already.
void ListAddUnique(std::vector<int> &list, int value);
