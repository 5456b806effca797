/*
 * Decodes the text values of the controllers' STATE replies into the lift, carrier and gripper
 * records and answers questions about those records. Each decoder checks the length first, then
 * reads hex fields at fixed positions and sets Valid after them, so a short value leaves the
 * record as it was. The other methods work on the decoded words: they turn state numbers into
 * table texts, input bits into a floor, and error codes into a fatal or non-fatal verdict. Methods
 * that test one word several times first copy the atomic into a local. The gripper's thresholds
 * also go to and from the ini file here.
 */
#include "control/device_states.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/error_catalogue.h"
#include "base/ini_file.h"

namespace {

// The index is the state number taken from the reply, so the order is part of the protocol: entry
// 16 must stay the text of LIFT_STATE::DoneState. Inserting a line in the middle would shift the
// texts after it.
const std::array<const char *, 27> LiftTexts = {
    "Подъёмник остановлен",
    "Начать движение к этажу",
    "Начать движение вверх после убирания актуаторов",
    "Движение вверх на большой скорости",
    "Промежуточный флаг замедления при движении вверх",
    "Поиск флага ТО при движении вверх",
    "Поиск флага состыковки при движении вверх",
    "Обратный поиск флага ТО при движении вверх",
    "Обратный поиск флага состыковки при движении вверх",
    "Начать движение вниз после убирания актуаторов",
    "Движение вниз на большой скорости",
    "Промежуточный флаг замедления при движении вниз",
    "Поиск флага ТО при движении вниз",
    "Поиск флага состыковки при движении вниз",
    "Обратный поиск флага ТО при движении вниз",
    "Обратный поиск флага состыковки при движении вниз",
    "Операция выполнена",
    "Прямое управление мотором",
    "Начать движение к флагу состыковки вверх",
    "Выполняется движение к флагу состыковки вверх",
    "Начать движение к флагу состыковки вниз",
    "Выполняется движение к флагу состыковки вниз",
    "Начать выход актуаторов",
    "Выполняется  выход актуаторов",
    "Начать убирание актуаторов",
    "Выполняется убирание актуаторов",
    "Выполняется прямое управление актуаторами",
};

// Indexed by the carrier's state number; entry 10 matches DoneState and entry 12 DirectMotorState.
const std::array<const char *, 14> CarrierTexts = {
    "Носитель остановлен",
    "Начать движение носителя к флагу",
    "Движение носителя налево на стартовой скорости",
    "Движение носителя направо на стартовой скорости",
    "Движение носителя налево на темповой скорости",
    "Движение носителя направо на темповой скорости",
    "Движение носителя налево - поиск флага",
    "Движение носителя направо - поиск флага",
    "Обратный поиск носителем флага при движении налево",
    "Обратный поиск носителем флага при движении направо",
    "Операция носителя выполнена",
    "Ожидание остановки носителя",
    "Прямое управление мотором носителя",
    "Съезд носителя с платформы подъёмника",
};

// Indexed by the gripper's state number; entry 9 matches DoneState and entry 10 DirectMotorState.
// IsReturning relies on entries 2, 4 and 6 being the moves towards the carrier.
const std::array<const char *, 16> GripperTexts = {
    "Захватчик Остановлен",
    "Начать движение захватчика от носителя",
    "Движение захватчика к носителю на стартовой скорости",
    "Движение захватчика от носителя на стартовой скорости",
    "Движение захватчика к носителю на темповой скорости",
    "Движение захватчика от носителя на темповой скорости",
    "Движение захватчика к носителю в зоне торможения",
    "Движение захватчика от носителя в зоне торможения",
    "Начать движение захватчика к носителю",
    "Операция захватчика выполнена",
    "Прямое управление мотором захватчика",
    "Начать аварийный возврат захватчика",
    "Аварийный возврат захватчика",
    "Аварийный возврат захватчика: темповая скорость",
    "Аварийный возврат захватчика: замедление",
    "Затягивание груза захватчиком",
};

// Indexed by PosCode, whose bits are 4 for the floor zone, 2 for slowing down and 1 for slowing
// up. The floors are therefore not in order: 6 is floor 1, 4 is floor 2 and 5 is floor 3.
const std::array<const char *, 8> PosTexts = {
    "Неизвестно",
    "Замедление при движении вверх",
    "Замедление при движении вниз",
    "Переподъём (по оптическим датчикам)",
    "Этаж 2",
    "Этаж 3",
    "Этаж 1",
    "Неизвестно",
};

// The state comes in as long long so that both the lift's uint32_t and the other records' int fit
// without changing value; a negative int stays negative and fails the range test.
template <size_t N> std::string TextOf(const std::array<const char *, N> &texts, long long state)
{
    if (state >= 0 && state < static_cast<long long>(N))
        return texts[static_cast<size_t>(state)];
    // A number outside the table is shown as it is: gripper state 16 gives "Состояние=16".
    return "Состояние=" + std::to_string(state);
}

// Hex digits of value[from, from + count); a non-hex character counts as 0.
unsigned Hex(std::string_view value, size_t from, size_t count)
{
    // The range is not checked here: the caller must have made sure that value holds from + count
    // characters.
    unsigned v = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = value[i];
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<unsigned>(d);
    }
    return v;
}

