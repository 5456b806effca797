/*
 * Builds a fixed-size picture of the lift's input word out of circles, captions and bars. The
 * constructor makes each lamp through one helper, which also files the lamp under its bit number
 * in bits_. ShowSensors and Lamps work from those lists alone, so a lamp made by the helper is
 * painted and listed with no further code. The input word itself is not stored: a repaint needs a
 * new ShowSensors call, or a caller that colours the lamps itself.
 */
#include "devicesetup/lift/lift_sensors.h"

#include "base/shape.h"
#include "devicesetup/sensor_lamp.h"

#include <QFrame>
#include <QLabel>
#include <algorithm>

namespace {

// Rows of the shaft picture: the five levels and the two gaps between the floors.
constexpr int RowOverUp = 30, RowF3 = 70, RowBelowF3 = 95, RowF2 = 120, RowBelowF2 = 145, RowF1 = 170,
              RowOverDown = 210;
// Also the height of the captions, so a caption and a lamp given the same y line up.
constexpr int LampSize = 20;
// The limit switches' lamps stand right of the level names, the four positioning columns
// 40 px apart after them; with a wide font they all move right, never over a name.
constexpr int LimitLampLeast = 80, ColumnPitch = 40;

} // namespace

// The order of the lamp calls below is the order inside each bits_ list, and so the order Lamps
// returns. The shapes are children of this widget: Qt deletes them with it, and the public
// pointers own nothing.
TFrameLiftSensors::TFrameLiftSensors(QWidget *parent) : QWidget(parent)
{
    setObjectName("FrameLiftSensors");
    setFixedSize(300, 480);
    auto text = [this](const char *utf8, int x, int y, int w = 100) {
        auto *l = new QLabel(QString::fromUtf8(utf8), this);
        l->setGeometry(x, y, w, LampSize);
        return l;
    };
    // The bit goes straight into bits_ as an array index, so it must be 0..15. The lamp starts
    // gray and keeps that colour until the first repaint.
    auto lamp = [this](int bit, const char *name, const char *hint, int x, int y) {
        auto *s = new TShape(TShape::Circle, this);
        s->setObjectName(name);
        s->setToolTip(QString::fromUtf8(hint));
        s->setGeometry(x, y, LampSize, LampSize);
        s->SetBrushColor(Qt::gray);
        bits_[bit].push_back(s);
        return s;
    };

    const char *const levelNames[5] = {"Переподъём", "Этаж 3", "Этаж 2", "Этаж 1", "Переспуск"};
    int widest = 0;
    for (const char *name : levelNames)
        widest = std::max(widest, fontMetrics().horizontalAdvance(QString::fromUtf8(name)));
    // The names start at x = 5 and need 6 px of air. A widest name of 60 px gives 71, so the least
    // value 80 holds; one of 90 px gives 101 and moves the lamps right.
    const int limitLamp = std::max(LimitLampLeast, 5 + widest + 6);
    // Each column hangs on the one before it. With limitLamp at 80 they stand at 110, 150, 190 and
    // 230.
    const int ColDS = limitLamp + 30, ColTO = ColDS + ColumnPitch, ColZVN = ColTO + ColumnPitch,
              ColZVV = ColZVN + ColumnPitch;
    text("ДС", ColDS, 5, 30);
    text("ТО", ColTO, 5, 30);
    text("ЗВН", ColZVN, 5, 30);
    text("ЗВВ", ColZVV, 5, 30);
    const int rows[5] = {RowOverUp, RowF3, RowF2, RowF1, RowOverDown};
    // The caption ends 2 px before the limit switch lamp: 5 + (limitLamp - 7) = limitLamp - 2.
    for (int i = 0; i < 5; ++i)
        text(levelNames[i], 5, rows[i], limitLamp - 5 - 2);

    // Actuator bars with the retracted sensor at the left end and the extended at the right.
    auto bar = [this](const char *name, const char *hint, int y) {
        // The bar is 8 px high and set 6 px down, which centres it on a 20 px lamp row. It runs
        // from x = 110 to 250, the centres of the lamps at 100 and 240.
        auto *s = new TShape(TShape::Rectangle, this);
        s->setObjectName(name);
        s->setToolTip(QString::fromUtf8(hint));
        s->setGeometry(110, y + 6, 140, 8);
        s->SetBrushColor(QColor(192, 192, 192));
        return s;
    };
    text("Актуатор 1", 5, 250);
    // The bars must be made before their end lamps: Qt stacks later siblings on top, and the lamps
    // overlap the bar ends.
    Shape3 = bar("Shape3", "Актуатор 1", 250);
    text("Актуатор 2", 5, 280);
    Shape5 = bar("Shape5", "Актуатор 2", 280);

    Act1InSensor = lamp(0, "Act1InSensor", "Датчик \"Актуатор 1 убран\"", 100, 250);
    Act1OutSensor = lamp(1, "Act1OutSensor", "Датчик \"Актуатор 1 вышел\"", 240, 250);
    Act2InSensor = lamp(2, "Act2InSensor", "Датчик \"Актуатор 2 убран\"", 100, 280);
    Act2OutSensor = lamp(3, "Act2OutSensor", "Датчик \"Актуатор 2 вышел\"", 240, 280);
    // Bit 4 drives four lamps, one per floor and one for the over-lowered level. They light
    // together; the input alone does not tell at which level the lift stands.
    DS_Sensor_F3 = lamp(4, "DS_Sensor_F3", "Состыковка путей на этаже 3", ColDS, RowF3);
    DS_Sensor_F2 = lamp(4, "DS_Sensor_F2", "Состыковка путей на этаже 2", ColDS, RowF2);
    DS_Sensor_F1 = lamp(4, "DS_Sensor_F1", "Состыковка путей на этаже 1", ColDS, RowF1);
    DS_Sensor_PS = lamp(4, "DS_Sensor_PS", "Определяет ПЕРЕСПУСК при отсутствии ТО", ColDS, RowOverDown);
    TO_Sensor_F3 = lamp(5, "TO_Sensor_F3", "Нахождение в зоне этажа 3", ColTO, RowF3);
    TO_Sensor_F2 = lamp(5, "TO_Sensor_F2", "Нахождение в зоне этажа 2", ColTO, RowF2);
    TO_Sensor_F1 = lamp(5, "TO_Sensor_F1", "Нахождение в зоне этажа 1", ColTO, RowF1);
    ZVN_Sensor_PP = lamp(6, "ZVN_Sensor_PP", "Вместе с датчиком ЗВВ определяет ПЕРЕПОДЪЁМ", ColZVN, RowOverUp);
    // The slow-down lamps stand in the gaps between floors. The gap below floor 3 holds both the
    // one for going down to floor 2 and, in the next column, the one for going up to floor 3.
    ZVN_Sensor_F3 = lamp(6, "ZVN_Sensor_F3", "Замедление вниз к этажу 2", ColZVN, RowBelowF3);
    ZVN_Sensor_F2 = lamp(6, "ZVN_Sensor_F2", "Замедление вниз к этажу 1", ColZVN, RowBelowF2);
    ZVN_Sensor_F1 = lamp(6, "ZVN_Sensor_F1", "Нахождение в зоне этажа 1", ColZVN, RowF1);
    ZVV_Sensor_PP = lamp(7, "ZVV_Sensor_PP", "Вместе с датчиком ЗВН определяет ПЕРЕПОДЪЁМ", ColZVV, RowOverUp);
    ZVV_Sensor_F3 = lamp(7, "ZVV_Sensor_F3", "Нахождение в зоне этажа 3", ColZVV, RowF3);
    ZVV_Sensor_F2 = lamp(7, "ZVV_Sensor_F2", "Замедление вверх к этажу 3", ColZVV, RowBelowF3);
    ZVV_Sensor_F1 = lamp(7, "ZVV_Sensor_F1", "Замедление вверх к этажу 2", ColZVV, RowBelowF2);

    text("Датчик высоты груза", 35, 315, 200);
    HighSensor = lamp(8, "HighSensor", "Датчик превышения высоты груза", 5, 315);

    // The frame is only a border. The lamps and captions inside it are its siblings, placed in
    // this widget's coordinates, and are made after it so that they stay on top.
    auto *block = new QFrame(this);
    block->setObjectName("RaspakFrame");
    block->setFrameShape(QFrame::Box);
    block->setGeometry(2, 370, 296, 106);
    RaspakReadySensor = lamp(9, "RaspakReadySensor", "Готовность распаковщика", 10, 375);
    text("Готовность распаковщика", 40, 375, 250);
    RaspakAlarmSensor = lamp(10, "RaspakAlarmSensor", "Авария распаковщика", 10, 400);
    text("Авария распаковщика", 40, 400, 250);
    RaspakPowerSensor = lamp(11, "RaspakPowerSensor", "Питание распаковщика", 10, 425);
    text("Питание распаковщика", 40, 425, 250);
    RaspakLinkSensor = lamp(12, "RaspakLinkSensor", "Подключение распаковщика", 10, 450);
    text("Подключение распаковщика", 40, 450, 250);

    OverUpSensor = lamp(13, "OverUpSensor", "Концевой датчик переподъёма", limitLamp, RowOverUp);
    OverDownSensor = lamp(14, "OverDownSensor", "Концевой датчик переспуска", limitLamp, RowOverDown);
    RevisionSensor = lamp(15, "RevisionSensor", "Датчик превышения высоты груза", 5, 340);
    text("Тумблер РЕВИЗИЯ", 35, 340, 200);
}

void TFrameLiftSensors::SetLamp(TShape *lamp, bool bit, bool link)
{
    SetSensorLamp(lamp, bit, link);
}

// Inputs of 0x0011 with a link light the lamps of bits 0 and 4: Act1InSensor and all four DS
// lamps.
void TFrameLiftSensors::ShowSensors(uint16_t inputs, bool link)
{
    for (int bit = 0; bit < 16; ++bit)
        for (TShape *lamp : bits_[bit])
            SetLamp(lamp, (inputs >> bit) & 1u, link);
}

// Returns a new list of pointers, bit 0 first; the shapes still belong to the widget.
std::vector<TShape *> TFrameLiftSensors::Lamps() const
{
    std::vector<TShape *> all;
    for (const auto &lamps : bits_)
        all.insert(all.end(), lamps.begin(), lamps.end());
    return all;
}
