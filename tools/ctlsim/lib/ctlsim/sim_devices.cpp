// The simulated devices' own behaviour: the lift (its moves, its drive, its requests and the
// unpacker it serves), the carrier and the gripper (their states, flags and moves). The
// requests of the carrier and the gripper, the oracle and the test's knobs are in sim_world.cpp.

#include "ctlsim/sim_world.h"

#include "ctlsim/choices.h"
#include "ctlsim/sim_world_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ctlsim
{

using world_helpers::MoveTowards;
using world_helpers::TelegramSpeedPct;

// ---------------------------------------------------------------- lift

int World::LiftFloorZone() const
{
    // Returns the floor whose zone holds the cabin, or -1 between floors. Should zones overlap,
    // the lower index wins.
    for (int f = 0; f < 3; ++f)
        if (std::fabs(lift_.h - geo_.floorHeightCm[f]) <= choices::kFloorZoneCm)
            return f;
    return -1;
}

// Depends on height alone, not on the mode: a cabin travelling past a floor counts as docked while
// it is within the tolerance.
bool World::LiftDocked() const
{
    const int f = LiftFloorZone();
    return f >= 0 && std::fabs(lift_.h - geo_.floorHeightCm[f]) <= choices::kDockToleranceCm;
}

// Retract, Dock and Actuators are left out because the cabin's height does not change in them.
bool World::LiftMoving() const
{
    using M = LiftM::Mode;
    return lift_.mode == M::Travel || lift_.mode == M::Flag || lift_.mode == M::Direct;
}

// Builds the input word afresh from the model on each call. Docked at floor 0 with the actuators
// in, the position bits are 0x01, 0x04, 0x10, 0x20 and 0x40, together 0x75.
uint16_t World::LiftInputs() const
{
    uint16_t in = 0;
    // A partly extended actuator sets neither the in pair nor the out pair, which is how a short
    // stroke shows.
    if (lift_.act <= 0.0)
        in |= 0x0001 | 0x0004;
    if (lift_.act >= 1.0)
        in |= 0x0002 | 0x0008;
    const int f = LiftFloorZone();
    if (f >= 0) {
        if (LiftDocked())
            in |= 0x0010;
        in |= 0x0020;
        // Bits 0x40 and 0x80 have two meanings: inside a floor zone they mark the lowest and the
        // highest floor, outside it they are the slow-down reflectors.
        if (f == 0)
            in |= 0x0040;
        if (f == 2)
            in |= 0x0080;
    } else {
        // Approach reflectors: below a floor the up slow-down, above it the down one.
        for (int g = 0; g < 3; ++g) {
            const double d = lift_.h - geo_.floorHeightCm[g];
            if (d < -choices::kFloorZoneCm && d >= -choices::kSlowZoneCm)
                in |= 0x0080;
            if (d > choices::kFloorZoneCm && d <= choices::kSlowZoneCm)
                in |= 0x0040;
        }
    }
    if (highCargo_)
        in |= 0x0100;
    // Ready also goes off while an operation runs, since upPhase_ is then not zero.
    const bool ready = upConnected_ && upPowered_ && !upFault_ && upPhase_ == 0;
    if (ready)
        in |= 0x0200;
    if (upFault_)
        in |= 0x0400;
    if (upPowered_)
        in |= 0x0800;
    if (upConnected_)
        in |= 0x1000;
    if (lift_.h >= geo_.floorHeightCm[2] + choices::kOverTravelCm)
        in |= 0x2000;
    if (lift_.h <= geo_.floorHeightCm[0] - choices::kOverTravelCm)
        in |= 0x4000;
    if (inspection_)
        in |= 0x8000;
    return in;
}

// Idle after docking at floor 0, with the actuators in and no other input set, this reads
// S10E00F1I0075O00. F counts floors from 1, and 0 means between floors.
std::string World::LiftStateText(bool withAnswer)
{
    const int f = LiftFloorZone();
    char b[64];
    std::snprintf(b, sizeof b, "S%02XE%02XF%XI%04XO%02X", lift_.state & 0xFF, lift_.error & 0xFF,
                  f < 0 ? 0 : f + 1, LiftInputs(), upOutputs_);
    std::string s = b;
    // The drive's answer is appended once, in the first ZA request after it falls due; a plain
    // STATE request leaves it waiting.
    if (withAnswer && !lift_.answerDelivered && now_ >= lift_.answerDue) {
        s += 'A';
        s += lift_.answer;
        lift_.answerDelivered = true;
    }
    return s;
}

double World::LiftSpeedCmS(const std::vector<uint8_t> &t) const
{
    // A telegram that is not ten bytes long counts as 5 %. The sign is dropped because the target
    // decides the direction, and the minimum speed keeps a zero-speed telegram from stalling a
    // move for good.
    const double pct = t.size() == 10 ? std::fabs(TelegramSpeedPct(t.data())) : 5.0;
    return std::max(choices::kMinSpeedCmS, pct * geo_.liftNominalCmS / 100.0);
}

// Sets up a move to a height. The armed test faults are used up only by a move that has a
// direction; a request for the current height leaves them for later.
void World::StartLiftTravel(double target)
{
    lift_.target = target;
    lift_.dir = target > lift_.h ? 1 : (target < lift_.h ? -1 : 0);
    lift_.raised.clear();
    if (liftWrongFloor_ > 0 && lift_.dir != 0) {
        // Docks at the neighbouring floor and reports the move done.
        --liftWrongFloor_;
        // Finds the floor nearest to the target; the neighbour is then 1 for floor 0, 0 for floor
        // 1 and 1 for floor 2.
        int f = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(geo_.floorHeightCm[i] - target) < std::fabs(geo_.floorHeightCm[f] - target))
                f = i;
        const int wrong = f == 0 ? 1 : f - 1;
        lift_.target = geo_.floorHeightCm[wrong];
        // The direction is worked out again because the neighbour may lie the other way or be
        // where the cabin stands. From floor 0 sent to floor 1, the wrong floor is 0, so the lift
        // reports arrival without moving.
        lift_.dir = lift_.target > lift_.h ? 1 : (lift_.target < lift_.h ? -1 : 0);
    }
    lift_.quietStopAt = -1;
    if (liftQuietStop_ > 0 && lift_.dir != 0) {
        // Halfway the drive stops, the state falls back to 0 and no error byte is raised.
        --liftQuietStop_;
        lift_.quietStopAt = (lift_.h + lift_.target) / 2;
    }
    if (liftMissDocking_ > 0 && lift_.dir != 0) {
        --liftMissDocking_;
        // Moves the target beyond the floor in the direction of travel, so the move ends normally
        // but off the floor.
        lift_.target += lift_.dir * choices::kMissDockingCm;
    }
    // The cabin must not travel with the actuators out, so they are drawn in first; StepLift then
    // goes on to Travel by itself.
    if (lift_.act > 0.0) {
        lift_.mode = LiftM::Mode::Retract;
        lift_.state = lift_.dir >= 0 ? 2 : 9;
        lift_.actDir = -1;
        return;
    }
    lift_.mode = LiftM::Mode::Travel;
    lift_.state = 1;
    lift_.timer = choices::kStartPhaseMs;
}

