/*
 * Draws one floor of the warehouse into a stored image and turns mouse presses on it into places
 * of the model. Plan geometry is in centimetres; the setup's ScaleDown takes it to pixels and
 * ScaleUp takes a press back. UpdateDevices asks for a repaint of just the parts where the devices
 * were and now are, and Picture then patches these in the stored image, while any wider paint goes
 * through Render. Both ways use Painter, so a patch has to match what a whole render draws there.
 * Painted notes the state last drawn, from which later calls judge whether the image can still be
 * patched.
 */
#include "mainwindow/frame_floor.h"

#include "base/color_line.h"
#include "base/helpers.h"
#include "mainwindow/floor_stamps.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

// Static, so all floor frames share one clicked place and a press in one frame replaces that of
// another. Cell compares the full position, floor included.
WHPOS TFrameFloor::ClickedPlace;

namespace
{

// Brings a value outside 0..4 to 0. SchemeCellColour uses it for the colour scheme too, as its
// tables also have five entries.
int ScaleIndex(int scale)
{
    return scale >= 0 && scale <= 4 ? scale : 0;
}

// Each table runs from scale 0, the largest picture, to scale 4, the smallest. For the large font,
// scale 3 gives 10 and an unknown scale such as 7 gives the 20 of scale 0.
template <typename T> T ByScale(const std::array<T, 5> &table, int scale)
{
    return table[static_cast<size_t>(ScaleIndex(scale))];
}

} // namespace

int FloorPenWidth(int scale)
{
    return ByScale<int>({2, 2, 2, 1, 1}, scale);
}
int FloorLargeFont(int scale)
{
    return ByScale<int>({20, 16, 14, 10, 9}, scale);
}
int FloorSmallFont(int scale)
{
    return ByScale<int>({10, 9, 8, 7, 6}, scale);
}
int FloorRulerBand(int scale)
{
    return ByScale<int>({20, 16, 12, 10, 8}, scale);
}
int FloorUnpackerBox(int scale)
{
    return ByScale<int>({45, 32, 24, 16, 16}, scale);
}
QSize FloorCarrierPicture(int scale)
{
    return ByScale<QSize>({QSize(180, 174), QSize(120, 116), QSize(90, 87), QSize(60, 58), QSize(45, 43)},
                          scale);
}
QSize FloorGripperPicture(int scale)
{
    return ByScale<QSize>({QSize(114, 156), QSize(76, 104), QSize(57, 78), QSize(38, 52), QSize(29, 39)},
                          scale);
}
QSize FloorCargoPicture(int scale)
{
    return ByScale<QSize>({QSize(120, 80), QSize(80, 53), QSize(60, 40), QSize(40, 26), QSize(30, 20)},
                          scale);
}
QSize FloorArrowPicture(int scale)
{
    return ByScale<QSize>({QSize(45, 45), QSize(32, 32), QSize(24, 24), QSize(16, 16), QSize(16, 16)}, scale);
}

// Scheme 0 stands in for an unknown scheme. Schemes 1 and 4 mirror each other: grey ordinary cells
// with white operative ones in scheme 1, white with grey in scheme 4.
QColor SchemeCellColour(int schema, bool operative)
{
    static const std::array<QColor, 5> ordinary = {QColor(206, 255, 206), QColor(192, 192, 192),
                                                   QColor(255, 255, 183), QColor(221, 238, 255),
                                                   QColor(255, 255, 255)};
    static const std::array<QColor, 5> oper = {QColor(140, 255, 140), QColor(255, 255, 255),
                                               QColor(255, 255, 0), QColor(170, 213, 255),
                                               QColor(192, 192, 192)};
    const size_t i = static_cast<size_t>(ScaleIndex(schema));
    return operative ? oper[i] : ordinary[i];
}

QColor SchemeCargoFill(int schema)
{
    return schema == 4 ? QColor(0, 0, 0) : QColor(255, 191, 128);
}

