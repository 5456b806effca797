#pragma once
// The live line charts of commissioning: the carrier's or the gripper's travel speed,
// and the gripper drum sensor's pulse count, each value against its time of arrival.
// A chart keeps at most MaxPoints points: the oldest go first, so a chart left open
// through a long shift neither grows without end nor slows its drawing.
#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QPointer>
#include <functional>
#include <string>

class QChart;
class QChartView;
class QDateTimeAxis;
class QAction;
class QLabel;
class QMenu;
class QLineSeries;
class QScatterSeries;
class QPushButton;
class QToolButton;
class QValueAxis;

// The text shown for a clicked point: " " title " \n   " value text.
std::string ChartInfoText(const std::string &title, const std::string &valueText);
// "0,00 м/c  " (two decimals with the decimal comma, Latin c, two blanks).
std::string SpeedValueText(double metresPerSecond);
// The integer part.
std::string PulseValueText(double pulses);
// Where the info label stands for a click at x in a window of that width.
int ChartInfoLeft(int x, int width);
// The decimals a value axis from min to max with that many ticks writes its labels with:
// enough to tell two ticks apart, at least one.
int AxisLabelDecimals(double min, double max, int ticks);
// Where the labels at the points go. Each label stands `gap` pixels over its point (under
// it where there is no room above), inside `area`, and is left out where it would cover a
// label already placed; the newest (last) points are placed first. `points` are where the
// points are drawn, in time order; sizeOf(i) gives the size of point i's label and is asked
// only for the points that may get one. The result holds a rectangle per point, empty for a
// point without a label.
QList<QRectF> PlacePointLabels(const QList<QPointF> &points, const std::function<QSizeF(int)> &sizeOf,
                               const QRectF &area, double gap);
// A click this many pixels or nearer from a point shows the point's value.
constexpr int ChartPickRadius = 6;
// The index of the point nearest to `at` among the points drawn at `drawn` (pixels),
// or -1 when none lies within `radius`.
int NearestPointIndex(const QList<QPointF> &drawn, const QPointF &at, double radius);
// The marker drawn at every point: a filled square or circle of `size` pixels.
enum class ChartPointShape { Rectangle, Circle };
QImage ChartMarker(ChartPointShape shape, int size, const QColor &color);
// The view as an SVG picture.
QByteArray ChartPictureSvg(QWidget *view);
// The view's picture on the clipboard: a bitmap, and with vector also as SVG.
bool CopyChartPicture(QWidget *view, bool vector);

class TChartWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DefaultMaxPoints = 20000;
    int MaxPoints = DefaultMaxPoints;

    int PointCount() const;
    bool Paused() const;
    void Clear();
    void Pause();
    void Resume();
    // Shows the info label for point index, clicked at (x, y) of the chart.
    void ShowPointInfo(int index, int x, int y);
    // Where point index is drawn, in the chart view's viewport (pixels).
    QPointF PointPosition(int index) const;
    void SetLeftRange(double low, double high);
    // The text of the label at a point of this value.
    virtual QString PointLabelText(double value) const = 0;

    QChart *Chart;
    QChartView *ChartView;
    QLineSeries *Series1;
    QDateTimeAxis *AxisBottom;
    QValueAxis *AxisLeft;
    QToolButton *SpeedButtonGo, *SpeedButtonStop, *SpeedButtonClear;
    QPushButton *ButtonClose;
    QLabel *LabelInfo;
    QMenu *PopupMenu1;
    QAction *pmBMP, *pmWMF, *pmEMF;

protected:
    TChartWindow(QWidget *owner, const char *objectName, const char *caption, const char *leftTitle,
                 ChartPointShape shape, int markerSize);
    // A click near a point shows its value; any mouse movement hides it again.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Adds (when, value) unless paused; drops the oldest beyond MaxPoints.
    void AddValue(double value, const QDateTime &when = QDateTime::currentDateTime());
    virtual std::string ValueText(double value) const = 0;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;
    bool autoRange_ = false;
    double low_ = 0.0, high_ = 0.0;
};

class TFormVelocity : public TChartWindow
{
    Q_OBJECT
public:
    explicit TFormVelocity(QWidget *owner = nullptr);
    ~TFormVelocity() override;
    void AddPoint(float speed, const QDateTime &when = QDateTime::currentDateTime())
    {
        AddValue(speed, when);
    }

    // As many decimals as the speed axis shows.
    QString PointLabelText(double value) const override;

protected:
    std::string ValueText(double value) const override { return SpeedValueText(value); }
};

class TFormDrumGraph : public TChartWindow
{
    Q_OBJECT
public:
    explicit TFormDrumGraph(QWidget *owner = nullptr);
    ~TFormDrumGraph() override;
    void AddPoint(int pulses, const QDateTime &when = QDateTime::currentDateTime())
    {
        AddValue(pulses, when);
    }

    // Whole pulses.
    QString PointLabelText(double value) const override;

protected:
    std::string ValueText(double value) const override { return PulseValueText(value); }
};

extern QPointer<TFormVelocity> FormVelocity;
extern QPointer<TFormDrumGraph> FormDrumGraph;
