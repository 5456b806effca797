#pragma once

// The last known state of each controller as the control thread decoded it from the STATE
// replies, and the questions the steps and windows ask of it. The single words are atomics
// (the UI thread reads them while the control thread writes); the calibrations, setpoint
// records, set-up blocks and speed telegrams are read by other threads only through the copies
// TCarThread hands out under its records lock.

#include <cstdint>
#include <string>
#include <string_view>

#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "control/sew_telegram.h"
#include "model/atomic_value.h"

class TFastIniFile;

struct LIFT_STATE {
    // Input word.
    static constexpr uint16_t InActuator1In = 0x0001;
    static constexpr uint16_t InActuator1Out = 0x0002;
    static constexpr uint16_t InActuator2In = 0x0004;
    static constexpr uint16_t InActuator2Out = 0x0008;
    static constexpr uint16_t InDocking = 0x0010;
    static constexpr uint16_t InFloorZone = 0x0020;
    static constexpr uint16_t InSlowDown = 0x0040;
    static constexpr uint16_t InSlowUp = 0x0080;
    static constexpr uint16_t InCargoHeight = 0x0100;
    static constexpr uint16_t InUnpackerReady = 0x0200;
    static constexpr uint16_t InUnpackerFault = 0x0400;
    static constexpr uint16_t InUnpackerPower = 0x0800;
    static constexpr uint16_t InUnpackerCable = 0x1000;
    static constexpr uint16_t InOverLift = 0x2000;
    static constexpr uint16_t InOverDescent = 0x4000;
    static constexpr uint16_t InInspection = 0x8000;
    // Output word.
    static constexpr uint8_t OutUnpackerStart = 0x01;
    static constexpr uint8_t OutBoxAddress1 = 0x02;
    static constexpr uint8_t OutBoxAddress2 = 0x04;
    static constexpr uint8_t OutUnload = 0x08;
    static constexpr uint8_t OutMultiTier = 0x10;

    static constexpr int DoneState = 16; // the end of every lift move

    AtomicValue<uint32_t> State;
    AtomicValue<uint16_t> Inputs;
    AtomicValue<uint8_t> Outputs;
    AtomicValue<uint8_t> Error;
    SEW_PD Fast;
    SEW_PD Slow;
    SEW_PD UltraSlow;
    AtomicValue<bool> Valid;

    static std::string StateText(uint32_t state);
    std::string StateText() const { return StateText(State); }
    int PosCode() const;
    int Floor() const;
    bool AtFloor() const { return Floor() >= 0; }
    bool IsPosCode(int code) const { return Valid && PosCode() == code; }
    bool IsAtDockingFlag() const { return IsPosCode(0) && (Inputs & InDocking); }
    bool ActuatorsOut() const { return (Inputs & InActuator1Out) && (Inputs & InActuator2Out); }
    static std::string PosText(int code);
    std::string PosText() const { return PosText(PosCode()); }
    std::string ErrorText() const;
    bool IsFatalError() const;
    bool IsUnpackerFault() const;
};

struct CARRIER_STATE {
    static constexpr uint8_t FlagExactStop = 0x01;
    static constexpr uint8_t FlagGripperHome = 0x02;
    static constexpr uint8_t FlagLiftPresent = 0x04;
    static constexpr uint8_t FlagRangefinderOk = 0x08;

    static constexpr int DoneState = 10;
    static constexpr int DirectMotorState = 12; // running under a drive telegram of its own

    AtomicValue<bool> Valid;
    AtomicValue<int> State;
    SETPOINT_RECORD Ustawka;
    AtomicValue<int> FlagPos{-1};
    AtomicValue<uint8_t> Flags;
    AtomicValue<uint8_t> Error;
    LT_CALIB Lt;
    AtomicValue<int> LastX{-1};
    uint8_t SetupBlock[16] = {};

    static std::string StateText(int state);
    std::string StateText() const { return StateText(State); }
    std::string ErrorText() const;
    bool IsFatalError() const;
};

struct GRIPPER_STATE {
    static constexpr uint16_t FlagCargoCentre = 0x01;
    static constexpr uint16_t FlagCargoLeft = 0x02;
    static constexpr uint16_t FlagFrontOptical = 0x04;
    static constexpr uint16_t FlagDrum = 0x08;
    static constexpr uint16_t FlagRangefinderOk = 0x10;
    static constexpr uint16_t FlagChain = 0x20;
    static constexpr uint16_t FlagCargoRight = 0x40;
    static constexpr uint16_t FlagHome = 0x80;
    static constexpr uint16_t FlagExchangeEye = 0x100;

    static constexpr int DoneState = 9;
    static constexpr int DirectMotorState = 10; // running under a drive telegram of its own

    AtomicValue<bool> Valid;
    AtomicValue<int> State;
    SETPOINT_RECORD Ustawka;
    AtomicValue<int> FlagPos{-1};
    AtomicValue<uint16_t> Flags;
    AtomicValue<uint8_t> Error;
    AtomicValue<int> TargetStop{-1};
    AtomicValue<bool> Take;
    AtomicValue<bool> CargoMoved;
    LT_CALIB Lt;
    AtomicValue<int> LastY{-1};
    uint8_t SetupBlock[16] = {};
    AtomicValue<uint16_t> ZatagMin{0};
    AtomicValue<uint16_t> ZatagMax{10000};
    AtomicValue<uint16_t> DrumPorogValueSm{40};

    static std::string StateText(int state);
    std::string StateText() const { return StateText(State); }
    int CargoSensorCount() const;
    bool HasCargo() const { return CargoSensorCount() > 0; }
    bool IsFullyLoaded() const { return CargoSensorCount() == 3; }
    bool IsReturning() const;
    std::string ErrorText() const;
    bool IsFatalError() const;

    // Section [Zahvat]: ZatagMin, ZatagMax, DrumPorogValueSm.
    void LoadSettings(TFastIniFile &file);
    void SaveSettings(TFastIniFile &file) const;
    static constexpr const char *Section = "Zahvat";
};

std::string CarrierErrorCodeText(int code);
std::string GripperErrorCodeText(int code);

// Decoders of the value of a STATE reply (the text after "="). Each takes the fields by
// position and refuses (false, the record unchanged) a value shorter than its layout; at most
// the first 15 (carrier, gripper) or 63 (lift) characters are looked at. A carrier or gripper
// decode tells whether the whole position in cm changed (and then updates LastX or LastY).
bool DecodeCarrierState(CARRIER_STATE &s, std::string_view value, bool *positionChanged = nullptr);
bool DecodeGripperState(GRIPPER_STATE &s, std::string_view value, bool *positionChanged = nullptr);

struct LIFT_DECODE {
    bool changed = false;         // input or output word differs from before
    bool hasDriveAnswer = false;  // "A" at position 16
    std::string driveAnswer;      // the text after it
};
bool DecodeLiftState(LIFT_STATE &s, std::string_view value, LIFT_DECODE *out = nullptr);
