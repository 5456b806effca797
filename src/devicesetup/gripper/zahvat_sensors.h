#pragma once
// The gripper's eight sensors as lamps on a drawing of the gripper, with its distance to
// the reflector on the carrier. It stands in the gripper's sensor window and shows a
// recorded gripper state in the protocol analyser.
#include <QWidget>

class QLabel;
class TShape;

class TFrameZahvatSensors : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameZahvatSensors(QWidget *parent = nullptr);
    // Yellow without link, else lime when on, grey when off.
    static void SetLamp(TShape *shape, bool on, bool linked);
    // Bit 0 (lowest) to bit 7: horizontal, left ultrasonic, front vertical, drum,
    // rangefinder, chains, right ultrasonic, on the carrier.
    void ShowSensors(unsigned char bits, bool linked);
    void SetPosText(const QString &text);

    QWidget *Image1;
    TShape *HorizontalCargoSensor, *LeftUZCargoSensor, *VerticalCargoSensor, *DrumSensor;
    TShape *LaserMeterSensor, *ChainSensor, *RightUZCargoSensor, *NositelSensor;
    QLabel *LabelPos;
};
