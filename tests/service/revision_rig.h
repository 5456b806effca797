#pragma once
// What the revision window's tests on the cargo simulator share: the program's planner made
// the test's own, the window's host on the test's model and thread, and where a place's cell
// lies in the floor view.

#include "operations/cargo_planner.h"
#include "operations/cargo_requests.h"
#include "operations/views/frame_hist_floor.h"
#include "service/revision/form_check.h"

#include <QPoint>

namespace revisiontest
{

// The program's planner is this test's while it runs.
struct PlannerScope {
    TCargoPlanner *saved = CargoPlanner;
    explicit PlannerScope(TCargoPlanner *p) { CargoPlanner = p; }
    ~PlannerScope() { CargoPlanner = saved; }
};

inline TFormCheckHost HostOf(WAREHOUSE &m, SETUP_PARAMS &s, TCarThread &t, TCargoPlanner &p)
{
    TFormCheckHost h;
    h.Model = &m;
    h.Setup = &s;
    h.Thread = [&t] { return &t; };
    h.CargoChanged = [&p](PALETA *place, const CARGO_OPERATION &op) { p.CargoChanged(place, op); };
    return h;
}

// The middle of the place's cell in the floor view, in the floor's paint box.
inline QPoint CellMiddle(const TFrameHistFloor &floor, const WHPOS &pos, bool leftVersion)
{
    const WAREHOUSE_HISTORY *data = floor.Data();
    const int cw = floor.PaintBox1->width() / data->SizeX;
    const int ch = floor.PaintBox1->height() / data->SizeY;
    const int row = leftVersion ? data->SizeY - 1 - pos.y : pos.y;
    return QPoint(pos.x * cw + cw / 2, row * ch + ch / 2);
}

} // namespace revisiontest
