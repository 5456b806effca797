// Reading the system's settings file for the simulator. A small reader of its
// own: the simulator links nothing of the program.

#include "ctlsim/controller_sim.h"
#include "ctlsim/sim_demo.h"
#include "ctlsim/sim_frame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ctlsim
{

namespace
{

// Changes ASCII letters only, whatever the locale. Names go through it both when stored and when
// looked up, which makes sections and keys case-insensitive.
std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The carriage return is dropped at the end because the file is read in binary mode, where CRLF
// lines keep it.
std::string Trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// The default stands in only for a missing section or key; a key that is present with nothing
// after "=" gives an empty string.
std::string Get(const Ini &ini, const std::string &sec, const std::string &key, const std::string &def = {})
{
    auto s = ini.find(Lower(sec));
    if (s == ini.end())
        return def;
    auto k = s->second.find(Lower(key));
    return k == s->second.end() ? def : k->second;
}

// Here an empty value also falls back to the default, while text without a leading number gives 0.
int GetInt(const Ini &ini, const std::string &sec, const std::string &key, int def)
{
    const std::string v = Get(ini, sec, key);
    return v.empty() ? def : LeadingInt(v);
}

// An empty item counts as 0 and keeps its position, so "5,,7" gives 5, 0, 7. Empty text gives an
// empty list, so callers check the size before indexing.
std::vector<int> List(const std::string &text)
{
    std::vector<int> v;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ','))
        v.push_back(LeadingInt(item));
    return v;
}

// Adds to `ini` without clearing it. Repeated sections merge and a repeated key keeps its last
// value.
bool ReadIni(const std::string &path, Ini &ini, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // A section enters the map only with its first key, so a bare header counts as absent. The
        // value keeps its leading spaces; LeadingInt skips them, and text values are trimmed where
        // they are used.
        ini[section][Lower(Trim(line.substr(0, eq)))] = line.substr(eq + 1);
    }
    return true;
}

} // namespace

