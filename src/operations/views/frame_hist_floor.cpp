/*
 * Draws one floor of a stored warehouse state as a grid of coloured cells and turns mouse and menu
 * actions on it into callbacks or model edits. Two sources work side by side: cell contents come
 * from the snapshot given to SetData, while setup options, hints and menu targets come from the
 * layout model. A repaint of the inner paint box calls Render, which calls DrawCell for each cell
 * of the snapshot. A mouse move records the point, opening the menu turns that point into a
 * remembered place, and the item handlers act on that place, so the steps must come in this order.
 */
#include "operations/views/frame_hist_floor.h"

#include "base/canvas_rect.h"
#include "base/color_line.h"
#include "base/helpers.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/small_dialogs.h"
#include "model/place_text.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_history.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace
{

// [operative position][occupied]
const QColor kCellColours[2][2] = {
    {QColor(210, 255, 210), QColor(255, 191, 128)},
    {QColor(170, 255, 170), QColor(255, 160, 66)},
};

// Marks mode puts up to two lines of text in one cell, hence the small size; otherwise one bold
// number fills the cell.
QFont FrameFont(bool marks)
{
    QFont f(QStringLiteral("Tahoma"));
    if (marks) {
        f.setPointSize(8);
    } else {
        f.setPixelSize(16);
        f.setBold(true);
    }
    return f;
}

// The paint box copies the frame's picture and hands the mouse to the frame.
class THistPaintBox : public QWidget
{
public:
    explicit THistPaintBox(TFrameHistFloor *frame) : QWidget(frame), frame_(frame)
    {
        setObjectName(QStringLiteral("PaintBox1"));
        // Qt need not clear the background first, because Render supplies a picture of the frame's
        // whole size and the box covers the frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Without tracking, moves arrive only while a button is held, and the hint would not
        // follow the pointer.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, frame_->Render());
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const QPoint pt = e->position().toPoint();
        frame_->PaintBox1MouseDown(e->button(), pt.x(), pt.y());
    }
    void mouseDoubleClickEvent(QMouseEvent *) override { frame_->PaintBox1DblClick(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint pt = e->position().toPoint();
        frame_->PaintBox1MouseMove(pt.x(), pt.y());
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        if (!frame_->PopupEnabled())
            return;
        // PopupMenu1Popup works from the last recorded point, so the click's own position is
        // recorded first; the items are then set up before the menu shows.
        frame_->PaintBox1MouseMove(e->pos().x(), e->pos().y());
        frame_->PopupMenu1Popup();
        frame_->PopupMenu1->popup(e->globalPos());
    }

private:
    TFrameHistFloor *frame_;
};

int CaptionCounter = 0;

} // namespace

// A negative number returns before the problem flag is read, so an unused place stays white even
// when flagged. Example: a cargo of the other kind in an operative position first takes (255, 160,
// 66) from the table, then the mismatch colour (255, 94, 94), and a problem flag turns that to
// (255, 0, 0).
QColor HistCellColour(const WAREHOUSE_HISTORY &s, int x, int y, int z, const SETUP_PARAMS &setup,
                      const QColor &owner)
{
    if (owner.isValid())
        return owner;
    const int n = s.GetCargo(x, y, z).Number;
    if (n < 0)
        return HistColours::Unused;
    const bool operative = IsOperativePosition(x, y, setup);
    QColor c = kCellColours[operative][n != 0];
    if (n != 0 && IsOperativeCargo(n, setup) != operative)
        c = HistColours::Mismatch;
    if (s.GetProblem(x, y, z))
        c = HistColours::Problem;
    return c;
}

QString HistHintText(const WAREHOUSE &layout, const WHPOS &pos)
{
    // The special positions are answered by name before GetPlace is asked, so only the remaining
    // ones need a place in the layout.
    if (pos.IsNone())
        return {};
    if (pos.IsLoading1())
        return QStringLiteral("Зона погрузки 1");
    if (pos.IsLoading2())
        return QStringLiteral("Зона погрузки 2");
    if (pos.IsUnpacker())
        return QStringLiteral("Распаковщик");
    if (pos.IsGripper())
        return QStringLiteral("Захватчик");
    const PALETA *p = layout.GetPlace(pos);
    if (!p)
        return {};
    QString hint = QString::fromStdString("Ряд " + RowText(pos) + "\nМесто " + PlaceNumberText(pos));
    if (layout.Setup().UseOperative)
        hint += p->IsOperativePlace(layout.Setup()) ? QStringLiteral("\nОперативное")
                                                    : QStringLiteral("\nДолговременное");
    return hint;
}

// Counts like an odometer with y as the fastest digit. For a size of (2, 3, 1), (0, 2, 0) goes to
// (1, 0, 0), and (1, 2, 0) wraps to (0, 0, 0).
WHPOS NextCursorPosition(const WHPOS &pos, const WHPOS &size)
{
    WHPOS n = pos;
    if (++n.y >= size.y) {
        n.y = 0;
        if (++n.x >= size.x) {
            n.x = 0;
            if (++n.z >= size.z)
                n.z = 0;
        }
    }
    return n;
}

bool AskCargoNumber(QWidget *owner, const WAREHOUSE &model, int current, const char *tooLargeCaption, int &number)
{
    const int max = model.GetMaxCargoNumber();
    std::string text = std::to_string(current);
    if (!InputText(owner, "Номер груза", "Введите номер палеты: (0-нет),1..." + std::to_string(max) + " - груз",
                   text))
        return false;
    const int n = AnsiToInt(text);
    if (n < 0)
        return false;
    if (n > max &&
        !ShowOkDialog(owner, "Слишком большой номер груза!\nПродолжить?\nДопустимо: 0.." + std::to_string(max),
                      tooLargeCaption))
        return false;
    // Written only on success, so a cancelled or refused entry leaves the caller's variable as it
    // was.
    number = n;
    return true;
}

// ---- the frame

TFrameHistFloor::TFrameHistFloor(QWidget *owner, WAREHOUSE &layout, int floor)
    : QWidget(owner), floor_(floor), sizeX_(std::max(layout.Size.x, 0)), sizeY_(std::max(layout.Size.y, 0)),
      layout_(layout)
{
    setProperty("tag", floor);
    setFont(FrameFont(false));
    if (sizeX_ > 0 && sizeY_ > 0) {
        // An invalid colour means the owner set none, so the cell takes its colour from the table;
        // a mark of 0 likewise draws no percentage.
        colours_.assign(static_cast<size_t>(sizeX_) * sizeY_, QColor());
        marks_.assign(static_cast<size_t>(sizeX_) * sizeY_, 0);
    }
    // The extra pixel each way holds the last right and bottom grid lines: a 5 by 4 floor takes
    // 201 x 121 pixels.
    resize(sizeX_ * HistCellWidth + 1, sizeY_ * HistCellHeight + 1);
    PaintBox1 = new THistPaintBox(this);
    PaintBox1->setProperty("tag", floor);
    PaintBox1->setGeometry(rect());

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char *name, const char *text, void (TFrameHistFloor::*handler)()) {
        QAction *a = PopupMenu1->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    pmNoCargo = item("pmNoCargo", "Груза нет", &TFrameHistFloor::pmNoCargoClick);
    pmCargo = item("pmCargo", "Груз есть", &TFrameHistFloor::pmCargoClick);
    pmCargoNumber = item("pmCargoNumber", "Груз номер...", &TFrameHistFloor::pmCargoNumberClick);
    PopupMenu1->addSeparator();
    pmProblem = item("pmProblem", "Проблемное место", &TFrameHistFloor::pmProblemClick);
    pmProblem->setCheckable(true);
    pmCut = item("pmCut", "Вырезать", &TFrameHistFloor::pmCutClick);
    // Cut and paste stay hidden until PopupMenu1Popup finds a handler set for them.
    pmCut->setVisible(false);
    pmPaste = item("pmPaste", "Вставить", &TFrameHistFloor::pmPasteClick);
    pmPaste->setVisible(false);

    if (owner) {
        caption_ = new QLabel(QStringLiteral("Этаж %1").arg(floor + 1), owner);
        // Named while it is made, as every label of the program, then unnamed so
        // that any number of views can live side by side.
        caption_->setObjectName(QStringLiteral("LabFl%1").arg(++CaptionCounter));
        caption_->setObjectName(QString());
        caption_->adjustSize();
    }
}

TFrameHistFloor::~TFrameHistFloor()
{
    // The label is a child of the owner, not of this frame, so it must be deleted here. If the
    // owner has already destroyed it, the QPointer is null and the delete does nothing.
    delete caption_.data();
}

// Cells are stored row after row along x: on a floor with sizeX_ 5, (2, 3) is 2 + 3 * 5 = 17.
// Callers treat -1 as "no such cell".
int TFrameHistFloor::CellIndex(int x, int y) const
{
    if (x < 0 || y < 0 || x >= sizeX_ || y >= sizeY_ || colours_.empty())
        return -1;
    return x + y * sizeX_;
}

// Keeps the pointer, not a copy: the snapshot must live until another one, or null, is set here.
// Cursor, marker, colours and marks are left as they were.
void TFrameHistFloor::SetData(const WAREHOUSE_HISTORY *snapshot)
{
    data_ = snapshot;
    // An empty snapshot (none loaded) keeps the floor's own size: the floors and their
    // captions stay apart.
    if (data_ && data_->SizeX > 0 && data_->SizeY > 0)
        resize(data_->SizeX * HistCellWidth + 1, data_->SizeY * HistCellHeight + 1);
    PaintBox1->setGeometry(rect());
    PaintBox1->update();
}

// The floor is not checked here. DrawCell compares all three coordinates, so a position on another
// floor outlines nothing in this frame.
void TFrameHistFloor::SetCursor(const WHPOS &pos)
{
    cursor_ = pos;
    PaintBox1->update();
}

void TFrameHistFloor::SetMarker(const WHPOS &pos)
{
    marker_ = pos;
    PaintBox1->update();
}

void TFrameHistFloor::SetMarkerColour(const QColor &c)
{
    markerColour_ = c;
    PaintBox1->update();
}

void TFrameHistFloor::SetCursorColour(const QColor &c)
{
    cursorColour_ = c;
    PaintBox1->update();
}

void TFrameHistFloor::SetShowNumbers(bool on)
{
    showNumbers_ = on;
    setFont(FrameFont(on));
    PaintBox1->update();
}

// Does not ask for a repaint, unlike the cursor and marker setters: the colour shows when the box
// is next painted. An invalid colour removes the override.
void TFrameHistFloor::SetCellColour(int x, int y, const QColor &colour)
{
    if (const int i = CellIndex(x, y); i >= 0)
        colours_[static_cast<size_t>(i)] = colour;
}

QColor TFrameHistFloor::CellColour(int x, int y) const
{
    const int i = CellIndex(x, y);
    return i >= 0 ? colours_[static_cast<size_t>(i)] : QColor();
}

void TFrameHistFloor::SetCellMark(int x, int y, int mark)
{
    // Marks are stored in one byte, so the value is clamped first; 300 becomes 255, where a bare
    // cast would give 44.
    if (const int i = CellIndex(x, y); i >= 0)
        marks_[static_cast<size_t>(i)] = static_cast<unsigned char>(std::clamp(mark, 0, 255));
}

int TFrameHistFloor::GetCellMark(int x, int y) const
{
    const int i = CellIndex(x, y);
    return i >= 0 ? marks_[static_cast<size_t>(i)] : 0;
}

void TFrameHistFloor::EnablePopup(bool on)
{
    popupEnabled_ = on;
}

// PopupMenu1Popup changes only this item's enabled and checked state, so it stays hidden at later
// openings.
void TFrameHistFloor::HideProblemItem()
{
    pmProblem->setVisible(false);
}

WHPOS TFrameHistFloor::PositionAt(int px, int py) const
{
    if (!data_ || data_->SizeX <= 0 || data_->SizeY <= 0)
        return {};
    // The cell size comes from the box and the snapshot's grid: 201 pixels over 5 columns give 40,
    // so pixel 130 falls in column 3.
    const int cw = PaintBox1->width() / data_->SizeX;
    const int ch = PaintBox1->height() / data_->SizeY;
    // Negative pixels are refused before dividing, since -5 / 40 truncates to 0 and would hit the
    // first column.
    if (cw <= 0 || ch <= 0 || px < 0 || py < 0)
        return {};
    const int x = px / cw;
    int y = py / ch;
    // The last pixel column and row belong to no cell.
    if (x >= data_->SizeX || y >= data_->SizeY)
        return {};
    // The left version draws y from the bottom up, so the screen row is turned back: with 4 rows,
    // screen row 0 is y = 3.
    if (layout_.Setup().LeftVersion)
        y = data_->SizeY - y - 1;
    return WHPOS(x, y, floor_);
}

QRect TFrameHistFloor::CellRect(int x, int y) const
{
    const int row = layout_.Setup().LeftVersion ? sizeY_ - y - 1 : y;
    // One pixel larger than the cell pitch, so the rectangle takes in the border lines shared with
    // the next cells.
    return QRect(x * HistCellWidth, row * HistCellHeight, HistCellWidth + 1, HistCellHeight + 1)
        .translated(PaintBox1->pos());
}

// ---- painting

void TFrameHistFloor::DrawCell(QPainter &p, const WAREHOUSE_HISTORY &s, int x, int y) const
{
    const SETUP_PARAMS &setup = layout_.Setup();
    const WHPOS pos(x, y, floor_);
    const int n = s.GetCargo(x, y, floor_).Number;
    // The owner's colours and marks cover the layout's grid only: a larger snapshot shows none beyond it.
    const QColor owner = CellColour(x, y);
    const QColor colour = HistCellColour(s, x, y, floor_, setup, owner);
    const int left = x * HistCellWidth;
    // Both forms give the pixel just below the cell's top line. With SizeY 4 in the left version,
    // y = 3 gives (4 - 3) * 30 - 29 = 1, the same as y = 0 in the other version.
    const int r = setup.LeftVersion ? (s.SizeY - y) * HistCellHeight - 29 : y * HistCellHeight + 1;

    // Later tests win: where they meet on one cell, the marker covers the cursor and the cursor
    // covers the event outline.
    QColor pen(0, 0, 0);
    int width = 1;
    if (pos == s.EventLoc) {
        pen = HistColours::Event;
        width = 4;
    }
    if (pos == cursor_) {
        pen = cursorColour_;
        width = 4;
    }
    if (pos == marker_) {
        pen = markerColour_;
        width = 3;
    }
    if (width > 1) {
        FloorRect(p, left + 2, r + 1, left + 40, r + 29, colour, pen, width);
    } else {
        FillGradient(p, QRect(left + 1, r, 39, 29), colour);
        FloorRect(p, left + 1, r, left + 40, r + 29, QColor(), QColor(0, 0, 0), 1);
    }
    // An unused place is crossed out with two diagonals and gets no text.
    if (n < 0) {
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.drawLine(left + 1, r, left + 39, r + 28);
        p.drawLine(left + 39, r, left + 1, r + 28);
        return;
    }
    p.setFont(font());
    if (showNumbers_) {
        // An empty place ends here, so in this mode neither its mark nor its cost is drawn.
        if (n == 0)
            return;
        p.setPen(ContrastTextColor(colour));
        p.drawText(QRect(left, r + 3, 40, 14), Qt::AlignHCenter | Qt::AlignTop, QString::number(n));
        if (const int mark = GetCellMark(x, y))
            p.drawText(QRect(left, r + 14, 40, 14), Qt::AlignHCenter | Qt::AlignBottom,
                       QString::number(mark) + QLatin1Char('%'));
        return;
    }
    if (n != 0) {
        p.setPen(QColor(0, 0, 0));
        p.drawText(QRect(left + 1, r, 39, 29), Qt::AlignCenter, QString::number(n));
    } else if (s.ShowCost) {
        // A cost appears only on an empty place, and a cost of 0 is left out.
        if (const int cost = s.GetCost(x, y, floor_)) {
            p.setPen(HistColours::Cost);
            p.drawText(QRect(left + 5, r, 35, 24), Qt::AlignLeft | Qt::AlignBottom, QString::number(cost));
        }
    }
}

QImage TFrameHistFloor::Render() const
{
    // At least one pixel each way, because a QImage of zero size is null and cannot be painted on.
    QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter p(&img);
    const WAREHOUSE_HISTORY *s = data_;
    // With no usable snapshot, or one with fewer floors than this frame's number, the result is a
    // blank bordered sheet; this also keeps DrawCell from asking for a floor the snapshot lacks.
    if (!s || s->SizeX <= 0 || s->SizeY <= 0 || floor_ >= s->SizeZ) {
        FloorRect(p, 0, 0, img.width(), img.height(), QColor(255, 255, 255), QColor(0, 0, 0), 1);
        return img;
    }
    img.fill(QColor(255, 255, 255));
    for (int x = 0; x < s->SizeX; ++x)
        for (int y = 0; y < s->SizeY; ++y)
            DrawCell(p, *s, x, y);
    return img;
}

// ---- mouse

void TFrameHistFloor::PaintBox1MouseDown(Qt::MouseButton /*button*/, int x, int y)
{
    mouse_ = QPoint(x, y);
    // Any button moves the cursor, and a press off the grid clears it. It is set before the
    // callback, so the handler already sees the new value through Cursor().
    cursor_ = PositionAt(x, y);
    PaintBox1->update();
    if (onPressed_)
        onPressed_(this, cursor_);
}

// Qt delivers a press before the double click, so cursor_ already holds the cell that was hit, or
// no position if it was off the grid.
void TFrameHistFloor::PaintBox1DblClick()
{
    if (onSelect_)
        onSelect_(cursor_);
}

void TFrameHistFloor::PaintBox1MouseMove(int x, int y)
{
    mouse_ = QPoint(x, y);
    PaintBox1->setToolTip(HistHintText(layout_, PositionAt(x, y)));
}

// ---- the place menu

bool TFrameHistFloor::MayEditLayout() const
{
    // Compares addresses, not contents: a private copy of the live model may be edited even while
    // it is equal to it.
    return &layout_ != &WareHouse;
}

// An edit changes layout_, while painting reads the snapshot, so the cell keeps its old look until
// the owner brings the snapshot up to date.
void TFrameHistFloor::Edited(const WHPOS &pos)
{
    if (onEdited_)
        onEdited_(pos);
}

void TFrameHistFloor::PopupMenu1Popup()
{
    // The place is fixed now, so later mouse moves do not change what the items act on. The
    // snapshot's grid can be larger than the layout's; a position with no place in the layout
    // becomes none.
    popupPlace_ = PositionAt(mouse_.x(), mouse_.y());
    const PALETA *place = popupPlace_.IsNone() ? nullptr : layout_.GetPlace(popupPlace_);
    if (!place)
        popupPlace_ = WHPOS();
    // With a request handler the items work even over the live model, since the owner then makes
    // the change.
    const bool mayEdit = place && (onRequest_ || MayEditLayout());
    pmProblem->setEnabled(mayEdit);
    pmProblem->setChecked(place && place->Problem);
    pmCut->setVisible(static_cast<bool>(onCut_));
    pmPaste->setVisible(static_cast<bool>(onPaste_));
    pmCut->setEnabled(place && place->HasCargo());
    pmNoCargo->setEnabled(mayEdit);
    pmCargo->setEnabled(mayEdit);
    pmCargoNumber->setEnabled(mayEdit);
}

// Looks the place up again at each click instead of keeping a pointer from the menu's opening. A
// null result tells the handler to stop, also when the request has just been passed to the owner.
PALETA *TFrameHistFloor::CargoItemTarget(int code)
{
    PALETA *place = popupPlace_.IsNone() ? nullptr : layout_.GetPlace(popupPlace_);
    if (!place)
        return nullptr;
    if (onRequest_) {
        onRequest_(code, popupPlace_);
        return nullptr;
    }
    return MayEditLayout() ? place : nullptr;
}

void TFrameHistFloor::pmNoCargoClick()
{
    PALETA *place = CargoItemTarget(0);
    if (!place)
        return;
    if (place->HasCargo())
        place->SetCargo(0, 0);
    Edited(popupPlace_);
}

void TFrameHistFloor::pmCargoClick()
{
    PALETA *place = CargoItemTarget(1);
    if (!place)
        return;
    // The number is drawn according to the place's zone, since a number of the other kind would be
    // painted as a mismatch.
    const int number = place->IsOperativePlace(layout_.Setup()) ? layout_.NextFreeOperativeCargoNumber()
                                                                : layout_.NextFreeCargoNumber();
    place->SetCargo(number, 0);
    Edited(popupPlace_);
}

void TFrameHistFloor::pmCargoNumberClick()
{
    // Copied before the dialogs, because opening the menu again while they run would change
    // popupPlace_.
    const WHPOS pos = popupPlace_;
    PALETA *place = CargoItemTarget(2);
    if (!place)
        return;
    int n = 0;
    if (!AskCargoNumber(this, layout_, place->Cargo.Number, "Ошибка в номере", n))
        return;
    // 0 means no cargo and may stand in many places, so only real numbers are checked for
    // duplicates.
    if (n != 0) {
        WHPOS found;
        if (layout_.FindCargo(n, found)) {
            ShowInfoBox(this, "Такой груз есть на этаже " + FloorText(found) + " в ряду " + RowText(found) + "...",
                        "Проверка");
            return;
        }
        if (n == layout_.Loading1.Cargo.Number) {
            ShowInfoBox(this, "Такой груз находится в зоне погрузки...", "Проверка");
            return;
        }
        // The second loading zone counts only when the setup uses it.
        if (layout_.Setup().UseLoading2 && n == layout_.Loading2.Cargo.Number) {
            ShowInfoBox(this, "Такой груз находится в зоне погрузки 2...", "Проверка");
            return;
        }
    }
    place = layout_.GetPlace(pos); // the boxes above ran an event loop
    if (!place)
        return;
    place->SetCargoNumber(n);
    Edited(pos);
}

void TFrameHistFloor::pmProblemClick()
{
    PALETA *place = popupPlace_.IsNone() ? nullptr : layout_.GetPlace(popupPlace_);
    if (!place)
        return;
    // A triggered checkable item has already toggled its check mark.
    const bool mark = pmProblem->isChecked();
    if (onRequest_ || !MayEditLayout()) {
        // The owner's rule decides, as for the cargo items: the mark shows what the place holds.
        pmProblem->setChecked(place->Problem != 0);
        if (onRequest_)
            onRequest_(mark ? HistMarkProblem : HistClearProblem, popupPlace_);
        return;
    }
    place->Problem = mark ? 1 : 0;
    Edited(popupPlace_);
}

void TFrameHistFloor::pmCutClick()
{
    const PALETA *place = popupPlace_.IsNone() ? nullptr : layout_.GetPlace(popupPlace_);
    if (!place || !place->HasCargo() || !onCut_)
        return;
    const WHPOS pos = popupPlace_;
    // Cleared before the callback, so a second cut does nothing until the menu is opened again.
    // Paste keeps its place.
    popupPlace_ = WHPOS();
    onCut_(pos);
}

void TFrameHistFloor::pmPasteClick()
{
    if (popupPlace_.IsNone() || !layout_.GetPlace(popupPlace_) || !onPaste_)
        return;
    onPaste_(popupPlace_);
}
