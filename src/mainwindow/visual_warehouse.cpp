/*
 * Keeps one frame per floor, or a single frame that follows the carrier, and passes positions,
 * options, selection and closures on to them. SetBounds places the frames under the parent widget,
 * and the update methods loop over those that still exist. Options must be loaded before the
 * frames are made, because the layout type decides their number. The frames are held by guarded
 * pointers, as the parent may destroy them first.
 */
#include "mainwindow/visual_warehouse.h"

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace
{

// Without a colour of its own the view takes its parent's background: the main
// window gives the warehouse panel the skin's colour and changes it with the skin.
VISUAL_SOURCES WithParentColour(VISUAL_SOURCES sources, QWidget *parent)
{
    // This must come before Resolved, which would fill the empty colour with the application's.
    // The closure may outlive the panel, hence the guarded pointer.
    if (!sources.skinColour && parent) {
        QPointer<QWidget> panel(parent);
        sources.skinColour = [panel] {
            return panel ? panel->palette().color(QPalette::Window)
                         : QGuiApplication::palette().color(QPalette::Window);
        };
    }
    return sources.Resolved();
}

} // namespace

TVisualWareHouse::TVisualWareHouse(QWidget *parent, const VISUAL_SOURCES &sources)
    : parent_(parent), src_(WithParentColour(sources, parent))
{
    if (TFastIniFile *file = Settings())
        LoadOptions(*file, Section);
    CreateFrames();
}

TVisualWareHouse::~TVisualWareHouse()
{
    if (TFastIniFile *file = Settings())
        SaveOptions(*file, Section);
    DeleteFrames();
}

TFastIniFile *TVisualWareHouse::Settings() const
{
    // Looked up at each use, so the destructor saves to the SettingsIni of that moment; with
    // neither file, nothing is loaded or saved.
    return src_.settings ? src_.settings : SettingsIni;
}

void TVisualWareHouse::LoadOptions(TFastIniFile &file, const std::string &section)
{
    // The lock lasts to the end of the method, so all the values come from one state of the file.
    auto hold = file.Lock();
    Type = file.ReadInteger(section, "Type", LayoutAll);
    // An unknown layout falls back to LayoutAll, since LayOut places nothing for a type it does
    // not know.
    if (Type < LayoutAll || Type > LayoutTwo)
        Type = LayoutAll;
    ShowFlags = file.ReadBool(section, "ShowFlags", true);
    Ramka = file.ReadBool(section, "Ramka", true);
    Schema = file.ReadInteger(section, "Schema", 0);
    Gradient = file.ReadBool(section, "Gradient", true);
    ShowOperative = file.ReadBool(section, "ShowOperative", true);
    Aproximate = file.ReadBool(section, "Aproximate", false);
}

void TVisualWareHouse::SaveOptions(TFastIniFile &file, const std::string &section) const
{
    auto hold = file.Lock();
    file.WriteInteger(section, "Type", Type);
    file.WriteBool(section, "ShowFlags", ShowFlags);
    file.WriteBool(section, "Ramka", Ramka);
    file.WriteInteger(section, "Schema", Schema);
    file.WriteBool(section, "Gradient", Gradient);
    file.WriteBool(section, "ShowOperative", ShowOperative);
    file.WriteBool(section, "Aproximate", Aproximate);
}

VISUAL_OPTIONS TVisualWareHouse::Options() const
{
    // Filled by position: the order must be that of the members in VISUAL_OPTIONS, and two bools
    // swapped would still compile.
    return VISUAL_OPTIONS{ShowFlags, Ramka, Schema, Gradient, ShowOperative, Aproximate};
}

void TVisualWareHouse::CreateFrames()
{
    auto make = [&](int floor, bool follow) {
        auto *frame = new TFrameFloor(nullptr, src_);
        frame->setObjectName(QStringLiteral("FrameFloor_%1").arg(follow ? 1 : floor + 1));
        frame->SetFloor(floor);
        frame->SetFollowCarrier(follow);
        frame->SetOptions(Options());
        frame->SetOnCellPopup(onPopup_);
        frame->SetOnCellSelect(onSelect_);
        frames_.push_back(frame);
    };
    if (Type == LayoutCarrier) {
        // Floor 0 is only a start: SetCarrierFloor moves this frame along.
        make(0, true);
    } else {
        // A Size.z of 3 makes FrameFloor_1 to FrameFloor_3 for floors 0 to 2; zero or less makes
        // none.
        const int floors = std::max(0, int(src_.model->Size.z));
        for (int z = 0; z < floors; ++z)
            make(z, false);
    }
}

void TVisualWareHouse::DeleteFrames()
{
    // A frame given to the parent may already have gone with it.
    for (const QPointer<TFrameFloor> &frame : frames_)
        delete frame.data();
    frames_.clear();
}

void TVisualWareHouse::SetLayoutType(int type)
{
    DeleteFrames();
    Type = type;
    CreateFrames();
    // New frames have no parent and are not shown until laid out. A zero width means there is no
    // room to lay them out in yet, and a later SetBounds will do it.
    if (right_ - left_ > 0)
        SetBounds(left_, top_, right_, bottom_);
}

void TVisualWareHouse::SetBounds(int left, int top, int right, int bottom)
{
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    LayOut();
}

