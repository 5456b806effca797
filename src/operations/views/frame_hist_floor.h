#pragma once

// One floor of the stored-state view: a fixed grid of 40 x 30 pixel cells
// drawn from a snapshot (WAREHOUSE_HISTORY), with a cursor, a marker, colours
// and marks its owner sets, and a place menu that edits the layout model.
// Render() is the whole drawing and needs no screen; the mouse and menu
// handlers are plain functions, so tests need no mouse either.

#include "operations/views/cargo_indicator.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <vector>

class QAction;
class QMenu;
class PALETA;
class SETUP_PARAMS;
class WAREHOUSE;
class WAREHOUSE_HISTORY;

namespace HistColours
{
inline const QColor Unused{255, 255, 255};
inline const QColor Mismatch{255, 94, 94}; // an operative number off the zone, or the reverse
inline const QColor Problem{255, 0, 0};
inline const QColor Event{255, 0, 0}; // outline of the snapshot's event place
inline const QColor MarkerDefault{0, 251, 0};
inline const QColor CursorDefault{0, 128, 0};
inline const QColor Cost{0, 0, 255};
} // namespace HistColours

constexpr int HistCellWidth = 40;
constexpr int HistCellHeight = 30;

// The colour of cell (x, y, z) of a snapshot: a place not in use white; by the
// one table of (operative position, occupied); a number of the other zone's
// kind, then a problem flag, override it; a colour given by the owner (valid)
// overrides everything.
QColor HistCellColour(const WAREHOUSE_HISTORY &snapshot, int x, int y, int z, const SETUP_PARAMS &setup,
                      const QColor &owner = QColor());

// The hint for a position of the layout model: empty for none or no such place.
QString HistHintText(const WAREHOUSE &layout, const WHPOS &pos);

// The next cursor position: place, then row, then floor, wrapping to floor 0.
WHPOS NextCursorPosition(const WHPOS &pos, const WHPOS &size);

// Asks for a cargo number ("Номер груза") with `current` in the edit: the text's
// leading integer, refused when negative, and above the model's maximum only
// after a yes in the box captioned `tooLargeCaption`. False when refused.
bool AskCargoNumber(QWidget *owner, const WAREHOUSE &model, int current, const char *tooLargeCaption, int &number);

class TFrameHistFloor : public QWidget
{
    Q_OBJECT
public:
    // The caption label is made in the owner, above the frame.
    TFrameHistFloor(QWidget *owner, WAREHOUSE &layout, int floor);
    ~TFrameHistFloor() override;

    QWidget *PaintBox1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *pmNoCargo = nullptr, *pmCargo = nullptr, *pmCargoNumber = nullptr, *pmProblem = nullptr,
            *pmCut = nullptr, *pmPaste = nullptr;
    QLabel *CaptionLabel() const { return caption_; }

    int Floor() const { return floor_; }
    WAREHOUSE &Layout() const { return layout_; }

    // Takes the snapshot (none: a blank frame), resizes to its grid and repaints.
    void SetData(const WAREHOUSE_HISTORY *snapshot);
    const WAREHOUSE_HISTORY *Data() const { return data_; }

    void SetCursor(const WHPOS &pos);
    WHPOS Cursor() const { return cursor_; }
    void SetMarker(const WHPOS &pos);
    WHPOS Marker() const { return marker_; }
    void SetMarkerColour(const QColor &c);
    void SetCursorColour(const QColor &c);
    void SetShowNumbers(bool on);
    bool ShowNumbers() const { return showNumbers_; }

    // Cells of the layout's grid; others are ignored and read as none / 0.
    void SetCellColour(int x, int y, const QColor &colour);
    QColor CellColour(int x, int y) const;
    void SetCellMark(int x, int y, int mark);
    int GetCellMark(int x, int y) const;

    void EnablePopup(bool on);
    bool PopupEnabled() const { return popupEnabled_; }
    void HideProblemItem();

    void SetOnCellPressed(THistCellPressed c) { onPressed_ = std::move(c); }
    void SetOnCargoEdited(THistCargoEdited c) { onEdited_ = std::move(c); }
    void SetOnSelect(THistCargoEdited c) { onSelect_ = std::move(c); }
    void SetOnCargoEditRequest(THistCargoEditRequest c) { onRequest_ = std::move(c); }
    void SetOnCut(THistCargoEdited c) { onCut_ = std::move(c); }
    void SetOnPaste(THistCargoEdited c) { onPaste_ = std::move(c); }

    // The position under paint-box pixel (x, y); (-1, -1, -1) off the grid.
    WHPOS PositionAt(int x, int y) const;
    // The cell of place (x, y) of this floor in the frame's pixels.
    QRect CellRect(int x, int y) const;

    // Draws the floor at the frame's size.
    QImage Render() const;

    void PaintBox1MouseDown(Qt::MouseButton button, int x, int y);
    void PaintBox1DblClick();
    void PaintBox1MouseMove(int x, int y);

    // The menu: its opening, then one of its items.
    void PopupMenu1Popup();
    void pmNoCargoClick();
    void pmCargoClick();
    void pmCargoNumberClick();
    void pmProblemClick();
    void pmCutClick();
    void pmPasteClick();

private:
    int CellIndex(int x, int y) const;
    void DrawCell(QPainter &p, const WAREHOUSE_HISTORY &s, int x, int y) const;
    // The menu may edit the layout model itself: never the live model, whose
    // changes must reach the database and the history through its owner.
    bool MayEditLayout() const;
    // The place a cargo item edits itself; null when there is none, when the
    // owner was asked instead (code 0, 1, 2), or when the view may not edit.
    PALETA *CargoItemTarget(int code);
    void Edited(const WHPOS &pos);

    const WAREHOUSE_HISTORY *data_ = nullptr;
    int floor_;
    int sizeX_, sizeY_;
    WHPOS cursor_;
    WHPOS marker_;
    QPoint mouse_{-1, -1};
    WAREHOUSE &layout_;
    std::vector<QColor> colours_;
    std::vector<unsigned char> marks_;
    THistCellPressed onPressed_;
    THistCargoEdited onEdited_;
    THistCargoEdited onSelect_;
    THistCargoEditRequest onRequest_;
    QColor markerColour_ = HistColours::MarkerDefault;
    QColor cursorColour_ = HistColours::CursorDefault;
    bool showNumbers_ = false;
    QPointer<QLabel> caption_;
    WHPOS popupPlace_;
    THistCargoEdited onCut_;
    THistCargoEdited onPaste_;
    bool popupEnabled_ = false;
};
