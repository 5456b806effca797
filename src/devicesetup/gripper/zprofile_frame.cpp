/*
 * Draws one PROFILE_HALF as a speed diagram and turns mouse and keyboard input back into changes
 * of that half. Presses, pin drags and typing reach eventFilter, which passes them to DropPin or
 * to one of the Ask methods; these change Half, and sometimes FlagPos, and then redraw. UpdateView
 * places the pins from Half, and DrawDiagram then reads the pins' screen places to build the guide
 * lines and number labels, so the pins must be in place before it runs. PaintBackground only
 * paints what Scene and GuideLines hold. Whoever fills Half, FlagPos, FlagStop or IsGet from
 * outside has to call UpdateView afterwards.
 */
#include "devicesetup/gripper/zprofile_frame.h"

#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "base/pictures.h"
#include "devicesetup/gripper/zprofile_rules.h"
#include "devicesetup/paint_box.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace
{
QString U(const char *t)
{
    return QString::fromUtf8(t);
}
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

const QColor TempPosFill(255, 255, 0);
const QColor SlowPosFill(163, 248, 156);
const QColor StopPosFill(255, 196, 196);
// Also the colour LabelStartTemp returns to when its distance stops being too short.
const QColor DistanceFill(128, 255, 255);

} // namespace

// Copies the few numbers the background needs, so painting never goes back to the set-up or the
// warehouse. RowStops gets one entry for each place along y, and its length also fixes RowEnd: 8
// places of 120 behind a DistY1 of 50 end at 1010.
ZPROFILE_SCENE ZProfileSceneOf(const SETUP_PARAMS &setup, const WAREHOUSE &warehouse)
{
    ZPROFILE_SCENE s;
    s.DistYOnNositel = setup.DistYOnNositel;
    s.DistY1 = setup.DistY1;
    s.PlaceWidth = setup.PaletaSize.y;
    s.CargoHeight = setup.CargoHeight;
    s.DistYLoading = setup.DistYLoading;
    s.DistYRaspakArea = setup.DistYRaspakArea;
    s.LoadingStopY = warehouse.LoadingStopY;
    s.RaspakStopY = warehouse.RaspakStopY;
    for (int i = 0; i < warehouse.Size.y; ++i)
        s.RowStops.push_back(warehouse.GetStopY(i, 0));
    return s;
}