uint16_t ReadU16(TFastIniFile &file, const char *key, int def)
{
    // Clamping comes before the cast, since the cast alone would wrap: 70000 becomes 65535 and not
    // 4464, and -1 becomes 0.
    return static_cast<uint16_t>(std::clamp(file.ReadInteger(GRIPPER_STATE::Section, key, def), 0, 65535));
}

int WholeCm(const LT_CALIB &lt)
{
    // The fraction is dropped, so a move from 123.2 to 123.9 is still 123 and does not count as a
    // change for the decoders.
    return static_cast<int>(std::trunc(lt.Position()));
}

} // namespace

std::string LIFT_STATE::StateText(uint32_t state)
{
    return TextOf(LiftTexts, state);
}

int LIFT_STATE::PosCode() const
{
    // One read of the atomic, so the three bits belong to the same reply even if the control
    // thread stores a new word meanwhile.
    const uint16_t in = Inputs;
    return ((in & InFloorZone) ? 4 : 0) + ((in & InSlowDown) ? 2 : 0) + ((in & InSlowUp) ? 1 : 0);
}

int LIFT_STATE::Floor() const
{
    if (!Valid)
        return -1;
    // The result counts from 0: code 6 is floor 1 and returns 0. A position between floors gives
    // -1, the same as a record not yet decoded.
    switch (PosCode()) {
    case 6: return 0;
    case 4: return 1;
    case 5: return 2;
    default: return -1;
    }
}

std::string LIFT_STATE::PosText(int code)
{
    // The mask keeps the index within the eight entries whatever int is passed.
    return PosTexts[static_cast<size_t>(code & 7)];
}

std::string LIFT_STATE::ErrorText() const
{
    return GetErrorHeader(Error);
}

bool LIFT_STATE::IsFatalError() const
{
    const int e = Error;
    return e >= 3 && e <= 6;
}

bool LIFT_STATE::IsUnpackerFault() const
{
    const uint16_t in = Inputs;
    // The fault bit signals by being set, power and cable by being clear, so an all-zero input
    // word is a fault. Before the first decode the answer is false.
    return Valid && ((in & InUnpackerFault) || !(in & InUnpackerPower) || !(in & InUnpackerCable));
}

std::string CARRIER_STATE::StateText(int state)
{
    return TextOf(CarrierTexts, state);
}

std::string CARRIER_STATE::ErrorText() const
{
    return GetErrorHeader(Error);
}

bool CARRIER_STATE::IsFatalError() const
{
    const int e = Error;
    return (e >= 51 && e <= 55) || (e >= 66 && e <= 74);
}

std::string GRIPPER_STATE::StateText(int state)
{
    return TextOf(GripperTexts, state);
}

int GRIPPER_STATE::CargoSensorCount() const
{
    const uint16_t f = Flags;
    return ((f & FlagCargoCentre) ? 1 : 0) + ((f & FlagCargoLeft) ? 1 : 0) + ((f & FlagCargoRight) ? 1 : 0);
}

bool GRIPPER_STATE::IsReturning() const
{
    const int s = State;
    // The start command (8) and the emergency return (11 to 14) are not counted here, though their
    // texts also speak of returning.
    return s == 2 || s == 4 || s == 6;
}

std::string GRIPPER_STATE::ErrorText() const
{
    return GetErrorHeader(Error);
}

