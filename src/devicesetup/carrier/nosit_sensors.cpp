/*
 * Shows the carrier's sensor byte in two ways: as lamps placed on a picture of the carrier and as
 * a captioned list in a window that contains that picture. Bit 0 is the exact stop, bit 1 the
 * gripper on the carrier, bit 2 the lift platform and bit 3 the rangefinder's health. The window's
 * ShowSensors colours its own lamps, passes the same byte and link state to the frame, then
 * compares the byte with the last one seen to decide on a beep. The distance text comes
 * separately, through SetPosText.
 */
#include "devicesetup/carrier/nosit_sensors.h"

#include "base/pictures.h"
#include "base/shape.h"
#include "base/window_placement.h"
#include "devicesetup/sensor_lamp.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFormNosInputs> FormNosInputs;

TFrameNositSensors::TFrameNositSensors(QWidget *parent) : QWidget(parent)
{
    setObjectName("FrameNositSensors");
    setFixedSize(324, 343);
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(CarrierPicture());
    Image1->setGeometry(0, 0, 324, 343);
    auto lamp = [this](const char *name, const char *hint, int x, int y) {
        return AddSensorLamp(this, name, hint, QPoint(x, y));
    };
    TOSensor = lamp("TOSensor", "Лазерный датчик\rточной остановки", 40, 250);
    ZahvatSensor = lamp("ZahvatSensor", "Концевой датчик\rнахождения захватчика\rна носителе", 150, 120);
    LiftSensor = lamp("LiftSensor", "Лазерный датчик\rналичия платформы\rподъёмника", 260, 250);
    LaserMeterSensor = lamp("LaserMeterSensor", "Датчик работоспособности\rлазерного дальномера", 150, 290);
    // A placeholder until the first SetPosText.
    LabelPos = new QLabel(QString::fromUtf8("100,0"), this);
    LabelPos->setObjectName("LabelPos");
    LabelPos->setToolTip(QString::fromUtf8("Расстояние до отражателя\rна подъёмнике"));
    LabelPos->setGeometry(130, 20, 80, 20);
}

void TFrameNositSensors::SetLamp(TShape *shape, bool on, bool link)
{
    SetSensorLamp(shape, on, link);
}

// Each mask becomes a bool, so any non-zero result lights the lamp: bits = 5 (binary 0101) lights
// LiftSensor and TOSensor and leaves the other two off.
void TFrameNositSensors::ShowSensors(unsigned char bits, bool link)
{
    SetLamp(LaserMeterSensor, bits & 8, link);
    SetLamp(LiftSensor, bits & 4, link);
    SetLamp(ZahvatSensor, bits & 2, link);
    SetLamp(TOSensor, bits & 1, link);
}

void TFrameNositSensors::SetPosText(const QString &text)
{
    LabelPos->setText(text);
}

TFormNosInputs::TFormNosInputs(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormNosInputs");
    setWindowTitle(QString::fromUtf8("Проверка датчиков носителя"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto lamp = [this, grid](const char *name, const char *label, int row) {
        auto *s = new TShape(TShape::Circle, this);
        s->setObjectName(name);
        s->setFixedSize(32, 32);
        grid->addWidget(s, row, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 1);
        return s;
    };
    ShapeStopSensor = lamp("ShapeStopSensor", "Датчик точной остановки", 0);
    ShapeZahvatSensor = lamp("ShapeZahvatSensor", "Датчик нахождения захватчика на носителе", 1);
    ShapeLiftOnFloorSensor = lamp("ShapeLiftOnFloorSensor", "Датчик наличия платформы подъёмника", 2);
    ShapeLtIsValidSensor = lamp("ShapeLtIsValidSensor", "Исправность дальномера", 3);
    v->addLayout(grid);
    FrameNositSensors = new TFrameNositSensors(this);
    v->addWidget(FrameNositSensors);
    ShapeInp = new TShape(TShape::Circle, this);
    ShapeInp->setObjectName("ShapeInp");
    ShapeInp->setFixedSize(12, 12);
    v->addWidget(ShapeInp);
    ButtonClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    v->addWidget(ButtonClose);
    // Can be replaced or emptied after construction; ShowSensors tests it before calling.
    Beep = QueueSensorBeep;
    RestoreFormPosition(this);
}

TFormNosInputs::~TFormNosInputs()
{
    // Leaves the pointer alone if it already refers to a newer window.
    if (FormNosInputs == this)
        FormNosInputs = nullptr;
}

void TFormNosInputs::SetLamp(TShape *shape, bool on, bool link)
{
    // The link is tested first, so without it the bit has no influence on the colour.
    shape->SetBrushColor(!link ? QColor(Qt::gray) : on ? QColor(0, 255, 0) : QColor(192, 192, 192));
}

void TFormNosInputs::ShowSensors(unsigned char bits, bool link)
{
    SetLamp(ShapeStopSensor, bits & 1, link);
    SetLamp(ShapeZahvatSensor, bits & 2, link);
    SetLamp(ShapeLiftOnFloorSensor, bits & 4, link);
    SetLamp(ShapeLtIsValidSensor, bits & 8, link);
    FrameNositSensors->ShowSensors(bits, link);
    BlinkLinkLamp(ShapeInp, InpTag, link);
    // Without link LastBits keeps the last state seen with link. If it was 3 before the loss,
    // coming back with 3 is silent and coming back with 7 beeps.
    if (!link)
        return;
    // One beep however many bits changed. LastBits starts at 0, so the first linked poll beeps if
    // any sensor is on.
    if (bits != LastBits) {
        LastBits = bits;
        if (Beep)
            Beep("Wave/Beep.wav");
    }
}

void TFormNosInputs::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    QDialog::closeEvent(event);
}
