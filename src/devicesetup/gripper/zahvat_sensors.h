#pragma once
// The gripper's eight sensors as lamps on a drawing of the gripper, with its distance to
// the reflector on the carrier. It stands in the gripper's sensor window and shows a
// recorded gripper state in the protocol analyser.
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTimer;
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

// The gripper's sensor window: nine lamps from the gripper's sensor word after every
// poll, the picture frame, a blinking link lamp, and a beep when the word changed.
class TFormZahInputs : public QDialog
{
    Q_OBJECT
public:
    explicit TFormZahInputs(QWidget *owner = nullptr);
    ~TFormZahInputs() override;
    void ShowSensors(std::uint16_t sensors, bool linked);
    void Timer1Timer();

    // Bit 0 (lowest) to bit 8.
    TShape *Lamps[9];
    TShape *ShapeInp;
    TFrameZahvatSensors *FrameZahvatSensors;
    QPushButton *ButtonClose;
    QTimer *Timer1;
    std::uint16_t LastSensors = 0;
    int InpTag = 0;
    // 100 ms ticks before the next beep may sound.
    int BeepHoldOff = 0;
    // Queues a sound; by default the running sound thread, when the file exists.
    std::function<void(const std::string &)> Beep;

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern QPointer<TFormZahInputs> FormZahInputs;
