/*
 * Exercises the code that turns a status string into a lift, carrier or gripper state, and the
 * queries that derive meaning from such a state. The decoder tests feed strings and read the
 * fields back. The query tests set the raw fields by hand, so they do not depend on the decoders.
 * A decoder compares the new values with those already in the state it is given, so tests of
 * change events must decode into one object in sequence.
 */
#include <gtest/gtest.h>

#include "control/device_states.h"

namespace {

// One decoder row. When decoded is false, the columns after it are fillers and are not compared.
struct LiftCase {
    const char *value;
    bool decoded;
    uint32_t state;
    int error;
    uint16_t inputs;
    uint8_t outputs;
    bool driveAnswer;
    const char *answer;
};

} // namespace

TEST(DeviceStates, LiftDecoderTakesFieldsByPosition)
{
    // A base value has 16 characters: S10, E00, F1, I1A7A, O00. A drive answer starts at index 16,
    // where an "A" must stand. S10 is hexadecimal, hence 16. In S1x the bad digit counts as 0
    // while the 1 keeps its place, which also gives 16. The row ending in O1f shows that
    // lower-case digits are accepted.
    const LiftCase cases[] = {
        {"S10E00F1I1A7AO00", true, 16, 0, 0x1A7A, 0x00, false, ""},
        {"S03E05F0I0020O1f", true, 3, 5, 0x0020, 0x1F, false, ""},
        {"S10E00F1I1A7AO00A1D01", true, 16, 0, 0x1A7A, 0, true, "1D01"},
        {"S10E00F1I1A7AO00B1D01", true, 16, 0, 0x1A7A, 0, false, ""}, // no "A" at 16
        {"S1xE00F1I1A7AO00", true, 16, 0, 0x1A7A, 0, false, ""},      // non-hex counts as 0
        {"S10E00F1I1A7AO0", false, 0, 0, 0, 0, false, ""},            // one short
        {"", false, 0, 0, 0, 0, false, ""},
    };
    for (const LiftCase &c : cases) {
        // A fresh state for each row, so values left by the row before cannot satisfy a check.
        LIFT_STATE s;
        LIFT_DECODE d;
        ASSERT_EQ(DecodeLiftState(s, c.value, &d), c.decoded) << c.value;
        EXPECT_EQ(s.Valid, c.decoded) << c.value;
        if (!c.decoded)
            continue;
        EXPECT_EQ(s.State, c.state) << c.value;
        EXPECT_EQ(s.Error, c.error) << c.value;
        EXPECT_EQ(s.Inputs, c.inputs) << c.value;
        EXPECT_EQ(s.Outputs, c.outputs) << c.value;
        EXPECT_EQ(d.hasDriveAnswer, c.driveAnswer) << c.value;
        // The marker "A" is not part of the answer: A1D01 yields 1D01.
        EXPECT_EQ(d.driveAnswer, c.answer) << c.value;
    }
}

TEST(DeviceStates, LiftDriveAnswerIsCutAtCharacter63)
{
    LIFT_STATE s;
    LIFT_DECODE d;
    const std::string value = "S10E00F1I1A7AO00A" + std::string(100, 'F');
    ASSERT_TRUE(DecodeLiftState(s, value, &d));
    // The prefix up to and including the marker "A" takes 17 characters. The cut applies to the
    // whole value, so 46 of the 100 digits remain.
    EXPECT_EQ(d.driveAnswer.size(), 63u - 17u);
}

TEST(DeviceStates, LiftChangeIsReportedOnlyWhenWordsDiffer)
{
    // The same state serves the three decodes, because each one is compared with the result of the
    // one before.
    LIFT_STATE s;
    LIFT_DECODE d;
    ASSERT_TRUE(DecodeLiftState(s, "S10E00F1I1A7AO00", &d));
    EXPECT_TRUE(d.changed);
    ASSERT_TRUE(DecodeLiftState(s, "S03E00F1I1A7AO00", &d));
    // The state number went from 16 to 3, but inputs and outputs are equal, and those two words
    // alone decide.
    EXPECT_FALSE(d.changed);
    ASSERT_TRUE(DecodeLiftState(s, "S03E00F1I1A7AO01", &d));
    EXPECT_TRUE(d.changed);
}

