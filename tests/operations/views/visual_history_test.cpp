// The stored-state view as a whole: where its frames go, the indicators, the
// cursor's walk, the cell setters, and the two small editor frames.

#include "hist_world.h"
#include "operations/views/frame_loading_editor.h"
#include "operations/views/frame_set_paleta.h"
#include "operations/views/visual_history.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <gtest/gtest.h>

namespace
{

// Each floor becomes one frame of 161 by 91 pixels here: 4 cells of 40 by 3 cells of 30, plus one
// closing pixel each way. Frames start at x 80, stand 16 apart across and 24 apart down, so the
// columns begin at 80, 257 and 434, and the fourth floor opens a second row at y 139. The caption
// sits 20 pixels above its frame, inside the 24 pixel gap.
TEST(VisualHistory, FourFloorsLayOutAsThreeAndOne)
{
    HistWorld w(4, 3, 4);
    TVisualHistory v(&w.parent, w.model);
    ASSERT_EQ(v.FrameCount(), 4);
    const int fw = 4 * 40 + 1, fh = 3 * 30 + 1;
    const QPoint expected[] = {{80, 24}, {80 + fw + 16, 24}, {80 + 2 * (fw + 16), 24}, {80, fh + 24 + 24}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v.Frame(i)->pos(), expected[i]);
        EXPECT_EQ(v.Frame(i)->CaptionLabel()->pos(), expected[i] - QPoint(0, 20));
        EXPECT_EQ(v.Frame(i)->CaptionLabel()->text(), QString("Этаж %1").arg(i + 1));
        EXPECT_TRUE(v.Frame(i)->objectName().startsWith("FrHistFloor"));
    }
    // Two floors per row after a re-flow; a width below one frame still places one per row.
    v.Arrange(80 + 2 * (fw + 16) + 5);
    EXPECT_EQ(v.Frame(2)->pos(), QPoint(80, fh + 48));
    EXPECT_EQ(v.Frame(3)->pos(), QPoint(80 + fw + 16, fh + 48));
    v.Arrange(10);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.Frame(i)->pos(), QPoint(80, 24 + i * (fh + 24)));

    // Every view names its frames anew, so two can share one parent.
    TVisualHistory other(&w.parent, w.model);
    // Both views are children of the same parent widget, so a fixed object name would make a
    // lookup by name ambiguous.
    EXPECT_NE(other.Frame(0)->objectName(), v.Frame(0)->objectName());
    EXPECT_NE(other.Loading1()->objectName(), v.Loading1()->objectName());
}

TEST(VisualHistory, IndicatorsFollowTheSecondLoadingZone)
{
    HistWorld w;
    {
        // The inner scope destroys the first view before the flag changes. The second view is
        // built afterwards, so the test settles what a view reads at construction and says nothing
        // about a flag changed under a living view.
        TVisualHistory v(&w.parent, w.model);
        EXPECT_EQ(v.Loading1()->pos(), QPoint(8, 24));
        EXPECT_EQ(v.GripperIndicator()->pos(), QPoint(8, 90));
        EXPECT_TRUE(v.Loading2()->isHidden());
        EXPECT_EQ(v.Loading1()->Caption(), QString("Погрузка"));
        EXPECT_EQ(v.GripperIndicator()->Caption(), QString("Захватчик"));
    }
    EXPECT_TRUE(w.parent.findChildren<TFrameLoading *>().isEmpty()); // the view takes its frames along
    w.setup.UseLoading2 = true;
    TVisualHistory v(&w.parent, w.model);
    EXPECT_EQ(v.Loading1()->pos(), QPoint(8, 8));
    EXPECT_EQ(v.Loading2()->pos(), QPoint(8, 74));
    EXPECT_EQ(v.GripperIndicator()->pos(), QPoint(8, 140));
    EXPECT_FALSE(v.Loading2()->isHidden());
    EXPECT_EQ(v.Loading1()->Caption(), QString("Погрузка 1"));
    EXPECT_EQ(v.Loading2()->Caption(), QString("Погрузка 2"));
}