TFrameZProfile::TFrameZProfile(QWidget *owner) : QWidget(owner)
{
    setObjectName("FrameZProfile");
    setMinimumSize(300, 200);
    // The widget is still hidden here, so Qt holds the resize event back until the first show. By
    // then the children that resizeEvent moves exist.
    resize(1000, 247);
    PaintBox1 = new TPaintBox(this);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->OnPaint = [this](QPainter &p) { PaintBackground(p); };
    PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);

    auto picture = [this](const char *name, const QPixmap &pm) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        l->setPixmap(pm);
        l->setFixedSize(pm.size());
        return l;
    };
    ImageRight = picture("ImageRight", DirectionPicture(true));
    ImageLeft = picture("ImageLeft", DirectionPicture(false));
    ImageRight->hide();
    ImageLeft->hide();
    // The "tag" property is what makes a label a draggable pin for eventFilter. The chain pictures
    // get neither a tag nor the filter, so they don't react to the mouse.
    auto pin = [&](const char *name, int tag, bool chain) {
        QLabel *l = picture(name, PinPicture(chain));
        l->setProperty("tag", tag);
        l->installEventFilter(this);
        return l;
    };
    ImageTemp = pin("ImageTemp", 1, false);
    ImageSlow = pin("ImageSlow", 2, false);
    ImageStop = pin("ImageStop", 3, false);
    ImageTempChain = picture("ImageTempChain", PinPicture(true));
    ImageSlowChain = picture("ImageSlowChain", PinPicture(true));
    ImageTempChain->hide();
    ImageSlowChain->hide();

    // Number labels share the event filter with the pins but carry no tag, so a press on one opens
    // an input instead of starting a drag. An invalid colour leaves the label without a fill.
    auto label = [this](const char *name, const QColor &fill) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        if (fill.isValid())
            SetFill(l, fill);
        l->installEventFilter(this);
        l->setCursor(Qt::PointingHandCursor);
        return l;
    };
    LabelStartF = label("LabelStartF", QColor());
    LabelTempF = label("LabelTempF", QColor());
    LabelSlowF = label("LabelSlowF", QColor());
    LabelTempPos = label("LabelTempPos", TempPosFill);
    LabelSlowPos = label("LabelSlowPos", SlowPosFill);
    LabelStopPos = label("LabelStopPos", StopPosFill);
    LabelStartTemp = label("LabelStartTemp", DistanceFill);
    LabelTempSlow = label("LabelTempSlow", DistanceFill);
    LabelSlowStop = label("LabelSlowStop", DistanceFill);
    for (QLabel *l : {LabelStartF, LabelTempF, LabelSlowF})
        l->setText(U("100,0%"));
    for (QLabel *l : {LabelTempPos, LabelSlowPos, LabelStopPos, LabelStartTemp, LabelTempSlow, LabelSlowStop})
        l->setText(U("100,0"));

    auto caption = [this](const char *name, const char *text) {
        auto *l = new QLabel(U(text), this);
        l->setObjectName(name);
        return l;
    };
    caption("Label1", "Изменение скорости, c"); // the last letter is a Latin c
    caption("Label3", "Старт");
    caption("Label4", "Движение");
    caption("Label5", "Торможение");
    auto timeEdit = [this](const char *name, const char *upDown, int tag) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setFixedWidth(44);
        e->installEventFilter(this);
        // textChanged also fires when the program sets the text. UpdateView and StepTime therefore
        // block the signals, and TimeChanged checks for real typing.
        connect(e, &QLineEdit::textChanged, this, [this, tag](const QString &t) { TimeChanged(tag, t); });
        for (bool up : {true, false}) {
            auto *b = new QToolButton(this);
            b->setObjectName(QString(upDown) + (up ? "Up" : "Down"));
            b->setProperty("tag", tag);
            b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            b->setFixedSize(16, 11);
            connect(b, &QToolButton::clicked, this, [this, tag, up] { StepTime(tag, up); });
        }
        return e;
    };
    EditStartTemp = timeEdit("EditStartTemp", "UpDownStartTemp", 1);
    EditTempTemp = timeEdit("EditTempTemp", "UpDownTempTemp", 2);
    EditSlowTemp = timeEdit("EditSlowTemp", "UpDownSlowTemp", 3);

    LabelNotUsed = new QLabel(U("Не используется..."), this);
    LabelNotUsed->setObjectName("LabelNotUsed");
    LabelNotUsed->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(U("Положение флага ДВИЖЕНИЕ"), this, [this] { AskPositionOf(1); })
        ->setObjectName("N1");
    PopupMenu1->addAction(U("Положение флага ТОРМОЖЕНИЕ"), this, [this] { AskPositionOf(2); })
        ->setObjectName("N2");
    PopupMenu1->addAction(U("Положение флага ОСТАНОВКА"), this, [this] { AskPositionOf(3); })
        ->setObjectName("N3");
    PopupMenu1->addSeparator();
    // The first letter of these three is a Latin C.
    PopupMenu1->addAction(U("Cкорость начала движения"), this, [this] { AskSpeedOf(1); })
        ->setObjectName("pmStartF");
    PopupMenu1->addAction(U("Cкорость темпового движения"), this, [this] { AskSpeedOf(2); })
        ->setObjectName("pmTempF");
    PopupMenu1->addAction(U("Cкорость движения торможения"), this, [this] { AskSpeedOf(3); })
        ->setObjectName("pmSlowF");
    connect(PaintBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(PaintBox1->mapToGlobal(at)); });
    // Taken once, at construction. Later changes of the set-up or warehouse show only after Scene
    // is assigned again.
    Scene = ZProfileSceneOf(SetupParams, WareHouse);
}

