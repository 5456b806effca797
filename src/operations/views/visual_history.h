#pragma once

// The stored-state view: any warehouse state captured as a snapshot
// (WAREHOUSE_HISTORY) drawn as one grid frame per floor, with the two loading
// zones and the gripper as small indicators. The layout model given at
// construction decides the frames; the frames' menus edit its places. The
// place chooser, the state editor and the service windows are built on it.

#include "operations/views/cargo_indicator.h"
#include "operations/views/frame_hist_floor.h"
#include "operations/views/frame_zah_history.h"

#include <QColor>
#include <QPointer>
#include <vector>

class QWidget;
class WAREHOUSE;
class WAREHOUSE_HISTORY;

class TVisualHistory
{
public:
    // Floor frames start here and keep these gaps, rows and columns alike.
    static constexpr int FramesLeft = 80;
    static constexpr int ColumnGap = 16;
    static constexpr int RowGap = 24;
    static constexpr int FramesPerRow = 3; // before any re-flow

    TVisualHistory(QWidget *parent, WAREHOUSE &layout);
    // Frees the frames, their captions and the indicators.
    ~TVisualHistory();
    TVisualHistory(const TVisualHistory &) = delete;
    TVisualHistory &operator=(const TVisualHistory &) = delete;

    void CreateFrames();

    // Shows a snapshot (kept by the caller until the next SetData); none clears the indicators.
    void SetData(const WAREHOUSE_HISTORY *snapshot);
    // Re-flows the floor frames for a parent of that width.
    void Arrange(int width);

    // The cursor and the marker: a place set on a floor is scrolled into view.
    void SetCursor(const WHPOS &pos);
    WHPOS GetCursor() const;
    void StepCursor();
    void SetMarker(const WHPOS &pos);
    WHPOS GetMarker() const;
    void SetMarkerColour(const QColor &c);
    void SetCursorColour(const QColor &c);
    void SetShowNumbers(bool on);

    void SetCellColour(int x, int y, int z, const QColor &colour);
    void SetCellMark(int x, int y, int z, int mark);
    int GetCellMark(int x, int y, int z) const;

    void EnablePopup(bool on);
    void HideProblemItem();

    void SetOnCellClick(THistCellPressed c);
    // Also enables the menus.
    void SetOnCargoEdited(THistCargoEdited c);
    void SetOnSelect(THistCargoEdited c);
    void SetOnCargoEditRequest(THistCargoEditRequest c);
    void SetOnCut(THistCargoEdited c);
    void SetOnPaste(THistCargoEdited c);

    WAREHOUSE &Layout() const { return layout_; }
    QWidget *Parent() const { return parent_; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    TFrameHistFloor *Frame(int index) const;
    TFrameLoading *Loading1() const { return loading1_; }
    TFrameLoading *Loading2() const { return loading2_; }
    TFrameZahHistory *GripperIndicator() const { return gripper_; }

    // Scrolls the scroll area the view stands in (if any) so that the place's cell shows.
    void ShowPlace(const WHPOS &pos);

private:
    void Place(TFrameHistFloor *frame, int x, int y);
    TFrameHistFloor *FrameOf(int z) const;

    QWidget *parent_;
    std::vector<QPointer<TFrameHistFloor>> frames_;
    QPointer<TFrameLoading> loading1_;
    QPointer<TFrameLoading> loading2_;
    QPointer<TFrameZahHistory> gripper_;
    WAREHOUSE &layout_;
};
