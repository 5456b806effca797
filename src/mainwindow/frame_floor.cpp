#include "mainwindow/frame_floor.h"

WHPOS TFrameFloor::ClickedPlace;

TFrameFloor::TFrameFloor(QWidget *owner, const VISUAL_SOURCES &sources) : QWidget(owner), src_(sources.Resolved()) {}
TFrameFloor::~TFrameFloor() = default;
void TFrameFloor::SetOptions(bool, bool, int, bool, bool, bool) {}
void TFrameFloor::SetOptions(const VISUAL_OPTIONS &) {}
void TFrameFloor::SetSelection(int x, int y, int z) { selection_ = WHPOS(x, y, z); }
const QImage &TFrameFloor::Render() { return bitmap_; }
void TFrameFloor::PaintBox1Paint() {}
void TFrameFloor::FrameResize() {}
void TFrameFloor::PaintBox1MouseDown(Qt::MouseButton, int, int) {}
void TFrameFloor::PaintBox1MouseMove(int, int) {}
FLOOR_HIT TFrameFloor::HitTest(int, int) const { return {}; }
void TFrameFloor::resizeEvent(QResizeEvent *) {}
