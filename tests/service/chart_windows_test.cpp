// The speed and drum charts: point texts, pausing, clearing, the bound, the pointers.
#include "service/charts/chart_windows.h"
#include "devicesetup/painted_texts.h"
#include "devicesetup/window_rows.h"
#include "support/context_menu_input.h"
#include "support/wait_scale.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMimeData>
#include <memory>
#include <set>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(Charts, PointTexts)
{
    EXPECT_EQ(ChartInfoText("Скорость", SpeedValueText(0.5)), " Скорость \n   0,50 м/c  ");
    // The value is rounded to two decimals with a comma, and the unit carries two trailing spaces,
    // which the full label text keeps.
    EXPECT_EQ(SpeedValueText(-1.234), "-1,23 м/c  ");
    EXPECT_EQ(ChartInfoText("Скорость", PulseValueText(1234)), " Скорость \n   1234");
    // The offset changes with the position in a width of 400: 10 gives 4 more, 250 gives 32 less
    // and 350 gives 64 less, so the label moves over to the left of points further right.
    EXPECT_EQ(ChartInfoLeft(10, 400), 14);
    EXPECT_EQ(ChartInfoLeft(250, 400), 218);
    EXPECT_EQ(ChartInfoLeft(350, 400), 286);
}

TEST(Charts, PauseClearBoundAndPointer)
{
    // The global pointer clears itself when its window dies, which the isNull checks below depend
    // on.
    FormVelocity = new TFormVelocity;
    FormVelocity->show();
    const QDateTime t0 = QDateTime::currentDateTime();
    FormVelocity->AddPoint(0.5f, t0);
    QTest::mouseClick(FormVelocity->SpeedButtonStop, Qt::LeftButton);
    // A value that arrives while paused is dropped, not kept for later, so the count is still 1
    // after resuming.
    FormVelocity->AddPoint(1.0f, t0.addMSecs(100));
    QTest::mouseClick(FormVelocity->SpeedButtonGo, Qt::LeftButton);
    EXPECT_EQ(FormVelocity->PointCount(), 1); // the paused value is gone
    FormVelocity->ShowPointInfo(0, 10, 100);
    EXPECT_EQ(FormVelocity->LabelInfo->text(), QString::fromUtf8(" Скорость \n   0,50 м/c  "));
    QTest::mouseClick(FormVelocity->SpeedButtonClear, Qt::LeftButton);
    EXPECT_EQ(FormVelocity->PointCount(), 0);
    FormVelocity->MaxPoints = 50;
    for (int i = 0; i < 55; ++i)
        FormVelocity->AddPoint(static_cast<float>(i), t0.addMSecs(i));
    EXPECT_EQ(FormVelocity->PointCount(), 50);
    // Values 0 to 54 go in with room for 50, so 0 to 4 fall out and 5 is the first left.
    EXPECT_EQ(FormVelocity->Series1->at(0).y(), 5.0); // the oldest went
    FormVelocity->close();
    // Closing deletes the window later, from the event loop, so the test must let events run until
    // the pointer clears.
    EXPECT_TRUE(QTest::qWaitFor([] { return FormVelocity.isNull(); }, 5000));

    FormDrumGraph = new TFormDrumGraph;
    FormDrumGraph->AddPoint(1234, t0);
    FormDrumGraph->ShowPointInfo(0, 300, 100);
    EXPECT_EQ(FormDrumGraph->LabelInfo->text(), QString::fromUtf8(" Скорость \n   1234"));
    // A direct delete clears the pointer at once, with no event loop needed.
    delete FormDrumGraph.data();
    EXPECT_TRUE(FormDrumGraph.isNull());
}

