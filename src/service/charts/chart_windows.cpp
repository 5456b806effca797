/*
 * Draws live values against time in a dialog with pause, clear, picture copying and a readout for
 * a clicked point. New values enter through AddValue, which trims the series and moves the axes;
 * the resulting chart signals make an overlay item lay out its value labels again. The base window
 * holds the widgets and all the interaction, while the two derived windows choose titles, marker,
 * vertical range and label format. Layout, hit testing and number formatting are free functions
 * that take plain values, so they work without a window.
 */
#include "service/charts/chart_windows.h"

#include "base/window_placement.h"

#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>

QPointer<TFormVelocity> FormVelocity;
QPointer<TFormDrumGraph> FormDrumGraph;

std::string ChartInfoText(const std::string &title, const std::string &valueText)
{
    return " " + title + " \n   " + valueText;
}

// Two decimals and no thousands separator; with a Russian default locale 1.5 reads 1,50.
std::string SpeedValueText(double v)
{
    // Shown to people: the decimal comma, whatever the C library's locale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', 2).toStdString() + " м/c  ";
}

// Cuts the fraction off toward zero, so 12.9 gives 12 and -2.7 gives -2. The value has to fit a
// long long, since the conversion is undefined beyond that.
std::string PulseValueText(double v)
{
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

// Moves the box further left as the click nears the right edge, to keep it from running out of the
// window. With a width of 400, x = 100 gives 104, x = 250 gives 218 and x = 350 gives 286.
int ChartInfoLeft(int x, int width)
{
    if (x < width / 2)
        return x + 4;
    if (x < width * 3 / 4)
        return x - 32;
    return x - 64;
}

int AxisLabelDecimals(double min, double max, int ticks)
{
    // Written as a negation so that a NaN limit also ends here; fewer than two ticks would leave
    // no interval to divide by.
    if (!(max > min) || ticks < 2)
        return 1;
    // One decimal more than the tick step needs. A range of 0 to 0.2 with 5 ticks has a step of
    // 0.05, whose logarithm rounds down to -2, giving 3 decimals; steps of 1 and above give 1.
    return std::max(static_cast<int>(-std::floor(std::log10((max - min) / (ticks - 1)))), 0) + 1;
}

// The result runs parallel to the points, and a null rectangle marks a point without a label.
// Placement is greedy: a label once placed is never moved, and a later candidate that overlaps it
// is dropped.
QList<QRectF> PlacePointLabels(const QList<QPointF> &points, const std::function<QSizeF(int)> &sizeOf,
                               const QRectF &area, double gap)
{
    QList<QRectF> out(points.size());
    QList<QRectF> placed;
    // One unit of slack on each side keeps points that lie on the border of the plot from being
    // lost to rounding.
    const QRectF inside = area.adjusted(-1, -1, 1, 1);
    // Walks from the last point back, so the newest values get their labels first and older ones
    // take the room that is left.
    for (qsizetype i = points.size() - 1; i >= 0; --i) {
        const QPointF at = points[i];
        if (!inside.contains(at))
            continue;
        // A point under the label placed last gets none: most points of a dense chart are
        // left out here, before their text is made.
        if (!placed.isEmpty() && at.x() >= placed.back().left() && at.x() <= placed.back().right())
            continue;
        // The size is asked for only after the cheap tests. The caller makes the label text inside
        // this callback, so texts exist just for the points that got this far.
        const QSizeF size = sizeOf(static_cast<int>(i));
        // A label larger than the area can't be placed whole, and it would also give the clamps
        // below a lower limit above the upper one.
        if (size.width() > area.width() || size.height() > area.height())
            continue;
        // Centred above the point by default and flipped below it when that would cross the top.
        // With a 30 by 14 label, a gap of 8 and the area starting at 0, a point at y = 15 would
        // put the top at -7, so it moves to 23.
        QRectF r(QPointF(at.x() - size.width() / 2, at.y() - gap - size.height()), size);
        if (r.top() < area.top())
            r.moveTop(at.y() + gap);
        r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width()));
        r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height()));
        bool clear = true;
        for (const QRectF &other : placed)
            if (other.intersects(r)) {
                clear = false;
                break;
            }
        if (!clear)
            continue;
        placed.push_back(r);
        out[i] = r;
    }
    return out;
}