// Fills the options from the settings, keeping the values already in `out` for most missing keys.
// `pallets` and `gripperPallet` may be null when the caller does not want them. Returns false only
// when the file cannot be read; a refused address leaves a notice in `error` and still gives true,
// so text in `error` alone does not mean failure.
bool OptionsFromIni(const std::string &path, SimOptions &out, std::map<PlaceKey, int> *pallets,
                    int *gripperPallet, std::string *error)
{
    Ini ini;
    if (!ReadIni(path, ini, error))
        return false;
    const int type = GetInt(ini, "Connection", "Type", 1);
    const bool shared =
        Trim(Get(ini, "Connection", "IpAdrNosit")) == Trim(Get(ini, "Connection", "IpAdrLift")) &&
        Trim(Get(ini, "Connection", "IpAdrZahvat")) == Trim(Get(ini, "Connection", "IpAdrLift"));
    // Type 1 and any number not listed mean UDP; equal address texts for all three controllers
    // then select the shared form.
    out.transport = type == 0   ? Transport::Pty
                    : type == 2 ? Transport::Tcp
                    : type == 3 ? Transport::FramedUdp
                    : shared    ? Transport::UdpShared
                                : Transport::UdpPerController;
    out.port = uint16_t(GetInt(ini, "Connection", "RemotePort", 5000));
    const char *keys[3] = {"IpAdrNosit", "IpAdrZahvat", "IpAdrLift"};
    for (int i = 0; i < 3; ++i) {
        std::string a = Trim(Get(ini, "Connection", keys[i]));
        if (a.empty() || Lower(a) == "localhost")
            a = "127.0.0.1"; // what the system connects to then
        // A prefix test, so any 127.x address is accepted and the three controllers can have
        // different ones. A refused address leaves the former entry in place.
        if (a.rfind("127.", 0) == 0) {
            out.addresses[i] = a;
        } else if (error) {
            // The simulator never leaves loopback; the system must be pointed at it.
            *error += std::string(keys[i]) + " " + a + " is not a loopback address; using " +
                      out.addresses[i] + "\n";
        }
    }
    Geometry &g = out.geometry;
    g.distXOnLift = GetInt(ini, "Setup", "DistXOnLift", g.distXOnLift);
    g.distYOnNositel = GetInt(ini, "Setup", "DistYOnNositel", g.distYOnNositel);
    g.useActuators = GetInt(ini, "Setup", "UseActuators", 1) != 0;
    g.unpackerPresent = GetInt(ini, "Setup", "UseRaspak", 0) != 0;
    const auto ps = List(Get(ini, "Setup", "PaletaSize", "140,90,180"));
    // The third number is the floor spacing: 180 puts the floors at 0, 180 and 360 cm. A shorter
    // list or a value under 10 keeps the heights already set.
    if (ps.size() >= 3 && ps[2] >= 10)
        for (int f = 0; f < 3; ++f)
            g.floorHeightCm[f] = double(f * ps[2]);
    // Reads two pairs of code and position; a missing key keeps that part of the calibration as it
    // was.
    auto cal = [&](const char *sec, Calibration &c) {
        c.code1 = GetInt(ini, sec, "LtCode1", c.code1);
        c.pos1 = GetInt(ini, sec, "LtPos1", c.pos1);
        c.code2 = GetInt(ini, sec, "LtCode2", c.code2);
        c.pos2 = GetInt(ini, sec, "LtPos2", c.pos2);
    };
    cal("LtX", g.carrierLt);
    // The carrier's flags stand where the settings put them; the rangefinder
    // reads 36 cm less there (the offset the setpoint builder uses).
    const int flags = GetInt(ini, "NosFlag", "NosFlagCount", 0);
    for (int i = 0; i < flags; ++i) {
        const std::string sec = "NosFlag" + std::to_string(i);
        const int stop = GetInt(ini, sec, "StopX", -1);
        const std::string pos = Get(ini, sec, "Pos");
        // A flag without a stop number or a position is skipped. Pos=336 puts the flag at 300 cm,
        // and atof keeps a fraction that GetInt would cut off.
        if (stop >= 0 && !pos.empty())
            g.carrierFlags[stop] = std::atof(pos.c_str()) - 36.0;
    }
    cal("LtY", g.gripperLt);
    // How far the gripper reaches (the end of its travel), when the rack is deeper than the default.
    g.gripperMaxCm = GetInt(ini, "Simulator", "GripperReach", int(g.gripperMaxCm));
    // The drives' speeds at 100 % (cm/s): carrier, gripper, lift; a missing or unusable one
    // keeps its default.
    const auto speeds = List(Get(ini, "Simulator", "Speeds"));
    double *nominal[3] = {&g.carrierNominalCmS, &g.gripperNominalCmS, &g.liftNominalCmS};
    // A short list sets only the first drives, and a zero skips one: "50,0,20" sets the carrier to
    // 50 and the lift to 20 and leaves the gripper alone.
    for (size_t i = 0; i < 3 && i < speeds.size(); ++i)
        if (speeds[i] > 0)
            *nominal[i] = speeds[i];

    if (pallets) {
        pallets->clear();
        // The second number, places per row, is not needed here, since the length of each Cargo
        // list decides how many places are read.
        const auto size = List(Get(ini, "Setup", "Size", "12,10,3"));
        const int sx = size.size() > 0 && size[0] > 0 ? size[0] : 12;
        const int sz = size.size() > 2 && size[2] > 0 ? size[2] : 3;
        for (int z = 0; z < sz; ++z) {
            const std::string stops = "StopZ" + std::to_string(z);
            const auto stopX = List(Get(ini, stops, "StopX"));
            const auto stopY = List(Get(ini, stops, "StopY"));
            for (int x = 0; x < sx; ++x) {
                const auto cargo =
                    List(Get(ini, "Row" + std::to_string(z) + "_" + std::to_string(x), "Cargo"));
                for (size_t y = 0; y < cargo.size(); ++y) {
                    if (cargo[y] <= 0)
                        continue;
                    // Places are keyed by stop numbers, not indexes; without a listed stop the
                    // number is the index plus one. With no StopZ1 lists, Cargo=0,0,25 in Row1_4
                    // puts pallet 25 on floor 1 at stops 5 and 3.
                    const int sX = size_t(x) < stopX.size() ? stopX[size_t(x)] : x + 1;
                    const int sY = y < stopY.size() ? stopY[y] : int(y) + 1;
                    (*pallets)[PlaceKey{z, sX, sY}] = cargo[y];
                }
            }
        }
        // The loading zones belong to floor 0 and are entered after the racks, so a zone's pallet
        // replaces a rack entry with the same stops.
        const int lx = GetInt(ini, "Warehouse", "LoadingStopX", 90);
        const int ly = GetInt(ini, "Warehouse", "LoadingStopY", 90);
        const int l2x = GetInt(ini, "Warehouse", "Loading2StopX", 92);
        const int l2y = GetInt(ini, "Warehouse", "Loading2StopY", 92);
        const int l1 = GetInt(ini, "LoadingPaleta", "Cargo", 0);
        const int l2 = GetInt(ini, "LoadingPaleta2", "Cargo", 0);
        if (l1 > 0)
            (*pallets)[PlaceKey{0, lx, ly}] = l1;
        if (l2 > 0)
            (*pallets)[PlaceKey{0, l2x, l2y}] = l2;
    }
    if (gripperPallet)
        *gripperPallet = GetInt(ini, "Warehouse", "ZahvatCargoNumber", 0);
    return true;
}

