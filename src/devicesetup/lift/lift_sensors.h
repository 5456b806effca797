#pragma once
// The lift's 16-bit input word as lamps: the actuator end sensors, the positioning
// sensors drawn along the shaft beside the three floors, the cargo height sensor, the
// limit switches, the revision switch and the unpacker's four signals. The frame only
// paints; whoever shows it (the lift set-up window, the protocol analyser) fills it.
#include <QWidget>
#include <cstdint>
#include <vector>

class TShape;

class TFrameLiftSensors : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameLiftSensors(QWidget *parent = nullptr);

    // Yellow without link, else lime when the bit is set, grey when it is clear.
    static void SetLamp(TShape *lamp, bool bit, bool link);
    // Every lamp from its bit; all lamps of one bit get the same colour.
    void ShowSensors(uint16_t inputs, bool link);

    // The lamps of one bit of the input word (0..15), in the order they are painted.
    const std::vector<TShape *> &LampsOfBit(int bit) const { return bits_[bit]; }
    // Every lamp, bit by bit.
    std::vector<TShape *> Lamps() const;

    TShape *Act1InSensor, *Act1OutSensor, *Act2InSensor, *Act2OutSensor;
    TShape *DS_Sensor_F3, *DS_Sensor_F2, *DS_Sensor_F1, *DS_Sensor_PS;
    TShape *TO_Sensor_F3, *TO_Sensor_F2, *TO_Sensor_F1;
    TShape *ZVN_Sensor_PP, *ZVN_Sensor_F3, *ZVN_Sensor_F2, *ZVN_Sensor_F1;
    TShape *ZVV_Sensor_PP, *ZVV_Sensor_F3, *ZVV_Sensor_F2, *ZVV_Sensor_F1;
    TShape *HighSensor;
    TShape *RaspakReadySensor, *RaspakAlarmSensor, *RaspakPowerSensor, *RaspakLinkSensor;
    TShape *OverUpSensor, *OverDownSensor, *RevisionSensor;
    // The actuator bars; light grey, never repainted.
    TShape *Shape3, *Shape5;

private:
    std::vector<TShape *> bits_[16];
};