// An error of 0 leaves an earlier error byte standing; only a nonzero value replaces it.
void World::LiftStopped(int error)
{
    lift_.mode = LiftM::Mode::Idle;
    lift_.state = 0;
    if (error)
        lift_.error = error;
}

// Advances the lift by dt milliseconds. A floor move runs Retract (if needed), Travel, Dock and
// Idle with state 16, the sign of success; a stop or a failure falls back to state 0 through
// LiftStopped.
void World::StepLift(double dt)
{
    auto &L = lift_;
    if (L.stuck)
        return;
    const double top = geo_.floorHeightCm[2] + choices::kOverTravelCm;
    const double bottom = geo_.floorHeightCm[0] - choices::kOverTravelCm;
    switch (L.mode) {
    case LiftM::Mode::Idle:
        break;
    case LiftM::Mode::Retract:
        // The position runs from 0 to 1 over actuatorMs: with 5000 ms, a 50 ms step moves it by
        // 0.01.
        L.act = std::max(0.0, L.act - dt / geo_.actuatorMs);
        if (L.act <= 0.0) {
            L.actDir = 0;
            L.mode = LiftM::Mode::Travel;
            // No start phase after a retraction: travel begins on the next step.
            L.timer = 0;
        }
        break;
    case LiftM::Mode::Travel: {
        if (L.timer > 0) {
            L.timer -= dt;
            break;
        }
        // Speed and state follow the distance left, so a short move may begin in the slow or the
        // creep range. Going up the states are 3, 4, 5 and then 6 for docking; going down 10, 11,
        // 12 and 13.
        const double d = std::fabs(L.target - L.h);
        const bool up = L.dir >= 0;
        const std::vector<uint8_t> *sp = &L.fast;
        if (d > choices::kSlowZoneCm)
            L.state = up ? 3 : 10;
        else if (d > choices::kFloorZoneCm) {
            L.state = up ? 4 : 11;
            sp = &L.slow;
        } else {
            L.state = up ? 5 : 12;
            sp = &L.ultra;
        }
        // Heads for the halfway point instead of the target, so docking is not reached, while the
        // speed still follows the distance to the real target.
        if (L.quietStopAt >= 0) {
            const double step = LiftSpeedCmS(*sp) * dt / 1000.0;
            if (MoveTowards(L.h, L.quietStopAt, step)) {
                L.quietStopAt = -1;
                LiftStopped(0);
            }
            break;
        }
        if (MoveTowards(L.h, L.target, LiftSpeedCmS(*sp) * dt / 1000.0)) {
            L.mode = LiftM::Mode::Dock;
            L.state = up ? 6 : 13;
            L.timer = choices::kDockPhaseMs;
        }
        break;
    }
    case LiftM::Mode::Dock:
        L.timer -= dt;
        if (L.timer <= 0) {
            L.mode = LiftM::Mode::Idle;
            L.state = 16;
        }
        break;
    case LiftM::Mode::Flag:
        if (MoveTowards(L.h, L.target, LiftSpeedCmS(L.slow) * dt / 1000.0)) {
            L.mode = LiftM::Mode::Idle;
            L.state = 16;
        }
        break;
    case LiftM::Mode::Direct:
        // Has no target: it runs until another command changes the mode or the overtravel limit
        // below is hit.
        L.h += L.directSpeed * dt / 1000.0;
        break;
    case LiftM::Mode::Actuators: {
        if (L.timer > 0) {
            L.timer -= dt;
            break;
        }
        L.state = L.actDir > 0 ? 23 : 25;
        // A short stroke ends the way out at 90 %, between the in and the out inputs.
        const double out = actuatorsShortStroke_ && L.actDir > 0 ? 0.9 : 1.0;
        L.act = std::clamp(L.act + L.actDir * dt / geo_.actuatorMs, 0.0, out);
        // Compared with the shortened stroke as well, so a short stroke still ends in state 16 and
        // only the missing out inputs betray it.
        if ((L.actDir > 0 && L.act >= out) || (L.actDir < 0 && L.act <= 0.0)) {
            L.actDir = 0;
            L.mode = LiftM::Mode::Idle;
            L.state = 16;
        }
        break;
    }
    }
    // Checked after every mode. It ends a Direct run and a flag search with no floor ahead; the
    // cabin is held exactly at the limit, where LiftInputs reports the overtravel bit.
    if (L.h > top) {
        L.h = top;
        LiftStopped(9);
    } else if (L.h < bottom) {
        L.h = bottom;
        LiftStopped(10);
    }
}

