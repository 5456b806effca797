#pragma once

#include <cstdint>
#include <string>

#include "model/atomic_value.h"

class TFastIniFile;

// One unpacker operation: load from or unload onto the turntable, for a
// multi-tier container (numbered boxes) or a cabinet.
struct UNPACKER_OP {
    bool unload = false; // true: unload onto the turntable
    bool mk = false;     // the storage unit is a multi-tier container
    uint8_t box = 0;     // box index 0..3 within the container

    UNPACKER_OP() = default;
    UNPACKER_OP(bool unloadOp, bool container, int boxIndex)
        : unload(unloadOp), mk(container), box(static_cast<uint8_t>(boxIndex & 3))
    {
    }

    // The box number sent to the lift: box + 1 for a container while the
    // unpacker is in use, else 0. The first form reads SetupParams.
    int Number() const;
    int Number(bool useRaspak) const;

    // "UNLOAD=<n>" or "LOAD=<n>": the parameter of the lift's PACK frame.
    std::string ParamText() const;
    std::string ParamText(bool useRaspak) const;

    // Keys "Unload", "Mk", "Adr" of `section`; missing keys read 0.
    void WriteIni(TFastIniFile &file, const std::string &section) const;
    void ReadIni(TFastIniFile &file, const std::string &section);

    // unload, mk and box equal the low, middle and high byte of `packed`.
    bool Equals(uint32_t packed) const;

    friend bool operator==(const UNPACKER_OP &, const UNPACKER_OP &) = default;
};

// The unpacker's state. The control thread moves `state` and copies `active`
// into `done` when an operation ends; the UI thread stores and restores `done`
// with the warehouse state. `done` and `active` are changed only while the
// unpacker is idle or by the control thread alone.
class UNPACKER {
public:
    static constexpr int Idle = 0;
    static constexpr int Accepted = 1; // the lift answered the PACK frame
    static constexpr int Running = 2;  // the lift's start output went off

    AtomicValue<int> state;
    UNPACKER_OP done;   // the last completed operation
    UNPACKER_OP active; // the operation being started or running

    // Running while the unpacker is in use and not idle. The first form reads SetupParams.
    bool IsRunning() const;
    bool IsRunning(bool useRaspak) const { return useRaspak && state != Idle; }

    // Section [RaspakOperation]: the last completed operation. Loading also
    // makes it the active one.
    void SaveOperation(TFastIniFile &file) const;
    void LoadOperation(TFastIniFile &file);

    static constexpr const char *Section = "RaspakOperation";
};

extern UNPACKER Unpacker;
