#pragma once

// The live floor view: the layout, the display options and the floor frames on
// the main window's warehouse panel. It never changes the model; the main
// window feeds it positions from its 20 ms timer (TVisualRefresh) and binds
// its two closures to the place menu and to a redraw request.

#include "mainwindow/frame_floor.h"
#include "mainwindow/visual_sources.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <string>
#include <vector>

class QWidget;
class TFastIniFile;

class TVisualWareHouse
{
public:
    static constexpr const char *Section = "Visual";

    static constexpr int LayoutAll = 0;     // all floors side by side in one row
    static constexpr int LayoutCarrier = 1; // only the carrier's floor
    static constexpr int LayoutTwo = 2;     // two floors per row

    // Reads [Visual] and makes the frames; they get no size or parent until SetBounds.
    explicit TVisualWareHouse(QWidget *parent, const VISUAL_SOURCES &sources = {});
    // Writes [Visual]; the frames belong to the parent and are freed here too.
    ~TVisualWareHouse();
    TVisualWareHouse(const TVisualWareHouse &) = delete;
    TVisualWareHouse &operator=(const TVisualWareHouse &) = delete;

    // Layout and options; the main window writes the options and then calls ApplyOptions.
    int Type = LayoutAll;
    bool ShowFlags = true;
    bool Ramka = true;
    int Schema = 0;
    bool Gradient = true;
    bool ShowOperative = true;
    bool Aproximate = false;

    void LoadOptions(TFastIniFile &file, const std::string &section);
    void SaveOptions(TFastIniFile &file, const std::string &section) const;
    VISUAL_OPTIONS Options() const;

    void CreateFrames();
    void SetLayoutType(int type);
    void SetBounds(int left, int top, int right, int bottom);
    // The layout rectangle of the last SetBounds (empty before).
    QRect Bounds() const { return QRect(left_, top_, right_ - left_, bottom_ - top_); }

    void SetCarrierFloor(int floor);
    void SetCarrierX(int cm);
    void SetGripperY(int cm);
    // Invalidates every frame's paint box.
    void Repaint();
    // Only the devices moved (or the unpacker blinked): every frame repaints just
    // what they change.
    void RepaintDevices();
    void SetSelection(int x, int y, int z);
    void SetOnCellPopup(TCellPopup closure);
    void SetOnCellSelect(TCellSelect closure);
    void ApplyOptions();

    int FrameCount() const { return static_cast<int>(frames_.size()); }
    TFrameFloor *Frame(int index) const;
    // Renders every frame headless and puts the pictures where the layout places
    // them, in a picture of the layout rectangle's size.
    QImage Render();
    // Repaints asked for since the view was made.
    int RepaintCount() const { return repaints_; }

    const VISUAL_SOURCES &Sources() const { return src_; }
    QWidget *Parent() const { return parent_; }

private:
    void DeleteFrames();
    void LayOut();
    TFastIniFile *Settings() const;

    QWidget *parent_;
    VISUAL_SOURCES src_;
    std::vector<QPointer<TFrameFloor>> frames_;
    TCellPopup onPopup_;
    TCellSelect onSelect_;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int repaints_ = 0;
};
