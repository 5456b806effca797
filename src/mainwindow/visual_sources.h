#pragma once

// What the live floor view reads, gathered in one place so that tests and the
// benchmark can draw their own warehouse without the program's globals. Every
// member left empty stands for the program's own: WareHouse, SetupParams,
// Unpacker, the control thread's device records, the skin's colour and the
// settings file.

#include "control/lt_calib.h"
#include "control/setpoint.h"

#include <QColor>
#include <cstdint>
#include <functional>

class PALETA;
class SETUP_PARAMS;
class TFastIniFile;
class UNPACKER;
class WAREHOUSE;

// The display options of the view, section [Visual] of the settings file.
struct VISUAL_OPTIONS {
    bool ShowFlags = true;
    bool Ramka = true;
    int Schema = 0;
    bool Gradient = true;
    bool ShowOperative = true;
    bool Aproximate = false;

    friend bool operator==(const VISUAL_OPTIONS &, const VISUAL_OPTIONS &) = default;
};

// A copy of what the view needs of the control thread's device records, taken
// in one go so that one paint sees one consistent state.
struct VISUAL_DEVICES {
    int liftFloor = -1;              // LIFT_STATE::Floor
    bool unpackerFault = false;      // LIFT_STATE::IsUnpackerFault
    LT_CALIB carrierLt;              // Nositel.Lt
    SETPOINT_RECORD carrierSetpoint; // Nositel.Ustawka
    int carrierFlagPos = -1;         // Nositel.FlagPos
    LT_CALIB gripperLt;              // Zahvat.Lt
    SETPOINT_RECORD gripperSetpoint; // Zahvat.Ustawka
};

// The place menu's closure gets the place under the pointer (null: none) and
// the point in the coordinates of the view's parent control; the select
// closure gets the place an operator clicked.
using TCellPopup = std::function<void(PALETA *place, int x, int y)>;
using TCellSelect = std::function<void(PALETA *place)>;

struct VISUAL_SOURCES {
    WAREHOUSE *model = nullptr;         // WareHouse
    SETUP_PARAMS *setup = nullptr;      // SetupParams (AutoScale writes its Scale)
    const UNPACKER *unpacker = nullptr; // Unpacker
    // Fills the copy and tells whether the control thread exists; empty: CarThread.
    std::function<bool(VISUAL_DEVICES &)> devices;
    // The skin's global colour (GetSkinColor); empty: the background colour of the
    // view's parent (the application palette's without a parent).
    std::function<QColor()> skinColour;
    // Milliseconds of a monotonic clock (blinking); empty: TickCount64Ms.
    std::function<int64_t()> clock;
    // The settings file of the [Visual] section; null: SettingsIni at the time of use.
    TFastIniFile *settings = nullptr;

    // The same sources with every empty member replaced by the program's own.
    VISUAL_SOURCES Resolved() const;
};

// The control thread's records as the view needs them; false without a control thread.
bool ReadThreadDevices(VISUAL_DEVICES &out);