QColor SchemeCargoText(int schema)
{
    return schema == 4 ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

int FloorPlanWidth(const WAREHOUSE &model, const SETUP_PARAMS & /*setup*/)
{
    return model.GetViewWidth() + 10;
}

// The result is in centimetres, not pixels. With LeftVersion the lift lies below the rows and ends
// the plan: 184 is the carrier's 174 cm, as HitTest takes it, and 10 cm of margin.
int FloorPlanHeight(const WAREHOUSE &model, const SETUP_PARAMS &s)
{
    if (s.LeftVersion)
        return model.GetLiftViewY() + 184;
    return model.Size.y * s.PaletaSize.y + s.DistY1 + s.DistanceY + 10;
}

// Gives pixels. With LeftVersion the ruler starts 4 pixels under the carrier's picture; otherwise
// it starts 5 cm under the last row, because CornerY puts the first row at DistY1 + 41 and the
// ruler adds 46.
int CarrierRulerTop(const WAREHOUSE &model, const SETUP_PARAMS &s)
{
    if (s.LeftVersion)
        return s.ScaleDown(model.GetLiftViewY()) + FloorCarrierPicture(s.Scale).height() + 4;
    return s.ScaleDown(model.Size.y * s.PaletaSize.y + s.DistY1 + 46);
}

int GripperRulerTop(const SETUP_PARAMS &s)
{
    return s.ScaleDown(s.LeftVersion ? int(s.DistanceY) : 36);
}

// Takes each direction's ratio of plan (cm) to space (pixels) and keeps the higher scale index, so
// the tighter direction decides. A plan of 2400 by 900 in 1000 by 1000 has ratios 2.4 and 0.9,
// which pick 3 and 0, so scale 3 is used. Scale 4 is the end: a plan with a still larger ratio
// gets it as well.
int ChooseAutoScale(int planW, int planH, int w, int h)
{
    auto pick = [](double ratio) {
        if (ratio > 3.0)
            return 4;
        if (ratio > 2.0)
            return 3;
        if (ratio > 1.5)
            return 2;
        if (ratio > 1.0)
            return 1;
        return 0;
    };
    // The floor of 1 keeps the divisor positive: Render takes the ruler lane off the height, which
    // can leave zero or less in a low frame.
    const double rw = double(planW) / double(std::max(1, w));
    const double rh = double(planH) / double(std::max(1, h));
    return std::max(pick(rw), pick(rh));
}

int FloorLaneHeight(bool showFlags)
{
    return showFlags ? 44 : 4;
}

// Uses the scale already set in the setup, so auto scaling has to be settled before this size
// means anything. The result is in pixels and includes the lane under the plan.
QSize FloorPictureSize(const WAREHOUSE &model, const SETUP_PARAMS &s, bool showFlags)
{
    int width = s.ScaleDown(FloorPlanWidth(model, s));
    if (showFlags) {
        // The gripper's ruler beside the plan, with its labels (the longest is the last).
        const int scale = s.Scale;
        const int along = model.Size.y * s.PaletaSize.y + s.DistY1;
        // GripperRuler labels every 100 cm strictly below its end. A length of 1234 gives 1200,
        // and a length of exactly 1200 gives 1100, because the label at the end itself is not
        // drawn.
        const int last = std::max(0, (along - 1) / 100 * 100);
        const FloorGlyphs &g = FloorGlyphs::For(FloorFontPixels(FloorSmallFont(scale)), Qt::black);
        // Repeats GripperRuler's layout: 4 pixels after the plan, the band, 2 pixels, then the
        // label. If that spacing changes, this sum has to follow or the longest label is cut off.
        width = std::max(width, s.ScaleDown(model.GetViewWidth()) + 4 + FloorRulerBand(scale) + 2 +
                                    g.Width(QString::number(scale == 4 ? last / 100 : last)) + 1);
    }
    return QSize(width, s.ScaleDown(FloorPlanHeight(model, s)) + FloorLaneHeight(showFlags));
}

// ---- the paint box

namespace
{

// The paint box draws no background of its own: the whole floor is copied over it.
class TFloorPaintBox : public QWidget
{
public:
    explicit TFloorPaintBox(TFrameFloor *frame) : QWidget(frame), frame_(frame)
    {
        setObjectName(QStringLiteral("PaintBox1"));
        // Tells Qt that paintEvent covers every pixel, so nothing is erased first. That holds as
        // long as Picture returns an image at least as large as the box.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Without tracking, Qt sends move events just while a button is held, and the coordinate
        // tooltip would stay behind the pointer.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        // The image is drawn whole, but Qt clips the painter to the event's region. That region
        // goes to Picture, which decides from it whether a patch is enough.
        p.drawImage(0, 0, frame_->Picture(e->region()));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const QPoint pt = e->position().toPoint();
        frame_->PaintBox1MouseDown(e->button(), pt.x(), pt.y());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint pt = e->position().toPoint();
        frame_->PaintBox1MouseMove(pt.x(), pt.y());
    }

private:
    TFrameFloor *frame_;
};

} // namespace

// ---- drawing

// One render of one floor: the state a render reads, taken once, and the
// primitives of the canvas the drawing is described in (rectangles whose
// right and bottom edges are exclusive, pens centred on their outline).
struct TFrameFloor::Painter {
    TFrameFloor &f;
    const WAREHOUSE &m;
    SETUP_PARAMS &s;
    const UNPACKER &u;
    QImage &target_;
    QPainter p;
    QRect area; // what the render draws
    bool clipped = false;
    int scale;
    int pen;
    int floor;
    bool left;
    VISUAL_DEVICES dev;
    // Set by Draw; until then, and when the source gives no data, the contents of dev must not be
    // used. DeviceAreas makes a Painter without calling Draw, so AddDeviceAreas must not read dev.
    bool haveDevices = false;
    QColor skin;
    int large; // pixel sizes of the three fonts
    int small;
    int label;
    int width; // of the picture
    int height;

    // The picture is drawn only inside `clip` (the whole picture when it is null):
    // what lies inside comes out exactly as a render of the whole picture draws it.
    Painter(TFrameFloor &frame, QImage &target, const QRect &clip = QRect())
        : f(frame), m(*frame.src_.model), s(*frame.src_.setup), u(*frame.src_.unpacker), target_(target)
    {
        scale = s.Scale;
        pen = FloorPenWidth(scale);
        // A negative floor number draws floor 0; HitTest and CarrierArea do the same, so presses
        // agree with the picture.
        floor = std::max(0, f.floor_);
        left = s.LeftVersion;
        skin = f.src_.skinColour();
        large = FloorFontPixels(FloorLargeFont(scale));
        small = FloorFontPixels(FloorSmallFont(scale));
        label = FloorFontPixels(FloorLargeFont(scale) + 2);
        width = target.width();
        height = target.height();
        clipped = !clip.isNull();
        area = clipped ? clip & target.rect() : target.rect();
        // Has to be no smaller than the widest label, with 6 * large allowing for the text.
        // CargoLabel skips a label by this distance and AddDeviceAreas sizes the gripper's cargo
        // by it, so too small a value would leave label edges missing or stale after a patch.
        reach = std::max({px(s.CargoWidth), px(s.CargoHeight), 6 * large,
                          FloorCargoPicture(scale).width() / 2 + 1, FloorCargoPicture(scale).height() / 2 + 1});
    }

    // Pixels a pen straddling an outline may reach past its rectangle, and more.
    static constexpr int Slack = 4;
    int reach; // the furthest a cargo label reaches from its centre (pixels)

    int px(int v) const { return s.ScaleDown(v); }
    // Whether a rectangle may reach into what is drawn at all: most of a large
    // warehouse lies outside a narrow frame, and a device's move redraws a small part.
    bool Visible(int x1, int y1, int x2, int y2) const
    {
        return x2 >= area.left() - Slack && y2 >= area.top() - Slack && x1 <= area.right() + Slack &&
               y1 <= area.bottom() + Slack;
    }

    // Rounds down where C++ division rounds towards zero: FloorDiv(-1, 100) is -1, while -1 / 100
    // is 0. The divisor b must be positive.
    static int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    // Calls visit(place) for the shown grid places of the floor in list order. With
    // Build's layout only the rows and places near what is drawn are visited (the
    // rest would fail Visible anyway); any other list is walked whole.
    template <typename F> void ForFloorPlaces(F &&visit)
    {
        auto shown = [&](const PALETA &place) { return place.Pos.z == floor && place.Kind != PALETA::KindUnused; };
        const int w = s.PaletaSize.x, h = s.PaletaSize.y;
        // The sizes are tested first because they are divisors in the lambda. If either is not
        // positive or the list is not regular, ranged is false and the full walk at the end does
        // the work.
        const bool ranged = w > 0 && h > 0 && m.WithRegularPlaces([&](const PALETA *places, int count) {
            const int margin = reach + 2 * Slack;
            // The limits in centimetres are widened by the label reach and a whole cell, so
            // rounding in the scaling cannot lose a place at the border. Visiting too many places
            // costs a little time; missing one would leave a hole in a patch.
            const int cmL = s.ScaleUp(area.left() - margin) - w, cmR = s.ScaleUp(area.right() + margin) + w;
            const int cmT = s.ScaleUp(area.top() - margin) - h, cmB = s.ScaleUp(area.bottom() + margin) + h;
            // Solves CornerX for the column. With cells 100 wide and DistanceX 250, a left limit
            // of 480 gives FloorDiv(230, 100) = 2, so the walk starts at column 2.
            const int x0 = std::max(0, FloorDiv(cmL - s.DistanceX, w));
            const int x1 = std::min(m.Size.x - 1, FloorDiv(cmR - s.DistanceX, w) + 1);
            // Rows counted from the top of the plan (CornerY).
            const int top = left ? int(s.DistanceY) : s.DistY1 + 41;
            const int r0 = FloorDiv(cmT - top, h) - 1, r1 = FloorDiv(cmB - top, h) + 1;
            // With LeftVersion row 0 is the lowest on the plan, so the range is turned over: with
            // 10 rows, plan rows 2 to 4 are model rows 5 to 7. The loop still climbs, which keeps
            // the list order.
            const int y0 = std::max(0, left ? s.Size.y - 1 - r1 : r0);
            const int y1 = std::min(m.Size.y - 1, left ? s.Size.y - 1 - r0 : r1);
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y) {
                    const int i = m.IndexOf(x, y, floor);
                    if (i < 0 || i >= count)
                        continue;
                    const PALETA &place = places[i];
                    // The position is compared as well, so an entry that does not sit at its
                    // computed index is not drawn in another's stead.
                    if (place.Pos == WHPOS(x, y, floor) && shown(place))
                        visit(place);
                }
        });
        if (!ranged)
            m.ForEachPlace([&](const PALETA &place) {
                if (shown(place))
                    visit(place);
            });
    }
    static const FloorGlyphs &Glyphs(int pixels, const QColor &ink) { return FloorGlyphs::For(pixels, ink); }

    void Rect(int x1, int y1, int x2, int y2, const QColor &fill, const QColor &line, int width)
    {
        FloorRect(p, x1, y1, x2, y2, fill, line, width);
    }

    void HLine(int x1, int x2, int y, const QColor &c)
    {
        if (x2 < x1)
            std::swap(x1, x2);
        // The larger x is exclusive: HLine(10, 14, ...) fills pixels 10 to 13. VLine treats y in
        // the same way.
        p.fillRect(QRect(x1, y, x2 - x1, 1), c);
    }
    void VLine(int x, int y1, int y2, const QColor &c)
    {
        if (y2 < y1)
            std::swap(y1, y2);
        p.fillRect(QRect(x, y1, 1, y2 - y1), c);
    }

    // ---- places

    int CornerX(const PALETA &place) const
    {
        // Grid places have x of 0 or more; the zones and the unpacker have a negative x. The
        // unpacker falls to LoadingPosX and so shares the first zone's column.
        if (place.Pos.x >= 0)
            return place.Pos.x * s.PaletaSize.x + s.DistanceX;
        return place.Pos.IsLoading2() ? int(s.Loading2PosX) : int(s.LoadingPosX);
    }
    int CornerY(const PALETA &place) const
    {
        // With LeftVersion rows are stacked upwards. For 10 rows of 130 cm and DistanceY 50, row 0
        // starts at 9 * 130 + 50 = 1220 and row 9 at 50. HitTest repeats this formula and has to
        // change with it.
        if (place.Pos.x >= 0)
            return left ? (s.Size.y - place.Pos.y - 1) * s.PaletaSize.y + s.DistanceY
                        : place.Pos.y * s.PaletaSize.y + s.DistY1 + 41;
        if (place.Pos.IsLoading2())
            return s.GetLoading2ViewY();
        if (place.Pos.IsUnpacker())
            return s.GetUnpackerViewY();
        return s.GetLoadingViewY();
    }

    bool Operative(const PALETA &place) const
    {
        return f.options_.ShowOperative && s.UseOperative && place.IsOperativePlace(s);
    }

    // Keeps one ready cell of each kind, since a gradient is costly to draw for every place. The
    // check covers size and scale but not colour: a new scheme shows because SetOptions calls
    // FrameResize, which drops both cells. A scheme changed by another way would keep the old
    // colour.
    const QImage &GradientCell(bool operative, const QColor &colour)
    {
        QImage &cell = operative ? f.cellOperative_ : f.cellOrdinary_;
        const int w = px(s.PaletaSize.x), h = px(s.PaletaSize.y);
        if (cell.isNull() || cell.width() != w || cell.height() != h || f.cellScale_ != scale) {
            // One scale value serves both images, so both go when it changes. Otherwise the second
            // cell could pass for one drawn at the new scale.
            if (f.cellScale_ != scale) {
                f.cellOrdinary_ = QImage();
                f.cellOperative_ = QImage();
                f.cellScale_ = scale;
            }
            cell = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
            cell.fill(FloorColours::Frame);
            QPainter cp(&cell);
            const QRect inner(1, 1, std::max(0, w - 3), std::max(0, h - 3));
            if (scale == 0)
                FillGradientWide(cp, inner, colour);
            else
                FillGradient(cp, inner, colour);
            FloorRect(cp, 1, 1, w - 1, h - 1, QColor(), Qt::black, pen);
        }
        return cell;
    }

    void Cell(const PALETA &place)
    {
        const int a = CornerX(place), b = CornerY(place);
        const bool operative = Operative(place);
        const QColor colour = SchemeCellColour(f.options_.Schema, operative);
        // The far edges are scaled from the sum in centimetres, not from x1 plus a scaled width.
        // The next cell scales the same number for its near edge, so rounding opens no gap between
        // neighbours.
        const int x1 = px(a), y1 = px(b), x2 = px(a + s.PaletaSize.x), y2 = px(b + s.PaletaSize.y);
        if (!Visible(x1, y1, x2, y2))
            return;
        if (!f.options_.Gradient) {
            Rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, place.Problem ? FloorColours::Problem : colour, Qt::black,
                 pen);
        } else {
            p.drawImage(x1, y1, GradientCell(operative, colour));
        }
        // The marks share one rectangle, so the last one drawn wins: the fetch source covers the
        // clicked place, which covers the selection.
        const int w = pen + 1;
        if (place.Pos == f.selection_)
            Rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, QColor(), FloorColours::Selection, w);
        if (place.Pos == TFrameFloor::ClickedPlace)
            Rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, QColor(), FloorColours::Clicked, w);
        if (place.Pos == m.FetchSource)
            Rect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, QColor(), FloorColours::FetchSource, w);
    }

    // ---- cargo labels

    void CargoLabel(const PALETA &place, int cx, int cy, bool gripper)
    {
        // Draws the cargo centred on (cx, cy), given in centimetres. The gripper, the zones and
        // the unpacker count as special: they keep their own label colour and are not flagged as
        // misplaced.
        const int n = place.Cargo.Number;
        const bool special = gripper || place.Pos.IsUnpacker() || place.Pos.IsLoadingZone();
        bool misplaced = false;
        if (f.options_.ShowOperative && s.UseOperative) {
            const bool op = place.IsOperativePlace(s);
            // Numbers up to and including MaxOperativeCargo belong in operative places and higher
            // ones outside them. A mismatch either way is marked in red, if both the view and the
            // setup have the operative zone switched on.
            misplaced = (op && n > MaxOperativeCargo) || (!op && n <= MaxOperativeCargo);
        }
        const int schema = f.options_.Schema;
        const int pcx = px(cx), pcy = px(cy);
        if (!Visible(pcx - reach, pcy - reach, pcx + reach, pcy + reach))
            return;
        // Schemes 3 and 4 draw a plain box with the number and no cargo picture. The colours come
        // from the scheme, and a misplaced cargo turns its text red, whereas the other schemes
        // turn the label's background red.
        if (schema == 3 || schema == 4) {
            const int x1 = px(cx - s.CargoWidth / 2) + 1, x2 = px(cx + s.CargoWidth / 2) - 1;
            const int y1 = px(cy - s.CargoHeight / 2) + 1, y2 = px(cy + s.CargoHeight / 2) - 1;
            Rect(x1, y1, x2, y2, SchemeCargoFill(schema), SchemeCargoText(schema), 1);
            const QColor ink = misplaced && !special ? QColor(255, 0, 0) : SchemeCargoText(schema);
            Glyphs(large, ink)
                .DrawCentred(p, QRect(x1, y1, x2 - x1, y2 - y1),
                             n < 1 ? QStringLiteral("?") : QString::number(n));
            return;
        }
        const QImage &cargo = FloorStamps::Cargo(scale);
        p.drawImage(pcx - cargo.width() / 2, pcy - cargo.height() / 2, cargo);
        QString text;
        // A number below 1 shows as a question mark. Cargo 57 in the first zone with a box number
        // of 3 reads "57/3"; with box number 0 it reads "57". The spaces around the text pad the
        // label box.
        if (n < 1)
            text = QStringLiteral(" ? ");
        else if (place.Pos.IsLoading1() && m.LoadingAreaBoxNum != 0)
            text = QStringLiteral(" %1/%2 ").arg(n).arg(int(m.LoadingAreaBoxNum));
        else
            text = QStringLiteral(" %1 ").arg(n);
        QColor fill = Qt::white, ink = Qt::black;
        if (special) {
            fill = FloorColours::SpecialLabel;
        } else if (misplaced) {
            fill = QColor(255, 0, 0);
            ink = Qt::white;
        }
        const FloorGlyphs &g = Glyphs(large, ink);
        const int tw = g.Width(text), th = g.Height();
        const QRect box(pcx - tw / 2, pcy - th / 2, tw, th);
        // QRect::right() is the last pixel inside, while Rect takes an exclusive edge. A box at 10
        // with width 20 has right() 29, and 30 is passed.
        Rect(box.left(), box.top(), box.right() + 1, box.bottom() + 1, fill, Qt::black, 1);
        g.Draw(p, box.left(), box.top(), text);
    }

    void PlaceLabel(const PALETA &place) { CargoLabel(place, place.GetViewX(s), place.GetViewY(s), false); }

    // ---- special places of floor 0

    void LoadingZone(const PALETA &zone, int posX, const QString &caption, bool withCaption)
    {
        // The strip of track joins the zone to the rows: to their lower end with LeftVersion,
        // otherwise to 3 cm before the first row. Either end may be the upper one, so they are
        // sorted before drawing.
        const int top = CornerY(zone);
        const int end = left ? m.Size.y * s.PaletaSize.y + s.DistanceY : s.DistY1 + 38;
        const int y1 = std::min(top, end), y2 = std::max(top, end);
        Rect(px(posX) + 1, px(y1) + 1, px(posX + s.PaletaSize.x) - 1, px(y2) - 1, FloorColours::Track,
             Qt::black, pen);
        Cell(zone);
        if (withCaption)
            Glyphs(small, FloorColours::Frame).Draw(p, px(posX) + 4, px(top) + 2, caption);
    }

    void UnpackerPlace()
    {
        const PALETA &place = m.UnpackerPlace;
        const int a = CornerX(place), top = CornerY(place);
        const QColor ordinary = SchemeCellColour(f.options_.Schema, false);
        // Fills the whole cell first, without an outline, since Cell insets its own rectangle by a
        // pixel.
        Rect(px(a), px(top), px(a + s.PaletaSize.x), px(top + s.PaletaSize.y), ordinary, QColor(), 0);
        Cell(place);
        const int t = FloorUnpackerBox(scale);
        // The box stands left of the loading column, about one unit t wide and two high. The upper
        // half holds the operation's number and the lower half the arrow.
        const int bx1 = px(s.LoadingPosX) - t + 3, bx2 = px(s.LoadingPosX) + 1;
        const int by1 = px(top) + 1, by2 = px(top) + 2 * t - 1;
        const bool fault = haveDevices && dev.unpackerFault;
        Rect(bx1, by1, bx2, by2, fault ? FloorColours::UnpackerFault : FloorColours::UnpackerIdle, QColor(),
             0);
        // While the unpacker runs, the active operation's number is red and the arrow is drawn
        // just in the BlinkOn phase. At rest the number comes from the done operation, in white,
        // and the arrow stays.
        const bool running = u.IsRunning(s.UseRaspak);
        const UNPACKER_OP op = running ? u.active : u.done;
        if (!running || m.BlinkOn) {
            const QImage &arrow = u.active.unload ? FloorStamps::Up(scale) : FloorStamps::Down(scale);
            p.drawImage(px(s.LoadingPosX) - t + 2, px(top) + t - 2, arrow);
        }
        Glyphs(large, running ? QColor(255, 0, 0) : QColor(255, 255, 255))
            .DrawCentred(p, QRect(bx1, by1, t, t), QString::number(op.Number(s.UseRaspak)));
    }

    // ---- rulers

    // The six codes of a record in whole centimetres: left stop, temp, slow, right stop, temp, slow.
    static std::array<int, 6> RecordCm(const SETPOINT_RECORD &r, LT_CALIB lt)
    {
        return {
            int(std::trunc(lt.CodeToPos(r.Left.StopCode))),  int(std::trunc(lt.CodeToPos(r.Left.TempCode))),
            int(std::trunc(lt.CodeToPos(r.Left.SlowCode))),  int(std::trunc(lt.CodeToPos(r.Right.StopCode))),
            int(std::trunc(lt.CodeToPos(r.Right.TempCode))), int(std::trunc(lt.CodeToPos(r.Right.SlowCode)))};
    }

    QColor LabelInk() const { return IsDarkColor(skin) ? Qt::white : Qt::black; }

    void CarrierRuler()
    {
        const int b = FloorRulerBand(scale);
        const int L = m.GetViewWidth();
        const int T = CarrierRulerTop(m, s);
        Rect(0, T, px(L), T + b, Qt::white, Qt::black, 1);
        // Shades every second metre: 100 to 200, 300 to 400 and so on. The last band is cut at the
        // ruler's end.
        for (int v = 100; v <= L; v += 200)
            p.fillRect(QRect(px(v), T + 1, px(std::min(v + 100, L)) + 1 - px(v), b - 2),
                       FloorColours::RulerBand);
        if (haveDevices && IsSetpointValid(dev.carrierSetpoint)) {
            const auto cm = RecordCm(dev.carrierSetpoint, dev.carrierLt);
            // The 36 cm is also the gripper picture's offset from the carrier's X in Carrier, so
            // the ranges line up with the gripper's left edge rather than with X itself.
            auto at = [&](int v) { return px(v + 36); };
            const int half = b / 2;
            // Upper half: the block towards the lift.
            Span(at(cm[0]), at(cm[2]), T, T + half, FloorColours::RangeSlow);
            // Starts a pixel early so that no white line shows between the two colours. With left
            // stop 300, slow 310 and temp 350, the slow colour runs from 300 to 310 and the temp
            // colour from there to 350.
            Span(at(cm[2]) - 1, at(cm[1]), T, T + half, FloorColours::RangeTemp);
            // Lower half: the block away from the lift.
            Span(at(cm[5]), at(cm[3]), T + half - 1, T + b, FloorColours::RangeSlow);
            Span(at(cm[4]), at(cm[5]) + 1, T + half - 1, T + b, FloorColours::RangeTemp);
        }
        const FloorGlyphs &g = Glyphs(small, LabelInk());
        // A tick falls every 10 cm, longer at 50 and labelled at 100. Scale 4 is too tight for the
        // short ticks, so it drops them and labels in metres: 300 reads "3".
        for (int n = 0; n <= L; n += 10) {
            const int x = px(n);
            if (x > width)
                break;
            if (n % 100 == 0) {
                VLine(x, T, T + b + 5, Qt::black);
                const QString text = QString::number(scale == 4 ? n / 100 : n);
                const int w = g.Width(text);
                // Labels are centred on their tick, except the first, half of which would fall off
                // the left edge.
                g.Draw(p, n == 0 ? x : x - w / 2, T + b + 3, text);
            } else if (n % 50 == 0) {
                VLine(x, T + b - 4, T + b + 5, Qt::black);
            } else if (scale <= 3) {
                VLine(x, T + b - 2, T + b + 2, Qt::black);
            }
        }
        if (haveDevices && dev.carrierFlagPos > 0) {
            const int x = px(dev.carrierFlagPos);
            VLine(x, T, T + b, QColor(255, 0, 0));
            p.drawImage(x + 1, T + 3, FloorStamps::Flag());
        }
    }

    void GripperRuler()
    {
        const int b = FloorRulerBand(scale);
        const int X0 = px(m.GetViewWidth()) + 4;
        const int R = GripperRulerTop(s);
        const int B = m.Size.y * s.PaletaSize.y + s.DistY1;
        const int S = px(B) + R;
        // With LeftVersion position 0 is at the bottom and positions grow upwards. With R 40 and a
        // ruler 600 pixels long, a position 100 pixels along is drawn at y 540, and at y 140 in
        // the other layout.
        auto at = [&](int v) { return left ? S - px(v) : R + px(v); };
        Rect(X0, R, X0 + b, S + 1, Qt::white, Qt::black, 1);
        for (int v = 100; v < B; v += 200) {
            const int y1 = at(v), y2 = at(std::min(v + 100, B));
            p.fillRect(QRect(X0 + 1, std::min(y1, y2), b - 2, std::abs(y2 - y1) + 1),
                       FloorColours::RulerBand);
        }
        if (haveDevices && IsSetpointValid(dev.gripperSetpoint)) {
            const auto cm = RecordCm(dev.gripperSetpoint, dev.gripperLt);
            const int half = b / 2;
            // Pixels count downwards, so one step along the ruler is -1 in y when positions grow
            // upwards.
            const int further = left ? -1 : 1; // one pixel further along the ruler
            VSpan(X0, X0 + half, at(cm[0]), at(cm[2]), FloorColours::RangeSlow);
            VSpan(X0, X0 + half, at(cm[2]) + further, at(cm[1]), FloorColours::RangeTemp);
            VSpan(X0 + half, X0 + b, at(cm[5]), at(cm[3]), FloorColours::RangeSlow);
            VSpan(X0 + half, X0 + b, at(cm[4]), at(cm[5]) + further, FloorColours::RangeTemp);
        }
        const FloorGlyphs &g = Glyphs(small, LabelInk());
        // The end B itself gets no tick. FloorPictureSize relies on this when it works out the
        // last label.
        for (int n = 0; n < B; n += 10) {
            const int y = at(n);
            if (n % 100 == 0) {
                HLine(X0 + 1, X0 + b + 1, y, Qt::black);
                const QString text = QString::number(scale == 4 ? n / 100 : n);
                g.Draw(p, X0 + b + 2, y - g.Height() / 2, text);
            } else if (n % 50 == 0) {
                HLine(X0 + b - 5, X0 + b + 5, y, Qt::black);
            } else if (scale <= 3) {
                HLine(X0 + b - 2, X0 + b + 2, y, Qt::black);
            }
        }
    }

    // A range along the carrier ruler: x from one edge to the other, both included.
    void Span(int x1, int x2, int y1, int y2, const QColor &c)
    {
        if (x2 < x1)
            std::swap(x1, x2);
        p.fillRect(QRect(x1, y1, x2 - x1 + 1, y2 - y1), c);
    }
    // A range across: y from one edge to the other, both included.
    void VSpan(int x1, int x2, int y1, int y2, const QColor &c)
    {
        if (y2 < y1)
            std::swap(y1, y2);
        p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1 + 1), c);
    }

    // ---- the carrier, the floor label

    // The gripper's picture top (cm) with the gripper at Y.
    int GripperTop(int Y) const
    {
        // The gripper moves up the plan with LeftVersion and down otherwise. With the lift at 1300
        // and Y 136, its top is at 1200 or at 1418. HitTest and CarrierArea hold the same formula
        // and must stay in step.
        const int lift = m.GetLiftViewY();
        return left ? lift - (Y - 36) : lift + (Y - 36) + 18;
    }
    // The centre (cm) of the cargo the gripper holds, with the carrier at X and the gripper's top at G.
    QPoint GripperCargoCentre(int X, int G) const
    {
        return {X + 35 + s.CargoWidth / 2, left ? G + 22 + s.CargoHeight / 2 : G + 59 + s.CargoHeight / 2};
    }

    // Draws the carrier first, the gripper over it and the held cargo on top. Draw calls it just
    // when the carrier is on this floor with a position other than 0.
    void Carrier()
    {
        const int X = f.carrierX_, Y = f.gripperY_;
        p.drawImage(px(X - 20), px(m.GetLiftViewY()), FloorStamps::Carrier(scale, !left));
        const int G = GripperTop(Y);
        p.drawImage(px(X + 36), px(G), FloorStamps::Gripper(scale, !left));
        if (m.Gripper.Cargo.Number != 0) {
            const QPoint c = GripperCargoCentre(X, G);
            CargoLabel(m.Gripper, c.x(), c.y(), true);
        }
    }

    // What the devices may change on this floor with the carrier at X and the gripper
    // at Y, added to `areas`: the carrier, the gripper and its cargo, both rulers with
    // their ranges and the flag, the unpacker's box. The rest of the floor is the same
    // whatever they do.
    void AddDeviceAreas(std::vector<QRect> &areas, int X, int Y) const
    {
        if (f.carrierFloor_ == floor) {
            if (X != 0) {
                QRect r(QPoint(px(X - 20), px(m.GetLiftViewY())), FloorStamps::Carrier(scale, !left).size());
                const int G = GripperTop(Y);
                r |= QRect(QPoint(px(X + 36), px(G)), FloorStamps::Gripper(scale, !left).size());
                const QPoint c = GripperCargoCentre(X, G);
                // Added whether or not the gripper holds a cargo now, because the one it held in
                // the last picture may have to be wiped out.
                r |= QRect(px(c.x()) - reach, px(c.y()) - reach, 2 * reach + 1, 2 * reach + 1);
                AddArea(areas, r);
            }
            if (f.options_.ShowFlags) {
                const int b = FloorRulerBand(scale);
                const int T = CarrierRulerTop(m, s);
                const int below = std::max(2 * small, FloorStamps::Flag().height());
                // Takes the full width, since a moved range or flag can lie anywhere along it. The
                // height below the band leaves room for the tick labels and for the flag's
                // picture.
                AddArea(areas, QRect(0, T, width, b + below));
                const int X0 = px(m.GetViewWidth()) + 4;
                const int R = GripperRulerTop(s);
                const int S = px(m.Size.y * s.PaletaSize.y + s.DistY1) + R;
                AddArea(areas, QRect(QPoint(X0, std::min(R, S) - small), QPoint(width, std::max(R, S) + small)));
            }
        }
        // Does not depend on X and Y: the number, the fault colour and the blinking arrow can
        // change while the carrier stands still.
        if (floor == 0 && s.UseRaspak) {
            const PALETA &place = m.UnpackerPlace;
            const int a = CornerX(place), top = CornerY(place);
            const int t = FloorUnpackerBox(scale);
            const int x1 = std::min(px(a), px(s.LoadingPosX) - t) - reach;
            const int x2 = std::max(px(a + s.PaletaSize.x), px(s.LoadingPosX) + 2) + reach;
            const int y1 = px(top) - reach;
            const int y2 =
                std::max(px(top + s.PaletaSize.y), px(top) + 2 * t + FloorArrowPicture(scale).height()) + reach;
            AddArea(areas, QRect(QPoint(x1, y1), QPoint(x2, y2)));
        }
    }

    // Adds r (with room for the pens) to areas that never overlap: their union cut into
    // bands, so that a ruler the floor's width long and a device that meets it do not grow
    // into the rectangle that holds both (most of a large floor).
    void AddArea(std::vector<QRect> &areas, QRect r) const
    {
        r = r.adjusted(-Slack, -Slack, Slack, Slack) & target_.rect();
        if (r.isEmpty())
            return;
        // A QRegion hands its union back as rectangles that do not overlap, so Picture draws no
        // pixel twice.
        QRegion all(r);
        for (const QRect &a : areas)
            all += a;
        areas.assign(all.begin(), all.end());
    }

    void FloorLabel()
    {
        // The box is sized for one digit, and floors are shown counting from 1. It stands at the
        // top with LeftVersion and otherwise 64 cm above the plan's lower edge.
        const FloorGlyphs &g = Glyphs(label, Qt::black);
        const int w = g.Width(QStringLiteral(" 9 ")), h = g.Height();
        const int x = 8, y = left ? 8 : px(FloorPlanHeight(m, s) - 64);
        Rect(x, y, x + w, y + h, FloorColours::FloorLabel, Qt::black, 1);
        g.DrawCentred(p, QRect(x, y, w, h), QString::number(floor + 1));
    }

    void Draw()
    {
        // The source is tested before it is called. Without it, or when it returns false, the
        // drawing goes on without setpoint ranges, flag and fault colour.
        haveDevices = f.src_.devices && f.src_.devices(dev);
        if (!clipped)
            target_.fill(skin);
        p.begin(&target_);
        // A patch has to leave the rest of the stored image alone, so the clip is set before the
        // background is filled. The steps below are the same for both kinds of render.
        if (clipped) {
            p.setClipRect(area);
            p.fillRect(area, skin);
        }
        const int planW = FloorPlanWidth(m, s), planH = FloorPlanHeight(m, s);
        if (f.options_.Ramka)
            Rect(0, 0, px(planW), px(planH), FloorColours::Frame, Qt::black, 1);

        // The order of these steps is the stacking order: zones and cells lowest, the lift's track
        // over them, then the carrier and rulers, and the labels on top.
        if (floor == 0) {
            // The first zone gets its caption just when a second zone is in use and the two need
            // telling apart.
            LoadingZone(m.Loading1, s.LoadingPosX, QStringLiteral("П1"), s.UseLoading2);
            if (s.UseRaspak)
                UnpackerPlace();
            if (s.UseLoading2)
                LoadingZone(m.Loading2, s.Loading2PosX, QStringLiteral("П2"), true);
        }
        ForFloorPlaces([&](const PALETA &place) { Cell(place); });

        const int lift = m.GetLiftViewY();
        const int trackBottom = px(s.DistY1 + lift + 36);
        Rect(1, px(lift), px(m.GetViewWidth()), trackBottom + 1, FloorColours::Track, Qt::black, pen);
        Rect(3, px(lift) + 2, px(210), trackBottom - 1, FloorColours::Shaft, Qt::black, 1);

        if (f.carrierFloor_ == floor) {
            // A carrier position of 0 means there is no carrier to draw; the rulers are drawn all
            // the same.
            if (f.carrierX_ != 0)
                Carrier();
            if (f.options_.ShowFlags) {
                CarrierRuler();
                GripperRuler();
            }
        }
        if (floor == 0) {
            if (m.Loading1.HasCargo())
                PlaceLabel(m.Loading1);
            if (s.UseLoading2 && m.Loading2.HasCargo())
                PlaceLabel(m.Loading2);
            if (s.UseRaspak && m.UnpackerPlace.HasCargo())
                PlaceLabel(m.UnpackerPlace);
        }
        FloorLabel();
        // A second walk, because a label may reach beyond its cell and the next cell drawn would
        // cover it. It also puts the labels above the carrier. The number 0 means an empty place,
        // while a negative one is still shown, as a question mark.
        ForFloorPlaces([&](const PALETA &place) {
            if (place.Cargo.Number != 0)
                PlaceLabel(place);
        });
        p.end();
    }
};