// Plays the inverter: a 10-byte telegram sets or stops the speed, a 12-byte one reads or writes a
// register. Anything else leaves the previous answer untouched.
void World::DriveCommand(const std::vector<uint8_t> &t)
{
    auto &L = lift_;
    if (driveSilent_)
        return; // a dead or unwired inverter: the controller passes the telegram on, nothing comes back
    std::vector<uint8_t> answer;
    if (t.size() == 10 && t[0] == 0x02 && t[2] == 0x05 && TelegramValid(t.data(), 10)) {
        const int control = (t[3] << 8) | t[4];
        // This control word takes over from any other mode, with the sign of the speed as
        // direction. Other control words stop a Direct run only; during a floor move they just get
        // an answer.
        if (control == 0x0006) {
            L.directSpeed = TelegramSpeedPct(t.data()) * geo_.liftNominalCmS / 100.0;
            L.mode = LiftM::Mode::Direct;
            L.state = 17;
            L.raised.clear();
        } else if (L.mode == LiftM::Mode::Direct) {
            L.mode = LiftM::Mode::Idle;
            L.state = 0;
            L.directSpeed = 0;
        }
        const bool run = L.mode == LiftM::Mode::Direct;
        const int rpm = int(L.directSpeed / geo_.liftNominalCmS * choices::kDriveNominalRpm);
        // The speed is sent in steps of 0.2 rpm: 700 rpm becomes 3500, or 0x0DAC.
        const int speedWord = int(rpm / 0.2);
        const int current = run ? 300 : 0;
        answer = {0x1D,
                  t[1],
                  0x05,
                  0x00,
                  uint8_t(0x02 | 0x04 | (run ? 0x01 : 0x00)),
                  uint8_t((speedWord >> 8) & 0xFF),
                  uint8_t(speedWord & 0xFF),
                  uint8_t((current >> 8) & 0xFF),
                  uint8_t(current & 0xFF),
                  0};
    } else if (t.size() == 12 && t[0] == 0x02 && t[2] == 0x86 && TelegramValid(t.data(), 12)) {
        const int mgmt = t[3];
        // The index takes three bytes and the value four, high byte first in both.
        const int index = (t[4] << 16) | (t[5] << 8) | t[6];
        int32_t data =
            int32_t((uint32_t(t[7]) << 24) | (uint32_t(t[8]) << 16) | (uint32_t(t[9]) << 8) | t[10]);
        // 0x32 writes and 0x31 reads; any other code just gets its value echoed.
        if (mgmt == 0x32) {
            // Puts back the listed factory values only; registers outside that list keep what was
            // written.
            if (index == choices::kDriveFactoryResetIndex && data == 2) {
                for (const auto &r : choices::kDriveFactory)
                    L.regs[r.first] = r.second;
            } else {
                L.regs[index] = data;
            }
        } else if (mgmt == 0x31) {
            auto it = L.regs.find(index);
            // A register that was never written reads as 0.
            data = it == L.regs.end() ? 0 : it->second;
        }
        answer = {0x1D,
                  t[1],
                  0x86,
                  uint8_t(mgmt),
                  t[4],
                  t[5],
                  t[6],
                  uint8_t(uint32_t(data) >> 24),
                  uint8_t(uint32_t(data) >> 16),
                  uint8_t(uint32_t(data) >> 8),
                  uint8_t(data),
                  0};
    } else {
        return; // the inverter ignores what it cannot read
    }
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < answer.size(); ++i)
        x ^= answer[i];
    answer.back() = x;
    L.answer = ToHex(answer);
    // A new command replaces an answer that has not been fetched yet.
    L.answerDue = now_ + geo_.driveAnswerMs;
    L.answerDelivered = false;
}

