#include "mainwindow/visual_warehouse.h"

TVisualWareHouse::TVisualWareHouse(QWidget *parent, const VISUAL_SOURCES &sources) : parent_(parent), src_(sources.Resolved()) {}
TVisualWareHouse::~TVisualWareHouse() = default;
void TVisualWareHouse::LoadOptions(TFastIniFile &, const std::string &) {}
void TVisualWareHouse::SaveOptions(TFastIniFile &, const std::string &) const {}
VISUAL_OPTIONS TVisualWareHouse::Options() const { return {}; }
void TVisualWareHouse::CreateFrames() {}
void TVisualWareHouse::SetLayoutType(int type) { Type = type; }
void TVisualWareHouse::SetBounds(int, int, int, int) {}
void TVisualWareHouse::SetCarrierFloor(int) {}
void TVisualWareHouse::SetCarrierX(int) {}
void TVisualWareHouse::SetGripperY(int) {}
void TVisualWareHouse::Repaint() {}
void TVisualWareHouse::SetSelection(int, int, int) {}
void TVisualWareHouse::SetOnCellPopup(TCellPopup) {}
void TVisualWareHouse::SetOnCellSelect(TCellSelect) {}
void TVisualWareHouse::ApplyOptions() {}
TFrameFloor *TVisualWareHouse::Frame(int) const { return nullptr; }
QImage TVisualWareHouse::Render() { return {}; }