TEST(DeviceStates, PositionCodesFloorsAndTexts)
{
    // The code takes three input bits in reversed weight: 0x80 gives 1, 0x40 gives 2, 0x20 gives
    // 4. So 0x00A0 is 1 + 4 = 5. Floors count from 0 while the texts count from 1, so code 5 is
    // floor 2 with the text for the third floor. Codes that name no floor give -1.
    struct {
        uint16_t inputs;
        int code;
        int floor;
        const char *text;
    } cases[] = {
        {0x0000, 0, -1, "Неизвестно"},
        {0x0080, 1, -1, "Замедление при движении вверх"},
        {0x0040, 2, -1, "Замедление при движении вниз"},
        {0x00C0, 3, -1, "Переподъём (по оптическим датчикам)"},
        {0x0020, 4, 1, "Этаж 2"},
        {0x00A0, 5, 2, "Этаж 3"},
        {0x0060, 6, 0, "Этаж 1"},
        {0x00E0, 7, -1, "Неизвестно"},
    };
    for (const auto &c : cases) {
        LIFT_STATE s;
        s.Valid = true;
        s.Inputs = c.inputs;
        EXPECT_EQ(s.PosCode(), c.code);
        EXPECT_EQ(s.Floor(), c.floor);
        EXPECT_EQ(s.AtFloor(), c.floor >= 0);
        EXPECT_EQ(s.PosText(), c.text);
        s.Valid = false; // a failed poll: no floor although the bits stay
        EXPECT_EQ(s.Floor(), -1);
        EXPECT_EQ(s.Inputs, c.inputs);
    }
}

TEST(DeviceStates, DockingAndUnpackerSignals)
{
    LIFT_STATE s;
    s.Valid = true;
    s.Inputs = LIFT_STATE::InDocking;
    EXPECT_TRUE(s.IsAtDockingFlag());
    // The docking input counts as the docking flag only while the floor zone input is off.
    s.Inputs = LIFT_STATE::InDocking | LIFT_STATE::InFloorZone;
    EXPECT_FALSE(s.IsAtDockingFlag());
    // A fault whenever the cable, the power or the fault input says so, each alone.
    struct {
        uint16_t inputs;
        bool fault;
    } unpacker[] = {
        {LIFT_STATE::InUnpackerCable | LIFT_STATE::InUnpackerPower, false},
        {LIFT_STATE::InUnpackerCable, true},                                    // no power
        {LIFT_STATE::InUnpackerPower, true},                                    // no cable
        {LIFT_STATE::InUnpackerCable | LIFT_STATE::InUnpackerPower | LIFT_STATE::InUnpackerFault, true},
    };
    for (const auto &u : unpacker) {
        s.Inputs = u.inputs;
        EXPECT_EQ(s.IsUnpackerFault(), u.fault) << u.inputs;
    }
    s.Inputs = LIFT_STATE::InActuator1Out | LIFT_STATE::InActuator2Out;
    EXPECT_TRUE(s.ActuatorsOut());
    // One extended actuator is not enough; both inputs must be set.
    s.Inputs = LIFT_STATE::InActuator1Out;
    EXPECT_FALSE(s.ActuatorsOut());
}

TEST(DeviceStates, StateTextsAndTheirEnds)
{
    // For each device the last known number is checked together with the next one, which must fall
    // back to a text carrying the number itself. The double space in the text for 23 belongs to
    // the compared string.
    EXPECT_EQ(LIFT_STATE::StateText(0), "Подъёмник остановлен");
    EXPECT_EQ(LIFT_STATE::StateText(23), "Выполняется  выход актуаторов");
    EXPECT_EQ(LIFT_STATE::StateText(26), "Выполняется прямое управление актуаторами");
    EXPECT_EQ(LIFT_STATE::StateText(27), "Состояние=27");
    EXPECT_EQ(CARRIER_STATE::StateText(13), "Съезд носителя с платформы подъёмника");
    EXPECT_EQ(CARRIER_STATE::StateText(14), "Состояние=14");
    EXPECT_EQ(CARRIER_STATE::StateText(-1), "Состояние=-1");
    EXPECT_EQ(GRIPPER_STATE::StateText(0), "Захватчик Остановлен");
    EXPECT_EQ(GRIPPER_STATE::StateText(15), "Затягивание груза захватчиком");
    EXPECT_EQ(GRIPPER_STATE::StateText(16), "Состояние=16");
}

