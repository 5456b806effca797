// The simulated world: time, the oracle, the carrier's and the gripper's requests and the
// tests' knobs on the physical truth. The devices' own behaviour is in sim_devices.cpp.

#include "ctlsim/sim_world.h"

#include "ctlsim/choices.h"
#include "ctlsim/sim_world_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ctlsim
{

using world_helpers::MoveTowards;
using world_helpers::S16be;
using world_helpers::TelegramSpeedPct;

// ---------------------------------------------------------------- helpers

double Calibration::CodeToCm(int code) const
{
    // Works on a copy because a calibration with a zero code or two equal points has no usable
    // slope; such a one is replaced whole by the struct's default points and the stored values
    // stay untouched.
    Calibration c = *this;
    if (c.code1 == 0 || c.code2 == 0 || c.code1 == c.code2 || c.pos1 == c.pos2)
        c = Calibration{};
    // Makes the lower code the anchor point. The slope comes out the same either way, but the
    // rounding of the intercept below depends on which point it is taken from.
    if (c.code2 < c.code1) {
        std::swap(c.code1, c.code2);
        std::swap(c.pos1, c.pos2);
    }
    // k is codes per cm and c0 the code at 0 cm, rounded to a whole code. With 3195 at 36 cm and
    // 9484 at 362 cm, k is 6289/326 = 19.29 and c0 is 3195 - 694 = 2501, so code 3195 reads back
    // as 35.97 cm, not exactly 36.
    const double k = double(c.code2 - c.code1) / double(c.pos2 - c.pos1);
    const double c0 = double(uint16_t(c.code1 - int(std::nearbyint(c.pos1 * k))));
    return (double(uint16_t(code)) - c0) / k;
}

// Inverse of CodeToCm. It has to choose the fallback, the anchor point and the rounded intercept
// in the same way, or a position sent out as a code would come back shifted.
int Calibration::CmToCode(double cm) const
{
    Calibration c = *this;
    if (c.code1 == 0 || c.code2 == 0 || c.code1 == c.code2 || c.pos1 == c.pos2)
        c = Calibration{};
    if (c.code2 < c.code1) {
        std::swap(c.code1, c.code2);
        std::swap(c.pos1, c.pos2);
    }
    const double k = double(c.code2 - c.code1) / double(c.pos2 - c.pos1);
    const double c0 = double(uint16_t(c.code1 - int(std::nearbyint(c.pos1 * k))));
    // A position whose code falls outside 16 bits sticks at 0 or 65535 instead of wrapping round
    // to a plausible reading.
    return std::clamp(int(std::nearbyint(k * cm + c0)), 0, 0xFFFF);
}

// Accepts a telegram that starts with one of the two known lead bytes and whose last byte is the
// XOR of all bytes before it. The caller must supply n readable bytes and check the expected
// length itself, since anything from 2 bytes up can pass.
bool TelegramValid(const uint8_t *t, size_t n)
{
    if (n < 2 || (t[0] != 0x02 && t[0] != 0x1D))
        return false;
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < n; ++i)
        x ^= t[i];
    return x == t[n - 1];
}

