/*
 * Lays out one frame per floor of the layout model, two loading indicators and a gripper indicator
 * on a given parent widget. The constructor creates them all; later calls are mostly passed on to
 * each floor frame, and some to the loading indicators as well. The view keeps no cursor, marker
 * or callback of its own: it reads the cursor back from the first loading indicator and the marker
 * from the first frame. The widgets are held in QPointers, which turn null when a widget is
 * destroyed elsewhere, so loops over the frames test each one.
 */
#include "operations/views/visual_history.h"

#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollArea>
#include <algorithm>

namespace
{

// Component names carry a program-wide running number, so any number of views can coexist.
int RunningNumber = 0;

// One counter serves all prefixes. The first view of a two-floor warehouse gets FrHistFloor1,
// FrHistFloor2, FrameLoading3, FrameLoading4 and FrameZahv5.
QString NextName(const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(++RunningNumber);
}

} // namespace

TVisualHistory::TVisualHistory(QWidget *parent, WAREHOUSE &layout) : parent_(parent), layout_(layout)
{
    CreateFrames();
}

TVisualHistory::~TVisualHistory()
{
    // A widget that went down with its parent reads as null here, and deleting null does nothing.
    for (auto &f : frames_)
        delete f.data();
    frames_.clear();
    delete loading1_.data();
    delete loading2_.data();
    delete gripper_.data();
}

void TVisualHistory::Place(TFrameHistFloor *frame, int x, int y)
{
    // The caption goes into the gap above its frame: for y = 0 the caption is at 4 and the frame
    // at 24.
    frame->move(x, y + RowGap);
    if (QLabel *caption = frame->CaptionLabel())
        caption->move(x, y + 4);
}

// Expects frames_ to be empty, because new frames are appended to it.
void TVisualHistory::CreateFrames()
{
    // A negative floor count is treated as no floors, which leaves only the indicators.
    const int floors = std::max(layout_.Size.z, 0);
    int x = FramesLeft, y = 0;
    for (int i = 0; i < floors; ++i) {
        auto *frame = new TFrameHistFloor(parent_, layout_, i);
        frame->setObjectName(NextName("FrHistFloor"));
        // With three frames per row, floors 0 to 2 fill the first row and floor 3 starts the
        // second.
        if (i > 0 && i % FramesPerRow == 0) {
            y += frame->height() + RowGap;
            x = FramesLeft;
        }
        Place(frame, x, y);
        // Lowered beneath its siblings, so that a frame never covers an indicator. The explicit
        // show is needed because a child added to a parent already on screen stays hidden.
        frame->lower();
        frame->show();
        if (QLabel *caption = frame->CaptionLabel())
            caption->show();
        frames_.emplace_back(frame);
        x += frame->width() + ColumnGap;
    }
    loading1_ = new TFrameLoading(parent_, WHPOS::Loading1());
    loading1_->setObjectName(NextName("FrameLoading"));
    loading1_->move(8, 8);
    loading2_ = new TFrameLoading(parent_, WHPOS::Loading2());
    loading2_->setObjectName(NextName("FrameLoading"));
    loading2_->SetCaption(QStringLiteral("Погрузка 2"));
    loading2_->move(8, 74);
    gripper_ = new TFrameZahHistory(parent_);
    gripper_->setObjectName(NextName("FrameZahv"));
    gripper_->move(8, 140);
    loading1_->show();
    loading2_->show();
    gripper_->show();
    if (layout_.Setup().UseLoading2) {
        loading1_->SetCaption(QStringLiteral("Погрузка 1"));
    } else {
        loading1_->move(8, 24);
        gripper_->move(8, 90);
        // Hidden rather than left out, so the calls that use loading2_ still have an object; the
        // gripper has moved up into its space.
        loading2_->hide();
    }
}

TFrameHistFloor *TVisualHistory::Frame(int index) const
{
    return index >= 0 && index < FrameCount() ? frames_[static_cast<size_t>(index)].data() : nullptr;
}

// Searches by the floor each frame reports, not by index. Null for a floor without a frame, which
// makes the cell setters do nothing.
TFrameHistFloor *TVisualHistory::FrameOf(int z) const
{
    for (const auto &f : frames_)
        if (f && f->Floor() == z)
            return f.data();
    return nullptr;
}

void TVisualHistory::SetData(const WAREHOUSE_HISTORY *s)
{
    for (const auto &f : frames_)
        if (f)
            f->SetData(s);
    loading1_->SetCargoNumber(s ? s->LoadingCargo.Number.Load() : 0);
    loading2_->SetCargoNumber(s ? s->Loading2Cargo.Number.Load() : 0);
    gripper_->SetCargo(s ? s->GripperCargo.Number.Load() : 0, s ? s->GripperCargo.Weight.Load() : 0);
}