TEST(Charts, PopupCopiesThePictureOnAGradient)
{
    TFormVelocity w;
    w.resize(400, 300);
    w.show();
    ASSERT_EQ(w.PopupMenu1->actions().size(), 3);
    EXPECT_EQ(w.pmBMP->text(), QString::fromUtf8("Копировать картинку BMP в буфер обмена"));
    EXPECT_EQ(w.pmWMF->text(), QString::fromUtf8("Копировать картинку WMF в буфер обмена"));
    EXPECT_EQ(w.pmEMF->text(), QString::fromUtf8("Копировать картинку EMF в буфер обмена"));
    EXPECT_NE(w.Chart->backgroundBrush().gradient(), nullptr);
    QClipboard *clipboard = QApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    w.pmBMP->trigger();
    const QMimeData *bitmap = clipboard->mimeData();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->hasImage());
    // The BMP item offers a bitmap alone; the EMF item below adds an SVG copy beside the image.
    EXPECT_FALSE(bitmap->hasFormat("image/svg+xml"));
    w.pmEMF->trigger();
    // The clipboard's data is fetched again after each copy, because the pointer from before
    // belongs to content that has been replaced.
    const QMimeData *vector = clipboard->mimeData();
    ASSERT_NE(vector, nullptr);
    EXPECT_TRUE(vector->hasImage());
    EXPECT_TRUE(vector->data("image/svg+xml").contains("<svg"));
}

TEST(Charts, NearestPointWithinTheRadius)
{
    const QList<QPointF> drawn{{10, 10}, {20, 10}, {40, 40}};
    struct Case {
        QPointF At;
        int Index;
    };
    // The radius of 6 is inclusive. {14,10} is 4 from the first point and 6 from the second, so
    // the first wins; {16,10} is the reverse. {20,16} is exactly 6 away and counts, {20,17} is 7
    // away and does not. {44,44} lies 5.7 from the last point.
    const Case cases[] = {{{10, 10}, 0}, {{14, 10}, 0}, {{16, 10}, 1}, {{20, 16}, 1}, {{20, 17}, -1},
                          {{30, 30}, -1}, {{44, 44}, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(NearestPointIndex(drawn, c.At, 6), c.Index) << c.At.x() << "," << c.At.y();
    // With no points the answer is the same -1 as for a miss, so a caller needs one check.
    EXPECT_EQ(NearestPointIndex({}, {0, 0}, 6), -1);
}

// Clicks as the engineer makes them: near a point (not on it exactly) the value
// shows; a click on empty chart shows nothing; moving the mouse hides the label.
TEST(Charts, AClickNearAPointShowsItsValueAndAMoveHidesIt)
{
    struct Case {
        bool Drum;
        double Value;
        const char *Shown;
    };
    const Case cases[] = {{false, 0.5, " Скорость \n   0,50 м/c  "}, {true, 1234, " Скорость \n   1234"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Shown);
        std::unique_ptr<TChartWindow> w;
        const QDateTime t0 = QDateTime::currentDateTime();
        if (c.Drum) {
            auto *d = new TFormDrumGraph;
            d->AddPoint(10, t0);
            // The point under test is the middle one, at 5 of 10 seconds, which keeps it away from
            // the left and right ends of the chart.
            d->AddPoint(static_cast<int>(c.Value), t0.addSecs(5));
            d->AddPoint(20, t0.addSecs(10));
            w.reset(d);
        } else {
            auto *v = new TFormVelocity;
            v->AddPoint(-1.0f, t0);
            v->AddPoint(static_cast<float>(c.Value), t0.addSecs(5));
            v->AddPoint(1.0f, t0.addSecs(10));
            w.reset(v);
        }
        // The unique_ptr owns the window here, so a close must not delete it as well.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(700, 400);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
        QWidget *viewport = w->ChartView->viewport();
        const QPoint at = w->PointPosition(1).toPoint();
        // A point outside the viewport would make the clicks below meaningless, so the test stops
        // here in that case.
        ASSERT_TRUE(viewport->rect().contains(at));

        // The click is 3 right and 2 up, about 3.6 pixels from the point, so it needs the
        // nearest-point search to hit.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at + QPoint(3, -2));
        EXPECT_TRUE(w->LabelInfo->isVisible());
        EXPECT_EQ(w->LabelInfo->text(), QString::fromUtf8(c.Shown));
        // The pointer's move reaches the window through the X server, a moment later.
        QTest::mouseMove(viewport, at + QPoint(40, 40));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->LabelInfo->isVisible(); }, 5000))
            << "the value still shows after the move";
        // Half-way between two points, far from both.
        const QPoint between = ((w->PointPosition(1) + w->PointPosition(2)) / 2).toPoint() + QPoint(0, 30);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, between);
        // The move has already hidden the label, so this shows that a click on an empty place does
        // not bring it back.
        EXPECT_FALSE(w->LabelInfo->isVisible());
    }
}