// Builds the stop tables first and then checks the starting positions against them, so that order
// must stay. The limits come from `geometry`; passing the one OptionsFromIni filled makes
// GripperReach and DistYOnNositel count here. After a failure `out` may be partly filled.
bool DemoFromIni(const std::string &path, const Geometry &geometry, DemoMachinery &out, std::string *error)
{
    Ini ini;
    if (!ReadIni(path, ini, error))
        return false;
    out = DemoMachinery{};
    // The name is in lower case because ReadIni stores sections that way. A file without the
    // section is no error: the call succeeds with `present` false.
    out.present = ini.count("simulator") != 0;
    if (!out.present)
        return true;
    auto fail = [&](const std::string &why) {
        if (error)
            *error = path + ": [Simulator] " + why;
        return false;
    };
    const auto size = List(Get(ini, "Setup", "Size", "12,10,3"));
    const int sx = size.size() > 0 && size[0] > 0 ? size[0] : 12;
    const int sy = size.size() > 1 && size[1] > 0 ? size[1] : 10;
    const int sz = size.size() > 2 && size[2] > 0 ? size[2] : 3;
    out.liftStopX = GetInt(ini, "Warehouse", "LiftStopX", 0);

    // Stop numbers as the warehouse's set-up gives them; the first floor's are the
    // ones every floor's flags share on the simulated track.
    const auto stopX = List(Get(ini, "StopZ0", "StopX"));
    const auto stopY = List(Get(ini, "StopZ0", "StopY"));
    const auto rows = List(Get(ini, "Simulator", "RowStops", "300,140"));
    const auto places = List(Get(ini, "Simulator", "PlaceStops", "86,50"));
    // The distance must be positive so that each row or place lies beyond the one before it; the
    // first stop is checked against the limits in the loops below.
    if (rows.size() < 2 || places.size() < 2 || rows[1] <= 0 || places[1] <= 0)
        return fail("RowStops and PlaceStops need a first stop and a distance");
    out.carrierStops[out.liftStopX] = geometry.distXOnLift;
    for (int x = 0; x < sx; ++x) {
        const int stop = size_t(x) < stopX.size() ? stopX[size_t(x)] : x + 1;
        // With "300,140" row 4 stands at 300 + 4 * 140 = 860 cm. Both limits are exclusive, so a
        // row exactly at the end of the track is refused.
        const double cm = rows[0] + double(x) * rows[1];
        if (cm <= geometry.liftZoneCm || cm >= geometry.carrierMaxCm)
            return fail("row " + std::to_string(x) + " lies off the track");
        out.carrierStops[stop] = cm;
    }
    // Stop 0 is the gripper drawn in on the carrier; the places must all lie beyond this position.
    out.gripperStops[0] = geometry.distYOnNositel;
    for (int y = 0; y < sy; ++y) {
        const int stop = size_t(y) < stopY.size() ? stopY[size_t(y)] : y + 1;
        const double cm = places[0] + double(y) * places[1];
        if (cm <= geometry.distYOnNositel || cm >= geometry.gripperMaxCm)
            return fail("place " + std::to_string(y) + " lies out of the gripper's reach");
        out.gripperStops[stop] = cm;
    }

    // The special places: loading zone 1 (whose carrier flag the unpacker shares), the
    // unpacker and loading zone 2, each a carrier flag and a gripper reach of its own.
    auto special = [&](const char *key, const char *def, size_t items) {
        const auto v = List(Get(ini, "Simulator", key, def));
        return v.size() >= items ? v : List(def);
    };
    const auto loading = special("LoadingStops", "1960,136", 2);
    const auto loading2 = special("Loading2Stops", "1960,236", 2);
    const auto raspak = special("RaspakStop", "186", 1);
    const struct {
        const char *name;
        int stopX, stopY;
        double carrierCm, gripperCm;
    } specials[] = {
        {"LoadingStops", GetInt(ini, "Warehouse", "LoadingStopX", 90),
         GetInt(ini, "Warehouse", "LoadingStopY", 90), double(loading[0]), double(loading[1])},
        {"Loading2Stops", GetInt(ini, "Warehouse", "Loading2StopX", 92),
         GetInt(ini, "Warehouse", "Loading2StopY", 92), double(loading2[0]), double(loading2[1])},
        {"RaspakStop", GetInt(ini, "Warehouse", "LoadingStopX", 90),
         GetInt(ini, "Warehouse", "RaspakStopY", 91), double(loading[0]), double(raspak[0])},
    };
    for (const auto &sp : specials) {
        if (sp.carrierCm <= geometry.liftZoneCm || sp.carrierCm >= geometry.carrierMaxCm)
            return fail(std::string(sp.name) + " lies off the track");
        if (sp.gripperCm <= geometry.distYOnNositel || sp.gripperCm >= geometry.gripperMaxCm)
            return fail(std::string(sp.name) + " lies out of the gripper's reach");
        // Unlike the assignments above, emplace keeps an existing entry: a row or place that
        // already uses the stop number keeps its position, and the unpacker's repeat of loading
        // zone 1's carrier stop changes nothing.
        out.carrierStops.emplace(sp.stopX, sp.carrierCm);
        out.gripperStops.emplace(sp.stopY, sp.gripperCm);
    }

    // Either "lift" or a floor and a stop: "1,5" starts the carrier on floor 1 at stop 5.
    const std::string carrier = Lower(Trim(Get(ini, "Simulator", "Carrier", "lift")));
    if (carrier != "lift") {
        const auto c = List(carrier);
        // The size test comes first because it guards the indexing. The lift's own stop is in the
        // table too, so it has to be excluded by name.
        if (c.size() < 2 || c[0] < 0 || c[0] >= sz || !out.carrierStops.count(c[1]) || c[1] == out.liftStopX)
            return fail("Carrier=" + carrier + " is no row stop of the warehouse");
        out.carrierFloor = c[0];
        out.carrierStop = c[1];
        // The lift starts on the carrier's floor, and the Lift key is not read in this case.
        out.liftFloor = c[0];
    } else {
        out.liftFloor = GetInt(ini, "Simulator", "Lift", 0);
        // The floor must exist in the warehouse and also have an entry in the height table, which
        // may be shorter than Size allows.
        if (out.liftFloor < 0 || out.liftFloor >= sz || out.liftFloor >= int(geometry.floorHeightCm.size()))
            return fail("Lift=" + std::to_string(out.liftFloor) + " is no floor of the warehouse");
    }
    out.gripperStop = GetInt(ini, "Simulator", "Gripper", 0);
    if (!out.gripperStops.count(out.gripperStop))
        return fail("Gripper=" + std::to_string(out.gripperStop) + " is no place stop of the warehouse");
    // Only a Carrier given as floor and stop sets carrierFloor above, so a carrier starting on the
    // lift must have its gripper at stop 0.
    if (out.gripperStop != 0 && out.carrierFloor < 0)
        return fail("the gripper reaches out only at a row");
    return true;
}

} // namespace ctlsim
