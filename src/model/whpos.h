#pragma once

// A position in the rack: x the row on its floor, y the place in the row
// counted from the front, z the floor; -1 in every item means none.
// The special places have x = -1 and z = 0 and differ by y.
struct WHPOS {
    int x = -1;
    int y = -1;
    int z = -1;

    WHPOS() = default;
    WHPOS(int px, int py, int pz) : x(px), y(py), z(pz) {}

    static constexpr int Loading1Y = -1;
    static constexpr int UnpackerY = -2;
    static constexpr int GripperY = -3;
    static constexpr int Loading2Y = -4;

    static WHPOS Loading1() { return {-1, Loading1Y, 0}; }
    static WHPOS Unpacker() { return {-1, UnpackerY, 0}; }
    static WHPOS Gripper() { return {-1, GripperY, 0}; }
    static WHPOS Loading2() { return {-1, Loading2Y, 0}; }

    bool IsLoading1() const { return *this == Loading1(); }
    bool IsUnpacker() const { return *this == Unpacker(); }
    bool IsGripper() const { return *this == Gripper(); }
    bool IsLoading2() const { return *this == Loading2(); }
    bool IsLoadingZone() const { return IsLoading1() || IsLoading2(); }
    bool IsNone() const { return x == -1 && y == -1 && z == -1; }

    friend bool operator==(const WHPOS &, const WHPOS &) = default;
};