TEST(DeviceStates, FatalErrorRanges)
{
    LIFT_STATE l;
    CARRIER_STATE c;
    GRIPPER_STATE g;
    // The values sit on both sides of the range's ends: 2 and 7 are outside, 3 and 6 inside.
    for (int e : {2, 3, 6, 7}) {
        l.Error = static_cast<uint8_t>(e);
        EXPECT_EQ(l.IsFatalError(), e >= 3 && e <= 6) << e;
    }
    for (int e : {50, 51, 55, 56, 66, 74, 75}) {
        c.Error = static_cast<uint8_t>(e);
        EXPECT_EQ(c.IsFatalError(), (e >= 51 && e <= 55) || (e >= 66 && e <= 74)) << e;
    }
    for (int e : {99, 100, 104, 105, 122, 130, 131}) {
        g.Error = static_cast<uint8_t>(e);
        EXPECT_EQ(g.IsFatalError(), (e >= 100 && e <= 104) || (e >= 122 && e <= 130)) << e;
    }
    EXPECT_EQ(CarrierErrorCodeText(999), "Номер ошибки: 999");
}

TEST(DeviceStates, CarrierDecoderAndPositionEvent)
{
    CARRIER_STATE s;
    // The two calibration points must be set before decoding, since the position is interpolated
    // between them. Code 3605 (0x0E15) gives 18 + (3605 - 3176) * 226 / 5378, about 36.03.
    s.Lt.LtCode1 = 3176;
    s.Lt.LtPos1 = 18;
    s.Lt.LtCode2 = 8554;
    s.Lt.LtPos2 = 244;
    bool moved = false;
    // Done, all four flags, code 0x0E15 = 36 cm with this calibration.
    ASSERT_TRUE(DecodeCarrierState(s, "S0AE00IFL0E15", &moved));
    EXPECT_TRUE(s.Valid);
    EXPECT_EQ(s.State, 10);
    EXPECT_EQ(s.Error, 0);
    EXPECT_EQ(s.Flags, 0x0F);
    EXPECT_EQ(s.LastX, 36);
    EXPECT_TRUE(moved);
    // One code up: the same whole centimetre, no event.
    ASSERT_TRUE(DecodeCarrierState(s, "S0AE00IFL0E16", &moved));
    EXPECT_FALSE(moved);
    // Short and empty values are refused and change nothing.
    s.Valid = false;
    EXPECT_FALSE(DecodeCarrierState(s, "S0AE00IFL0E1", &moved));
    EXPECT_FALSE(DecodeCarrierState(s, "", &moved));
    EXPECT_FALSE(s.Valid);
    EXPECT_EQ(s.State, 10);
}

TEST(DeviceStates, GripperDecoderKeepsTwelveFlagBits)
{
    GRIPPER_STATE s;
    bool moved = false;
    ASSERT_TRUE(DecodeGripperState(s, "S09E00I190L0C7B", &moved));
    EXPECT_EQ(s.State, 9);
    EXPECT_EQ(s.Flags, 0x190);
    EXPECT_TRUE(s.Flags & GRIPPER_STATE::FlagExchangeEye);
    // The fraction is cut off, not rounded; rounding would give 36.
    EXPECT_EQ(s.LastY, 35); // 3195 is 35.97 cm with the default calibration
    EXPECT_TRUE(moved);
    EXPECT_FALSE(DecodeGripperState(s, "S09E00I190L0C7", &moved));
    // This value has the full 15 characters, so it is accepted despite its bad digits. The 14
    // characters above are refused for their length.
    EXPECT_TRUE(DecodeGripperState(s, "S0ZE7bIxyzLzzzz", &moved)); // non-hex digits count as 0
    EXPECT_EQ(s.State, 0);
    EXPECT_EQ(s.Error, 0x7B);
    EXPECT_EQ(s.Flags, 0);
}

TEST(DeviceStates, GripperCargoSensors)
{
    GRIPPER_STATE s;
    s.Flags = GRIPPER_STATE::FlagFrontOptical;
    EXPECT_FALSE(s.HasCargo());
    s.Flags = GRIPPER_STATE::FlagCargoCentre | GRIPPER_STATE::FlagCargoLeft | GRIPPER_STATE::FlagFrontOptical;
    // The front optical sensor is set too but does not count as a cargo sensor.
    EXPECT_EQ(s.CargoSensorCount(), 2);
    EXPECT_FALSE(s.IsFullyLoaded());
    s.Flags = GRIPPER_STATE::FlagCargoCentre | GRIPPER_STATE::FlagCargoLeft | GRIPPER_STATE::FlagCargoRight;
    EXPECT_TRUE(s.IsFullyLoaded());
    for (int st : {2, 4, 6}) {
        s.State = st;
        EXPECT_TRUE(s.IsReturning());
    }
    s.State = 3;
    EXPECT_FALSE(s.IsReturning());
}