// Returns -1 when no point lies within the radius, which is itself included. Distances stay
// squared, which spares a square root for each point.
int NearestPointIndex(const QList<QPointF> &drawn, const QPointF &at, double radius)
{
    int best = -1;
    double bestDistance = radius * radius;
    for (int i = 0; i < drawn.size(); ++i) {
        const QPointF d = drawn[i] - at;
        const double distance = d.x() * d.x() + d.y() * d.y();
        // Less-or-equal lets the later of two equally near points win, and that one is drawn on
        // top.
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QImage ChartMarker(ChartPointShape shape, int size, const QColor &color)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Only the circle is smoothed; the square fills whole pixels and keeps sharp edges.
    if (shape == ChartPointShape::Circle) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(QRectF(0, 0, size, size));
    } else {
        painter.drawRect(0, 0, size, size);
    }
    return image;
}

QByteArray ChartPictureSvg(QWidget *view)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(view->size());
    // The view box equals the widget size, so one SVG unit stands for one widget pixel.
    svg.setViewBox(QRect(QPoint(0, 0), view->size()));
    QPainter painter(&svg);
    view->render(&painter);
    // The generator writes the document out when painting ends, so this must come before the bytes
    // are returned.
    painter.end();
    return out;
}

bool CopyChartPicture(QWidget *view, bool vector)
{
    QClipboard *clipboard = QApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    // Not deleted here: the clipboard takes ownership in setMimeData.
    auto *data = new QMimeData;
    const QImage image = view->grab().toImage();
    data->setImageData(image);
    // The vector copy also carries the bitmap, for programs that paste no SVG.
    if (vector)
        data->setData("image/svg+xml", ChartPictureSvg(view));
    clipboard->setMimeData(data);
    return true;
}

namespace
{
// The values at the points, each in a small box with a line to its point, drawn over the
// plot: rounded to what the axis shows, apart from one another and whole inside the plot.
class TPointLabels : public QGraphicsItem
{
public:
    // The chart becomes the parent item and deletes this one along with itself. The high Z value
    // lifts the labels above the series.
    TPointLabels(TChartWindow &window) : QGraphicsItem(window.Chart), window_(window) { setZValue(100); }
    QRectF boundingRect() const override { return window_.Chart->rect(); }
    // The chart's size or its points changed.
    void Refresh()
    {
        // The bounding rectangle follows the chart's size, and the scene has to be told before it
        // relies on the new one.
        prepareGeometryChange();
        update();
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QLineSeries *series = window_.Series1;
        const int n = static_cast<int>(series->count());
        if (n == 0)
            return;
        // Positions are mapped afresh on each paint, so nothing cached can go stale when an axis
        // or the size changes. They are in chart coordinates, which this child item shares because
        // it is never moved.
        QList<QPointF> points;
        points.reserve(n);
        for (int i = 0; i < n; ++i)
            points.push_back(window_.Chart->mapToPosition(series->at(i), series));
        const QFont font = series->pointLabelsFont();
        const QFontMetricsF metrics(font);
        QStringList texts(n);
        const QList<QRectF> boxes = PlacePointLabels(
            points,
            [&](int i) {
                // Keeps the text for the drawing loop. Entries for points that were skipped
                // earlier stay empty, and their boxes are empty as well.
                texts[i] = window_.PointLabelText(series->at(i).y());
                return QSizeF(metrics.horizontalAdvance(texts[i]) + 2 * Padding, metrics.height());
            },
            window_.Chart->plotArea(), Gap);
        painter->save();
        painter->setFont(font);
        for (int i = 0; i < n; ++i) {
            const QRectF &box = boxes[i];
            if (box.isEmpty())
                continue;
            painter->setPen(QColor(128, 128, 128));
            // The line ends at the side of the box that faces the point: the bottom when the box
            // is above it, otherwise the top. Clamping x keeps the end on the box even when the
            // label was pushed sideways at the plot's border.
            const double edge = box.bottom() < points[i].y() ? box.bottom() : box.top();
            painter->drawLine(points[i], QPointF(std::clamp(points[i].x(), box.left(), box.right()), edge));
            painter->setBrush(QColor(255, 255, 225));
            painter->drawRect(box);
            painter->setPen(Qt::black);
            painter->drawText(box, Qt::AlignCenter, texts[i]);
        }
        painter->restore();
    }

private:
    static constexpr double Padding = 2;
    static constexpr double Gap = 8; // the length of the line from a point to its label
    TChartWindow &window_;
};
} // namespace