namespace
{
// The texts drawn at the points: over the plot, not the axes' labels beside and below it.
std::vector<devicesetuptest::PaintedText> PointLabels(TChartWindow &w)
{
    // Adding points can leave layout and repaint work queued; it has to run before positions are
    // measured.
    QCoreApplication::processEvents();
    // The plot area is in the chart's own coordinates. It goes through the scene into the view's
    // coordinates, the ones the painted texts are compared in.
    const QRectF plot = w.ChartView->mapFromScene(w.Chart->mapToScene(w.Chart->plotArea())).boundingRect();
    std::vector<devicesetuptest::PaintedText> out;
    // The filter has no upper edge: a label pushed above the plot still counts, while the texts
    // below the plot and beside it fall out.
    for (const devicesetuptest::PaintedText &t : devicesetuptest::PaintedTexts(w.ChartView->viewport()))
        if (t.rect.center().x() >= plot.left() && t.rect.center().x() <= plot.right() &&
            t.rect.center().y() < plot.bottom())
            out.push_back(t);
    return out;
}

// Every label lies whole in the chart's view, and no two cover each other.
void ExpectApartAndWhole(TChartWindow &w, const std::vector<devicesetuptest::PaintedText> &labels)
{
    const QRectF view = w.ChartView->viewport()->rect();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(view.contains(labels[i].rect))
            << labels[i].text.toStdString() << " cut at " << labels[i].rect.x() << "," << labels[i].rect.y();
        // Starting at i + 1 compares each pair once and never a label with itself. Rectangles that
        // only touch at an edge do not count as overlapping.
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].rect.intersects(labels[j].rect))
                << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
    }
}
} // namespace

