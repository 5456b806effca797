/*
 * Decides whether a carrier's flags may be written, fills the setpoint of one flag and lists how
 * two setpoints differ. No state is kept between calls; everything comes in through the arguments.
 * FlagWriteChecks either fills Refusal and stops at the first cause, or collects Questions for
 * everything that is merely doubtful. BuildFlagSetpoint joins a flag with its named profile in a
 * record, and SetpointDifferences can compare such a record with another copy, an empty text
 * meaning that no compared field differs.
 */
#include "devicesetup/carrier/nositel_writing.h"

#include "control/setpoint.h"
#include "model/warehouse.h"

#include <algorithm>
#include <set>

WRITE_CHECKS FlagWriteChecks(const WAREHOUSE &warehouse, const CARRIER_FLAG_SET &set,
                             const std::string &zoneClash)
{
    WRITE_CHECKS out;
    std::vector<int> all;
    for (const CARRIER_FLAG &f : set.Flags)
        all.push_back(f.Stop);
    // A negative result means no duplicate, so a repeated stop 0 is refused as well. A refusal
    // returns before any question is gathered, so Refusal and Questions are never filled together.
    if (const int twice = FirstDuplicateStop(all); twice >= 0) {
        out.Refusal = "Найдены флаги с одинаковым номером остановки " + std::to_string(twice) +
                      "\nЗапись в носитель невозможна...";
        return out;
    }
    const std::set<int> stops(all.begin(), all.end());
    for (const CARRIER_FLAG &f : set.Flags)
        if (set.FindProfile(f.ProfileName) == nullptr) {
            out.Refusal =
                "Найден неизвестный профиль движения: " + f.ProfileName + "\nЗапись в носитель невозможна...";
            return out;
        }
    auto has = [&stops](int s) { return stops.count(s) > 0; };
    const int lift = warehouse.LiftStopX, loading = warehouse.LoadingStopX,
              loading2 = warehouse.Loading2StopX;
    if (!has(lift))
        out.Questions.push_back("Нет флага номер " + std::to_string(lift) +
                                " остановки\nна подъёмнике...\nПродолжить?...");
    if (!has(loading))
        out.Questions.push_back("Нет флага остановки (номер " + std::to_string(loading) +
                                ")\nдля зоны погрузки ...\nПродолжить?...");
    if (warehouse.Setup().UseLoading2 && !has(loading2))
        out.Questions.push_back("Нет флага остановки (номер " + std::to_string(loading2) +
                                ")\nдля зоны погрузки 2...\nПродолжить?...");
    if (!zoneClash.empty())
        out.Questions.push_back(zoneClash + "\nПродолжить?...");
    // A missing stop counts once however many rows share it: if rows need 3, 3 and 7 and only 7
    // has a flag, missing holds just 3 and c is 1. A lift or loading stop already asked about
    // above counts again when a row uses it.
    std::vector<int> missing;
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int x = 0; x < warehouse.Size.x; ++x) {
            const int s = warehouse.GetRowStopX(x, z);
            if (!has(s) && std::find(missing.begin(), missing.end(), s) == missing.end())
                missing.push_back(s);
        }
    const int c = static_cast<int>(missing.size());
    if (c == 1)
        out.Questions.push_back("Не найден один\nфлаг остановки...\nПродолжить?...");
    else if (c >= 2)
        out.Questions.push_back("Не найдено " + std::to_string(c) + " нужных " +
                                (c < 5 ? "флага\nостановки для рядов...\nПродолжить?..."
                                       : "флагов\nостановки для рядов...\nПродолжить?..."));
    return out;
}

bool BuildFlagSetpoint(const CARRIER_FLAG &flag, const CARRIER_FLAG_SET &set, const LT_CALIB &calibration,
                       SETPOINT_RECORD &record, int &position)
{
    // Cleared before the profile lookup, so an unknown profile cannot leave the previous flag's
    // values behind. The drive address goes in afterwards, where the clear can't overwrite it.
    ClearSetpoint(record);
    position = -1;
    SetSetpointDriveAddress(record, 1);
    const MOTION_PROFILE *profile = set.FindProfile(flag.ProfileName);
    if (profile == nullptr)
        return false;
    if (!BuildCarrierSetpoint(flag.Stop, flag.Pos, *profile, record, calibration))
        return false;
    position = flag.Pos;
    return true;
}

std::string SetpointDifferences(const SETPOINT_RECORD &mine, const SETPOINT_RECORD &stored)
{
    std::string out;
    // Adds to the shared text for one side, so the order of the two calls below is the order of
    // the lines. Only these three codes and three commands are compared.
    auto block = [&out](const char *side, const SETPOINT_BLOCK &a, const SETPOINT_BLOCK &b) {
        const std::string s = side;
        if (a.StopCode != b.StopCode)
            out += "Поле " + s + ".Stop не совпадает...\n";
        if (a.TempCode != b.TempCode)
            out += "Поле " + s + ".Temp не совпадает...\n";
        if (a.SlowCode != b.SlowCode)
            out += "Поле " + s + ".Slow не совпадает...\n";
        if (a.Start.Differs(b.Start))
            out += "Команда " + s + ".CmdStart не совпадает...\n";
        if (a.Temp.Differs(b.Temp))
            out += "Команда " + s + ".CmdTemp не совпадает...\n";
        if (a.Slow.Differs(b.Slow))
            out += "Команда " + s + ".CmdSlow не совпадает...\n";
    };
    block("Right", mine.Right, stored.Right);
    block("Left", mine.Left, stored.Left);
    return out;
}