TChartWindow::TChartWindow(QWidget *owner, const char *objectName, const char *caption, const char *leftTitle,
                           ChartPointShape shape, int markerSize)
    : QDialog(owner)
{
    setObjectName(objectName);
    setWindowTitle(QString::fromUtf8(caption));
    // Closing destroys the window, so code that keeps a pointer to it needs one that notices, such
    // as the QPointer globals above.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(700, 400);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto tool = [this, bar](const char *name, const char *hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(hint));
        b->setText(QString::fromUtf8(hint));
        bar->addWidget(b);
        return b;
    };
    SpeedButtonGo = tool("SpeedButtonGo", "Продолжить график");
    SpeedButtonStop = tool("SpeedButtonStop", "Остановить");
    SpeedButtonClear = tool("SpeedButtonClear", "Очистить график");
    bar->addStretch();
    v->addLayout(bar);
    Chart = new QChart;
    Chart->legend()->hide();
    Series1 = new QLineSeries;
    Series1->setName(QString::fromUtf8("Скорость"));
    Series1->setColor(QColor(0, 0, 255));
    Series1->setPointsVisible(true);
    Series1->setMarkerSize(markerSize);
    Series1->setLightMarker(ChartMarker(shape, markerSize, QColor(0, 0, 255)));
    // The axes write numbers as people here read them; each point carries its value beside
    // it (TPointLabels).
    Chart->setLocale(QLocale());
    Chart->setLocalizeNumbers(true);
    Chart->addSeries(Series1);
    AxisBottom = new QDateTimeAxis;
    AxisBottom->setFormat("hh:mm:ss");
    AxisLeft = new QValueAxis;
    AxisLeft->setTitleText(QString::fromUtf8(leftTitle));
    // Both axes have to belong to the chart before the series can attach to them, and the series
    // was added above for the same reason.
    Chart->addAxis(AxisBottom, Qt::AlignBottom);
    Chart->addAxis(AxisLeft, Qt::AlignLeft);
    Series1->attachAxis(AxisBottom);
    Series1->attachAxis(AxisLeft);
    // A two-dimensional view on a gradient background.
    QLinearGradient back(0, 0, 0, 1);
    // Object mode makes the gradient's 0 to 1 coordinates span the whole background at any size.
    back.setCoordinateMode(QGradient::ObjectMode);
    back.setColorAt(0, QColor(255, 255, 255));
    back.setColorAt(1, QColor(200, 214, 235));
    Chart->setBackgroundBrush(back);
    auto *labels = new TPointLabels(*this);
    // Whatever shifts a point on screen has to trigger this: changed data, a resized plot or a new
    // range on either axis.
    auto repaint = [labels] { labels->Refresh(); };
    connect(Series1, &QXYSeries::pointAdded, this, repaint);
    connect(Series1, &QXYSeries::pointsRemoved, this, repaint);
    connect(Series1, &QXYSeries::pointsReplaced, this, repaint);
    connect(Chart, &QChart::plotAreaChanged, this, repaint);
    connect(AxisLeft, &QValueAxis::rangeChanged, this, repaint);
    connect(AxisBottom, &QDateTimeAxis::rangeChanged, this, repaint);
    ChartView = new QChartView(Chart, this);
    ChartView->setObjectName("Chart1");
    v->addWidget(ChartView, 1);
    PopupMenu1 = new QMenu(this);
    pmBMP = PopupMenu1->addAction(QString::fromUtf8("Копировать картинку BMP в буфер обмена"), this,
                                  [this] { CopyChartPicture(ChartView, false); });
    // Windows metafiles do not exist here: both vector copies are SVG.
    pmWMF = PopupMenu1->addAction(QString::fromUtf8("Копировать картинку WMF в буфер обмена"), this,
                                  [this] { CopyChartPicture(ChartView, true); });
    pmEMF = PopupMenu1->addAction(QString::fromUtf8("Копировать картинку EMF в буфер обмена"), this,
                                  [this] { CopyChartPicture(ChartView, true); });
    ChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(ChartView->mapToGlobal(at)); });
    // A child of the view outside any layout, so it floats over the chart and is positioned in the
    // view's own coordinates.
    LabelInfo = new QLabel(ChartView);
    LabelInfo->setStyleSheet("color: #FFFFC0; background: black;");
    LabelInfo->hide();
    ButtonClose = new QPushButton(QString::fromUtf8("Закрыть"), this);
    ButtonClose->setObjectName("ButtonClose");
    ButtonClose->setDefault(true);
    v->addWidget(ButtonClose, 0, Qt::AlignHCenter);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(SpeedButtonStop, &QToolButton::clicked, this, [this] { Pause(); });
    connect(SpeedButtonGo, &QToolButton::clicked, this, [this] { Resume(); });
    connect(SpeedButtonClear, &QToolButton::clicked, this, [this] { Clear(); });
    // Without tracking, moves arrive only while a button is held, and the readout would not vanish
    // when the pointer leaves the point. The filter sits on the viewport because that is the
    // widget a graphics view receives its mouse events on.
    ChartView->viewport()->setMouseTracking(true);
    ChartView->viewport()->installEventFilter(this);
    RestoreFormPosition(this);
    Clear();
    // A disabled Go button means running, so the window starts out accepting values.
    SpeedButtonGo->setEnabled(false);
}