// Every branch gives a reply: the command's name with a value, or with 0 when refused, as for an
// unknown command. Moves are only started here; StepLift carries them out.
std::optional<std::string> World::HandleLift(const SimRequest &r)
{
    auto &L = lift_;
    const std::string &c = r.command;
    std::string key, value;
    if (c == "STATE")
        return "STATE=" + LiftStateText(r.params == "ZA");
    if (c == "GO") {
        // An error byte blocks new moves until RESET clears it.
        if (L.error != 0 || inspection_)
            return std::string("GO=0");
        if (r.params.rfind("F=", 0) == 0) {
            const std::string fs = r.params.substr(2);
            if (fs.size() != 1 || fs[0] < '0' || fs[0] > '2')
                return std::string("GO=0");
            StartLiftTravel(geo_.floorHeightCm[fs[0] - '0']);
            return std::string("GO=1");
        }
        if (r.params == "UPFLAG" || r.params == "DOWNFLAG") {
            const int dir = r.params == "UPFLAG" ? 1 : -1;
            // Stands for no floor ahead: the cabin then runs on until the overtravel limit stops
            // it with an error.
            double target = dir > 0 ? 1e9 : -1e9;
            for (int f = 0; f < 3; ++f) {
                const double hf = geo_.floorHeightCm[f];
                // The tolerance leaves out the floor the cabin is docked at: from floor 1, UPFLAG
                // looks for floor 2.
                if (dir > 0 && hf > L.h + choices::kDockToleranceCm)
                    target = std::min(target, hf);
                if (dir < 0 && hf < L.h - choices::kDockToleranceCm)
                    target = std::max(target, hf);
            }
            L.target = target;
            L.mode = LiftM::Mode::Flag;
            L.state = dir > 0 ? 19 : 21;
            L.raised.clear();
            return std::string("GO=1");
        }
        return std::string("GO=0");
    }
    if (c == "STOP") {
        // Stopping a lift at rest raises no error; stopping any other mode sets one, which then
        // blocks GO until a RESET.
        if (L.mode != LiftM::Mode::Idle)
            LiftStopped(choices::kLiftStopError);
        return std::string("STOP=1");
    }
    if (c == "RESET") {
        // A sticky error outlives RESET. A RESET in the middle of a move clears the error but does
        // not end the move.
        if (!L.stickyError)
            L.error = 0;
        if (L.mode == LiftM::Mode::Idle)
            L.state = 0;
        return std::string("RESET=1");
    }
    if (c == "MOTORCMD") {
        std::vector<uint8_t> t;
        if (!FromHex(r.params, t))
            return std::string("MOTORCMD=0");
        DriveCommand(t);
        return std::string("MOTORCMD=1");
    }
    // Gives the latest answer at once, whether or not it is due or was already sent with a state.
    if (c == "MOTORANSWER")
        return "MOTORANSWER=" + (L.answer.empty() ? std::string("0") : L.answer);
    if (c == "READ")
        return r.params + "=" + Read(Device::Lift, r.params);
    if (c == "WRITE") {
        if (!SplitKey(r.params, key, value))
            return std::string("WRITE=0");
        // The speed telegrams are checked before they are stored, and StepLift reads them on each
        // step, so a change acts on a move under way. Other keys are kept as plain text.
        if (key == "FAST" || key == "SLOW" || key == "ULTRASLOW") {
            std::vector<uint8_t> t;
            if (!FromHex(value, t) || t.size() != 10 || !TelegramValid(t.data(), 10))
                return std::string("WRITE=0");
            (key == "FAST" ? L.fast : key == "SLOW" ? L.slow : L.ultra) = t;
            return std::string("WRITE=1");
        }
        L.kv[key] = value;
        return std::string("WRITE=1");
    }
    if (c == "PACK") {
        if (r.params == "RESET") {
            upPhase_ = 0;
            upOutputs_ = 0;
            return std::string("PACK=1");
        }
        if (!SplitKey(r.params, key, value) || (key != "UNLOAD" && key != "LOAD"))
            return std::string("PACK=0");
        const int box = LeadingInt(value);
        // An operation is refused while another runs, so upOp_ always names the one in progress.
        if (!upConnected_ || !upPowered_ || upFault_ || upPhase_ != 0 || box < 0 || box > 4)
            return std::string("PACK=0");
        upPhase_ = 1;
        upTimer_ = geo_.unpackerStartMs;
        // Unloading box 3 gives 0x01 for start, 0x04 for the box number less one, 0x10 for a box
        // given and 0x08 for unload, together 0x1D. Loading with box 0 gives just 0x01.
        upOutputs_ =
            uint8_t(0x01 | (box > 0 ? (((box - 1) & 3) << 1) | 0x10 : 0) | (key == "UNLOAD" ? 0x08 : 0));
        upOp_ = r.params;
        return std::string("PACK=1");
    }
    if (c == "ACTUATORS") {
        if (LiftMoving() || L.error != 0)
            return std::string("ACTUATORS=0");
        if (r.params == "OUT" || r.params == "IN") {
            L.actDir = r.params == "OUT" ? 1 : -1;
            L.mode = LiftM::Mode::Actuators;
            L.state = L.actDir > 0 ? 22 : 24;
            L.timer = choices::kStartPhaseMs;
            return std::string("ACTUATORS=1");
        }
        if (r.params == "STOP") {
            // The actuators stay where they were stopped, possibly between the in and the out
            // inputs.
            if (L.mode == LiftM::Mode::Actuators) {
                L.mode = LiftM::Mode::Idle;
                L.state = 0;
            }
            L.actDir = 0;
            return std::string("ACTUATORS=1");
        }
        return std::string("ACTUATORS=0");
    }
    // An update is a run of numbered blocks from 0, then END, then RESET, which installs the
    // collected bytes and restarts the lift. RESET is refused until END has been accepted.
    if (c == "UPDATE") {
        if (r.params == "END") {
            // END needs at least one block; a RESET without it changes nothing.
            L.fwEnded = L.fwNext > 0;
            return std::string(L.fwEnded ? "UPDATE=1" : "UPDATE=0");
        }
        if (r.params == "RESET") {
            if (!L.fwEnded)
                return std::string("UPDATE=0");
            L.firmware = L.fwBuffer;
            L.fwBuffer.clear();
            L.fwNext = 0;
            L.fwEnded = false;
            ++L.firmwareUpdates;
            PowerCycle(Device::Lift);
            return std::string("UPDATE=1");
        }
        if (!SplitKey(r.params, key, value))
            return std::string("UPDATE=0");
        const int i = LeadingInt(key);
        std::vector<uint8_t> bytes;
        if (!FromHex(value, bytes) || bytes.empty() || bytes.size() > 256)
            return std::string("UPDATE=0");
        // Block 0 always starts afresh, discarding what was collected.
        if (i == 0) {
            L.fwBuffer.clear();
            L.fwNext = 0;
            L.fwEnded = false;
        }
        // Only the next number is taken: after blocks 0 and 1, a second block 1 or a block 3 is
        // refused and the buffer stays as it was.
        if (i != L.fwNext)
            return std::string("UPDATE=0");
        L.fwBuffer.insert(L.fwBuffer.end(), bytes.begin(), bytes.end());
        ++L.fwNext;
        return std::string("UPDATE=1");
    }
    return c + "=0";
}

