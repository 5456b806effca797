/*
 * Prepares the gripper's flags for writing to its controller. One function examines the whole flag
 * set and returns either a refusal or a list of questions, leaving it to the caller to show them
 * and act on the answers. The other turns one flag and one direction, PUT or GET, into a setpoint
 * record and a position.
 */
#include "devicesetup/gripper/zahvat_writing.h"

#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "devicesetup/gripper/zahvat_rules.h"
#include "devicesetup/gripper/zprofile_rules.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <algorithm>

WRITE_CHECKS GripperWriteChecks(const WAREHOUSE &warehouse, const std::vector<ZFLAG_RECORD> &flags)
{
    WRITE_CHECKS out;
    std::vector<int> stops;
    for (const ZFLAG_RECORD &f : flags)
        stops.push_back(f.Stop);
    // Stop 0 is a valid number, so only a negative result means no duplicate. A refusal returns at
    // once, with no questions collected.
    if (const int twice = FirstDuplicateStop(stops); twice >= 0) {
        out.Refusal = "Найдены флаги с одинаковым номером остановки " + std::to_string(twice) +
                      "\nЗапись в захватчик невозможна...";
        return out;
    }
    auto has = [&stops](int s) { return std::find(stops.begin(), stops.end(), s) != stops.end(); };
    if (!has(0))
        out.Questions.push_back("Нет флага остановки 0 для\nаварийного возврата на носитель...\nПродолжить?...");
    const auto &setup = warehouse.Setup();
    const int loading = warehouse.LoadingStopY, loading2 = warehouse.Loading2StopY,
              raspak = warehouse.RaspakStopY;
    if (!has(loading))
        out.Questions.push_back("Нет флага остановки для\nзоны погрузки...Флаг " + std::to_string(loading) +
                                "\nПродолжить?...");
    // The second loading zone and the unpacker are asked about only when the setup enables them;
    // the first loading zone is checked regardless.
    if (setup.UseLoading2 && !has(loading2))
        out.Questions.push_back("Нет флага остановки для\nзоны погрузки 2...Флаг " + std::to_string(loading2) +
                                "\nПродолжить?...");
    if (setup.UseRaspak && !has(raspak))
        out.Questions.push_back("Нет флага остановки для\nраспаковщика...Флаг " + std::to_string(raspak) +
                                "\nПродолжить?...");
    // A flag whose movement would brake before it sped up is written only when asked.
    for (const ZFLAG_RECORD &f : flags) {
        bool past = false;
        for (bool get : {false, true}) {
            const MOTION_PROFILE &p = get ? f.Get : f.Put;
            // A half counts only if ProfileHalfUsed accepts it for this stop and direction, so a
            // bad unused half raises no question.
            past = past || (ProfileHalfUsed(f.Stop, get, true) && TempPastSlow(p.Right)) ||
                   (ProfileHalfUsed(f.Stop, get, false) && TempPastSlow(p.Left));
        }
        if (past) {
            out.Questions.push_back("Начало основного движения стоит\nза началом торможения...Флаг " +
                                    std::to_string(f.Stop) + "\nПродолжить?...");
            // One question is enough: if flags 3 and 7 both fail, in that order, only 3 is named.
            break;
        }
    }
    const int n = static_cast<int>(MissingZStops(warehouse, has).size());
    if (n == 1)
        out.Questions.push_back("Не найден один\nфлаг остановки...\nПродолжить?...");
    else if (n > 1)
        out.Questions.push_back("Не найдено " + std::to_string(n) +
                                " нужных флаг(а/ов)\nостановки для палетомест...\nПродолжить?...");
    return out;
}

bool BuildZFlagSetpoint(const ZFLAG_RECORD &flag, bool get, const LT_CALIB &calibration,
                        SETPOINT_RECORD &record, int &position)
{
    ClearSetpoint(record);
    // Stays -1 if the build fails; the flag's position is handed out only on success.
    position = -1;
    // Must match TZahvatSetup::GripperDrive, and follows the clear so that the clear cannot undo
    // it.
    SetSetpointDriveAddress(record, 2);
    const MOTION_PROFILE profile = get ? flag.Get : flag.Put;
    if (!BuildGripperSetpoint(flag.Stop, flag.Pos, profile, get, record, calibration))
        return false;
    position = flag.Pos;
    return true;
}