int TChartWindow::PointCount() const
{
    return static_cast<int>(Series1->count());
}
// The button's enabled state is the pause flag itself; there is no separate variable. Enabling or
// disabling that button anywhere else would also stop or start the intake of values.
bool TChartWindow::Paused() const
{
    return SpeedButtonGo->isEnabled();
}

// The remembered vertical extremes are left alone here; AddValue restarts them when it finds a
// single point in the series. The pause state does not change either.
void TChartWindow::Clear()
{
    Series1->clear();
    LabelInfo->hide();
}

void TChartWindow::Pause()
{
    SpeedButtonStop->setEnabled(false);
    SpeedButtonGo->setEnabled(true);
}

void TChartWindow::Resume()
{
    SpeedButtonGo->setEnabled(false);
    SpeedButtonStop->setEnabled(true);
}

// Also turns automatic scaling off, otherwise the next value would overwrite the range given here.
void TChartWindow::SetLeftRange(double low, double high)
{
    autoRange_ = false;
    AxisLeft->setRange(low, high);
}

// Values should arrive in time order, since the newest time becomes the right end of the axis.
// Those that come while paused are dropped, not queued.
void TChartWindow::AddValue(double value, const QDateTime &when)
{
    if (Paused())
        return;
    // Removes one more than the excess to make room for the append below, so the count never
    // passes MaxPoints. At exactly the limit, one old point goes.
    if (Series1->count() >= MaxPoints)
        Series1->removePoints(0, Series1->count() - MaxPoints + 1);
    Series1->append(static_cast<qreal>(when.toMSecsSinceEpoch()), value);
    const auto first = Series1->at(0).x();
    // The axis spans the oldest kept point to the newest. When both have the same time, as after
    // the first value, it gets a width of one second so that the range is not empty.
    AxisBottom->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first)),
                         QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first) == when.toMSecsSinceEpoch()
                                                            ? when.toMSecsSinceEpoch() + 1000
                                                            : when.toMSecsSinceEpoch()));
    if (autoRange_) {
        // The range since the last clear: widening only, so each point costs the same.
        if (Series1->count() == 1) {
            low_ = value;
            high_ = value;
        }
        low_ = std::min(low_, value);
        high_ = std::max(high_, value);
        // The margin of 1 keeps the extremes off the border and gives a constant signal some
        // height: a steady 5 shows as 4 to 6.
        AxisLeft->setRange(low_ - 1, high_ + 1);
    }
}