TEST(VisualHistory, SnapshotsFillTheIndicatorsAndNoneClearsThem)
{
    HistWorld w;
    // The three numbers cover different cases: 11 and 13 are ordinary cargo numbers, and -1 has to
    // come out as a question mark instead of a number.
    w.model.Loading1.SetCargo(11, 0);
    w.model.Loading2.SetCargo(-1, 0);
    w.model.Gripper.SetCargo(13, 5);
    TVisualHistory v(&w.parent, w.model);
    WAREHOUSE_HISTORY s;
    s.TakeSnapshot(w.model);
    v.SetData(&s);
    EXPECT_EQ(v.Loading1()->LabelCargoNumber->text(), QString("11"));
    EXPECT_EQ(v.Loading1()->Fill(), QColor(255, 191, 128));
    // Loading2 is filled although the setup leaves the second zone unused, so an indicator's
    // content does not depend on whether it is shown.
    EXPECT_EQ(v.Loading2()->LabelCargoNumber->text(), QString("?"));
    EXPECT_EQ(v.GripperIndicator()->LabelCargoNumber->text(), QString("13"));
    // The frame keeps the snapshot's address, not a copy. The snapshot is declared after the view
    // and so is destroyed before it, which makes the SetData(nullptr) below the point where the
    // view lets go of it.
    EXPECT_EQ(v.Frame(0)->Data(), &s);
    v.SetData(nullptr);
    // The casts bring all three pointers to the common base class, because a braced list in a
    // range-for needs one element type.
    for (TCargoIndicator *i : {static_cast<TCargoIndicator *>(v.Loading1()), static_cast<TCargoIndicator *>(v.Loading2()),
                               static_cast<TCargoIndicator *>(v.GripperIndicator())}) {
        EXPECT_EQ(i->LabelCargoNumber->text(), QString());
        EXPECT_EQ(i->Fill(), QColor(210, 255, 210));
    }
}

TEST(VisualHistory, CursorWalksPlacesRowsAndFloors)
{
    // Two by two by two gives eight places, so the eight steps below go once round the whole
    // warehouse and return to the start.
    HistWorld w(2, 2, 2);
    TVisualHistory v(&w.parent, w.model);
    v.SetCursor(WHPOS(0, 0, 0));
    // The place (y) runs fastest, then the row (x), then the floor (z). From {1, 1, 0} both y and
    // x wrap to 0 and the floor rises to 1; from {1, 1, 1} the walk starts again at {0, 0, 0}.
    const WHPOS walk[] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    for (const WHPOS &p : walk) {
        v.StepCursor();
        EXPECT_EQ(v.GetCursor(), p);
        // The second floor's frame is asked even while the cursor is on the first floor: each step
        // hands it the full position, floor included.
        EXPECT_EQ(v.Frame(1)->Cursor(), p);
    }
    // A press on an indicator makes its zone the cursor (green, 4 pixels) and reports it.
    WHPOS pressed;
    v.SetOnCellClick([&](QWidget *, const WHPOS &p) { pressed = p; });
    v.Loading1()->Shape1MouseDown();
    EXPECT_EQ(pressed, WHPOS::Loading1());
    EXPECT_EQ(v.Loading1()->BorderColour(), QColor(0, 128, 0));
    EXPECT_EQ(v.Loading1()->BorderWidth(), 4);
    // The cursor is either a place or a zone, never both, so moving it to a place has to give the
    // indicator its one pixel border back.
    v.SetCursor(WHPOS(1, 1, 0));
    EXPECT_EQ(v.Loading1()->BorderWidth(), 1);
    EXPECT_EQ(v.GetCursor(), WHPOS(1, 1, 0));
}

TEST(VisualHistory, CellSettersActOnTheirFloorOnly)
{
    HistWorld w(3, 3, 2);
    TVisualHistory v(&w.parent, w.model);
    v.SetCellMark(1, 2, 1, 70);
    v.SetCellColour(1, 2, 1, QColor(1, 1, 1));
    EXPECT_EQ(v.GetCellMark(1, 2, 1), 70);
    EXPECT_EQ(v.GetCellMark(1, 2, 0), 0);
    // A cell without a colour of its own answers with an invalid QColor, which is how the other
    // floor shows it was left alone.
    EXPECT_EQ(v.Frame(1)->CellColour(1, 2), QColor(1, 1, 1));
    EXPECT_FALSE(v.Frame(0)->CellColour(1, 2).isValid());
    v.SetCellMark(5, 0, 1, 9); // outside the grid, or on no floor: ignored
    v.SetCellMark(0, 0, 7, 9);
    // Reading outside the grid or the floors gives 0, the same answer as for a cell without a
    // mark, so callers need no range check first.
    EXPECT_EQ(v.GetCellMark(5, 0, 1), 0);
    EXPECT_EQ(v.GetCellMark(0, 0, 7), 0);
    v.SetMarker(WHPOS(2, 2, 1));
    EXPECT_EQ(v.GetMarker(), WHPOS(2, 2, 1));
    // Setting the cargo-edited closure gives the menus.
    EXPECT_FALSE(v.Frame(0)->PopupEnabled());
    // The closure does nothing. Its mere presence is what switches the popup menus on.
    v.SetOnCargoEdited([](const WHPOS &) {});
    EXPECT_TRUE(v.Frame(0)->PopupEnabled());
    v.HideProblemItem();
    EXPECT_FALSE(v.Frame(1)->pmProblem->isVisible());
}