// The colour is kept as a property beside the style sheet, so that LabelFill can read it back
// without parsing the sheet.
void TFrameZProfile::SetFill(QLabel *label, const QColor &fill)
{
    label->setProperty("fill", fill);
    label->setStyleSheet(QString("background: %1; border: 1px solid black; color: black;").arg(fill.name()));
}

QColor TFrameZProfile::LabelFill(const QLabel *label)
{
    return label->property("fill").value<QColor>();
}

QLabel *TFrameZProfile::Pin(int tag) const
{
    return tag == 1 ? ImageTemp : tag == 2 ? ImageSlow : ImageStop;
}

// Chooses how positions are read: on the right side they count back from FlagPos, on the left they
// are screen positions as they stand. The pins are not placed again here, so UpdateView must
// follow when the side really changes.
void TFrameZProfile::SetSide(bool right)
{
    RightSide = right;
    ImageRight->setVisible(right);
    ImageLeft->setVisible(!right);
    GuidesVisible = false;
    // The paint box covers the whole frame, so it has to lie below the labels and pins or it would
    // hide them and take their presses.
    PaintBox1->lower();
    DrawDiagram();
}

void TFrameZProfile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PaintBox1->setGeometry(rect());
    const int w = width();
    ImageRight->move(w - ImageRight->width() - 4, 4);
    ImageLeft->move(w - ImageLeft->width() - 4, 4);
    // The speed-change times at the top right, left of the direction picture: three columns,
    // each as wide as its box with arrows and as the widest caption in the captions' font.
    const char *captions[] = {"Label3", "Label4", "Label5"};
    QLineEdit *edits[] = {EditStartTemp, EditTempTemp, EditSlowTemp};
    const char *upDowns[] = {"UpDownStartTemp", "UpDownTempTemp", "UpDownSlowTemp"};
    // 70 leaves room for a box of 44, the arrows starting at 45 and their width of 16, which
    // together reach 61. A wider caption widens all three columns alike.
    int column = 70;
    for (const char *name : captions) {
        const QLabel *l = findChild<QLabel *>(name);
        column = std::max(column, l->fontMetrics().horizontalAdvance(l->text()) + 6);
    }
    auto *title = findChild<QLabel *>("Label1");
    // Keeps 90 pixels free at the right for the direction picture. With a width of 1000 and
    // columns of 70, the boxes start at 700, 770 and 840.
    const int x = w - 90 - 3 * column;
    const int titleHeight = std::max(16, title->fontMetrics().height());
    title->setGeometry(x, 2, std::max(150, title->fontMetrics().horizontalAdvance(title->text()) + 4),
                       titleHeight);
    const int captionTop = 2 + titleHeight;
    const int editTop = captionTop + std::max(14, title->fontMetrics().height());
    for (int i = 0; i < 3; ++i) {
        const int cx = x + i * column;
        findChild<QLabel *>(captions[i])->setGeometry(cx, captionTop, column, editTop - captionTop);
        edits[i]->move(cx, editTop);
        findChild<QToolButton *>(QString(upDowns[i]) + "Up")->move(cx + 45, editTop);
        findChild<QToolButton *>(QString(upDowns[i]) + "Down")->move(cx + 45, editTop + 11);
    }
    LabelNotUsed->move(w / 2 - 40, height() / 2 - 8);
    // Speeds are scaled to the frame's height, so a resize moves the pins and everything drawn
    // from them.
    UpdateView();
}

int TFrameZProfile::YofSpeed(double f) const
{
    return ZYofSpeed(f, height());
}

double TFrameZProfile::SpeedOfY(int y) const
{
    return ZSpeedOfY(y, height());
}

// The point of the pin picture that marks the position: one pixel in from the left and one above
// its last row. UpdateView and DropZPin use the same single pixel across, so all three must change
// together.
QPoint TFrameZProfile::PinFoot(const QLabel *pin)
{
    return QPoint(pin->x() + 1, pin->y() + pin->height() - 2);
}