void TChartWindow::ShowPointInfo(int index, int x, int y)
{
    if (index < 0 || index >= Series1->count())
        return;
    LabelInfo->setText(QString::fromStdString(
        ChartInfoText(Series1->name().toStdString(), ValueText(Series1->at(index).y()))));
    // No layout sizes this label, so it has to be fitted to the new text by hand.
    LabelInfo->adjustSize();
    LabelInfo->move(ChartInfoLeft(x, width()), y - 38);
    LabelInfo->show();
}

// Goes from chart coordinates through the scene to the view's viewport, the same system the mouse
// position uses in the event filter. The index must be valid, as it is not checked here.
QPointF TChartWindow::PointPosition(int index) const
{
    const QPointF scene = Chart->mapToScene(Chart->mapToPosition(Series1->at(index), Series1));
    return ChartView->mapFromScene(scene);
}

bool TChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ChartView->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // The readout belongs to the spot that was clicked, so any movement over the chart
            // takes it away.
            LabelInfo->hide();
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                QList<QPointF> drawn;
                drawn.reserve(Series1->count());
                for (int i = 0; i < Series1->count(); ++i)
                    drawn.push_back(PointPosition(i));
                // Picking works on drawn positions, so the radius means the same distance on
                // screen whatever the axis ranges are.
                const int index = NearestPointIndex(drawn, mouse->position(), ChartPickRadius);
                if (index >= 0) {
                    // The readout's parent is the view, not its viewport, so the click is
                    // translated between the two.
                    const QPoint at = ChartView->viewport()->mapTo(ChartView, mouse->position().toPoint());
                    ShowPointInfo(index, at.x(), at.y());
                }
            }
        }
    }
    // The event is passed on even after a hit, so the chart view still handles its own mouse
    // input.
    return QDialog::eventFilter(watched, event);
}

// The position is stored before the base class acts, while the window is still on screen.
void TChartWindow::closeEvent(QCloseEvent *event)
{
    SaveFormPosition(this);
    QDialog::closeEvent(event);
}

// Escape ends a dialog through reject and done, so the position is stored on this path as well.
// One closing may pass through both handlers and store it twice.
void TChartWindow::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}

void TChartWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

TFormVelocity::TFormVelocity(QWidget *owner)
    : TChartWindow(owner, "FormVelocity", "Скорость движения", "Скорость [м/с]", ChartPointShape::Rectangle, 6)
{
    // A fixed symmetric range keeps zero in the middle and both directions of travel on the same
    // scale.
    SetLeftRange(-3.0, 3.0);
}

QString TFormVelocity::PointLabelText(double value) const
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Follows the axis as it stands now: -3 to 3 with 5 ticks has a step of 1.5, so labels get one
    // decimal.
    return locale.toString(value, 'f', AxisLabelDecimals(AxisLeft->min(), AxisLeft->max(), AxisLeft->tickCount()));
}

TFormVelocity::~TFormVelocity()
{
    // The comparison keeps a second instance from clearing the pointer to the current one.
    // Resetting it here means nobody reaches a half-destroyed window through the global.
    if (FormVelocity == this)
        FormVelocity = nullptr;
}

TFormDrumGraph::TFormDrumGraph(QWidget *owner)
    : TChartWindow(owner, "FormDrumGraph", "График показаний датчика вращения барабана", "Импульсов",
                   ChartPointShape::Circle, 5)
{
    // Pulse counts have no fixed limits here, so the vertical axis grows with the values received.
    autoRange_ = true;
}

QString TFormDrumGraph::PointLabelText(double value) const
{
    return QString::fromStdString(PulseValueText(value));
}

TFormDrumGraph::~TFormDrumGraph()
{
    if (FormDrumGraph == this)
        FormDrumGraph = nullptr;
}