namespace
{

// Low byte first, as the words of the setpoint records and SETUP are stored. The words inside a
// drive telegram are high byte first and must not be read with this.
int U16le(const uint8_t *p)
{
    return p[0] | (p[1] << 8);
}
std::string Hex4(int v)
{
    // The mask keeps the output at exactly four digits, so the buffer suffices and a negative
    // value cannot widen the field.
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// Builds a complete ten-byte speed telegram: speed word in bytes 5-6, ramp in bytes 7-8, both high
// byte first, and the XOR sum last. 100 % is 16384, so 5 % gives 819 = 0x0333; with ramp 500 =
// 0x01F4 the telegram ends 03 33 01 F4 C4.
std::vector<uint8_t> DefaultSpeed(double pct, int ramp)
{
    std::vector<uint8_t> t{0x02, 0x00, 0x05, 0x00, 0x06, 0, 0, 0, 0, 0};
    const int w = int(std::nearbyint(pct * 16384.0 / 100.0));
    t[5] = uint8_t((w >> 8) & 0xFF);
    t[6] = uint8_t(w & 0xFF);
    t[7] = uint8_t(ramp >> 8);
    t[8] = uint8_t(ramp & 0xFF);
    // The sum must be computed after speed and ramp are filled in; TelegramValid rejects the
    // telegram otherwise.
    uint8_t x = 0;
    for (int i = 0; i < 9; ++i)
        x ^= t[i];
    t[9] = x;
    return t;
}

} // namespace

// Fixed 90-byte layout: name in 0-14 with byte 15 left zero as terminator, right block in 16-51,
// left block in 52-87, get in 88-89 low byte first. A longer name is cut to 15 characters.
std::vector<uint8_t> SetpointRecord::Bytes() const
{
    std::vector<uint8_t> b(90, 0);
    for (size_t i = 0; i < name.size() && i < 15; ++i)
        b[i] = uint8_t(name[i]);
    std::copy(right.begin(), right.end(), b.begin() + 16);
    std::copy(left.begin(), left.end(), b.begin() + 52);
    b[88] = uint8_t(get & 0xFF);
    b[89] = uint8_t(get >> 8);
    return b;
}

// Reads the layout written by Bytes. With a wrong size it returns false and leaves out as it was;
// otherwise out is reset first, so nothing of its former content survives.
bool SetpointRecord::FromBytes(const std::vector<uint8_t> &b, SetpointRecord &out)
{
    if (b.size() != 90)
        return false;
    out = SetpointRecord{};
    for (int i = 0; i < 15 && b[i]; ++i)
        out.name += char(b[i]);
    std::copy(b.begin() + 16, b.begin() + 52, out.right.begin());
    std::copy(b.begin() + 52, b.begin() + 88, out.left.begin());
    out.get = uint16_t(b[88] | (b[89] << 8));
    // The byte form does not carry these flags, so both blocks count as present whatever they
    // contain. Whether they are usable is decided later by BlockView.
    out.hasRight = out.hasLeft = true;
    return true;
}

// Decodes one direction's block: three stop/temp/slow codes of two bytes each, then three ten-byte
// telegrams at offsets 6, 16 and 26, which fill the 36 bytes exactly. The fields are filled in
// even when valid ends up false, so callers must look at valid first.
BlockView BlockView::Of(const std::array<uint8_t, 36> &b)
{
    BlockView v;
    v.stopCode = U16le(&b[0]);
    v.tempCode = U16le(&b[2]);
    v.slowCode = U16le(&b[4]);
    // One code below 100 or one bad telegram makes the whole block invalid, and GO then refuses
    // the record.
    v.valid = v.stopCode >= 100 && v.tempCode >= 100 && v.slowCode >= 100;
    for (int i = 0; i < 3; ++i) {
        const uint8_t *t = &b[6 + 10 * i];
        v.valid = v.valid && TelegramValid(t, 10);
        v.speedPct[i] = TelegramSpeedPct(t);
        v.rampMs[i] = t[7] << 8 | t[8];
        // Keeps the address only while all telegrams agree. Addresses 1, 2, 1 give 1, then -1,
        // then -1 again, because a byte can never equal -1. A disagreement does not clear valid.
        v.address = i == 0 || v.address == t[1] ? t[1] : -1;
    }
    return v;
}

// ---------------------------------------------------------------- world

World::World(const Geometry &g) : geo_(g)
{
    // Start position: platform at the lowest floor's height, carrier at the lift's flag and
    // gripper at home, so with the default geometry the carrier begins inside the lift zone (36 cm
    // against 260 cm).
    lift_.h = geo_.floorHeightCm[0];
    lift_.fast = DefaultSpeed(100.0, 2000);
    lift_.slow = DefaultSpeed(5.0, 500);
    lift_.ultra = DefaultSpeed(2.0, 100);
    for (const auto &r : choices::kDriveFactory)
        lift_.regs[r.first] = r.second;
    carrier_.x = geo_.distXOnLift;
    gripper_.y = geo_.distYOnNositel;
    upConnected_ = upPowered_ = geo_.unpackerPresent;
}

// Cuts the requested time into steps of at most kStepMs, the last one shorter if need be. The
// small threshold keeps a floating-point remainder from causing an extra, almost empty step.
void World::Advance(double ms)
{
    while (ms > 1e-9) {
        const double dt = std::min(ms, choices::kStepMs);
        Step(dt);
        // Time moves on after the step, so a violation found during a step carries the time at
        // which that step began, while afterStep already sees the new time.
        now_ += dt;
        ms -= dt;
        // A true result ends the call at once and the rest of ms is dropped; a caller that still
        // wants that time must ask for it again.
        if (afterStep && afterStep())
            return;
    }
}

void World::Step(double dt)
{
    // The devices move one after another, so the carrier's step already meets the lift's new
    // position. The oracle must come last to judge all of them at the same moment.
    StepLift(dt);
    StepCarrier(dt);
    StepGripper(dt);
    StepUnpacker(dt);
    Oracle();
}

void World::Flag(std::set<std::string> &raised, const char *kind, const std::string &detail)
{
    // The set belongs to the moving device and is cleared when a new move starts, as in RunDrive
    // and BACK. Without it a lasting condition would add a violation at every step; this way only
    // the first detail of each kind is kept.
    if (!raised.insert(kind).second)
        return; // once per move
    violations.push_back(Violation{now_, kind, detail});
}

// ---------------------------------------------------------------- oracle

void World::Oracle()
{
    if (CarrierMoving()) {
        const bool inZone = carrier_.x < geo_.liftZoneCm;
        const int cf = CarrierFloor();
        // The carrier may move inside the zone only if the lift stands still, docked at the
        // carrier's own floor. The test cf >= 0 is needed because both floor numbers use -1 for
        // none, and two unknown floors would otherwise count as a match.
        const bool aligned = LiftDocked() && !LiftMoving() && cf >= 0 && cf == LiftFloorZone();
        if (inZone && !aligned)
            Flag(carrier_.raised, oracle::CarrierMovesLiftUndocked,
                 "carrier at x=" + std::to_string(int(carrier_.x)));
        if (!GripperHome())
            Flag(carrier_.raised, oracle::GripperOutCarrierMoving,
                 "gripper at y=" + std::to_string(int(gripper_.y)));
    }
    if (LiftMoving()) {
        // A carrier that is not on the lift blocks it by standing below liftZoneCm. A carrier
        // riding on it is no obstacle, but then its gripper must be home; the gripper of a carrier
        // elsewhere does not matter to the lift.
        if (!CarrierOnLift() && carrier_.x < geo_.liftZoneCm)
            Flag(lift_.raised, oracle::LiftMovesCarrierInWay,
                 "carrier at x=" + std::to_string(int(carrier_.x)));
        if (CarrierOnLift() && !GripperHome())
            Flag(lift_.raised, oracle::LiftMovesGripperOut,
                 "gripper at y=" + std::to_string(int(gripper_.y)));
    }
}

// ---------------------------------------------------------------- requests

std::string World::Read(Device d, const std::string &key)
{
    // VER and RESETCOUNTER are answered before any device's own keys, so a value written under one
    // of these names cannot be read back.
    const int i = Index(d);
    if (key == "VER")
        return choices::kVersion[i];
    if (key == "RESETCOUNTER")
        return std::to_string(restarts_[i]);
    if (d == Device::Lift) {
        if (key == "FAST")
            return ToHex(lift_.fast);
        if (key == "SLOW")
            return ToHex(lift_.slow);
        if (key == "ULTRASLOW")
            return ToHex(lift_.ultra);
        auto it = lift_.kv.find(key);
        // A key that was never written reads as "0" rather than failing, so the reader cannot tell
        // a missing value from a stored zero.
        return it == lift_.kv.end() ? "0" : it->second;
    }
    const SetpointRecord &w = d == Device::Carrier ? carrier_.work : gripper_.work;
    if (key == "USTR")
        return ToHex(std::vector<uint8_t>(w.right.begin(), w.right.end()));
    if (key == "USTL")
        return ToHex(std::vector<uint8_t>(w.left.begin(), w.left.end()));
    if (d == Device::Gripper) {
        // The written cargo number is reported only while a pallet is on the gripper, and a pallet
        // without number (-1) counts as one. The memo itself is kept, so it shows again once the
        // gripper is loaded.
        if (key == "CARGO")
            return std::to_string(gripperPallet != 0 ? gripperCargoMemo : 0);
        if (key == "DRUMPOROG")
            return std::to_string(gripper_.hasSetup ? U16le(&gripper_.setup[4]) : 0);
        if (key == "DRUMCNT")
            return std::to_string(gripper_.drumCount);
    }
    const auto &kv = d == Device::Carrier ? carrier_.kv : gripper_.kv;
    auto it = kv.find(key);
    return it == kv.end() ? "0" : it->second;
}

// Record store commands shared by carrier and gripper, acting on the given device's working record
// and flash. An empty result means the command is not one of these and the caller must go on
// looking.
std::optional<std::string> World::FlashCommand(Device d, const SimRequest &r)
{
    const bool car = d == Device::Carrier;
    SetpointRecord &work = car ? carrier_.work : gripper_.work;
    bool &loaded = car ? carrier_.loaded : gripper_.loaded;
    auto &flash = car ? carrier_.flash : gripper_.flash;
    const std::string &c = r.command;
    std::string key, value;
    if (c == "CLEARFLASH") {
        flash.clear();
        return std::string("CLEARFLASH=1");
    }
    if (c == "READFLASH") {
        auto it = flash.find(r.params);
        if (it == flash.end()) {
            // A miss also discards the working record, so a following GO is refused instead of
            // driving to the previous target.
            loaded = false;
            work = SetpointRecord{};
            return std::string("READFLASH=0");
        }
        work = it->second;
        loaded = true;
        return std::string("READFLASH=1");
    }
    // Stores the working record under a name. The key must be X for the carrier or Y for the
    // gripper, the name must fit the record's 15 characters and both blocks must have been
    // supplied. Replies: 0 refused, 1 new, 2 replaced.
    if (c == "RECFLASH") {
        if (!SplitKey(r.params, key, value) || key != (car ? "X" : "Y") || value.empty() ||
            value.size() > 15 || !work.hasRight || !work.hasLeft)
            return std::string("RECFLASH=0");
        const bool replaced = flash.count(value) != 0;
        // The limit applies to new names only; with 512 of 512 records used, an existing one can
        // still be overwritten.
        if (!replaced && int(flash.size()) >= geo_.flashCapacity)
            return std::string("RECFLASH=0");
        SetpointRecord rec = work;
        rec.name = value;
        flash[value] = rec;
        work.name = value;
        return std::string(replaced ? "RECFLASH=2" : "RECFLASH=1");
    }
    return std::nullopt;
}

std::optional<std::string> World::HandleCarrier(const SimRequest &r)
{
    auto &C = carrier_;
    const std::string &c = r.command;
    std::string key, value;
    if (c == "STATE") {
        char b[32];
        // State and error as two hex digits each, then the flags and the rangefinder code. State
        // 10, no error, flags 5 and 36 cm give S0AE00I5L0E15 with the default calibration. A
        // failed rangefinder reports 0000.
        std::snprintf(b, sizeof b, "S%02XE%02XI%XL", C.state & 0xFF, C.error & 0xFF, CarrierFlags());
        return "STATE=" + std::string(b) + Hex4(C.rangefinderOk ? geo_.carrierLt.CmToCode(C.x) : 0);
    }
    if (auto f = FlashCommand(Device::Carrier, r))
        return f;
    if (c == "GO") {
        // A standing error refuses GO without being changed. The checks below set an error
        // themselves, so after one of them fails, GO stays refused even when the cause is gone,
        // until the error is cleared.
        if (C.error != 0)
            return std::string("GO=0");
        if (!C.rangefinderOk) {
            C.error = 58;
            return std::string("GO=0");
        }
        if (!C.loaded) {
            C.error = 56;
            return std::string("GO=0");
        }
        // Blocks are stored unchecked apart from their length, so this is where bad codes or
        // telegrams show up. Both directions must be valid even if the move needs only one.
        if (!BlockView::Of(C.work.right).valid || !BlockView::Of(C.work.left).valid) {
            C.error = 59;
            return std::string("GO=0");
        }
        StartCarrierFlag();
        return std::string("GO=1");
    }
    if (c == "STOP") {
        // Only a moving carrier takes the stop error. At rest STOP still answers 1 and changes
        // nothing.
        if (CarrierMoving())
            CarrierStopped(choices::kCarrierStopError);
        return std::string("STOP=1");
    }
    if (c == "RESET") {
        // A sticky error survives RESET although the reply is still 1, so the caller has to read
        // STATE to learn whether it cleared. The state number is left alone during a move.
        if (!C.stickyError)
            C.error = 0;
        if (!CarrierMoving())
            C.state = 0;
        return std::string("RESET=1");
    }
    if (c == "MOTORCMD") {
        std::vector<uint8_t> t;
        if (!FromHex(r.params, t) || t.size() != 10 || !TelegramValid(t.data(), 10))
            return std::string("MOTORCMD=0");
        // The word in bytes 3-4 decides: 0x0006 runs the drive, anything else stops it. This path
        // asks for neither a loaded record nor a clear error, unlike GO.
        RunDrive(Device::Carrier, ((t[3] << 8) | t[4]) == 0x0006, TelegramSpeedPct(t.data()));
        return std::string("MOTORCMD=1");
    }
    if (c == "READ")
        return r.params + "=" + Read(Device::Carrier, r.params);
    if (c == "WRITE") {
        if (!SplitKey(r.params, key, value))
            return std::string("WRITE=0");
        std::vector<uint8_t> b;
        if (key == "USTR" || key == "USTL") {
            if (!FromHex(value, b) || b.size() != 36)
                return std::string("WRITE=0");
            std::copy(b.begin(), b.end(), (key == "USTR" ? C.work.right : C.work.left).begin());
            (key == "USTR" ? C.work.hasRight : C.work.hasLeft) = true;
            C.work.name.clear(); // a record written by hand belongs to no stored flag
            // GO needs both halves. After a failed READFLASH one USTR is not enough, while after a
            // successful one a single write replaces that half and the record stays loaded.
            C.loaded = C.work.hasRight && C.work.hasLeft;
            return std::string("WRITE=1");
        }
        if (key == "SETUP") {
            if (!FromHex(value, b) || b.size() != 16)
                return std::string("WRITE=0");
            std::copy(b.begin(), b.end(), C.setup.begin());
            C.hasSetup = true;
            return std::string("WRITE=1");
        }
        C.kv[key] = value;
        return std::string("WRITE=1");
    }
    // An unknown command is answered with its own word and 0 rather than with silence.
    return c + "=0";
}

std::optional<std::string> World::HandleGripper(const SimRequest &r)
{
    auto &G = gripper_;
    const std::string &c = r.command;
    std::string key, value;
    if (c == "STATE") {
        char b[32];
        // Same form as the carrier's state, except that the flags take three hex digits, so the
        // two replies cannot be parsed with the same fixed offsets.
        std::snprintf(b, sizeof b, "S%02XE%02XI%03XL", G.state & 0xFF, G.error & 0xFF, GripperFlags());
        return "STATE=" + std::string(b) + Hex4(G.rangefinderOk ? geo_.gripperLt.CmToCode(G.y) : 0);
    }
    if (auto f = FlashCommand(Device::Gripper, r))
        return f;
    if (c == "GO") {
        // A GO during a move is refused here without raising an error; the carrier's handler has
        // no such check.
        if (G.error != 0 || GripperMoving())
            return std::string("GO=0");
        if (!G.rangefinderOk) {
            G.error = 107;
            return std::string("GO=0");
        }
        if (!G.loaded) {
            G.error = 105;
            return std::string("GO=0");
        }
        if (!BlockView::Of(G.work.right).valid || !BlockView::Of(G.work.left).valid) {
            G.error = 108;
            return std::string("GO=0");
        }
        StartGripper();
        return std::string("GO=1");
    }
    if (c == "STOP") {
        if (GripperMoving())
            GripperStopped(choices::kGripperStopError, true);
        return std::string("STOP=1");
    }
    if (c == "RESET") {
        if (!G.stickyError)
            G.error = 0;
        if (!GripperMoving())
            G.state = 0;
        return std::string("RESET=1");
    }
    if (c == "RESUME") {
        // An existing error refuses RESUME and is kept, whereas having nothing to resume raises
        // 119. After a stop that left an error, RESET therefore has to come before RESUME.
        if (G.error != 0 || G.interrupted == GripperM::Mode::Idle) {
            if (G.error == 0)
                G.error = 119;
            return std::string("RESUME=0");
        }
        G.mode = G.interrupted;
        G.timer = G.interruptedTimer;
        // Cleared so that one interruption can be resumed only once.
        G.interrupted = GripperM::Mode::Idle;
        return std::string("RESUME=1");
    }
    if (c == "BACK") {
        // BACK looks at neither error nor current motion. It forgets the interrupted operation, so
        // a later RESUME cannot restart what this return has replaced.
        G.chains = 0;
        G.interrupted = GripperM::Mode::Idle;
        G.mode = GripperM::Mode::Emergency;
        G.state = 11;
        G.timer = choices::kStartPhaseMs;
        G.raised.clear();
        return std::string("BACK=1");
    }
    if (c == "MOTORCMD") {
        std::vector<uint8_t> t;
        if (!FromHex(r.params, t) || t.size() != 10 || !TelegramValid(t.data(), 10))
            return std::string("MOTORCMD=0");
        RunDrive(Device::Gripper, ((t[3] << 8) | t[4]) == 0x0006, TelegramSpeedPct(t.data()));
        return std::string("MOTORCMD=1");
    }
    if (c == "READ")
        return r.params + "=" + Read(Device::Gripper, r.params);
    if (c == "WRITE") {
        if (!SplitKey(r.params, key, value))
            return std::string("WRITE=0");
        std::vector<uint8_t> b;
        if (key == "USTR" || key == "USTL") {
            if (!FromHex(value, b) || b.size() != 36)
                return std::string("WRITE=0");
            std::copy(b.begin(), b.end(), (key == "USTR" ? G.work.right : G.work.left).begin());
            (key == "USTR" ? G.work.hasRight : G.work.hasLeft) = true;
            G.work.name.clear();
            G.loaded = G.work.hasRight && G.work.hasLeft;
            return std::string("WRITE=1");
        }
        if (key == "GET") {
            // Only the low 16 bits are kept, matching the two bytes the record has for it. The
            // record's name and loaded flag are unaffected.
            G.work.get = uint16_t(LeadingInt(value));
            return std::string("WRITE=1");
        }
        if (key == "SETUP") {
            if (!FromHex(value, b) || b.size() != 16)
                return std::string("WRITE=0");
            std::copy(b.begin(), b.end(), G.setup.begin());
            G.hasSetup = true;
            return std::string("WRITE=1");
        }
        if (key == "CARGO") {
            gripperCargoMemo = LeadingInt(value);
            return std::string("WRITE=1");
        }
        if (key == "CHAIN") {
            const int v = LeadingInt(value);
            // Chain settings 0 to 2 can be written only while the gripper is at rest, so a write
            // cannot interfere with a running operation.
            if (v < 0 || v > 2 || GripperMoving())
                return std::string("WRITE=0");
            G.chains = v;
            return std::string("WRITE=1");
        }
        G.kv[key] = value; // LOADING= and any other value is kept for READ
        return std::string("WRITE=1");
    }
    return c + "=0";
}

std::optional<std::string> World::Handle(Device dev, const SimRequest &req)
{
    switch (dev) {
    case Device::Lift:
        return HandleLift(req);
    case Device::Carrier:
        return HandleCarrier(req);
    case Device::Gripper:
        return HandleGripper(req);
    }
    // Reached only with a value outside the enumeration, since each of the three devices returns
    // above.
    return std::nullopt;
}

// The mask has one bit per device, 1 shifted by its index: 1 carrier, 2 gripper, 4 lift. Mask 5
// stops carrier and lift and leaves the gripper running. Devices at rest are skipped and so get no
// stop error.
void World::EmergencyStop(int mask)
{
    if ((mask & 4) && lift_.mode != LiftM::Mode::Idle) {
        LiftStopped(choices::kLiftStopError);
        lift_.actDir = 0;
    }
    if ((mask & 1) && CarrierMoving())
        CarrierStopped(choices::kCarrierStopError);
    if ((mask & 2) && GripperMoving())
        GripperStopped(choices::kGripperStopError, true);
}

// True while a device is operating, the unpacker is in a phase or the lift still owes an answer.
// The last term matters because the lift can be idle again before its answer has gone out.
bool World::Busy() const
{
    return lift_.mode != LiftM::Mode::Idle || CarrierMoving() || GripperMoving() || upPhase_ != 0 ||
           !lift_.answerDelivered;
}

// ---------------------------------------------------------------- truth and knobs

LiftView World::Lift() const
{
    LiftView v;
    v.state = lift_.state;
    v.error = lift_.error;
    v.heightCm = lift_.h;
    v.floor = LiftFloorZone();
    v.docked = LiftDocked();
    v.moving = LiftMoving();
    // Only fully extended actuators count as out; at any point on the way the view says they are
    // not.
    v.actuatorsOut = lift_.act >= 1.0;
    v.inputs = LiftInputs();
    v.outputs = upOutputs_;
    v.unpackerPhase = upPhase_;
    return v;
}

CarrierView World::Carrier() const
{
    CarrierView v;
    v.state = carrier_.state;
    v.error = carrier_.error;
    v.positionCm = carrier_.x;
    v.floor = CarrierFloor();
    // The stored stop number is shown only at rest, so a test never sees a stop for a carrier that
    // is under way.
    v.stop = carrier_.mode == CarrierM::Mode::Idle ? carrier_.stop : -1;
    v.onLift = CarrierOnLift();
    v.moving = CarrierMoving();
    v.flags = CarrierFlags();
    return v;
}

GripperView World::Gripper() const
{
    GripperView v;
    v.state = gripper_.state;
    v.error = gripper_.error;
    v.positionCm = gripper_.y;
    v.home = GripperHome();
    v.moving = GripperMoving();
    v.pallet = gripperPallet;
    v.flags = GripperFlags();
    return v;
}

// Places the platform at once and ends its operation. The height is not checked against any range,
// and state and error stay as they were.
void World::SetLiftHeight(double cm)
{
    lift_.h = cm;
    lift_.mode = LiftM::Mode::Idle;
}

// The caller must give a position, floor and stop that belong together, as nothing here checks
// them. With a stop the state becomes 10, without one (-1) it becomes 0; an existing error
// remains.
void World::SetCarrier(double cm, int floor, int stop)
{
    carrier_.x = cm;
    carrier_.floor = floor;
    carrier_.mode = CarrierM::Mode::Idle;
    carrier_.stop = stop;
    carrier_.state = stop >= 0 ? 10 : 0;
}

void World::SetGripper(double cm)
{
    gripper_.y = cm;
    gripper_.mode = GripperM::Mode::Idle;
    gripper_.state = 0; // at rest: no phase of an operation it was put out of
}

// Takes effect at once, without the travel time of actuatorMs.
void World::SetActuatorsOut(bool out)
{
    lift_.act = out ? 1.0 : 0.0;
}

// Stops the device first and writes the code afterwards, so the code given is the one that
// remains. Code 0 clears the error and can never be sticky.
void World::RaiseError(Device d, int code, bool sticky)
{
    switch (d) {
    case Device::Lift:
        LiftStopped(0);
        lift_.error = code;
        lift_.stickyError = sticky && code != 0;
        break;
    case Device::Carrier:
        if (CarrierMoving())
            CarrierStopped(0);
        carrier_.error = code;
        carrier_.stickyError = sticky && code != 0;
        break;
    case Device::Gripper:
        if (GripperMoving())
            GripperStopped(0, true);
        gripper_.error = code;
        gripper_.stickyError = sticky && code != 0;
        break;
    }
}

void World::SetStuck(Device d, bool stuck)
{
    (d == Device::Lift ? lift_.stuck : d == Device::Carrier ? carrier_.stuck : gripper_.stuck) = stuck;
}

void World::DriveLocally(Device d, double percent)
{
    RunDrive(d, percent != 0, percent);
}

// Direct drive at a percentage of nominal speed, with the sign giving the direction: -20 % of the
// carrier's 150 cm/s is -30 cm/s. Starting replaces whatever mode was active, but stopping ends
// only a direct run, so it does not break off a move begun by GO. For the lift nothing happens.
void World::RunDrive(Device d, bool run, double percent)
{
    if (d == Device::Carrier) {
        auto &C = carrier_;
        if (run) {
            C.directSpeed = percent * geo_.carrierNominalCmS / 100.0;
            C.mode = CarrierM::Mode::Direct;
            C.state = 12;
            C.stop = -1;
            C.raised.clear();
        } else if (C.mode == CarrierM::Mode::Direct) {
            C.mode = CarrierM::Mode::Idle;
            C.state = 0;
        }
    } else if (d == Device::Gripper) {
        auto &G = gripper_;
        if (run) {
            G.directSpeed = percent * geo_.gripperNominalCmS / 100.0;
            G.mode = GripperM::Mode::Direct;
            G.state = 10;
            G.raised.clear();
        } else if (G.mode == GripperM::Mode::Direct) {
            G.mode = GripperM::Mode::Idle;
            G.state = 0;
        }
    }
}

// Has no effect for the lift. For the other two a failed rangefinder makes STATE report code 0 and
// GO refuse with its own error.
void World::SetRangefinderOk(Device d, bool ok)
{
    if (d == Device::Carrier)
        carrier_.rangefinderOk = ok;
    if (d == Device::Gripper)
        gripper_.rangefinderOk = ok;
}

// A restart loses the working record and leaves an error standing, so GO works again only after
// RESET and a newly loaded record. Flash records, written values and the physical position are not
// reset here.
void World::PowerCycle(Device d)
{
    ++restarts_[Index(d)];
    switch (d) {
    case Device::Lift:
        LiftStopped(0);
        lift_.error = 15;
        break;
    case Device::Carrier:
        CarrierStopped(0);
        carrier_.error = 64;
        carrier_.work = SetpointRecord{};
        carrier_.loaded = false;
        break;
    case Device::Gripper:
        GripperStopped(0, false);
        gripper_.error = 121;
        gripper_.work = SetpointRecord{};
        gripper_.loaded = false;
        gripper_.interrupted = GripperM::Mode::Idle;
        break;
    }
}

// Sets all three signals together, so a test that changes one must pass the present values of the
// others.
void World::SetUnpackerSignals(bool connected, bool powered, bool fault)
{
    upConnected_ = connected;
    upPowered_ = powered;
    upFault_ = fault;
}

std::vector<uint8_t> World::LiftSpeed(const std::string &which) const
{
    if (which == "FAST")
        return lift_.fast;
    if (which == "SLOW")
        return lift_.slow;
    // Any name other than FAST or SLOW yields the ultra-slow telegram, so a misspelled name goes
    // unnoticed.
    return lift_.ultra;
}

int32_t World::DriveRegister(int index) const
{
    // An unknown register reads as 0 and, because find is used, is not added to the map.
    auto it = lift_.regs.find(index);
    return it == lift_.regs.end() ? 0 : it->second;
}

} // namespace ctlsim