int TFrameZProfile::StartX() const
{
    if (RightSide)
        return 0;
    return FlagStop == 0 ? Scene.RowEnd() : FlagPos;
}

// Shows Half in full: texts, pins, diagram and times. Each pin stands at the position where one
// stretch of the movement ends and at the height of that stretch's speed, so ImageTemp takes
// Temp.Pos but Start.F, ImageSlow takes Slow.Pos but Temp.F, and ImageStop takes Stop.Pos but
// Slow.F.
void TFrameZProfile::UpdateView()
{
    LabelStartF->setText(Q(ProfilePointSpeedText(Half.Start)) + "%");
    LabelTempF->setText(Q(ProfilePointSpeedText(Half.Temp)) + "%");
    LabelSlowF->setText(Q(ProfilePointSpeedText(Half.Slow)) + "%");
    auto place = [this](QLabel *pin, double pos, double f) {
        // With FlagPos 400, a Pos of 150 lands at 250 on the right side and at 150 on the left.
        // The pin's left edge goes one pixel further left, at 249 or 149, so that PinFoot gives
        // back 250 or 150.
        const double x = RightSide ? FlagPos - pos : pos;
        pin->move(static_cast<int>(std::trunc(x)) - 1, YofSpeed(f) - pin->height());
    };
    place(ImageTemp, Half.Temp.Pos, Half.Start.F);
    place(ImageSlow, Half.Slow.Pos, Half.Temp.F);
    place(ImageStop, Half.Stop.Pos, Half.Slow.F);
    DrawDiagram();
    // Without the block each setText would call TimeChanged, which could take the program's own
    // text for typed input and write it back to Half.
    EditStartTemp->blockSignals(true);
    EditTempTemp->blockSignals(true);
    EditSlowTemp->blockSignals(true);
    EditStartTemp->setText(Q(ProfilePointTimeText(Half.Start)));
    EditTempTemp->setText(Q(ProfilePointTimeText(Half.Temp)));
    EditSlowTemp->setText(Q(ProfilePointTimeText(Half.Slow)));
    EditStartTemp->blockSignals(false);
    EditTempTemp->blockSignals(false);
    EditSlowTemp->blockSignals(false);
    PaintBox1->update();
}

