#pragma once

// The view's share of the main window's 20 ms timer (Timer2): the carrier's and
// the gripper's positions into the live view, the unpacker's blinking and the
// position table. A tick repaints only when the model asks for it (NeedRedraw),
// a device moved, or a repaint is pending from a time the panel was hidden. A
// move alone repaints only what the devices change (TVisualWareHouse::RepaintDevices).

#include <functional>

class TVisualWareHouse;

struct VISUAL_TICK {
    bool destroying = false;  // the window is being destroyed: nothing happens
    bool panelVisible = true; // PanelWareHouse is visible
};

class TVisualRefresh
{
public:
    // Repaints of the devices alone between two whole ones (a second of the 20 ms timer).
    static constexpr int WholeEveryTicks = 50;

    struct Services {
        // TVexa3Main::ReadPos: floor, x, y of the position table (-1, 0, 0 when nothing was read).
        std::function<void(int &floor, int &x, int &y)> readPos;
        // TVexa3Main::WritePos.
        std::function<void(int floor, int x, int y)> writePos;
    };

    TVisualRefresh() = default;
    explicit TVisualRefresh(Services services) : services_(std::move(services)) {}

    // One tick of the timer; true when the view was repainted.
    bool Tick(TVisualWareHouse *view, const VISUAL_TICK &tick = {});

    int LastLiftFloor() const { return lastLiftFloor_; }
    bool RepaintPending() const { return pending_; }
    // The positions last seen (cm; floor -1 none).
    int LastX() const { return lastX_; }
    int LastY() const { return lastY_; }
    int LastFloor() const { return lastFloor_; }

private:
    Services services_;
    int lastLiftFloor_ = -1;
    bool pending_ = false;
    // The positions last seen, to tell a move.
    int lastX_ = 0;
    int lastY_ = 36;
    int lastFloor_ = -1;
    int lastAtFloor_ = -1; // the floor the lift last told (it tells none between floors)
    bool seenOnce_ = false;
    int devicesOnly_ = 0; // repaints of the devices alone since the last whole one
};
