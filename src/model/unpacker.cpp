/*
 * Turns an unpacker operation into the lift's command parameter and keeps the last completed one
 * in an ini file. The forms without an argument take the switch from SetupParams and hand it to
 * the forms with one, so the rule itself stands in one place.
 */
#include "model/unpacker.h"

#include "base/ini_file.h"
#include "model/setup_params.h"

UNPACKER Unpacker;

int UNPACKER_OP::Number() const
{
    return Number(SetupParams.UseRaspak);
}

int UNPACKER_OP::Number(bool useRaspak) const
{
    // Box 2 of a container gives 3; 0 is left to mean no box at all.
    return useRaspak && mk ? box + 1 : 0;
}

std::string UNPACKER_OP::ParamText() const
{
    return ParamText(SetupParams.UseRaspak);
}

std::string UNPACKER_OP::ParamText(bool useRaspak) const
{
    return std::string(unload ? "UNLOAD=" : "LOAD=") + std::to_string(Number(useRaspak));
}

void UNPACKER_OP::WriteIni(TFastIniFile &file, const std::string &section) const
{
    file.WriteBool(section, "Unload", unload);
    file.WriteBool(section, "Mk", mk);
    file.WriteInteger(section, "Adr", box);
}

void UNPACKER_OP::ReadIni(TFastIniFile &file, const std::string &section)
{
    unload = file.ReadBool(section, "Unload", false);
    mk = file.ReadBool(section, "Mk", false);
    // A damaged value must not name a fifth box: the field holds 0..3 only.
    box = static_cast<uint8_t>(file.ReadInteger(section, "Adr", 0) & 3);
}

bool UNPACKER_OP::Equals(uint32_t packed) const
{
    // 0x020101 matches unload, container, box 2. The top byte is ignored.
    return static_cast<uint32_t>(unload) == (packed & 0xFF) && static_cast<uint32_t>(mk) == ((packed >> 8) & 0xFF) &&
           static_cast<uint32_t>(box) == ((packed >> 16) & 0xFF);
}

bool UNPACKER::IsRunning() const
{
    return IsRunning(SetupParams.UseRaspak);
}

void UNPACKER::SaveOperation(TFastIniFile &file) const
{
    done.WriteIni(file, Section);
}

void UNPACKER::LoadOperation(TFastIniFile &file)
{
    done.ReadIni(file, Section);
    active = done;
}