bool GRIPPER_STATE::IsFatalError() const
{
    const int e = Error;
    return (e >= 100 && e <= 104) || (e >= 122 && e <= 130);
}

void GRIPPER_STATE::LoadSettings(TFastIniFile &file)
{
    // One lock spans the three reads, so the thresholds are taken as one set.
    auto hold = file.Lock();
    ZatagMin = ReadU16(file, "ZatagMin", 0);
    ZatagMax = ReadU16(file, "ZatagMax", 10000);
    DrumPorogValueSm = ReadU16(file, "DrumPorogValueSm", 40);
}

void GRIPPER_STATE::SaveSettings(TFastIniFile &file) const
{
    auto hold = file.Lock();
    file.WriteInteger(Section, "ZatagMin", ZatagMin);
    file.WriteInteger(Section, "ZatagMax", ZatagMax);
    file.WriteInteger(Section, "DrumPorogValueSm", DrumPorogValueSm);
}

std::string CarrierErrorCodeText(int code)
{
    return GetErrorHeader(code);
}

std::string GripperErrorCodeText(int code)
{
    return GetErrorHeader(code);
}

bool DecodeCarrierState(CARRIER_STATE &s, std::string_view value, bool *positionChanged)
{
    // Cleared before the length test, so a refused value cannot leave the caller with an old true.
    if (positionChanged)
        *positionChanged = false;
    // The last field ends at index 12. For example "-0A-00-C-01F4" gives state 10, error 0, flags
    // 12 (lift present and rangefinder ok) and raw distance code 500; the characters between the
    // fields are not looked at.
    if (value.size() < 13)
        return false;
    s.Lt.Update(static_cast<int>(Hex(value, 9, 4)));
    s.Flags = static_cast<uint8_t>(Hex(value, 7, 1));
    s.Error = static_cast<uint8_t>(Hex(value, 4, 2));
    s.State = static_cast<int>(Hex(value, 1, 2));
    const int cm = WholeCm(s.Lt);
    if (cm != s.LastX) {
        s.LastX = cm;
        if (positionChanged)
            *positionChanged = true;
    }
    s.Valid = true;
    return true;
}

bool DecodeGripperState(GRIPPER_STATE &s, std::string_view value, bool *positionChanged)
{
    if (positionChanged)
        *positionChanged = false;
    // Two characters longer than the carrier's layout: the flags take three digits, as
    // FlagExchangeEye is 0x100, and this moves the distance code to index 11.
    if (value.size() < 15)
        return false;
    s.Lt.Update(static_cast<int>(Hex(value, 11, 4)));
    s.Flags = static_cast<uint16_t>(Hex(value, 7, 3));
    s.Error = static_cast<uint8_t>(Hex(value, 4, 2));
    s.State = static_cast<int>(Hex(value, 1, 2));
    const int cm = WholeCm(s.Lt);
    if (cm != s.LastY) {
        s.LastY = cm;
        if (positionChanged)
            *positionChanged = true;
    }
    s.Valid = true;
    return true;
}

bool DecodeLiftState(LIFT_STATE &s, std::string_view value, LIFT_DECODE *out)
{
    LIFT_DECODE d;
    if (value.size() < 16) {
        // The caller gets an empty result on refusal too, so no earlier drive answer stays in its
        // record.
        if (out)
            *out = d;
        return false;
    }
    value = value.substr(0, 63);
    // The size test guards the index. A value ending in the "A" itself still reports a drive
    // answer, with empty text; the cut above limits that text to 46 characters.
    if (value.size() > 16 && value[16] == 'A') {
        d.hasDriveAnswer = true;
        d.driveAnswer = std::string(value.substr(17));
    }
    s.State = Hex(value, 1, 2);
    s.Error = static_cast<uint8_t>(Hex(value, 4, 2));
    const auto inputs = static_cast<uint16_t>(Hex(value, 9, 4));
    const auto outputs = static_cast<uint8_t>(Hex(value, 14, 2));
    // Must be computed before the new words are stored below, or nothing would ever differ.
    d.changed = inputs != s.Inputs || outputs != s.Outputs;
    s.Inputs = inputs;
    s.Outputs = outputs;
    s.Valid = true;
    if (out)
        *out = std::move(d);
    return true;
}