// Phase 1 holds the start output for unpackerStartMs, phase 2 runs for unpackerRunMs, and phase 0
// is ready again.
void World::StepUnpacker(double dt)
{
    if (upPhase_ == 0)
        return;
    upTimer_ -= dt;
    if (upTimer_ > 0)
        return;
    if (upPhase_ == 1) {
        upPhase_ = 2;
        // Only the start bit falls; the box and direction bits stay until the operation ends.
        upOutputs_ &= uint8_t(~0x01);
        upTimer_ = geo_.unpackerRunMs;
    } else {
        upPhase_ = 0;
        upOutputs_ = 0;
        // Logged on completion, so an operation cut short by PACK=RESET does not appear.
        unpackerLog_.push_back(upOp_);
    }
}

// ---------------------------------------------------------------- carrier

bool World::CarrierOnLift() const
{
    return carrier_.x <= geo_.distXOnLift + choices::kOnLiftMarginCm;
}

int World::CarrierFloor() const
{
    // Off the lift the carrier keeps its own floor; on the platform it has the lift's floor, or -1
    // while the lift is not docked.
    if (!CarrierOnLift())
        return carrier_.floor;
    return LiftDocked() ? LiftFloorZone() : -1;
}

bool World::GripperHome() const
{
    return gripper_.y <= geo_.distYOnNositel + choices::kGripperHomeMarginCm;
}

uint8_t World::CarrierFlags() const
{
    uint8_t f = 0;
    // Set only after a finished move: CarrierStopped puts the state back to 0, so a halted carrier
    // does not report being in position.
    if (carrier_.state == 10 && carrier_.mode == CarrierM::Mode::Idle)
        f |= 0x01;
    if (GripperHome() || homeFlagsStuck_)
        f |= 0x02;
    const int cf = CarrierFloor();
    // Tells that the platform stands at the carrier's floor. With the carrier on the platform this
    // is true whenever the lift is docked.
    if (LiftDocked() && cf >= 0 && cf == LiftFloorZone())
        f |= 0x04;
    if (carrier_.rangefinderOk)
        f |= 0x08;
    return f;
}

// Takes the number after the prefix, 12 from "X12" or 4 from "Y4GET"; a name without the prefix
// and a digit gives -1.
int World::StopFromName(const std::string &name, char prefix) const
{
    if (name.size() < 2 || name[0] != prefix || name[1] < '0' || name[1] > '9')
        return -1;
    return LeadingInt(std::string_view(name).substr(1));
}

// Turns the loaded work record into a move: it picks the flag, derives the direction from it, and
// takes codes and speeds from the block of that side. StepCarrier needs all of these set before
// the mode becomes Flag.
bool World::StartCarrierFlag()
{
    auto &C = carrier_;
    const BlockView R = BlockView::Of(C.work.right), L = BlockView::Of(C.work.left);
    const Calibration &cal = geo_.carrierLt;
    const int stop = StopFromName(C.work.name, 'X');
    // Without a configured flag the record's search window tells where it is: its
    // middle, or the lift's flag when the window was cut at the track's start.
    auto flagOf = [&](const BlockView &b) {
        // A window from 260 to 350 cm puts the flag at 305. Sorting the two ends lets one lambda
        // serve both sides, since the left block has its stop code below its slow-down code.
        const double lo = std::min(cal.CodeToCm(b.slowCode), cal.CodeToCm(b.stopCode));
        const double hi = std::max(cal.CodeToCm(b.slowCode), cal.CodeToCm(b.stopCode));
        if (lo <= choices::kTrackStartCm + 0.5 && geo_.distXOnLift >= lo - 0.5 &&
            geo_.distXOnLift <= hi + 0.5)
            return double(geo_.distXOnLift);
        return (lo + hi) / 2;
    };
    const double tR = flagOf(R);
    const double tL = flagOf(L);
    double target;
    int dir;
    auto known = geo_.carrierFlags.find(stop);
    // A configured flag goes before the record's windows. Within half a centimetre of it the
    // carrier counts as already there.
    if (stop >= 0 && known != geo_.carrierFlags.end()) {
        target = known->second;
        dir = target > C.x + 0.5 ? 1 : (target < C.x - 0.5 ? -1 : 0);
    } else if (tR > C.x + 0.5) {
        target = tR;
        dir = 1;
    } else if (tL < C.x - 0.5) {
        target = tL;
        dir = -1;
    } else {
        target = C.x;
        dir = 0;
    }
    // A move without direction takes the right block, though its speeds are then not used.
    const BlockView &B = dir >= 0 ? R : L;
    C.target = target;
    C.dir = dir;
    C.tempCm = cal.CodeToCm(B.tempCode);
    C.slowCm = cal.CodeToCm(B.slowCode);
    C.stopCm = cal.CodeToCm(B.stopCode);
    for (int i = 0; i < 3; ++i)
        C.speed[i] =
            std::max(choices::kMinSpeedCmS, std::fabs(B.speedPct[i]) * geo_.carrierNominalCmS / 100.0);
    // The stop number is unknown during the move; pendingStop becomes the stop only on arrival, so
    // a failed move leaves -1.
    C.pendingStop = stop;
    C.stop = -1;
    C.raised.clear();
    C.mode = CarrierM::Mode::Flag;
    C.state = 1;
    C.timer = choices::kStartPhaseMs;
    return true;
}

