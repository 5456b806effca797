#include "devicesetup/gripper/zahvat_sensors.h"

#include "base/shape.h"
#include "devicesetup/sensor_lamp.h"

#include <QLabel>
#include <QPainter>

namespace {

// The gripper seen from above, front up: the frame, the two pulling chains along its
// sides, the cable drum behind it.
class GripperDrawing : public QWidget
{
public:
    explicit GripperDrawing(QWidget *parent) : QWidget(parent)
    {
        setObjectName("Image1");
        setFixedSize(307, 420);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(64, 64, 64), 2));
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(40, 50, 227, 300);
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(48, 58, 20, 284);
        p.drawRect(239, 58, 20, 284);
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QPoint(153, 385), 28, 28);
    }
};

} // namespace

TFrameZahvatSensors::TFrameZahvatSensors(QWidget *parent) : QWidget(parent)
{
    setObjectName("FrameZahvatSensors");
    setFixedSize(307, 420);
    Image1 = new GripperDrawing(this);
    auto lamp = [this](const char *name, const char *letter, const char *hint, int x, int y) {
        TShape *s = AddSensorLamp(this, name, hint, QPoint(x, y));
        auto *l = new QLabel(QString::fromUtf8(letter), this);
        l->setGeometry(x + 27, y + 2, 16, 20);
        return s;
    };
    VerticalCargoSensor = lamp("VerticalCargoSensor", "В", "Передний вертикальный\rдатчик груза", 141, 62);
    RightUZCargoSensor = lamp("RightUZCargoSensor", "П", "Правый ультразвуковой\rдатчик груза", 190, 290);
    LeftUZCargoSensor = lamp("LeftUZCargoSensor", "Л", "Левый ультразвуковой\rдатчик груза", 80, 290);
    HorizontalCargoSensor = lamp("HorizontalCargoSensor", "Г", "Горизонтальный\rдатчик груза", 141, 316);
    ChainSensor = lamp("ChainSensor", "Ц", "Датчик движения\rзахватных цепей", 80, 180);
    DrumSensor = lamp("DrumSensor", "Б", "Лазерный датчик\rвращения кабельного\rбарабана", 141, 373);
    NositelSensor = lamp("NositelSensor", "Н", "Лазерный датчик\rнахождения захватчика\rна носителе", 190, 180);
    LaserMeterSensor = lamp("LaserMeterSensor", "Д", "Датчик работоспособности\rлазерного дальномера", 60, 373);
    LabelPos = new QLabel(QString::fromUtf8("100,0"), this);
    LabelPos->setObjectName("LabelPos");
    LabelPos->setAlignment(Qt::AlignCenter);
    LabelPos->setGeometry(113, 20, 80, 20);
}

void TFrameZahvatSensors::SetLamp(TShape *shape, bool on, bool linked)
{
    SetSensorLamp(shape, on, linked);
}

void TFrameZahvatSensors::ShowSensors(unsigned char bits, bool linked)
{
    TShape *const lamps[8] = {HorizontalCargoSensor, LeftUZCargoSensor, VerticalCargoSensor, DrumSensor,
                              LaserMeterSensor,      ChainSensor,       RightUZCargoSensor,  NositelSensor};
    for (int bit = 0; bit < 8; ++bit)
        SetSensorLamp(lamps[bit], (bits >> bit) & 1, linked);
}

void TFrameZahvatSensors::SetPosText(const QString &text)
{
    LabelPos->setText(text);
}