// The speed chart's labels carry the decimals its axis shows: one for -3..3, two for the
// gripper's -1.5..1.5; points closer than a label's width share one label, the newest.
TEST(Charts, PointLabelsAreRoundedLikeTheAxisAndKeptApart)
{
    struct Case {
        double low, high;
        std::vector<float> far; // points 5 s apart
        std::set<std::string> shown;
    };
    const Case cases[] = {
        {-3, 3, {-0.250748f, 1.2345f, 0.8f}, {"-0,3", "1,2", "0,8"}},
        {-1.5, 1.5, {-0.250748f, 1.2345f, 0.8f}, {"-0,25", "1,23", "0,80"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.high);
        TFormVelocity w;
        // The range is the only thing that differs between the two cases, so it alone must decide
        // the decimals: -0.250748 reads -0,3 in the wide range and -0,25 in the narrow one.
        w.SetLeftRange(c.low, c.high);
        w.resize(700, 400);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
        const QDateTime t0 = QDateTime::currentDateTime();
        for (std::size_t i = 0; i < c.far.size(); ++i)
            w.AddPoint(c.far[i], t0.addSecs(static_cast<int>(5 * i)));
        // A set ignores the drawing order and merges equal texts, so this checks which values
        // appear, not how often.
        std::set<std::string> shown;
        for (const auto &t : PointLabels(w))
            shown.insert(t.text.toStdString());
        EXPECT_EQ(shown, c.shown);
        // A poll every 100 ms for 10 s more: a hundred points far closer than a label is wide.
        const QDateTime t1 = t0.addSecs(static_cast<int>(5 * c.far.size()));
        for (int i = 0; i < 100; ++i)
            w.AddPoint(0.1f * static_cast<float>(i % 7) - 0.3f, t1.addMSecs(100 * i));
        const auto labels = PointLabels(w);
        // The lower bound catches a chart that hides nearly all its labels. The upper one, 60
        // against 103 points, proves that crowded points do share labels.
        EXPECT_GE(labels.size(), 3u);
        EXPECT_LT(labels.size(), 60u);
        ExpectApartAndWhole(w, labels);
    }
}

// While the drum chart runs, each new count stands at its right edge and, as the range
// widens, at its top: its label stays whole.
TEST(Charts, TheDrumChartsLabelsStayWholeWhileItRuns)
{
    TFormDrumGraph w;
    w.resize(700, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    const QDateTime t0 = QDateTime::currentDateTime();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // The counts rise from 1000 to 3750, so each new point is both the latest and the highest
        // and lands in the corner where a label is most easily cut.
        const int pulses = 1000 + 250 * i;
        w.AddPoint(pulses, t0.addSecs(i));
        const auto labels = PointLabels(w);
        // The newest count must keep its own label even when older neighbours have to give theirs
        // up.
        bool newest = false;
        for (const auto &t : labels)
            newest = newest || t.text == QString::number(pulses);
        EXPECT_TRUE(newest) << "the newest count has no label";
        ExpectApartAndWhole(w, labels);
        // EXPECT does not end the loop, so one bad step would otherwise repeat its message for the
        // remaining ones.
        if (::testing::Test::HasFailure())
            break;
    }
}

// The speed chart marks its points with squares, the drum chart with circles of
// 5 pixels; both label their points.
TEST(Charts, PointShapesAndLabels)
{
    TFormVelocity speed;
    TFormDrumGraph drum;
    // The casts give both windows their common base type, without which the braced list has no
    // single element type.
    for (TChartWindow *w : {static_cast<TChartWindow *>(&speed), static_cast<TChartWindow *>(&drum)}) {
        w->resize(700, 400);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vexa3::test::WindowWaitMs));
    }
    speed.AddPoint(0.5f);
    drum.AddPoint(1234);
    // One point must give exactly one label. The size is asserted first because the next line
    // reads element 0.
    ASSERT_EQ(PointLabels(speed).size(), 1u);
    EXPECT_EQ(PointLabels(speed)[0].text, QString::fromUtf8("0,5"));
    ASSERT_EQ(PointLabels(drum).size(), 1u);
    EXPECT_EQ(PointLabels(drum)[0].text, QString::fromUtf8("1234"));
    EXPECT_EQ(drum.Series1->markerSize(), 5.0);
    // The marker is checked as an image, so shape and colour are read from pixels, not from a
    // setting.
    const QImage square = speed.Series1->lightMarker();
    const QImage circle = drum.Series1->lightMarker();
    ASSERT_FALSE(square.isNull());
    ASSERT_EQ(circle.size(), QSize(5, 5));
    // A filled corner in the marker's blue marks the square.
    EXPECT_EQ(square.pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_LT(circle.pixelColor(0, 0).alpha(), 128); // a square would fill its corner
    // In a 5 by 5 image the pixels run from 0 to 4, so (2, 2) is the centre, which the circle must
    // fill.
    EXPECT_EQ(circle.pixelColor(2, 2), QColor(0, 0, 255));
}