TEST(FrameLoadingEditor, ReadsTheLeadingInteger)
{
    TFrameLoadingEditor e;
    EXPECT_EQ(e.Edit1->text(), QString("0"));
    EXPECT_EQ(e.Label2->text(), QString("X"));
    e.SetValue(-35);
    EXPECT_EQ(e.GetValue(), -35);
    // Only the first element spells out std::pair; it fixes the element type, and the braced pairs
    // after it convert to that type.
    for (const auto &[typed, value] : {std::pair{"12cm", 12}, {"abc", 0}, {" 7", 7}, {"", 0}}) {
        e.Edit1->setText(QString::fromUtf8(typed));
        EXPECT_EQ(e.GetValue(), value) << typed;
    }
}

// A caption its opener writes shows whole in the frame's 52 pixels, whatever the font; a
// shorter one afterwards gets the frame's own font back.
TEST(FrameLoadingEditor, ACaptionShowsWhole)
{
    QWidget host;
    // The host owns the editor as its child and deletes it, so there is no delete here.
    auto *e = new TFrameLoadingEditor(&host);
    // The caption is measured in a shown window, and processEvents in the loop lets pending layout
    // and font work run before each measurement.
    host.show();
    for (const char *caption : {"Погруз.2", "Подъём.", "Распаковщик", "X"}) {
        e->Label1->setText(QString::fromUtf8(caption));
        QApplication::processEvents();
        EXPECT_LE(e->Label1->fontMetrics().horizontalAdvance(e->Label1->text()), e->Label1->contentsRect().width())
            << caption;
    }
    EXPECT_EQ(e->Label1->font(), e->font());
}

TEST(FrameSetPaleta, UsageItemsSetTheKindAndTell)
{
    // The frame edits this pallet through its pointer, so the pallet is declared first and
    // outlives the frame.
    PALETA p(WHPOS(2, 4, 0));
    p.StopX = 7;
    p.StopY = 9;
    std::vector<QPixmap> images;
    // Each image gets its own red level, 0, 50, 100 and 150, so that one pixel tells which image
    // the frame shows. The red of 50 read below means index 1.
    for (int k = 0; k < 4; ++k) {
        QPixmap pm(48, 32);
        pm.fill(QColor(k * 50, 0, 0));
        images.push_back(pm);
    }
    TFrameSetPaleta f(nullptr, &p, images);
    EXPECT_EQ(f.GetUsage(), PALETA::KindNormal);
    EXPECT_TRUE(f.pmNormal->isChecked());
    PALETA *told = nullptr;
    f.OnUsageChanged = [&](PALETA *q) { told = q; };
    f.pmSeldom->trigger();
    EXPECT_EQ(p.Kind.Load(), PALETA::KindSeldom);
    EXPECT_TRUE(f.pmSeldom->isChecked());
    EXPECT_FALSE(f.pmNormal->isChecked());
    EXPECT_EQ(told, &p);
    EXPECT_EQ(f.Image1->pixmap().toImage().pixelColor(1, 1), QColor(50, 0, 0));
    f.UpdateHint();
    // The hint counts from one while positions count from zero: x 2 reads as row 3 and y 4 as
    // place 5. The stop numbers are printed as they are.
    EXPECT_EQ(f.Image1->toolTip(), QString("Тип: Использовать редко\nРяд = 3   Место = 5\nНомер остановки по X = 7\n"
                                           "Номер остановки по Y = 9"));
    f.SetUsage(7); // no such kind: nothing ticked, no caption
    EXPECT_FALSE(f.pmSeldom->isChecked());
    // The kind's name brings its own line break into the hint, so without a name the row follows
    // "Тип: " on the same line.
    EXPECT_TRUE(f.Hint().startsWith("Тип: Ряд = 3"));
    // With no pallet attached the frame still answers, with 0, instead of reading through the null
    // pointer.
    f.SetPlace(nullptr);
    EXPECT_EQ(f.GetUsage(), 0);
}

} // namespace
