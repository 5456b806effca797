#pragma once

// The control side of the unpacker: the readiness checks and the start from a window (UI
// thread), and the state machine that the lift's state replies move (control thread).

#include <functional>
#include <string>
#include <vector>

#include <QDateTime>

#include "model/unpacker.h"

struct LIFT_STATE;
class PALETA;
class TCarThread;
class WAREHOUSE;

// 221 cable missing, else 220 no power, else 222 fault, else 0; from the lift's last inputs.
int UnpackerCheckReady(const LIFT_STATE &lift);
// Asks the thread for a quick lift poll and gives the ready bit of the last inputs.
bool UnpackerIsReady(TCarThread &thread);
// "Распаковщик готов к работе..." or the catalogue header of 221, 220, 222 or 223.
std::string UnpackerReadyText(TCarThread &thread);

// Shows a refusal: the error sound and the error window of the code without "continue".
using UnpackerReport = std::function<void(int code)>;
void ShowUnpackerRefusal(int code);

// The start from a window. While an operation runs it is refused with 223 and `active` stays.
// Otherwise active := op; refuses (false) with the readiness code, or 223 when
// the ready bit is clear; a refusal is reported through report (223 always, 220..222 only
// when reportRefusals). Ready: the PACK text goes to the thread, which sends it unless its
// link has failed. The unpacker's state is left to the thread.
bool UnpackerStart(UNPACKER &unpacker, TCarThread &thread, const UNPACKER_OP &op, bool reportRefusals = true,
                   const UnpackerReport &report = ShowUnpackerRefusal);

// The lift answered a PACK with "1": RESET makes the unpacker idle, any other text started it.
void UnpackerPackAccepted(UNPACKER &unpacker, const std::string &packText);

// What one lift state reply did to the unpacker and the model.
struct UNPACKER_STEP {
    bool redraw = false;
    bool finished = false;
    int savedBoxNumber = -1;       // >= 0: the loading zone's box number to store
    std::vector<PALETA *> changed; // places whose cargo changed, in the order to report
};

// Advances the state by the lift's outputs and inputs (1 -> 2 when the start output is off,
// 2 -> 0 when the ready input is on) and, at the end, moves the pallet in the model.
UNPACKER_STEP AdvanceUnpacker(UNPACKER &unpacker, const LIFT_STATE &lift, WAREHOUSE &model, bool useRaspak,
                              const QDateTime &now);