// Builds the nine guide lines from the stop pin back to the start, then places the labels along
// them. It works from the pins' places on the screen and not from Half, so it also follows a pin
// in the middle of a drag. PaintBackground colours the lines by index, so their order matters.
void TFrameZProfile::DrawDiagram()
{
    const int h = height();
    const int b = h - 32;
    const QPoint t = PinFoot(ImageTemp), s = PinFoot(ImageSlow), p = PinFoot(ImageStop);
    const int start = StartX();
    QLine *g = GuideLines;
    g[0] = QLine(QPoint(p.x(), h), p);
    // Corner where the level slow stretch meets the slope up to the slow pin. The slope is at most
    // 10 pixels wide, and narrower when the pins are closer: with the slow pin at 200 and the stop
    // pin at 194 on the left side, the corner falls at 194 and no level part remains.
    const QPoint e2 = RightSide ? QPoint(s.x() + std::min(p.x() - s.x(), 10), p.y())
                                : QPoint(s.x() - std::min(s.x() - p.x(), 10), p.y());
    g[1] = QLine(p, e2);
    g[2] = QLine(e2, s);
    g[3] = QLine(s, QPoint(s.x(), h));
    // The same corner for the main stretch, with a slope of at most 20 pixels. If the two pins
    // have crossed, the minimum is the negative gap and the corner falls on the slow pin's x.
    const QPoint e5 = RightSide ? QPoint(t.x() + std::min(s.x() - t.x(), 20), s.y())
                                : QPoint(t.x() - std::min(t.x() - s.x(), 20), s.y());
    g[4] = QLine(s, e5);
    g[5] = QLine(e5, t);
    g[6] = QLine(t, QPoint(t.x(), h));
    // The first slope runs over at most 30 pixels from the start: 0 on the right side, the flag on
    // the left, or the row's end for stop 0. In that last case the 30 pixels are fixed, whatever
    // the distance to the pin.
    QPoint e8;
    if (RightSide)
        e8 = QPoint(std::min(t.x(), 30), t.y());
    else if (FlagStop == 0)
        e8 = QPoint(Scene.RowEnd() - 30, t.y());
    else
        e8 = QPoint(FlagPos - std::min(FlagPos - t.x(), 30), t.y());
    g[7] = QLine(t, e8);
    g[8] = QLine(e8, RightSide ? QPoint(2, b) : QPoint(start, b));
    GuidesVisible = true;

    // The heights and widths are read below, so each label must first fit its current text.
    for (QLabel *l : {LabelStartF, LabelTempF, LabelSlowF, LabelTempPos, LabelSlowPos, LabelStopPos,
                      LabelStartTemp, LabelTempSlow, LabelSlowStop})
        l->adjustSize();
    // Centres a label roughly over its line by going 8 pixels left of the middle, and puts it one
    // pixel above the line's first end.
    auto above = [](QLabel *l, const QLine &line) {
        l->move((line.x1() + line.x2()) / 2 - 8, line.y1() - l->height() - 1);
    };
    above(LabelStartF, g[7]);
    above(LabelTempF, g[4]);
    above(LabelSlowF, g[1]);

    // These numbers are screen positions, so on the right side they show FlagPos minus the stored
    // Pos, in whole centimetres.
    LabelTempPos->setText(QString::number(t.x()));
    LabelSlowPos->setText(QString::number(s.x()));
    LabelStopPos->setText(QString::number(p.x()));
    for (QLabel *l : {LabelTempPos, LabelSlowPos, LabelStopPos})
        l->adjustSize();
    auto foot = [h](QLabel *l, int left) { l->move(left, h - l->height()); };
    if (RightSide) {
        // Each label stands left of its pin unless it would leave the frame or run into its
        // neighbour. With the pin at 20 and a label 30 wide, the left edge would be -10, so it
        // goes to 21 instead. LabelTempPos must be placed first, because the next test uses its
        // place and width.
        int tl = t.x() - LabelTempPos->width();
        foot(LabelTempPos, tl < 0 ? t.x() + 1 : tl);
        const int sl = s.x() - LabelSlowPos->width();
        foot(LabelSlowPos, sl < LabelTempPos->x() + LabelTempPos->width() ? s.x() + 1 : sl);
        foot(LabelStopPos, p.x() + 1);
    } else {
        // Mirror image of the right side: here the order from the left is stop, slow, temp, so the
        // slow label stays right of its pin only while it ends before the temp label begins.
        foot(LabelTempPos, t.x() + 1);
        const int sl = s.x() + 1;
        foot(LabelSlowPos,
             sl + LabelSlowPos->width() >= LabelTempPos->x() ? s.x() - LabelSlowPos->width() : sl);
        const int pl = p.x() - LabelStopPos->width();
        foot(LabelStopPos, pl < 0 ? p.x() + 1 : pl);
    }

    // Writes the distance without a sign, so crossed pins still show a positive number, and
    // centres it on the strip where the places are drawn.
    auto between = [b](QLabel *l, int a, int c) {
        l->setText(QString::number(std::abs(c - a)));
        l->adjustSize();
        l->move((a + c) / 2 - 4, b - 1);
    };
    between(LabelTempSlow, t.x(), s.x());
    between(LabelSlowStop, s.x(), p.x());
    if (RightSide) {
        LabelStartTemp->hide();
    } else {
        between(LabelStartTemp, start, t.x());
        const int distance = std::abs(start - t.x());
        // Set on every redraw, so the red goes away as soon as the distance is long enough. For a
        // half that puts, with places 120 wide, a start at 400 and a pin at 300 give 100, which is
        // red; a pin at 270 gives 130, which is not.
        SetFill(LabelStartTemp,
                StartDistanceTooShort(IsGet, distance, Scene.PlaceWidth) ? QColor(255, 0, 0) : DistanceFill);
        LabelStartTemp->show();
    }
    PaintBox1->update();
}