void World::CarrierStopped(int error)
{
    carrier_.mode = CarrierM::Mode::Idle;
    carrier_.state = 0;
    carrier_.stop = -1;
    if (error)
        carrier_.error = error;
}

// Advances the carrier by dt milliseconds: first the mode's own motion, then the track's limits,
// then the check for crossing between floor and platform.
void World::StepCarrier(double dt)
{
    auto &C = carrier_;
    if (C.stuck || C.mode == CarrierM::Mode::Idle)
        return;
    // Taken before the motion, because a crossing shows only as a difference between before and
    // after.
    const bool wasOnLift = CarrierOnLift();
    const int liftFloorBefore = LiftDocked() ? LiftFloorZone() : -1;
    const double step = dt / 1000.0;
    switch (C.mode) {
    case CarrierM::Mode::Idle:
        break;
    case CarrierM::Mode::Flag: {
        if (C.timer > 0) {
            C.timer -= dt;
            break;
        }
        if (C.dir == 0) {
            C.mode = CarrierM::Mode::Idle;
            C.state = 10;
            C.stop = C.pendingStop;
            return;
        }
        const bool right = C.dir > 0;
        // For a move to the left every position is negated, so one set of comparisons serves both
        // directions. From 600 cm with the slow-down at 400, -600 < -400 still means full speed.
        const double ahead = right ? C.x : -C.x;
        const double temp = right ? C.tempCm : -C.tempCm;
        const double slow = right ? C.slowCm : -C.slowCm;
        const double stopLimit = right ? C.stopCm : -C.stopCm;
        const double target = right ? C.target : -C.target;
        double v;
        if (ahead < temp) {
            C.state = right ? 3 : 2;
            v = C.speed[0];
        } else if (ahead < slow) {
            C.state = right ? 5 : 4;
            v = C.speed[1];
        } else {
            C.state = right ? 7 : 6;
            v = C.speed[2];
        }
        if (right && CarrierOnLift())
            C.state = 13; // leaving the platform
        // The flag is searched for between the slow-down code and the stop code only.
        const bool flagInWindow =
            target >= std::min(slow, stopLimit) - 0.5 && target <= std::max(slow, stopLimit) + 0.5;
        // A flag outside the window is passed unseen: the carrier drives on to the stop code and
        // then turns back.
        const double goal = flagInWindow ? C.target : C.stopCm;
        if (MoveTowards(C.x, goal, v * step)) {
            if (flagInWindow) {
                C.mode = CarrierM::Mode::Settle;
                C.state = 11;
                C.timer = choices::kSettleMs;
            } else {
                C.mode = CarrierM::Mode::Reverse;
                C.state = right ? 9 : 8;
            }
        }
        break;
    }
    case CarrierM::Mode::Settle:
        C.timer -= dt;
        if (C.timer <= 0) {
            C.mode = CarrierM::Mode::Idle;
            C.state = 10;
            C.stop = C.pendingStop;
        }
        break;
    case CarrierM::Mode::Reverse:
        // Creeps back to the slow-down code and only there gives up with the error, so the carrier
        // does not rest where the search ended.
        if (MoveTowards(C.x, C.slowCm, C.speed[2] * step))
            CarrierStopped(choices::kCarrierFlagNotFoundError);
        break;
    case CarrierM::Mode::Direct:
        C.x += C.directSpeed * step;
        break;
    }
    C.x = std::clamp(C.x, 0.0, geo_.carrierMaxCm);
    const bool nowOnLift = CarrierOnLift();
    if (wasOnLift != nowOnLift) {
        // Crossing between the floor's rails and the platform's.
        const int floor = wasOnLift ? liftFloorBefore : C.floor;
        // Going out, the floor is the one where the lift was docked; coming in, it is the
        // carrier's own. Either way the lift must be docked there after the step too.
        const bool aligned = LiftDocked() && floor >= 0 && floor == LiftFloorZone();
        // Only noted for the oracle: the crossing itself goes ahead.
        if (geo_.useActuators && lift_.act < 1.0)
            Flag(C.raised, oracle::CarrierCrossesActuatorsIn,
                 "actuators not out at x=" + std::to_string(int(C.x)));
        if (!aligned) {
            // Puts the carrier back on the side it came from: exactly on the margin still counts
            // as on the lift, half a centimetre more as off it.
            C.x = wasOnLift ? geo_.distXOnLift + choices::kOnLiftMarginCm
                            : geo_.distXOnLift + choices::kOnLiftMarginCm + 0.5;
            CarrierStopped(choices::kCarrierNoPlatformError);
        } else if (wasOnLift) {
            // From here on the carrier's floor no longer follows the lift.
            C.floor = floor;
        }
    }
}