// Every control of both charts as the engineer works them: the three speed buttons, the
// chart's pop-up menu opened with a right click, then each way to close ("Закрыть", Enter, Esc).
TEST(Charts, EveryControlAsTheEngineerWorksIt)
{
    using devicesetuptest::ControlRow;
    const auto noRequests = [](const char *) { return 0; };
    // Returns the click as an action for later, so building the table of rows presses nothing.
    const auto clicked = [](QAbstractButton *b) { return std::function<void()>([b] { QTest::mouseClick(b, Qt::LeftButton); }); };
    // The clipboard holds the chart's picture, with its SVG copy or without.
    const auto copied = [](bool svg) {
        return [svg](int) {
            const QMimeData *data = QApplication::clipboard()->mimeData();
            // Comparing the format's presence with svg checks both ways: a missing SVG fails the
            // vector items and an extra one fails the BMP item.
            const bool ok = data != nullptr && data->hasImage() && data->hasFormat("image/svg+xml") == svg;
            // Emptying the clipboard keeps the next copy row from passing on the picture this one
            // left.
            QApplication::clipboard()->clear();
            return ok;
        };
    };
    for (bool drum : {false, true}) {
        SCOPED_TRACE(drum ? "drum" : "speed");
        const QDateTime t0 = QDateTime::currentDateTime();
        // A value as its feeder gives it.
        const auto add = [drum](double value, const QDateTime &at) {
            if (drum)
                FormDrumGraph->AddPoint(static_cast<int>(value), at);
            else
                FormVelocity->AddPoint(static_cast<float>(value), at);
        };
        // Sets the global pointer that add and gone read, and starts the window with two points.
        // The counts expected in the rows build on these two.
        const auto open = [drum, t0, add]() -> TChartWindow * {
            TChartWindow *w = drum ? static_cast<TChartWindow *>(FormDrumGraph = new TFormDrumGraph)
                                   : static_cast<TChartWindow *>(FormVelocity = new TFormVelocity);
            add(1, t0);
            add(2, t0.addSecs(1));
            w->resize(600, 400);
            w->show();
            return w;
        };
        // Closing deletes the window from the event loop, so this waits up to 5 seconds for the
        // global pointer to clear. The int is unused and is there to fit the rows' check.
        const auto gone = [drum](int) {
            return QTest::qWaitFor([drum] { return drum ? FormDrumGraph.isNull() : FormVelocity.isNull(); }, 5000);
        };
        TChartWindow *w = open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vexa3::test::WindowWaitMs));
        QWidget *chart = w->ChartView->viewport();
        // The right click lands at (20, 20) in the chart's viewport. The inner lambda returns
        // nothing, which ASSERT requires.
        const auto popup = [chart](const char *item) {
            return [chart, item] {
                ASSERT_TRUE(vexa3::test::RightClickChoose(chart, QString::fromUtf8(item), QPoint(20, 20)));
            };
        };
        // A new chart is already running, so there is nothing to resume until it has been stopped.
        EXPECT_FALSE(w->SpeedButtonGo->isEnabled());
        // The rows depend on their order, since they share one window. It starts with 2 points,
        // drops one while stopped and stays at 2, takes one after resuming for 3, and is cleared
        // to 0. The closing row must be last because it destroys the window the others point to.
        const std::vector<ControlRow> rows = {
            {"Остановить", clicked(w->SpeedButtonStop), nullptr,
             [w, t0, add](int) {
                 add(3, t0.addSecs(2)); // dropped while paused
                 // Stop and resume are enabled in turn, so both buttons are checked together with
                 // the count.
                 return !w->SpeedButtonStop->isEnabled() && w->SpeedButtonGo->isEnabled() && w->PointCount() == 2;
             }},
            {"Продолжить график", clicked(w->SpeedButtonGo), nullptr,
             [w, t0, add](int) {
                 add(4, t0.addSecs(3));
                 return w->SpeedButtonStop->isEnabled() && !w->SpeedButtonGo->isEnabled() && w->PointCount() == 3;
             }},
            {"Очистить график", clicked(w->SpeedButtonClear), nullptr, [w](int) { return w->PointCount() == 0; }},
            {"Копировать картинку BMP", popup("Копировать картинку BMP в буфер обмена"), nullptr, copied(false)},
            {"Копировать картинку WMF", popup("Копировать картинку WMF в буфер обмена"), nullptr, copied(true)},
            {"Копировать картинку EMF", popup("Копировать картинку EMF в буфер обмена"), nullptr, copied(true)},
            {"Закрыть", clicked(w->ButtonClose), nullptr, gone},
        };
        devicesetuptest::RunControlRows(rows, [] { return true; }, noRequests);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            // The window before this one has been deleted by its close, so each key needs a fresh
            // one.
            TChartWindow *again = open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(again, vexa3::test::WindowWaitMs));
            // KeyToFocus returns an action, like the ones in the rows; the second pair of brackets
            // runs it.
            devicesetuptest::KeyToFocus(again, key)();
            EXPECT_TRUE(gone(0)) << key;
        }
    }
}
