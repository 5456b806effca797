#pragma once

// The drive telegrams (MOTORCMD) one device of the simulator took, taken apart from the
// frames that reached it by the simulator's own request parser and telegram check: what
// each asked of the frequency inverter. Tests judge a hand drive by them rather than by the
// code that built the telegrams.

#include "ctlsim/controller_sim.h"
#include "ctlsim/sim_frame.h"
#include "ctlsim/sim_world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexa3::test
{

struct DRIVE_TELEGRAM {
    static constexpr int Runs = 0x0006;  // the control word of a run
    static constexpr int Stops = 0x0002; // and of a stop
    int Control = 0;
    int Speed = 0; // signed; 0x4000 is full speed, below zero towards the lift or home
    int RampMs = 0;
    bool Run() const { return Control == Runs; }
    bool Stop() const { return Control == Stops; }
};

// In the order they arrived, since the simulator started or its frames were cleared; a frame
// the simulator ignored or whose telegram fails its check is none.
inline std::vector<DRIVE_TELEGRAM> DriveTelegrams(const ctlsim::ControllerSim &sim, ctlsim::Device device)
{
    std::vector<DRIVE_TELEGRAM> out;
    for (const ctlsim::FrameRecord &f : sim.Frames()) {
        if (f.dir != ctlsim::FrameRecord::Dir::In || f.address != static_cast<int>(device) ||
            f.note.rfind("ignored", 0) == 0)
            continue;
        ctlsim::SimRequest r;
        std::vector<uint8_t> t;
        if (ctlsim::ParseRequest(f.text, r) != ctlsim::ParseResult::Ok || r.command != "MOTORCMD" ||
            !ctlsim::FromHex(r.params, t) || t.size() != 10 || !ctlsim::TelegramValid(t.data(), t.size()))
            continue;
        out.push_back({t[3] << 8 | t[4], static_cast<int16_t>(t[5] << 8 | t[6]), t[7] << 8 | t[8]});
    }
    return out;
}

} // namespace vexa3::test