void TVisualHistory::Arrange(int width)
{
    if (frames_.empty() || !frames_.front())
        return;
    const int fw = frames_.front()->width();
    // Each frame is counted with its gap: width 700 and frames of 180 give (700 - 80) / 196 = 3.
    // The lower bound of 1 serves narrow parents and keeps the modulo below from dividing by zero.
    const int perRow = std::max(1, (width - FramesLeft) / (fw + ColumnGap));
    int x = FramesLeft, y = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        TFrameHistFloor *f = frames_[i];
        if (!f)
            continue;
        if (i > 0 && i % static_cast<size_t>(perRow) == 0) {
            y += f->height() + RowGap;
            x = FramesLeft;
        }
        Place(f, x, y);
        f->PaintBox1->update();
        x += f->width() + ColumnGap;
    }
    // In a scroll area the parent is as large as the frames reach, so that all of them
    // can be scrolled to.
    QWidget *viewport = parent_->parentWidget();
    // A scroll area's content widget is a child of the viewport, and the viewport a child of the
    // area, hence the two steps up.
    if (!viewport || !qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()))
        return;
    QRect reach;
    // isHidden is true only for widgets hidden explicitly or not yet shown themselves, so the
    // measure also works while the window is still closed. An unused second loading indicator does
    // not count.
    for (QWidget *c : parent_->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isHidden())
            reach |= c->geometry();
    // QRect::right() is left + width - 1, so 1 is added back before the margin of 4: a widget at
    // 80 with width 100 gives 179 and a minimum of 184.
    parent_->setMinimumSize(reach.right() + 1 + 4, reach.bottom() + 1 + 4);
}

void TVisualHistory::ShowPlace(const WHPOS &pos)
{
    TFrameHistFloor *f = pos.z >= 0 ? FrameOf(pos.z) : nullptr;
    QWidget *viewport = parent_->parentWidget();
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    if (!f || !area || pos.x < 0 || pos.y < 0)
        return;
    // CellRect is relative to the frame; the shift turns it into coordinates of the parent, which
    // is what the area scrolls. Half the cell plus 8 as margin brings the whole cell into view,
    // not just its centre.
    const QRect cell = f->CellRect(pos.x, pos.y).translated(f->pos());
    area->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2 + 8, cell.height() / 2 + 8);
}

void TVisualHistory::SetCursor(const WHPOS &pos)
{
    // Every loading indicator and frame gets the position, whichever of them it belongs to, so the
    // previous holder can drop its cursor.
    loading1_->SetSelection(pos);
    loading2_->SetSelection(pos);
    for (const auto &f : frames_)
        if (f)
            f->SetCursor(pos);
    ShowPlace(pos);
}

WHPOS TVisualHistory::GetCursor() const
{
    // The loading indicator exists even in a warehouse without floors, so the cursor can be read
    // there too.
    return loading1_->Cursor();
}

void TVisualHistory::StepCursor()
{
    SetCursor(NextCursorPosition(GetCursor(), layout_.Size));
}

void TVisualHistory::SetMarker(const WHPOS &pos)
{
    for (const auto &f : frames_)
        if (f)
            f->SetMarker(pos);
    ShowPlace(pos);
}

WHPOS TVisualHistory::GetMarker() const
{
    // SetMarker gives all frames the same position, so the first can answer for them.
    return frames_.empty() || !frames_.front() ? WHPOS() : frames_.front()->Marker();
}

void TVisualHistory::SetMarkerColour(const QColor &c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetMarkerColour(c);
}

void TVisualHistory::SetCursorColour(const QColor &c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetCursorColour(c);
}

void TVisualHistory::SetShowNumbers(bool on)
{
    for (const auto &f : frames_)
        if (f)
            f->SetShowNumbers(on);
}

void TVisualHistory::SetCellColour(int x, int y, int z, const QColor &colour)
{
    if (TFrameHistFloor *f = FrameOf(z))
        f->SetCellColour(x, y, colour);
}

void TVisualHistory::SetCellMark(int x, int y, int z, int mark)
{
    if (TFrameHistFloor *f = FrameOf(z))
        f->SetCellMark(x, y, mark);
}

int TVisualHistory::GetCellMark(int x, int y, int z) const
{
    const TFrameHistFloor *f = FrameOf(z);
    // 0 also stands for a floor without a frame.
    return f ? f->GetCellMark(x, y) : 0;
}

void TVisualHistory::EnablePopup(bool on)
{
    for (const auto &f : frames_)
        if (f)
            f->EnablePopup(on);
}

void TVisualHistory::HideProblemItem()
{
    for (const auto &f : frames_)
        if (f)
            f->HideProblemItem();
}

// The callback goes to the widgets that exist now; it is not kept for frames created later.
void TVisualHistory::SetOnCellClick(THistCellPressed c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetOnCellPressed(c);
    loading1_->SetOnCellPressed(c);
    loading2_->SetOnCellPressed(c);
}

void TVisualHistory::SetOnCargoEdited(THistCargoEdited c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetOnCargoEdited(c);
    loading1_->SetOnCargoEdited(c);
    loading2_->SetOnCargoEdited(c);
    EnablePopup(true);
}

void TVisualHistory::SetOnSelect(THistCargoEdited c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetOnSelect(c);
}

void TVisualHistory::SetOnCargoEditRequest(THistCargoEditRequest c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetOnCargoEditRequest(c);
    loading1_->SetOnCargoEditRequest(c);
    loading2_->SetOnCargoEditRequest(c);
}

// Cut, like paste and select, is wired to the floor frames only, not to the loading indicators.
void TVisualHistory::SetOnCut(THistCargoEdited c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetOnCut(c);
}

void TVisualHistory::SetOnPaste(THistCargoEdited c)
{
    for (const auto &f : frames_)
        if (f)
            f->SetOnPaste(c);
}
