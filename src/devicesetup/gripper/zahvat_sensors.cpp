/*
 * Shows the gripper's sensor bits as coloured lamps, in a fixed-size frame over a drawing and in a
 * dialog that holds that frame beside its own labelled lamps. A sensor word enters through the
 * dialog's ShowSensors, which colours the dialog's lamps, hands the low byte to the frame and then
 * decides whether a changed word beeps. The beep hold-off is shared with a 100 ms timer:
 * ShowSensors sets it, Timer1Timer counts it down.
 */
#include "devicesetup/gripper/zahvat_sensors.h"

#include "base/shape.h"
#include "base/window_placement.h"
#include "devicesetup/sensor_lamp.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The dialog deletes itself on close, so this pointer turns null by itself and a caller can test
// it before opening another one.
QPointer<TFormZahInputs> FormZahInputs;

namespace
{

// The gripper seen from above, front up: the frame, the two pulling chains along its
// sides, the cable drum behind it.
class GripperDrawing : public QWidget
{
public:
    explicit GripperDrawing(QWidget *parent) : QWidget(parent)
    {
        setObjectName("Image1");
        setFixedSize(307, 420);
        // The drawing fills the whole frame; without this attribute it would take mouse events
        // meant for the frame.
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
    // Created before the lamps and letters, so these siblings are stacked above the drawing.
    Image1 = new GripperDrawing(this);
    // Puts a lamp at x, y and its letter 27 px to the right and 2 px lower: a lamp at 141, 62 has
    // its letter at 168, 64.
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
    NositelSensor =
        lamp("NositelSensor", "Н", "Лазерный датчик\rнахождения захватчика\rна носителе", 190, 180);
    LaserMeterSensor =
        lamp("LaserMeterSensor", "Д", "Датчик работоспособности\rлазерного дальномера", 60, 373);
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
    // Here the index is the bit number, unlike the creation order in the constructor. Bits 0x22
    // set bits 1 and 5, so the left ultrasonic and the chain lamps light.
    TShape *const lamps[8] = {HorizontalCargoSensor, LeftUZCargoSensor, VerticalCargoSensor, DrumSensor,
                              LaserMeterSensor,      ChainSensor,       RightUZCargoSensor,  NositelSensor};
    for (int bit = 0; bit < 8; ++bit)
        SetSensorLamp(lamps[bit], (bits >> bit) & 1, linked);
}

void TFrameZahvatSensors::SetPosText(const QString &text)
{
    LabelPos->setText(text);
}

TFormZahInputs::TFormZahInputs(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormZahInputs");
    setWindowTitle(QString::fromUtf8("Проверка датчиков захватчика"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *h = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    struct LampRow {
        const char *name, *caption;
        int group;
    };
    // The row index is the bit number in the sensor word, and the first eight rows follow the same
    // bit order as the frame's lamps; group is an index into groups below.
    static const LampRow rows[9] = {
        {"ShapeHorizontal", "Задний центральный горизонтальный", 0},
        {"ShapeUzLeft", "Задний левый вертикальный", 0},
        {"ShapeVertical", "Передний вертикальный", 0},
        {"ShapeDrum", "Вращение барабана", 2},
        {"ShapeLtIsValid", "Исправность дальномера", 3},
        {"ShapeChain", "Движение цепей", 1},
        {"ShapeUzRight", "Задний правый вертикальный", 0},
        {"ShapeOnNositel", "Захватчик на носителе", 4},
        {"ShapeEye", "Оптический датчик обмена DAD30/35", 5},
    };
    static const char *groups[6] = {"Датчики наличия груза", "Датчик цепей",     "Датчик кабельного барабана",
                                    "Датчик дальномера",     "Датчик положения", "Датчик обмена"};
    QGridLayout *grids[6];
    for (int g = 0; g < 6; ++g) {
        auto *box = new QGroupBox(QString::fromUtf8(groups[g]), this);
        grids[g] = new QGridLayout(box);
        left->addWidget(box);
    }
    for (int bit = 0; bit < 9; ++bit) {
        QGridLayout *grid = grids[rows[bit].group];
        auto *s = new TShape(TShape::Circle, this);
        s->setObjectName(rows[bit].name);
        s->setFixedSize(24, 24);
        // Read once before adding, because placing the lamp raises rowCount and the caption would
        // land one row lower.
        const int row = grid->rowCount();
        grid->addWidget(s, row, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(rows[bit].caption), this), row, 1);
        Lamps[bit] = s;
    }
    auto *bottom = new QHBoxLayout;
    ButtonClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    ButtonClose->setObjectName("ButtonClose");
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(ButtonClose);
    bottom->addStretch();
    ShapeInp = new TShape(TShape::Circle, this);
    ShapeInp->setObjectName("ShapeInp");
    ShapeInp->setFixedSize(12, 12);
    bottom->addWidget(ShapeInp);
    left->addLayout(bottom);
    h->addLayout(left);
    FrameZahvatSensors = new TFrameZahvatSensors(this);
    h->addWidget(FrameZahvatSensors);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    Beep = QueueSensorBeep;
    RestoreFormPosition(this);
}

TFormZahInputs::~TFormZahInputs()
{
    // The pointer is cleared only if it refers to this dialog, so destroying a second instance
    // leaves the registered one alone.
    if (FormZahInputs == this)
        FormZahInputs = nullptr;
}

void TFormZahInputs::ShowSensors(std::uint16_t sensors, bool linked)
{
    for (int bit = 0; bit < 9; ++bit)
        SetSensorLamp(Lamps[bit], (sensors >> bit) & 1, linked);
    // The frame has eight lamps, so bit 8 is cut off: 0x0101 lights lamps 0 and 8 here and passes
    // 0x01 on.
    FrameZahvatSensors->ShowSensors(static_cast<unsigned char>(sensors & 0xFF), linked);
    BlinkLinkLamp(ShapeInp, InpTag, linked);
    // Without link the last word is kept, so a link that returns with the same word stays silent.
    if (!linked || sensors == LastSensors)
        return;
    // Stored even during the hold-off: a change in that time is swallowed, not beeped later.
    LastSensors = sensors;
    // The timer runs freely, so two ticks mean a silence of roughly 100 to 200 ms, depending on
    // when the first tick falls. An empty Beep switches the sound off.
    if (BeepHoldOff == 0 && Beep) {
        Beep("Wave/Beep.wav");
        // Words that flicker faster than the ear can follow beep once.
        BeepHoldOff = 2;
    }
}

void TFormZahInputs::Timer1Timer()
{
    if (BeepHoldOff > 0)
        --BeepHoldOff;
}

void TFormZahInputs::closeEvent(QCloseEvent *event)
{
    // The counterpart of RestoreFormPosition in the constructor; it runs before the base class
    // goes on with closing.
    SaveFormPosition(this);
    QDialog::closeEvent(event);
}