// ---- the frame

TFrameFloor::TFrameFloor(QWidget *owner, const VISUAL_SOURCES &sources)
    : QWidget(owner), src_(sources.Resolved())
{
    setObjectName(QStringLiteral("FrameFloor"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    PaintBox1 = new TFloorPaintBox(this);
}

TFrameFloor::~TFrameFloor() = default;

void TFrameFloor::SetOptions(bool showFlags, bool ramka, int schema, bool gradient, bool showOperative,
                             bool aproximate)
{
    SetOptions(VISUAL_OPTIONS{showFlags, ramka, schema, gradient, showOperative, aproximate});
}

// Drops the stored picture and cells, so the next paint is a full render with the new options. It
// does not itself ask for that paint.
void TFrameFloor::SetOptions(const VISUAL_OPTIONS &options)
{
    options_ = options;
    FrameResize();
}

void TFrameFloor::SetSelection(int x, int y, int z)
{
    selection_ = WHPOS(x, y, z);
    PaintBox1->update();
}

// Draws the whole floor and returns the stored image, which the next render or patch overwrites.
// Sizes are held at 1 or more, since QImage cannot be painted on with no pixels.
const QImage &TFrameFloor::Render()
{
    const QSize size(std::max(1, width()), std::max(1, height()));
    if (bitmap_.size() != size)
        FrameResize();
    if (bitmap_.isNull()) {
        // Writes the scale into the setup itself, before Painter reads it. This happens just when
        // the image is made anew, so the scale stays put between ordinary repaints. The lane of
        // the lower ruler is taken off the height first.
        if (src_.setup->AutoScale)
            src_.setup->Scale = ChooseAutoScale(FloorPlanWidth(*src_.model, *src_.setup),
                                                FloorPlanHeight(*src_.model, *src_.setup), size.width(),
                                                size.height() - FloorLaneHeight(options_.ShowFlags));
        bitmap_ = QImage(size, QImage::Format_RGB32);
    }
    Painter painter(*this, bitmap_);
    painter.Draw();
    ++renders_;
    Painted();
    return bitmap_;
}

void TFrameFloor::Painted()
{
    painted_ = {carrierX_, gripperY_, carrierFloor_, floor_, src_.setup->Scale};
}

// Says whether the stored image can be patched. The positions of carrier and gripper are left out,
// as their change is what a patch repairs; another size, floor, carrier floor or scale alters the
// picture everywhere.
bool TFrameFloor::PictureHolds() const
{
    const QSize size(std::max(1, width()), std::max(1, height()));
    return !bitmap_.isNull() && bitmap_.size() == size && painted_.carrierFloor == carrierFloor_ &&
           painted_.floor == floor_ && painted_.scale == src_.setup->Scale;
}

std::vector<QRect> TFrameFloor::DeviceAreas()
{
    // Starts from the parts asked for earlier, so that several moves before one paint lose none of
    // them. The painted position is added to wipe the old drawing and the present one to draw the
    // new.
    std::vector<QRect> areas = asked_;
    Painter painter(*this, bitmap_);
    painter.AddDeviceAreas(areas, painted_.carrierX, painted_.gripperY);
    painter.AddDeviceAreas(areas, carrierX_, gripperY_);
    return areas;
}

// To be called after a device has changed. It changes no pixels: it notes the parts in asked_ and
// lets the paint event bring Picture to draw them.
void TFrameFloor::UpdateDevices()
{
    if (!PictureHolds()) {
        PaintBox1->update();
        return;
    }
    asked_ = DeviceAreas();
    for (const QRect &r : asked_)
        PaintBox1->update(r);
}

const QImage &TFrameFloor::Picture(const QRegion &region)
{
    // The paint system may join the parts asked for into their bounding rectangle; a
    // paint of anything more (an expose, a repaint of the whole box) draws the whole floor.
    QRect asked;
    for (const QRect &r : asked_)
        asked |= r;
    // The region is held against the bounding rectangle of the parts. With parts of 10 by 10 at
    // (0, 0) and (50, 50), a paint of the joined 60 by 60 is still patched, and one pixel more
    // brings a full render.
    if (asked_.empty() || !PictureHolds() || !(region - QRegion(asked)).isEmpty()) {
        asked_.clear();
        return Render();
    }
    // Worked out again, because the devices may have moved since the paint was asked for. It has
    // to come before asked_ is cleared and before Painted, as it reads both the parts and the old
    // position.
    const std::vector<QRect> areas = DeviceAreas();
    asked_.clear();
    // Each part drawn alone, as the whole floor draws it there; the parts never overlap.
    for (const QRect &clip : areas) {
        // Widened before multiplying, so that the product is not worked out in int.
        partialPixels_ += static_cast<long long>(clip.width()) * clip.height();
        Painter painter(*this, bitmap_, clip);
        painter.Draw();
    }
    ++partialRenders_;
    Painted();
    return bitmap_;
}

// Drops the stored images; no widget changes size here. The -1 matches no scale in use, so the
// gradient cells are built afresh too.
void TFrameFloor::FrameResize()
{
    bitmap_ = QImage();
    cellOrdinary_ = QImage();
    cellOperative_ = QImage();
    cellScale_ = -1;
}

void TFrameFloor::resizeEvent(QResizeEvent *)
{
    // The box fills the frame, so its pixels are those of the image, which Render sizes by the
    // frame.
    PaintBox1->setGeometry(rect());
    FrameResize();
}

// Finds what lies under a pixel, the first match winning: the special places on floor 0, then the
// grid, then the devices. Places come before the carrier, so a pallet that it covers can still be
// pressed.
FLOOR_HIT TFrameFloor::HitTest(int x, int y, Qt::MouseButton button) const
{
    const WAREHOUSE &m = *src_.model;
    const SETUP_PARAMS &s = *src_.setup;
    const int cx = s.ScaleUp(x), cy = s.ScaleUp(y);
    const int f = std::max(0, floor_);
    FLOOR_HIT hit;
    auto take = [&](const PALETA &place) {
        hit.kind = FLOOR_HIT::Place;
        // The walk hands out constant places and the callbacks take a changeable one. The pointer
        // leads into the model, so a write through it changes the model.
        hit.place = const_cast<PALETA *>(&place);
        return hit;
    };
    if (f == 0) {
        // The unpacker answers just to a right press with a menu attached; other presses go on to
        // the tests below.
        if (s.UseRaspak && button == Qt::RightButton && onPopup_ && m.UnpackerPlace.HitTest(cx, cy, 0, s))
            return take(m.UnpackerPlace);
        if (m.Loading1.HitTest(cx, cy, 0, s))
            return take(m.Loading1);
        // Zone 2 is drawn only while it is in use, so only then can it be hit.
        if (s.UseLoading2 && m.Loading2.HitTest(cx, cy, 0, s))
            return take(m.Loading2);
    }
    {
        const PALETA *found = nullptr;
        m.ForEachPlace([&](const PALETA &place) {
            // The walk has no early end, so later places are passed over once one is found. Both
            // edges of a cell count as inside: with cells 100 wide from 250, x 350 belongs to
            // columns 0 and 1, and the earlier in the list wins.
            if (found || place.Pos.z != f)
                return;
            const int a = place.Pos.x * s.PaletaSize.x + s.DistanceX;
            const int b = s.LeftVersion ? (s.Size.y - place.Pos.y - 1) * s.PaletaSize.y + s.DistanceY
                                        : place.Pos.y * s.PaletaSize.y + s.DistY1 + 41;
            if (cx >= a && cx <= a + s.PaletaSize.x && cy >= b && cy <= b + s.PaletaSize.y)
                found = &place;
        });
        if (found)
            return take(*found);
    }
    if (carrierFloor_ == f) {
        const int X = carrierX_, Y = gripperY_, lift = m.GetLiftViewY();
        // The gripper's picture where it is drawn, 156 cm tall.
        const int G = s.LeftVersion ? lift - (Y - 36) : lift + (Y - 36) + 18;
        // The extents, 114 by 156 and 180 by 174, are the scale 0 picture sizes read as
        // centimetres.
        const bool onGripper = X + 36 < cx && cx < X + 150 && G < cy && cy < G + 156;
        const bool onCarrier = X < cx && cx < X + 180 && lift < cy && cy < lift + 174;
        bool onRuler = false;
        if (options_.ShowFlags) {
            const int width = s.ScaleDown(m.GetViewWidth());
            // Both rulers where they are drawn, in either layout side.
            const int t = CarrierRulerTop(m, s);
            const int r = GripperRulerTop(s);
            // The rulers are tested in pixels, using x and y rather than cx and cy, because their
            // band is laid out in pixels.
            onRuler = (x < width && t < y && y < t + 20) ||
                      (width + 4 < x && x < width + 24 && r < y &&
                       y < r + s.ScaleDown(m.Size.y * s.PaletaSize.y + s.DistY1));
        }
        if (onGripper || onCarrier || onRuler)
            hit.kind = FLOOR_HIT::Ignored;
    }
    return hit;
}

// The pixels taken up by the carrier and gripper pictures, without cargo and rulers. Empty under
// the conditions in which Draw leaves the carrier out.
QRect TFrameFloor::CarrierArea() const
{
    const WAREHOUSE &m = *src_.model;
    const SETUP_PARAMS &s = *src_.setup;
    if (carrierFloor_ != std::max(0, floor_) || carrierX_ == 0)
        return {};
    const int X = carrierX_, Y = gripperY_, lift = m.GetLiftViewY();
    const int G = s.LeftVersion ? lift - (Y - 36) : lift + (Y - 36) + 18;
    return QRect(QPoint(s.ScaleDown(X - 20), s.ScaleDown(lift)), FloorCarrierPicture(s.Scale)) |
           QRect(QPoint(s.ScaleDown(X + 36), s.ScaleDown(G)), FloorGripperPicture(s.Scale));
}

void TFrameFloor::PaintBox1MouseDown(Qt::MouseButton button, int x, int y)
{
    const FLOOR_HIT hit = HitTest(x, y, button);
    // Adding the box's and the frame's own offsets turns the point into coordinates of the frame's
    // parent, which onPopup_ receives.
    const int sx = x + PaintBox1->x() + this->x(), sy = y + PaintBox1->y() + this->y();
    const bool right = button == Qt::RightButton;
    if (hit.kind == FLOOR_HIT::Place) {
        PALETA *place = hit.place;
        const bool special = place->Pos.x < 0;
        // With a menu attached, a right press opens it and leaves ClickedPlace as it was.
        if (right && onPopup_) {
            onPopup_(place, sx, sy);
        } else if (!right || special) {
            // A right press without a menu selects a zone, never a grid place.
            ClickedPlace = place->Pos;
            if (onSelect_)
                onSelect_(place);
        }
        return;
    }
    // A press beside all places clears the clicked one without calling onSelect_. On the carrier
    // or a ruler it ends there; elsewhere a right press opens the menu with a null place, which
    // onPopup_ must accept.
    ClickedPlace = WHPOS();
    if (hit.kind == FLOOR_HIT::Ignored)
        return;
    if (right && onPopup_)
        onPopup_(nullptr, sx, sy);
}

void TFrameFloor::PaintBox1MouseMove(int x, int /*y*/)
{
    PaintBox1->setToolTip(QStringLiteral("Координата X = %1 см").arg(src_.setup->ScaleUp(x)));
}
