#pragma once
// The carrier's four sensors as lamps: the picture frame (also used to show a recorded
// state) and the sensor window that follows every poll and beeps on a change.
#include <QDialog>
#include <QPointer>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TShape;

class TFrameNositSensors : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameNositSensors(QWidget *parent = nullptr);
    // Yellow without link, else lime when on, grey when off.
    static void SetLamp(TShape *shape, bool on, bool link);
    void ShowSensors(unsigned char bits, bool link);
    void SetPosText(const QString &text);

    QLabel *Image1;
    TShape *TOSensor, *ZahvatSensor, *LiftSensor, *LaserMeterSensor;
    QLabel *LabelPos;
};

class TFormNosInputs : public QDialog
{
    Q_OBJECT
public:
    explicit TFormNosInputs(QWidget *owner = nullptr);
    ~TFormNosInputs() override;
    // Grey without link, else lime when on, silver when off.
    static void SetLamp(TShape *shape, bool on, bool link);
    // After every poll: the lamps, the blinking link lamp, a beep when the bits changed.
    void ShowSensors(unsigned char bits, bool link);

    TShape *ShapeStopSensor, *ShapeZahvatSensor, *ShapeLiftOnFloorSensor, *ShapeLtIsValidSensor;
    TShape *ShapeInp;
    TFrameNositSensors *FrameNositSensors;
    QPushButton *ButtonClose;
    int InpTag = 0;
    unsigned char LastBits = 0;
    // Queues a sound; by default the running sound thread, when the file exists.
    std::function<void(const std::string &)> Beep;

protected:
    void closeEvent(QCloseEvent *event) override;
};

extern QPointer<TFormNosInputs> FormNosInputs;
