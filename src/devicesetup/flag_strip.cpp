/*
 * Keeps stop flags on their strip through dragging, row layout, selection and undo, and reads
 * their numbers from an ini file. During a drag the mouse sets the frame's place and Pos is worked
 * back from it; at the end AfterDrag runs first, then the start position goes on the undo stack.
 * TFlagList owns the frames and finds them by number for Undo and Redo, so a record holds no
 * pointer that could dangle. ArrangeFlagRows changes only the vertical place, so a re-layout
 * leaves Pos true.
 */
#include "devicesetup/flag_strip.h"

#include "base/ini_file.h"
#include "devicesetup/flag_writing.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

// ---- undo list ----

void FLAG_MOVE_STACK::Push(int flagId, int pos)
{
    records_.emplace_back(flagId, pos);
    while (static_cast<int>(records_.size()) > Capacity)
        records_.pop_front();
}

bool FLAG_MOVE_STACK::Pop(FLAG_MOVE_RECORD &out)
{
    if (records_.empty())
        return false;
    out = records_.back();
    records_.pop_back();
    return true;
}

void FLAG_MOVE_STACK::RemoveFlag(int flagId)
{
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [flagId](const FLAG_MOVE_RECORD &r) { return r.FlagId == flagId; }),
                   records_.end());
}

// ---- frame ----

TFlagFrame::TFlagFrame(QWidget *parent, int leftOffset, int baseTop, QSize size)
    : QFrame(parent), leftOffset_(leftOffset), baseTop_(baseTop)
{
    resize(size);
}

void TFlagFrame::SetPos(int pos)
{
    // Only the horizontal place changes here; the row stays until the next layout. With leftOffset
    // 20, position 150 puts the frame at x = 170, and PosFromLeft turns 170 back into 150.
    Pos = pos;
    move(pos + leftOffset_, y());
    ShowPos();
}

void TFlagFrame::PosFromLeft() { SetPos(x() - leftOffset_); }

bool TFlagFrame::Overlaps(const TFlagFrame &other) const
{
    // Frames that only touch do not overlap: at width 20, centres 19 apart overlap and centres 20
    // apart do not. The size is this frame's own, so the test is symmetric only between frames of
    // equal size.
    return std::abs(CentreX() - other.CentreX()) <= width() - 1 &&
           std::abs(CentreY() - other.CentreY()) <= height() - 1;
}

void TFlagFrame::StartDrag(QPoint grab)
{
    GrabX = grab.x();
    GrabY = grab.y();
    DragStartPos = Pos;
    dragging_ = true;
    raise();
}

QWidget *TFlagFrame::ComponentAt(QPoint at) const
{
    // Later children stand in front of earlier ones.
    const QObjectList &kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        // isWindow() passes over children such as pop-up menus, whose geometry is not in frame
        // coordinates. isVisibleTo(this) asks only whether the component is hidden within the
        // frame, whatever the state of the windows above.
        auto *w = qobject_cast<QWidget *>(*it);
        if (w != nullptr && !w->isWindow() && w->isVisibleTo(this) && w->geometry().contains(at))
            return w;
    }
    return nullptr;
}

void AfterMenuOf(QWidget *owner, std::function<void()> operation)
{
    // The call is queued on the parent, or on the application object when there is none. If the
    // parent is destroyed first, Qt drops the call; if only the owner goes, the QPointer is null
    // and the operation is skipped.
    QObject *context = owner->parentWidget() != nullptr ? static_cast<QObject *>(owner->parentWidget())
                                                        : QCoreApplication::instance();
    QMetaObject::invokeMethod(
        context,
        [self = QPointer<QWidget>(owner), operation = std::move(operation)] {
            if (!self.isNull())
                operation();
        },
        Qt::QueuedConnection);
}

void TFlagFrame::AfterMenu(std::function<void()> operation)
{
    AfterMenuOf(this, std::move(operation));
}

void TFlagFrame::mousePressEvent(QMouseEvent *event)
{
    Pressed(event);
    event->accept();
}

void TFlagFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_ || !parentWidget())
        return;
    // The grab point stays under the mouse; the position follows the frame's place.
    const QPoint at = mapToParent(event->position().toPoint());
    // The mouse point is taken in parent coordinates because the frame itself moves: grabbed at 5
    // with the mouse at 105, its left edge goes to 100.
    move(at.x() - GrabX, at.y() - GrabY);
    PosFromLeft();
}

void TFlagFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_ && event->button() == Qt::LeftButton)
        EndDrag();
}

void TFlagFrame::EndDrag()
{
    dragging_ = false;
    // Whatever height the frame was dragged to, it returns to the base row; AfterDrag is where a
    // window can lay the rows out again.
    move(x(), baseTop_);
    PosFromLeft();
    // The window may re-lay out and even rebuild; keep what the undo entry needs first.
    const int id = id_;
    const int startPos = DragStartPos;
    const bool moved = Pos != startPos;
    FLAG_MOVE_STACK *stack = MoveStack;
    // No member may be touched after this call, since the frame may be gone. A press and release
    // without a change of position leaves no undo entry.
    AfterDrag();
    if (moved && stack)
        stack->Push(id, startPos);
}

// ---- rows ----

void ArrangeFlagRows(const std::vector<TFlagFrame *> &flags, int baseTop, int firstRowTop)
{
    // Layout runs on plain arrays and the widgets move once at the end. Example: three 20x20
    // frames at one x, baseTop 0, firstRowTop 30. Frame 2 goes to 30, frame 1 then also goes to 30
    // and meets frame 2, and frame 2 goes on to 50. The tops end as 0, 30 and 50.
    const int n = static_cast<int>(flags.size());
    std::vector<int> cx(static_cast<size_t>(n)), w(static_cast<size_t>(n)), h(static_cast<size_t>(n));
    std::vector<int> top(static_cast<size_t>(n), baseTop), level(static_cast<size_t>(n), 0);
    int widest = 0;
    for (int i = 0; i < n; ++i) {
        w[i] = flags[i]->width();
        h[i] = flags[i]->height();
        cx[i] = flags[i]->x() + w[i] / 2;
        widest = std::max(widest, w[i]);
    }
    // The order of the arguments matters: the size of a decides, as in TFlagFrame::Overlaps.
    // count[i] therefore always tests with i first.
    auto overlaps = [&](int a, int b) {
        return std::abs(cx[a] - cx[b]) <= w[a] - 1 && std::abs((top[a] + h[a] / 2) - (top[b] + h[b] / 2)) <= h[a] - 1;
    };
    // Only frames whose centres lie less than the widest frame apart can overlap:
    // the neighbours of a frame are a run of the frames sorted by centre.
    std::vector<int> byCentre(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        byCentre[i] = i;
    // The centres do not change during the layout, so this order is sorted once and holds to the
    // end.
    std::sort(byCentre.begin(), byCentre.end(), [&](int a, int b) { return cx[a] < cx[b]; });
    auto forNeighbours = [&](int k, auto &&f) {
        auto lo = std::lower_bound(byCentre.begin(), byCentre.end(), cx[k] - widest,
                                   [&](int i, int v) { return cx[i] < v; });
        for (auto it = lo; it != byCentre.end() && cx[*it] <= cx[k] + widest; ++it)
            if (*it != k)
                f(*it);
    };

    // count[i]: how many other frames frame i overlaps; `hit` holds the frames with any.
    // The scan from the last frame down always moves the highest such frame first.
    std::vector<int> count(static_cast<size_t>(n), 0);
    std::set<int> hit;
    for (int i = 0; i < n; ++i) {
        forNeighbours(i, [&](int j) {
            if (overlaps(i, j))
                ++count[i];
        });
        if (count[i] > 0)
            hit.insert(i);
    }
    std::vector<std::pair<int, bool>> before;
    while (!hit.empty()) {
        const int k = *hit.rbegin();
        before.clear();
        // The overlaps must be noted before top[k] changes, because the lambda reads the current
        // tops; afterwards the old state could not be told.
        forNeighbours(k, [&](int j) { before.emplace_back(j, overlaps(j, k)); });
        // A level only grows, so a frame never moves back up; this keeps the loop from cycling
        // between two layouts.
        ++level[k];
        top[k] = firstRowTop + (level[k] - 1) * h[k];
        count[k] = 0;
        for (const auto &[j, was] : before) {
            if (overlaps(k, j))
                ++count[k];
            // Only a changed state alters a neighbour's count, by one either way. A neighbour that
            // was already clear can enter the set again here when k lands on its row.
            const bool now = overlaps(j, k);
            if (now != was) {
                count[j] += now ? 1 : -1;
                if (count[j] > 0)
                    hit.insert(j);
                else
                    hit.erase(j);
            }
        }
        if (count[k] > 0)
            hit.insert(k);
        else
            hit.erase(k);
    }
    for (int i = 0; i < n; ++i) {
        flags[i]->Level = level[i];
        flags[i]->move(flags[i]->x(), top[i]);
    }
}

// ---- list ----

TFlagList::~TFlagList()
{
    // Deleting a child widget also takes it out of its Qt parent, so the parent will not free it
    // again. The reverse does not hold: frames_ has plain pointers, so the list must free its
    // frames before their parent does.
    for (TFlagFrame *f : frames_)
        delete f;
}

TFlagFrame *TFlagList::FrameAt(int index) const
{
    return index >= 0 && index < Count() ? frames_[static_cast<size_t>(index)] : nullptr;
}

int TFlagList::IndexOf(const TFlagFrame *flag) const
{
    const auto it = std::find(frames_.begin(), frames_.end(), flag);
    return it == frames_.end() ? -1 : static_cast<int>(it - frames_.begin());
}

TFlagFrame *TFlagList::FrameById(int id) const
{
    if (id < 0)
        return nullptr;
    for (TFlagFrame *f : frames_)
        if (f->Id() == id)
            return f;
    return nullptr;
}

void TFlagList::Adopt(TFlagFrame *flag, const char *namePrefix)
{
    // The number is used for both the id and the object name, then moves on. Neither Delete nor
    // Clear winds the counter back, which keeps numbers unique for the undo records.
    flag->SetId(NameCounter);
    flag->setObjectName(QString::fromUtf8(namePrefix) + QString::number(NameCounter));
    ++NameCounter;
    flag->MoveStack = &MoveStack;
    flag->move(0, 0);
    // A child added to a parent that is already shown stays hidden until it is shown itself.
    flag->show();
    Add(flag);
}

int TFlagList::Add(TFlagFrame *flag)
{
    frames_.push_back(flag);
    return Count() - 1;
}

void TFlagList::Delete(int index)
{
    TFlagFrame *flag = FrameAt(index);
    if (!flag)
        return;
    // The number is read before the frame is freed, as the undo entries are dropped by it
    // afterwards.
    const int id = flag->Id();
    frames_.erase(frames_.begin() + index);
    delete flag;
    Arrange();
    MoveStack.RemoveFlag(id);
}

void TFlagList::Clear()
{
    // Nothing is left to lay out, so the frames go without a re-layout each.
    for (TFlagFrame *f : frames_)
        delete f;
    frames_.clear();
    MoveStack.Clear();
}

void TFlagList::Select(TFlagFrame *flag)
{
    for (TFlagFrame *f : frames_) {
        // Choosing the selected flag again clears it, so at most one flag is selected after the
        // loop.
        f->Selected = f == flag ? !f->Selected : false;
        f->UpdateView();
    }
}

void TFlagList::SelectOnly(TFlagFrame *flag)
{
    for (TFlagFrame *f : frames_) {
        f->Selected = f == flag;
        f->UpdateView();
    }
}

TFlagFrame *TFlagList::SelectedFrame() const
{
    for (TFlagFrame *f : frames_)
        if (f->Selected)
            return f;
    return nullptr;
}

bool TFlagList::HasStop(int stop) const { return FrameByStop(stop) != nullptr; }

TFlagFrame *TFlagList::FrameByStop(int stop) const
{
    for (TFlagFrame *f : frames_)
        if (f->StopNumber() == stop)
            return f;
    return nullptr;
}

int TFlagList::FindDuplicateStop() const
{
    std::vector<int> stops;
    for (const TFlagFrame *f : frames_)
        stops.push_back(f->StopNumber());
    return FirstDuplicateStop(stops);
}

TFlagFrame *TFlagList::FindOverlappingFrame(int index) const
{
    const TFlagFrame *flag = FrameAt(index);
    if (!flag)
        return nullptr;
    for (TFlagFrame *f : frames_)
        if (f != flag && flag->Overlaps(*f))
            return f;
    return nullptr;
}

TFlagFrame *TFlagList::Undo()
{
    FLAG_MOVE_RECORD entry;
    // Pop removes the entry even when its flag is not found below; the redo slot then stays as it
    // was.
    if (!MoveStack.Pop(entry))
        return nullptr;
    TFlagFrame *flag = FrameById(entry.FlagId);
    if (!flag)
        return nullptr;
    // The slot must take the present position before SetPos overwrites it. Neither Undo nor Redo
    // lays out the rows; that is left to the caller, which gets the moved frame.
    RedoRecord = FLAG_MOVE_RECORD(flag->Id(), flag->GetPos());
    flag->SetPos(entry.Pos);
    return flag;
}

TFlagFrame *TFlagList::Redo()
{
    if (RedoRecord.Empty())
        return nullptr;
    TFlagFrame *flag = FrameById(RedoRecord.FlagId);
    if (!flag)
        return nullptr;
    // Undo and redo places swap: with the flag at 80 and the slot at 120, the flag goes to 120 and
    // the slot keeps 80, so another Redo takes it back. The undo stack is not touched.
    const FLAG_MOVE_RECORD swapped(flag->Id(), flag->GetPos());
    flag->SetPos(RedoRecord.Pos);
    RedoRecord = swapped;
    return flag;
}

// ---- loading ----

bool ReadFlagInteger(const TFastIniFile &file, const std::string &section, const char *key, int &value,
                     FlagLoadProblems *problems)
{
    auto complain = [&](const std::string &why) {
        if (problems)
            problems->push_back("[" + section + "] " + key + ": " + why);
        return false;
    };
    if (!file.ValueExists(section, key))
        return complain("нет значения");
    const std::string text = file.ReadString(section, key, "");
    char *end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE would otherwise refuse a good number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // Trailing blanks are accepted but other text is not: "12 " gives 12 and "12a" is refused. The
    // INT limits are tested apart from ERANGE because long may be wider than int. On refusal value
    // keeps what it held.
    if (text.empty() || end == text.c_str() || (end && *end != '\0') || errno == ERANGE || v < INT_MIN ||
        v > INT_MAX)
        return complain("не целое число \"" + text + "\"");
    value = static_cast<int>(v);
    return true;
}

bool ReadFlagSection(const TFastIniFile &file, const std::string &section, const char *stopKey, int &stop, int &pos,
                     bool &sound, FlagLoadProblems *problems)
{
    sound = false;
    if (!file.SectionExists(section)) {
        if (problems)
            problems->push_back("[" + section + "]: раздела нет, флаги с него не загружены");
        return false;
    }
    // Both keys are read before either result is tested, so one load names both faults.
    const bool stopOk = ReadFlagInteger(file, section, stopKey, stop, problems);
    const bool posOk = ReadFlagInteger(file, section, "Pos", pos, problems);
    // True with sound still false lets a caller pass over this flag and go on to the next section.
    if (!stopOk || !posOk)
        return true;
    if (pos < 0) {
        if (problems)
            problems->push_back("[" + section + "] Pos: отрицательное положение " + std::to_string(pos));
        return true;
    }
    sound = true;
    return true;
}

void ListAddUnique(std::vector<int> &list, int value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}
