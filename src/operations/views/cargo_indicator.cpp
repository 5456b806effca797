/*
 * Draws a small panel with a caption and a cargo number on a coloured shape, and lets a loading
 * zone's panel act as a selectable cell. The setters store number, fill and border in
 * TCargoIndicator and ask for a repaint; the shape reads them back through its owner pointer when
 * it paints. In TFrameLoading, presses on the frame or its children all end in Shape1MouseDown,
 * which selects the zone and then tells the listener.
 */
#include "operations/views/cargo_indicator.h"

#include "base/canvas_rect.h"
#include "base/fit_text.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace
{

// The indicator's shape: its fill and a border drawn inside its edge.
class TIndicatorShape : public QWidget
{
public:
    TIndicatorShape(QWidget *parent, const TCargoIndicator *owner) : QWidget(parent), owner_(owner)
    {
        setObjectName(QStringLiteral("Shape1"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int w = owner_->BorderWidth();
        FloorRect(p, 0, 0, width(), height(), owner_->Fill(), owner_->BorderColour(), 0);
        // Each pass moves one pixel inwards on every side: at width 4 on the 60 x 40 shape the
        // corners run from 0,0 and 60,40 to 3,3 and 57,37.
        for (int k = 0; k < w; ++k)
            FloorRect(p, k, k, width() - k, height() - k, QColor(), owner_->BorderColour(), 1);
    }

private:
    const TCargoIndicator *owner_;
};

} // namespace

QString IndicatorText(int number)
{
    if (number == 0)
        return {};
    return number < 0 ? QStringLiteral("?") : QString::number(number);
}

QColor IndicatorFill(int number)
{
    return number == 0 ? IndicatorColours::Empty : IndicatorColours::Occupied;
}

TCargoIndicator::TCargoIndicator(QWidget *owner, const QString &caption) : QFrame(owner)
{
    setFixedSize(66, 63);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    Label1 = new QLabel(caption, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(3, 2, 60, 16);
    Label1->setAlignment(Qt::AlignCenter);
    FitTextToWidth(Label1);
    Shape1 = new TIndicatorShape(this, this);
    Shape1->setGeometry(3, 20, 60, 40);
    // As a child of the shape, the number is painted over the fill. It also covers the whole
    // shape, so presses there reach the label first.
    LabelCargoNumber = new QLabel(Shape1);
    LabelCargoNumber->setObjectName(QStringLiteral("LabelCargoNumber"));
    LabelCargoNumber->setGeometry(0, 0, 60, 40);
    LabelCargoNumber->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    f.setBold(true);
    LabelCargoNumber->setFont(f);
}

void TCargoIndicator::SetCaption(const QString &caption)
{
    Label1->setText(caption);
    FitTextToWidth(Label1);
}

QString TCargoIndicator::Caption() const
{
    return Label1->text();
}

void TCargoIndicator::SetCargoNumber(int number)
{
    number_ = number;
    fill_ = IndicatorFill(number);
    LabelCargoNumber->setText(IndicatorText(number));
    // update() only schedules the painting, so the shape reads the values stored above later.
    Shape1->update();
}

void TCargoIndicator::SetBorder(const QColor &colour, int width)
{
    border_ = colour;
    borderWidth_ = width;
    Shape1->update();
}

// ---- loading zone

TFrameLoading::TFrameLoading(QWidget *owner, const WHPOS &own)
    : TCargoIndicator(owner, QStringLiteral("Погрузка")), own_(own)
{
    // A press on the shape or the number counts as a press on the frame.
    Shape1->installEventFilter(this);
    LabelCargoNumber->installEventFilter(this);
    Label1->installEventFilter(this);
}

void TFrameLoading::SetSelection(const WHPOS &pos)
{
    cursor_ = pos;
    if (pos == own_)
        SetBorder(QColor(0, 128, 0), 4);
    else
        SetBorder(QColor(0, 0, 0), 1);
}

void TFrameLoading::Shape1MouseDown()
{
    // The selection is stored before the callback runs, so a listener asking for Cursor() already
    // gets this zone.
    SetSelection(own_);
    if (onPressed_)
        onPressed_(this, own_);
}

void TFrameLoading::mousePressEvent(QMouseEvent *event)
{
    Shape1MouseDown();
    event->accept();
}

bool TFrameLoading::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        Shape1MouseDown();
        // Stopping the event here counts a press once; passed on, it could climb from the label to
        // the shape and the frame and be handled again.
        return true;
    }
    return TCargoIndicator::eventFilter(watched, event);
}