// Painted from back to front: frame, places with their cargo, ruler, guide lines. The ruler band
// covers the lower edge of what was drawn before it, and the guide lines come last so that nothing
// hides them.
void TFrameZProfile::PaintBackground(QPainter &p)
{
    const int h = PaintBox1->height(), w = PaintBox1->width();
    p.setPen(Qt::black);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(0, 0, w - 1, h - 1);
    p.setBrush(Qt::white);
    p.drawRect(QRect(QPoint(0, h - 32), QPoint(100, h - 16)));
    if (!RightSide) {
        p.setPen(QPen(Qt::red, 1, Qt::DotLine));
        const int x = Scene.DistYOnNositel + 4;
        p.drawLine(x, h - 32, x, 0);
    }
    const int pw = Scene.PlaceWidth;
    // A place is drawn from x to just past the start of the next one, so neighbours share a
    // border. The dashed line carries its near edge up through the diagram.
    auto slot = [&](int x) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(QRect(QPoint(x, h - 32), QPoint(x + pw + 1, h - 16)));
        p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
        p.drawLine(x, h - 32, x, 0);
    };
    auto cargo = [&](int c, const QColor &fill, const QString &text) {
        p.setPen(Qt::black);
        p.setBrush(fill);
        p.drawRect(QRect(QPoint(c, h - 48), QPoint(c + Scene.CargoHeight, h - 31)));
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(c, h - 48, c, 0);
        p.setPen(Qt::black);
        p.drawText(QRect(c + 2, h - 47, std::max(Scene.CargoHeight, 60), 16), Qt::AlignLeft | Qt::AlignTop,
                   text);
    };
    const QColor lime(0, 255, 0);
    // The loading and RaspakStopY stops show their own single place; any other stop shows the
    // whole row. The loading stop is tested first and wins if both stops are equal.
    if (FlagStop == Scene.LoadingStopY) {
        slot(Scene.DistYLoading);
        cargo(Scene.DistYLoading, lime, U("Погрузка"));
    } else if (FlagStop == Scene.RaspakStopY) {
        slot(Scene.DistYRaspakArea);
        cargo(Scene.DistYRaspakArea, lime, U("Распаковщик"));
    } else {
        for (int i = 0; i < static_cast<int>(Scene.RowStops.size()); ++i) {
            const int x = Scene.DistY1 + i * pw;
            slot(x);
            // The cargo is centred in its place: with places 120 wide and a CargoHeight of 100 it
            // starts 10 after the edge. The place whose stop equals FlagStop is lime, and if
            // several share that stop, all of them are.
            cargo(x + (pw - Scene.CargoHeight) / 2,
                  Scene.RowStops[i] == FlagStop ? lime : QColor(255, 187, 119), QString::number(i + 1));
        }
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(QRect(QPoint(0, h - 17), QPoint(w, h)));
    // One tick for every 10 centimetres up to the row's end: 16 long and numbered at 0, 100, 200,
    // then 8 long at 50, 150, 250, and 2 long elsewhere.
    for (int x = 0; x < Scene.RowEnd(); x += 10) {
        const int len = x % 100 == 0 ? 16 : x % 50 == 0 ? 8 : 2;
        p.drawLine(x, h - 16, x, h - 16 + len);
        if (x % 100 == 0)
            p.drawText(x + 1, h - 14 + p.fontMetrics().ascent(), QString::number(x));
    }
    if (GuidesVisible) {
        // One colour for each entry of GuideLines, in the order in which DrawDiagram fills them.
        const QColor colours[9] = {
            Qt::red,   lime,     lime, QColor(0, 128, 0), Qt::yellow, Qt::yellow, QColor(239, 206, 95),
            Qt::white, Qt::white};
        for (int i = 0; i < 9; ++i) {
            p.setPen(QPen(colours[i], 1));
            p.drawLine(GuideLines[i]);
        }
    }
}

