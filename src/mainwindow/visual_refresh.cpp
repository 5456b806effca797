#include "mainwindow/visual_refresh.h"

#include "mainwindow/visual_warehouse.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

#include <cmath>

namespace
{

// A prediction of the carrier never runs past the stop of its current move.
int HoldAtTarget(int predicted, const LT_CALIB &lt, int target)
{
    if (target <= 0)
        return predicted; // no move target known
    if (lt.speed > 0 && predicted > target)
        return target;
    if (lt.speed < 0 && predicted < target)
        return target;
    return predicted;
}

} // namespace

bool TVisualRefresh::Tick(TVisualWareHouse *view, const VISUAL_TICK &tick)
{
    if (tick.destroying || !view)
        return false;
    const VISUAL_SOURCES &src = view->Sources();
    WAREHOUSE &m = *src.model;
    const SETUP_PARAMS &s = *src.setup;

    int floor = -1, x = 0, y = 36;
    bool moved = false; // a reason of the devices' own to repaint
    if (!s.EnableHardware) {
        // The positions another workstation writes; read on every tick while they can be seen.
        y = 0;
        if (tick.panelVisible && s.EnablePosDB && services_.readPos)
            services_.readPos(floor, x, y);
    } else {
        VISUAL_DEVICES dev;
        // Until the control thread has read where the carrier is, the view knows it not and
        // draws it nowhere (rather than at the place kept from the last run).
        if (src.devices && src.devices(dev) && dev.carrierLt.sampled) {
            floor = dev.liftFloor;
            x = static_cast<int>(std::trunc(dev.carrierLt.Position()));
            y = static_cast<int>(std::trunc(dev.gripperLt.Position()));
            if (view->Aproximate) {
                int xp = dev.carrierLt.roundedPosition;
                if (dev.carrierLt.Predict(xp)) {
                    moved = true;
                    xp = HoldAtTarget(xp, dev.carrierLt, dev.carrierFlagPos);
                } else {
                    xp = dev.carrierLt.roundedPosition;
                }
                int yp = dev.gripperLt.roundedPosition;
                if (dev.gripperLt.Predict(yp))
                    moved = true;
                else
                    yp = dev.gripperLt.roundedPosition;
                if (floor != lastLiftFloor_) {
                    lastLiftFloor_ = floor;
                    moved = true;
                }
                x = xp;
                y = yp;
            }
        }
    }

    // Between floors the lift tells no floor, and the carrier rides it: it stays drawn on
    // the floor it left until the lift tells where it arrived.
    if (s.EnableHardware) {
        if (floor >= 0)
            lastAtFloor_ = floor;
        else
            floor = lastAtFloor_;
    }

    if (s.EnableHardware && s.UseRaspak && src.unpacker->IsRunning(s.UseRaspak)) {
        const int64_t now = src.clock();
        if (now - m.BlinkTick > 300) {
            m.BlinkTick = now;
            m.BlinkOn = !m.BlinkOn;
            moved = true;
        }
    }
    // A device that moved is a reason to repaint of its own.
    const bool seenBefore = seenOnce_;
    if (!seenOnce_ || floor != lastFloor_ || x != lastX_ || y != lastY_)
        moved = true;
    seenOnce_ = true;
    lastFloor_ = floor;
    lastX_ = x;
    lastY_ = y;

    // Taken and cleared in one step, so that a request of the control thread
    // made meanwhile is never lost.
    const bool asked = m.NeedRedraw.Exchange(false);
    const bool need = asked || moved;
    bool repainted = false;
    if (tick.panelVisible && (need || pending_)) {
        // What the model asks for may be anywhere; a move of the devices (and the
        // unpacker's blinking) changes only their own part of the picture.
        // A whole repaint still comes once a second while they move, so that a change the
        // model made without asking shows as soon as it did when every move redrew it all.
        const bool whole = asked || pending_ || !seenBefore || devicesOnly_ + 1 >= WholeEveryTicks;
        devicesOnly_ = whole ? 0 : devicesOnly_ + 1;
        pending_ = false;
        view->SetCarrierFloor(floor);
        view->SetCarrierX(x);
        view->SetGripperY(y);
        if (whole)
            view->Repaint();
        else
            view->RepaintDevices();
        repainted = true;
    } else if (!tick.panelVisible && need) {
        pending_ = true;
    }
    if (need && s.EnableHardware && s.EnablePosDB && services_.writePos)
        services_.writePos(floor, x, y);
    return repainted;
}
