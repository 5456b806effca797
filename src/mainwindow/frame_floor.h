#pragma once

// One floor of the live view: the floor is drawn completely into an off-screen
// picture on every paint and copied to an opaque paint box in one operation.
// Render() is the whole drawing and needs no screen; the mouse handlers are
// plain functions of a button and a point, so tests need no mouse either.

#include "base/canvas_rect.h"
#include "mainwindow/visual_sources.h"
#include "model/whpos.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <vector>

class PALETA;
class QPainter;


// Sizes by the setting Scale (0..4; other values count as 0).
int FloorPenWidth(int scale);    // cells and outlines
int FloorLargeFont(int scale);   // cargo numbers, unpacker number (pixels)
int FloorSmallFont(int scale);   // zone captions, ruler labels (pixels)
int FloorRulerBand(int scale);   // ruler band thickness (pixels)
int FloorUnpackerBox(int scale); // unpacker box size (pixels)
QSize FloorCarrierPicture(int scale);
QSize FloorGripperPicture(int scale);
QSize FloorCargoPicture(int scale);
QSize FloorArrowPicture(int scale);

// Cell colours of the colour schemes 0..4 (other values count as 0).
QColor SchemeCellColour(int schema, bool operative);
// The cargo box of schemes 3 and 4, and the colour of its outline and text.
QColor SchemeCargoFill(int schema);
QColor SchemeCargoText(int schema);

namespace FloorColours
{
inline const QColor Problem{255, 206, 206};
inline const QColor SpecialLabel{255, 255, 187};
inline const QColor Frame{128, 128, 128};
inline const QColor Track{192, 192, 192};
inline const QColor Shaft{176, 176, 176};
inline const QColor FloorLabel{0, 255, 0};
inline const QColor RulerBand{206, 231, 255};
inline const QColor RangeSlow{0, 255, 0};
inline const QColor RangeTemp{255, 255, 0};
inline const QColor UnpackerIdle{0, 128, 0};
inline const QColor UnpackerFault{255, 0, 0};
inline const QColor Selection{255, 0, 0};
inline const QColor Clicked{255, 0, 255};
inline const QColor FetchSource{0, 255, 0};
} // namespace FloorColours

// The floor plan's size in centimetres.
int FloorPlanWidth(const WAREHOUSE &model, const SETUP_PARAMS &setup);
int FloorPlanHeight(const WAREHOUSE &model, const SETUP_PARAMS &setup);
// Pixel tops of the carrier's ruler (along the track) and the gripper's (across it).
int CarrierRulerTop(const WAREHOUSE &model, const SETUP_PARAMS &setup);
int GripperRulerTop(const SETUP_PARAMS &setup);
// The automatic scale for a plan of planW x planH cm in w x h pixels.
int ChooseAutoScale(int planW, int planH, int w, int h);
// The pixels a floor frame holds under its plan: the rulers with the flags, a margin without.
int FloorLaneHeight(bool showFlags);
// The pixels one floor's picture takes at the settings' scale: the plan with the lane
// under it and, with the rulers, the gripper's ruler and its labels beside it.
QSize FloorPictureSize(const WAREHOUSE &model, const SETUP_PARAMS &setup, bool showFlags);

// What a press on the floor met.
struct FLOOR_HIT {
    enum Kind { None, Place, Ignored };
    Kind kind = None; // Ignored: on the carrier, the gripper or a ruler
    PALETA *place = nullptr;
};

class TFrameFloor : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameFloor(QWidget *owner = nullptr, const VISUAL_SOURCES &sources = {});
    ~TFrameFloor() override;

    // The paint box covering the client area (its hint is the pointer's x).
    QWidget *PaintBox1 = nullptr;

    void SetOptions(bool showFlags, bool ramka, int schema, bool gradient, bool showOperative,
                    bool aproximate);
    void SetOptions(const VISUAL_OPTIONS &options);
    const VISUAL_OPTIONS &Options() const { return options_; }

    void SetSelection(int x, int y, int z);
    WHPOS Selection() const { return selection_; }
    void SetCarrierX(int cm) { carrierX_ = cm; }
    int CarrierX() const { return carrierX_; }
    void SetGripperY(int cm) { gripperY_ = cm; }
    int GripperY() const { return gripperY_; }
    void SetCarrierFloor(int floor) { carrierFloor_ = floor; }
    int CarrierFloor() const { return carrierFloor_; }
    void SetFloor(int floor) { floor_ = floor; }
    int Floor() const { return floor_; }
    void SetFollowCarrier(bool on) { follow_ = on; }
    bool FollowCarrier() const { return follow_; }

    void SetOnCellPopup(TCellPopup closure) { onPopup_ = std::move(closure); }
    void SetOnCellSelect(TCellSelect closure) { onSelect_ = std::move(closure); }

    // Where the carrier and its gripper are drawn (paint-box pixels); empty when they are
    // not on this floor.
    QRect CarrierArea() const;
    // Draws the floor at the paint box's size and returns the picture.
    const QImage &Render();
    // The devices moved: asks the paint box to repaint only what they change
    // (the whole floor when the picture kept no longer fits: size, floors, scale).
    void UpdateDevices();
    // The picture for a paint of `region`: only the devices' parts are drawn again
    // when the region lies within what UpdateDevices asked for, else the whole floor.
    const QImage &Picture(const QRegion &region);
    // The picture as last drawn.
    const QImage &Shown() const { return bitmap_; }
    // Renders and copies the picture to the paint box.
    void PaintBox1Paint();
    // Frees the picture and both cached cells.
    void FrameResize();

    // A press at paint-box pixel (x, y): selects, clears or asks for a menu.
    void PaintBox1MouseDown(Qt::MouseButton button, int x, int y);
    // The paint box's hint for the pointer at paint-box pixel (x, y).
    void PaintBox1MouseMove(int x, int y);
    // What a press of `button` at paint-box pixel (x, y) meets (the unpacker
    // answers only a right press with a menu closure set).
    FLOOR_HIT HitTest(int x, int y, Qt::MouseButton button = Qt::RightButton) const;

    // One position shared by every frame: the place last clicked, outlined fuchsia.
    static WHPOS ClickedPlace;

    // Renders done since the frame was made (the benchmark and tests count them).
    int RenderCount() const { return renders_; }
    // Renders of the devices' part alone, and the pixels they drew.
    int PartialRenderCount() const { return partialRenders_; }
    long long PartialRenderPixels() const { return partialPixels_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Painter;
    friend struct Painter;

    VISUAL_SOURCES src_;
    WHPOS selection_;
    int carrierX_ = 0;
    int gripperY_ = 36;
    int carrierFloor_ = -1;
    VISUAL_OPTIONS options_;
    bool follow_ = false;
    int floor_ = 0;
    QImage bitmap_;
    QImage cellOrdinary_;
    QImage cellOperative_;
    int cellScale_ = -1;
    TCellPopup onPopup_;
    TCellSelect onSelect_;
    int renders_ = 0;
    int partialRenders_ = 0;
    long long partialPixels_ = 0;
    // What the picture shows of what changes without the model: the devices' positions,
    // the floors and the scale.
    struct PAINTED {
        int carrierX = 0;
        int gripperY = 0;
        int carrierFloor = -2;
        int floor = -1;
        int scale = -1;
    } painted_;
    std::vector<QRect> asked_; // the parts UpdateDevices asked the paint box to repaint

    void Painted();
    // asked_ and what the devices change between the picture and now.
    std::vector<QRect> DeviceAreas();
    bool PictureHolds() const;
};