void TVisualWareHouse::LayOut()
{
    const int n = FrameCount();
    if (n == 0)
        return;
    SETUP_PARAMS &s = *src_.setup;
    // A floor is never laid out smaller than its picture at the smallest scale it may
    // take: a rack too long for the panel is laid out wider, and its host scrolls.
    auto least = [&] {
        // FloorPictureSize takes the scale from the shared setup, so the smallest one is set just
        // for the call and the kept value put back.
        const int kept = s.Scale;
        if (s.AutoScale)
            s.Scale = 4;
        const QSize size = FloorPictureSize(*src_.model, s, ShowFlags);
        s.Scale = kept;
        return size;
    };
    std::vector<QRect> place;
    if (Type == LayoutAll || Type == LayoutCarrier) {
        const QSize fewest = least();
        // With three floors in 900 pixels each gets 300; if the picture needs 400, the frames
        // start 0, 400 and 800 from the left and run past the right bound.
        const int width = std::max((right_ - left_) / n, fewest.width());
        const int height = std::max(bottom_ - top_, fewest.height());
        for (int i = 0; i < n; ++i)
            place.emplace_back(left_ + i * width, top_, width, height);
    } else if (Type == LayoutTwo) {
        int half = (right_ - left_) / 2;
        if (s.AutoScale && right_ - left_ != 0) {
            // Each row's room holds the plan and the rulers under it.
            const int rows = std::max(1, (n + 1) / 2);
            // Three floors need (3 + 1) / 2 = 2 rows, so with 600 pixels of height each row has
            // 300, less the rulers. The scale goes into the shared setup and must be set before
            // the sizes below are worked out.
            s.Scale = ChooseAutoScale(FloorPlanWidth(*src_.model, s), FloorPlanHeight(*src_.model, s), half,
                                      (bottom_ - top_) / rows - FloorLaneHeight(ShowFlags));
        }
        half = std::max(half, FloorPictureSize(*src_.model, s, ShowFlags).width());
        const int height = s.ScaleDown(FloorPlanHeight(*src_.model, s)) + FloorLaneHeight(ShowFlags);
        // Even indexes go left and odd ones right: index 2 starts the second row.
        for (int i = 0; i < n; ++i)
            place.emplace_back(i % 2 == 0 ? left_ : left_ + half, top_ + height * (i / 2), half, height);
    } else {
        return;
    }
    for (int i = 0; i < n; ++i) {
        TFrameFloor *frame = frames_[static_cast<size_t>(i)];
        if (!frame)
            continue;
        // setParent hides a widget, so it is called only when the parent differs, and show comes
        // after it.
        if (frame->parentWidget() != parent_)
            frame->setParent(parent_);
        frame->setGeometry(place[static_cast<size_t>(i)]);
        frame->raise();
        frame->SetOnCellPopup(onPopup_);
        frame->SetOnCellSelect(onSelect_);
        // Without a parent the frame stays an unshown widget (headless use).
        if (parent_)
            frame->show();
    }
}

void TVisualWareHouse::SetCarrierFloor(int floor)
{
    for (TFrameFloor *frame : frames_) {
        if (!frame)
            continue;
        frame->SetCarrierFloor(floor);
        // At -1 the following frame keeps the floor it last showed.
        if (frame->FollowCarrier() && floor != -1)
            frame->SetFloor(floor);
    }
}

void TVisualWareHouse::SetCarrierX(int cm)
{
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->SetCarrierX(cm);
}

void TVisualWareHouse::SetGripperY(int cm)
{
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->SetGripperY(cm);
}

void TVisualWareHouse::Repaint()
{
    // Counts calls, not frames; update only queues the painting.
    ++repaints_;
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->PaintBox1->update();
}

void TVisualWareHouse::RepaintDevices()
{
    ++repaints_;
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->UpdateDevices();
}

void TVisualWareHouse::SetSelection(int x, int y, int z)
{
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->SetSelection(x, y, z);
}

void TVisualWareHouse::SetOnCellPopup(TCellPopup closure)
{
    // Kept for the frames CreateFrames makes later.
    onPopup_ = std::move(closure);
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->SetOnCellPopup(onPopup_);
}

void TVisualWareHouse::SetOnCellSelect(TCellSelect closure)
{
    onSelect_ = std::move(closure);
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->SetOnCellSelect(onSelect_);
}

void TVisualWareHouse::ApplyOptions()
{
    const VISUAL_OPTIONS options = Options();
    for (TFrameFloor *frame : frames_)
        if (frame)
            frame->SetOptions(options);
}

TFrameFloor *TVisualWareHouse::Frame(int index) const
{
    if (index < 0 || index >= FrameCount())
        return nullptr;
    return frames_[static_cast<size_t>(index)];
}

QImage TVisualWareHouse::Render()
{
    // At least one pixel each way, because a QPainter can't paint on an empty image. Frames
    // reaching past the bounds are cut off.
    QImage out(std::max(1, right_ - left_), std::max(1, bottom_ - top_), QImage::Format_RGB32);
    out.fill(src_.skinColour());
    QPainter p(&out);
    for (TFrameFloor *frame : frames_) {
        if (!frame || frame->width() < 1 || frame->height() < 1)
            continue;
        p.drawImage(frame->x() - left_, frame->y() - top_, frame->Render());
    }
    return out;
}