// Runs the input as a modal dialog over the given label, or at the frame's corner without one. An
// empty result means it was not accepted, and callers then leave Half alone. An accepted value
// always lies between min and max, because the result is clamped again here and an input that
// gives NaN becomes min.
std::optional<double> TFrameZProfile::Ask(const QString &caption, QLabel *at, double value, double min,
                                          double max)
{
    TFormInFloat input(this);
    input.setWindowTitle(caption);
    input.Min = min;
    input.Max = max;
    input.SetValue(std::max(value, min));
    input.move(mapToGlobal(at != nullptr ? at->pos() : QPoint()));
    if (ExecModal(input) != QDialog::Accepted)
        return std::nullopt;
    const double v = input.GetValue();
    return std::isnan(v) ? min : std::clamp(v, min, max);
}

// The point is bound by reference, so an accepted value goes straight into Half. The redraw also
// runs after a cancel, which changes nothing.
void TFrameZProfile::AskSpeedOf(int which)
{
    // The first letter of each caption is a Latin C.
    static const char *captions[] = {"Cкорость начала движения [%]", "Cкорость движения [%]",
                                     "Cкорость торможения [%]"};
    PROFILE_POINT &point = which == 1 ? Half.Start : which == 2 ? Half.Temp : Half.Slow;
    QLabel *label = which == 1 ? LabelStartF : which == 2 ? LabelTempF : LabelSlowF;
    if (const auto v = Ask(U(captions[which - 1]), label, point.F, ZMinSpeed, ZMaxSpeed))
        point.F = ClampZSpeed(*v);
    UpdateView();
}

void TFrameZProfile::AskPositionOf(int which)
{
    static const char *captions[] = {"Начало основного движения [см]", "Начало торможения [см]",
                                     "Остановка движения [см]"};
    PROFILE_POINT &point = which == 1 ? Half.Temp : which == 2 ? Half.Slow : Half.Stop;
    QLabel *label = which == 1 ? LabelTempPos : which == 2 ? LabelSlowPos : LabelStopPos;
    // Shows and takes the position as it appears on the ruler and converts it both ways. With
    // FlagPos 400 on the right side, a Pos of 150 is shown as 250, and typing 260 stores 140.
    const double shown = RightSide ? FlagPos - point.Pos : point.Pos;
    if (const auto x = Ask(U(captions[which - 1]), label, std::min(shown, 1024.0), 0, 1024))
        point.Pos = RightSide ? FlagPos - *x : *x;
    UpdateView();
}

// A typed distance moves one point and leaves its reference where it is: Temp moves against Slow,
// Slow against Stop, and Temp against the flag. With Stop at 100, typing 50 puts Slow at 150; Temp
// stays, so the distance between Temp and Slow changes too. Differences of Pos read the same on
// both sides. Any label other than the two named ones is treated as the start distance.
void TFrameZProfile::AskDistanceOf(QLabel *label)
{
    double shown = 0;
    const char *caption = "";
    if (label == LabelTempSlow) {
        caption = "Расстояние от начала торможения [см]";
        shown = Half.Temp.Pos - Half.Slow.Pos;
    } else if (label == LabelSlowStop) {
        caption = "Расстояние от остановки [см]";
        shown = Half.Slow.Pos - Half.Stop.Pos;
    } else {
        caption = "Расстояние от старта [см]";
        shown = FlagPos - Half.Temp.Pos;
    }
    if (const auto v = Ask(U(caption), label, std::min(shown, 1024.0), 0, 1024)) {
        const double d = *v;
        if (label == LabelTempSlow)
            Half.Temp.Pos = Half.Slow.Pos + d;
        else if (label == LabelSlowStop)
            Half.Slow.Pos = Half.Stop.Pos + d;
        else
            Half.Temp.Pos = FlagPos - d;
    }
    UpdateView();
}