// ---------------------------------------------------------------- gripper

uint16_t World::GripperFlags() const
{
    // The mask 0x43 covers the three cargo bits 0x01, 0x02 and 0x40. An override can set them one
    // by one, while a real pallet sets all three; a negative override means none.
    uint16_t f = 0;
    if (cargoMaskOverride_ >= 0)
        f |= uint16_t(cargoMaskOverride_ & 0x43);
    else if (gripperPallet != 0)
        f |= 0x01 | 0x02 | 0x40;
    // The bit follows real motion: in the three modes left out the gripper stands still while a
    // timer runs.
    if (GripperMoving() && gripper_.mode != GripperM::Mode::Work &&
        gripper_.mode != GripperM::Mode::Starting && gripper_.mode != GripperM::Mode::StartBack)
        f |= 0x08;
    if (gripper_.rangefinderOk)
        f |= 0x10;
    if (gripper_.chains != 0 || gripper_.mode == GripperM::Mode::Work)
        f |= 0x20;
    if (GripperHome() || homeFlagsStuck_)
        f |= 0x80;
    return f;
}

// Loads the whole cycle from the work record, with limits and speeds for the way out and the way
// back, then starts it. What the oracle flags here does not stop the cycle.
bool World::StartGripper()
{
    auto &G = gripper_;
    const BlockView R = BlockView::Of(G.work.right), L = BlockView::Of(G.work.left);
    const Calibration &cal = geo_.gripperLt;
    // Cut to the end of travel: StepGripper holds the gripper there, so a target beyond it would
    // never be reached.
    G.tOut = std::min(cal.CodeToCm(R.stopCode), geo_.gripperMaxCm);
    G.tempR = cal.CodeToCm(R.tempCode);
    G.slowR = cal.CodeToCm(R.slowCode);
    G.tHome = cal.CodeToCm(L.stopCode);
    G.tempL = cal.CodeToCm(L.tempCode);
    G.slowL = cal.CodeToCm(L.slowCode);
    for (int i = 0; i < 3; ++i) {
        G.speedR[i] =
            std::max(choices::kMinSpeedCmS, std::fabs(R.speedPct[i]) * geo_.gripperNominalCmS / 100.0);
        G.speedL[i] =
            std::max(choices::kMinSpeedCmS, std::fabs(L.speedPct[i]) * geo_.gripperNominalCmS / 100.0);
    }
    G.take = G.work.get != 0;
    // The place is fixed at the start; the transfer and the obstacle check use this key even if
    // the carrier's stop changes later.
    G.place = PlaceKey{CarrierFloor(), carrier_.stop, StopFromName(G.work.name, 'Y')};
    G.raised.clear();
    // A new start drops any cycle kept for resuming.
    G.interrupted = GripperM::Mode::Idle;
    G.mode = GripperM::Mode::Starting;
    G.state = 1;
    G.timer = choices::kStartPhaseMs;
    // What the oracle sees at the moment the gripper is sent out.
    if (CarrierMoving())
        Flag(G.raised, oracle::GripperOutCarrierMoving, "gripper sent out while the carrier moves");
    if (G.take && gripperPallet != 0)
        Flag(G.raised, oracle::TakeIntoLoadedGripper,
             "take with pallet " + std::to_string(gripperPallet) + " on the gripper");
    if (!G.take && gripperPallet == 0)
        Flag(G.raised, oracle::PutWithoutPallet, "put with an empty gripper");
    if (!G.take && pallets.count(G.place))
        Flag(G.raised, oracle::PutIntoOccupiedPlace,
             "place holds pallet " + std::to_string(pallets[G.place]));
    // A pallet at a lower stop number of the same floor and row stands in the way: a reach to stop
    // 4 with a pallet at 2 is flagged. Special stops are left out on both sides, and only the
    // first obstacle is reported.
    if (G.place.stopY >= 0 && G.place.stopY < geo_.firstSpecialStopY) {
        for (const auto &[k, n] : pallets) {
            if (k.floor == G.place.floor && k.stopX == G.place.stopX && k.stopY < G.place.stopY &&
                k.stopY < geo_.firstSpecialStopY) {
                Flag(G.raised, oracle::GripperPathBlocked,
                     "pallet " + std::to_string(n) + " at stop " + std::to_string(k.stopY));
                break;
            }
        }
    }
    return true;
}

void World::GripperStopped(int error, bool keepForResume)
{
    auto &G = gripper_;
    // Remembers the phase and its remaining time so that the cycle can be taken up again. Idle,
    // Direct and Emergency are not phases of a cycle, so they leave the earlier memory alone.
    if (keepForResume && G.mode != GripperM::Mode::Idle && G.mode != GripperM::Mode::Direct &&
        G.mode != GripperM::Mode::Emergency) {
        G.interrupted = G.mode;
        G.interruptedTimer = G.timer;
    }
    G.mode = GripperM::Mode::Idle;
    G.state = 0;
    G.chains = 0;
    if (error)
        G.error = error;
}

