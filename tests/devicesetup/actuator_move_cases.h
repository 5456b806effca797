#pragma once
// The carrier's hand moves with the actuators in, the platform's edge at 46 cm: where the move
// starts, which way it goes (away from the lift or towards it) and whether it is refused. A
// window that drives the carrier by hand answers each row the same.

namespace devicesetuptest
{

struct ActuatorMoveCase {
    const char *name;
    double atCm;
    bool away;
    bool refused;
};

inline constexpr ActuatorMoveCase ActuatorMoveCases[] = {
    {"on the platform, away", 36, true, true},  {"on the platform, towards", 36, false, true},
    {"at the edge, away", 46, true, true},      {"at the edge, towards", 46, false, true},
    {"clear, towards", 90, false, true},        {"clear, away", 90, true, false},
};

} // namespace devicesetuptest