// The tag picks the point and its box, and is also cast to ZTimeBox, so that enum has to number
// its boxes as the tags do. Only this one box is refreshed, since a time does not affect the
// diagram.
void TFrameZProfile::StepTime(int tag, bool up)
{
    PROFILE_POINT &point = tag == 1 ? Half.Start : tag == 2 ? Half.Temp : Half.Slow;
    point.Temp = ZTimeStep(point.Temp, up, static_cast<ZTimeBox>(tag));
    QLineEdit *e = tag == 1 ? EditStartTemp : tag == 2 ? EditTempTemp : EditSlowTemp;
    e->blockSignals(true);
    e->setText(Q(ProfilePointTimeText(point)));
    e->blockSignals(false);
}

// Takes a text only while the box has the focus and a key was pressed since the last accepted
// value. Text that gives no valid time leaves both the stored time and Typing as they were, so the
// next edit is tried again. Typing 10 first stores the time for 1; the second key sets Typing
// again and the time for 10 replaces it.
void TFrameZProfile::TimeChanged(int tag, const QString &text)
{
    QLineEdit *e = tag == 1 ? EditStartTemp : tag == 2 ? EditTempTemp : EditSlowTemp;
    if (!e->hasFocus() || !Typing)
        return;
    if (const auto ms = ZTimeTyped(text.toStdString())) {
        (tag == 1 ? Half.Start : tag == 2 ? Half.Temp : Half.Slow).Temp = *ms;
        Typing = false;
    }
}

// DropZPin writes the new speed and position into Half, or into FlagPos for the stop pin on the
// right side, and may correct the place. The pin has to be moved to that corrected place before
// DrawDiagram, which reads the pins. Only the dropped pin is moved.
void TFrameZProfile::DropPin(QLabel *pin, int left, int top)
{
    const ZPIN_DROP at =
        DropZPin(Half, FlagPos, RightSide, pin->property("tag").toInt(), left, top, pin->height(), height());
    pin->move(at.Left, at.Top);
    LabelStartF->setText(Q(ProfilePointSpeedText(Half.Start)) + "%");
    LabelTempF->setText(Q(ProfilePointSpeedText(Half.Temp)) + "%");
    LabelSlowF->setText(Q(ProfilePointSpeedText(Half.Slow)) + "%");
    DrawDiagram();
}

// Sorts the events of the watched children: pins are dragged, number labels open inputs, and a key
// in a time box marks typing. Handled mouse events are consumed; key presses are only noted and go
// on to the box, which still needs them.
bool TFrameZProfile::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    const auto type = event->type();
    const bool mouse =
        type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    if (label != nullptr && label->property("tag").isValid() && mouse) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonPress) {
            // Where inside the pin it was seized. Subtracting this during the drag keeps the pin
            // from jumping to the cursor: seized at 3, with the cursor at 250 in the frame, its
            // left edge goes to 247.
            GrabX = static_cast<int>(me->position().x());
            GrabY = static_cast<int>(me->position().y());
            label->raise();
            dragged_ = label;
            return true;
        }
        // Moves count only for the pin that took the press. Each one is a full drop, so Half
        // follows the drag continuously and the release has nothing left to store.
        if (type == QEvent::MouseMove && dragged_ == label) {
            const QPoint at = label->mapToParent(me->position().toPoint());
            DropPin(label, at.x() - GrabX, at.y() - GrabY);
            return true;
        }
        if (type == QEvent::MouseButtonRelease && dragged_ == label) {
            dragged_ = nullptr;
            return true;
        }
    } else if (label != nullptr && type == QEvent::MouseButtonPress) {
        if (label == LabelStartF || label == LabelTempF || label == LabelSlowF)
            AskSpeedOf(label == LabelStartF ? 1 : label == LabelTempF ? 2 : 3);
        else if (label == LabelTempPos || label == LabelSlowPos || label == LabelStopPos)
            AskPositionOf(label == LabelTempPos ? 1 : label == LabelSlowPos ? 2 : 3);
        else
            AskDistanceOf(label);
        return true;
    } else if (qobject_cast<QLineEdit *>(watched) != nullptr && type == QEvent::KeyPress) {
        Typing = true;
    }
    return QWidget::eventFilter(watched, event);
}