// Moves the pallet between the place and the gripper in one go. Each early return leaves both
// sides unchanged, so a pallet is neither lost nor doubled.
void World::GripperTransfer()
{
    auto &G = gripper_;
    if (G.take) {
        if (gripperPallet != 0)
            return; // the oracle has flagged it; nothing more fits
        auto it = pallets.find(G.place);
        if (it == pallets.end())
            return;
        gripperPallet = it->second;
        gripperCargoMemo = 0;
        pallets.erase(it);
    } else {
        // With a put failure the pallet stays on the gripper, yet the cycle goes on and returns
        // home as usual.
        if (gripperPallet == 0 || putFailure_)
            return;
        pallets[G.place] = gripperPallet;
        gripperPallet = 0;
    }
}

// Advances the gripper by dt milliseconds. A full cycle is Starting, Out, Work, StartBack, Return,
// then Idle with state 9.
void World::StepGripper(double dt)
{
    auto &G = gripper_;
    if (G.stuck || G.mode == GripperM::Mode::Idle)
        return;
    const double y0 = G.y;
    const double step = dt / 1000.0;
    switch (G.mode) {
    case GripperM::Mode::Idle:
        break;
    case GripperM::Mode::Starting:
        G.timer -= dt;
        if (G.timer <= 0)
            G.mode = GripperM::Mode::Out;
        break;
    case GripperM::Mode::Out: {
        double v;
        if (G.y < G.tempR) {
            G.state = 3;
            v = G.speedR[0];
        } else if (G.y < G.slowR) {
            G.state = 5;
            v = G.speedR[1];
        } else {
            G.state = 7;
            v = G.speedR[2];
        }
        // A put towards an occupied place halts just short of it with an error, so the pallet
        // there is not overwritten by the transfer.
        if (!G.take && pallets.count(G.place) && std::fabs(G.tOut - G.y) < choices::kObstacleCm) {
            GripperStopped(choices::kGripperObstacleError, false);
            break;
        }
        if (MoveTowards(G.y, G.tOut, v * step)) {
            G.mode = GripperM::Mode::Work;
            G.state = G.take ? 15 : 7;
            G.timer = geo_.pullInMs;
        }
        break;
    }
    case GripperM::Mode::Work:
        G.timer -= dt;
        if (G.timer <= 0) {
            // An empty place is noticed only after the pull-in time has run, and the gripper then
            // stays out there with the error.
            if (G.take && gripperPallet == 0 && !pallets.count(G.place)) {
                GripperStopped(choices::kGripperNoCargoError, false);
                break;
            }
            // The pallet changes hands at the end of the phase, so a stop during Work leaves it
            // where it was.
            GripperTransfer();
            G.mode = GripperM::Mode::StartBack;
            G.state = 8;
            G.timer = choices::kStartPhaseMs;
        }
        break;
    case GripperM::Mode::StartBack:
        G.timer -= dt;
        if (G.timer <= 0)
            G.mode = GripperM::Mode::Return;
        break;
    case GripperM::Mode::Return: {
        double v;
        // The way back compares the other way round: full speed while beyond the slow-down point,
        // creep once within the last stretch before home.
        if (G.y > G.tempL) {
            G.state = 2;
            v = G.speedL[0];
        } else if (G.y > G.slowL) {
            G.state = 4;
            v = G.speedL[1];
        } else {
            G.state = 6;
            v = G.speedL[2];
        }
        if (MoveTowards(G.y, G.tHome, v * step)) {
            G.mode = GripperM::Mode::Idle;
            G.state = 9;
        }
        break;
    }
    case GripperM::Mode::Emergency: {
        if (G.timer > 0) {
            G.timer -= dt;
            break;
        }
        const double home = geo_.distYOnNositel;
        const double d = G.y - home;
        double v;
        // The speeds are fixed and do not come from the record: 10 % of nominal beyond 100 cm from
        // home, 5 % beyond 30 cm, then 2 %, but never below the minimum speed.
        if (d > 100) {
            G.state = 12;
            v = 0.10 * geo_.gripperNominalCmS;
        } else if (d > 30) {
            G.state = 13;
            v = 0.05 * geo_.gripperNominalCmS;
        } else {
            G.state = 14;
            v = 0.02 * geo_.gripperNominalCmS;
        }
        if (MoveTowards(G.y, home, std::max(choices::kMinSpeedCmS, v) * step)) {
            G.mode = GripperM::Mode::Idle;
            G.state = 0;
            // Reaching home this way always leaves an error, 116 with a pallet on the gripper and
            // 117 without, so it cannot be taken for a finished cycle.
            G.error = gripperPallet != 0 ? 116 : 117;
        }
        break;
    }
    case GripperM::Mode::Direct:
        G.y += G.directSpeed * step;
        break;
    }
    G.y = std::clamp(G.y, 0.0, geo_.gripperMaxCm);
    // Counts the way covered in both directions, measured after the clamp, so pushing against an
    // end adds nothing.
    G.drumTravel += std::fabs(G.y - y0);
    // The remainder is carried over to the next step: were a pulse 10 cm, 25 cm would count 2 and
    // leave 5.
    while (G.drumTravel >= choices::kDrumPulseCm) {
        G.drumTravel -= choices::kDrumPulseCm;
        ++G.drumCount;
    }
}

} // namespace ctlsim
