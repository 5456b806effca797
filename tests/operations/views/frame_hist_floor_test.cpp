// One floor of the stored-state view: the colour rules, the picture by pixels
// that no font draws, positions under the mouse, and the place menu.

#include "base/prompt.h"
#include "hist_world.h"
#include "operations/views/frame_hist_floor.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace
{

// Checks one floor's frame from its colour rules to its menu. The frame draws from a snapshot but
// takes settings and menu edits from a warehouse model, so a changed model shows in the picture
// only after a new snapshot. Pointer tests pass pixels in and expect places back. Menu tests move
// the pointer, open the menu and trigger an item; the frame then edits the model itself and
// reports it, or, when the owner has installed a request handler, only passes the request on.
TEST(HistCellColour, OneTableOfNumbersPositionsAndFlags)
{
    SETUP_PARAMS setup;
    setup.SetDefaults();
    setup.UseOperative = true;
    WAREHOUSE_HISTORY s;
    ASSERT_TRUE(s.Resize(3, 4, 1));
    const QColor owner(1, 2, 3);
    // Place y 0 is operative and y 3 is not; 12 counts as an operative number and 60 as an
    // ordinary one. The order of precedence is the owner's colour, then a problem, then whether
    // number and place agree.
    const struct {
        int y, number, problem;
        QColor ownerColour, expected;
    } cases[] = {
        {0, -1, 0, {}, {255, 255, 255}},     // not in use
        {0, 0, 0, {}, {170, 255, 170}},      // operative, empty
        {0, 12, 0, {}, {255, 160, 66}},      // operative, operative number
        {0, 60, 0, {}, {255, 94, 94}},       // operative place, ordinary number
        {3, 0, 0, {}, {210, 255, 210}},      // ordinary, empty
        {3, 60, 0, {}, {255, 191, 128}},     // ordinary, ordinary number
        {3, 12, 0, {}, {255, 94, 94}},       // ordinary place, operative number
        {3, 60, 1, {}, {255, 0, 0}},         // problem wins over the number
        {3, 12, 1, {}, {255, 0, 0}},         // and over a mismatch
        {3, -1, 0, owner, owner},            // the owner's colour wins over everything
        {0, 60, 1, owner, owner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " n " << c.number);
        // The cases share cells, so number and problem are both written each time; otherwise a
        // problem from an earlier case would leak into the next.
        s.Cargo[s.IndexOf(1, c.y, 0)] = CARGO_INFO(c.number, 0);
        s.Problem[s.IndexOf(1, c.y, 0)] = c.problem;
        EXPECT_EQ(HistCellColour(s, 1, c.y, 0, setup, c.ownerColour), c.expected);
    }
    // Without the operative zone no number is out of place.
    setup.UseOperative = false;
    // The last case left a problem on this very cell, which would paint it red and hide the rule
    // tested here.
    s.Problem[s.IndexOf(1, 0, 0)] = 0;
    s.Cargo[s.IndexOf(1, 0, 0)] = CARGO_INFO(12, 0);
    EXPECT_EQ(HistCellColour(s, 1, 0, 0, setup), QColor(255, 191, 128));
}

// Keeps a model, a snapshot of it and the frame that draws the snapshot. The member order matters:
// the frame goes first on destruction, before the snapshot it points to and before the parent
// widget, which would otherwise delete it a second time.
struct FrameTest : ::testing::Test {
    HistWorld w;
    WAREHOUSE_HISTORY snap;
    std::unique_ptr<TFrameHistFloor> frame;

    void SetUp() override { Make(0); }
    void Make(int floor)
    {
        // A new frame starts without the cursor, colours and callbacks set on the old one.
        frame = std::make_unique<TFrameHistFloor>(&w.parent, w.model, floor);
        Show();
    }
    void Show()
    {
        // Call this again after changing the model, or the picture keeps the old state.
        snap.TakeSnapshot(w.model);
        frame->SetData(&snap);
    }
    // A pixel of cell (x, y) near its left edge, clear of any text.
    QColor Edge(const QImage &img, int x, int y, int row = 2) { return PixelAt(img, CellLeft(x) + 3, CellTop(y) + row); }
};

TEST_F(FrameTest, PaintsCellsOutlinesAndCrosses)
{
    w.Place(1, 1, 0).SetCargo(7, 0);
    w.Place(2, 0, 0).Kind = PALETA::KindUnused;
    Show();
    // One pixel more than the cells need each way, 161 by 91 here; the extra column and row belong
    // to no cell.
    EXPECT_EQ(frame->size(), QSize(4 * 40 + 1, 3 * 30 + 1));
    QImage img = frame->Render();
    // Row 2 is darker by 6, so the light green (210, 255, 210) is expected as (204, 249, 204).
    EXPECT_EQ(Edge(img, 0, 0), GradientRow(QColor(210, 255, 210), 2));
    EXPECT_EQ(Edge(img, 1, 1), GradientRow(QColor(255, 191, 128), 2));
    EXPECT_EQ(PixelAt(img, CellLeft(0) + 1, CellTop(0) + 10), QColor(0, 0, 0)); // black outline
    EXPECT_EQ(PixelAt(img, CellLeft(1), CellTop(0) + 10), QColor(255, 255, 255)); // white between cells
    // Not in use: white, crossed.
    EXPECT_EQ(Edge(img, 2, 0, 8), GradientRow(QColor(255, 255, 255), 8));
    // The middle of the cell, where the strokes of the cross meet.
    EXPECT_EQ(PixelAt(img, CellLeft(2) + 20, CellTop(0) + 14), QColor(0, 0, 0));

    // Cursor (4 px) and marker (3 px) outlines; the marker is tested last and wins.
    frame->SetCursorColour(QColor(255, 0, 0));
    // The two colours differ so that a pixel shared by both outlines tells which one was drawn on
    // top.
    frame->SetMarkerColour(QColor(255, 0, 255));
    frame->SetCursor(WHPOS(0, 2, 0));
    frame->SetMarker(WHPOS(1, 1, 0));
    img = frame->Render();
    // Column 4 lies inside the cursor's 4 px outline but would be outside the marker's 3 px one,
    // so this also checks the width.
    EXPECT_EQ(PixelAt(img, CellLeft(0) + 4, CellTop(2) + 15), QColor(255, 0, 0));
    EXPECT_EQ(PixelAt(img, CellLeft(1) + 3, CellTop(1) + 15), QColor(255, 0, 255));
    EXPECT_EQ(PixelAt(img, CellLeft(1) + 5, CellTop(1) + 15), QColor(255, 191, 128)); // plain fill inside
    // Puts the cursor on the marked cell; column 3 belongs to both outlines and has to stay in the
    // marker's colour.
    frame->SetCursor(WHPOS(1, 1, 0));
    EXPECT_EQ(PixelAt(frame->Render(), CellLeft(1) + 3, CellTop(1) + 15), QColor(255, 0, 255));
    // The snapshot's event place is outlined red.
    snap.EventLoc = WHPOS(3, 2, 0);
    // No SetData call is needed after changing the event place, because the frame keeps a pointer
    // to the snapshot and reads it while painting.
    EXPECT_EQ(PixelAt(frame->Render(), CellLeft(3) + 4, CellTop(2) + 15), QColor(255, 0, 0));
}

TEST_F(FrameTest, NoSnapshotOrAnotherFloorIsABlankFrame)
{
    frame->SetData(nullptr);
    QImage img = frame->Render();
    EXPECT_EQ(PixelAt(img, 0, 0), QColor(0, 0, 0));
    EXPECT_EQ(PixelAt(img, 20, 20), QColor(255, 255, 255));
    // Make also hands over the snapshot, which has two floors, so floor 5 has no data to draw.
    // Positions still resolve, with the frame's own floor number as z.
    Make(5); // a floor the snapshot does not have
    img = frame->Render();
    EXPECT_EQ(PixelAt(img, 20, 20), QColor(255, 255, 255));
    EXPECT_EQ(frame->PositionAt(20, 20), WHPOS(0, 0, 5));
}

TEST_F(FrameTest, ALargerSnapshotIsDrawnWithinTheLayoutsColours)
{
    // Colour and mark are set while the grid is 4 by 3. They have to stay on their cells when the
    // snapshot grows to 9 by 7, and cells outside the old grid have to read as unset.
    frame->SetCellColour(1, 1, QColor(9, 9, 9));
    frame->SetCellMark(3, 2, 40);
    SETUP_PARAMS bigSetup;
    bigSetup.SetDefaults();
    bigSetup.UseOperative = false;
    WAREHOUSE big(&bigSetup);
    big.Build(9, 7, 1);
    big.GetPlace(WHPOS(8, 6, 0))->SetCargo(3, 0);
    snap.TakeSnapshot(big);
    frame->SetData(&snap);
    EXPECT_EQ(frame->size(), QSize(9 * 40 + 1, 7 * 30 + 1));
    const QImage img = frame->Render();
    EXPECT_EQ(Edge(img, 8, 6), GradientRow(QColor(255, 191, 128), 2));
    // The owner's colour is shaded like any other: 9 less 6 gives 3 in each channel.
    EXPECT_EQ(Edge(img, 1, 1), GradientRow(QColor(9, 9, 9), 2));
    // An untouched cell outside the first grid; a colour looked up with the wrong row length could
    // turn up in a cell such as this.
    EXPECT_EQ(Edge(img, 7, 5), GradientRow(QColor(210, 255, 210), 2));
    EXPECT_EQ(frame->GetCellMark(8, 6), 0);
    EXPECT_EQ(frame->GetCellMark(3, 2), 40);
    EXPECT_EQ(frame->PositionAt(8 * 40 + 5, 6 * 30 + 5), WHPOS(8, 6, 0));
    // A smaller one as well.
    big.Build(1, 1, 1);
    // Shrinking to a single cell leaves the stored colour and mark outside the drawn grid, and
    // they must not disturb it.
    snap.TakeSnapshot(big);
    frame->SetData(&snap);
    EXPECT_EQ(PixelAt(frame->Render(), 3, 3), GradientRow(QColor(210, 255, 210), 2));
}

TEST_F(FrameTest, PositionsUnderThePointer)
{
    EXPECT_EQ(frame->PositionAt(0, 0), WHPOS(0, 0, 0));
    // 85 / 40 and 65 / 30 both round down to 2.
    EXPECT_EQ(frame->PositionAt(85, 65), WHPOS(2, 2, 0));
    EXPECT_EQ(frame->PositionAt(160, 45), WHPOS()); // the last pixel column is no cell
    w.setup.LeftVersion = true;
    frame->SetData(&snap);
    // Place 0 is the bottom cell: drawn there and hit there.
    w.Place(0, 0, 0).SetCargo(5, 0);
    Show();
    // The frame is 91 high, so this is row 86, inside the lowest cell.
    const int bottom = frame->height() - 5;
    EXPECT_EQ(frame->PositionAt(10, bottom), WHPOS(0, 0, 0));
    EXPECT_EQ(frame->PositionAt(10, 5), WHPOS(0, 2, 0));
    const QImage img = frame->Render();
    // Top row of the lowest of three cells, 61. In general place y starts at (rows - y) * 30 - 29
    // when the order is reversed.
    const int r = 3 * 30 - 29;
    EXPECT_EQ(PixelAt(img, 3, r + 2), GradientRow(QColor(255, 191, 128), 2));
    EXPECT_EQ(PixelAt(img, 3, 3), GradientRow(QColor(210, 255, 210), 2));
    WHPOS pressed;
    frame->SetOnCellPressed([&](QWidget *, const WHPOS &p) { pressed = p; });
    // A press has two effects: the owner's callback gets the place, and the frame moves its own
    // cursor there.
    frame->PaintBox1MouseDown(Qt::LeftButton, 10, bottom);
    EXPECT_EQ(pressed, WHPOS(0, 0, 0));
    EXPECT_EQ(frame->Cursor(), WHPOS(0, 0, 0));
}

TEST_F(FrameTest, HintsNameTheRowAndThePlace)
{
    // Pixel (85, 35) is place (2, 1); the hint counts from one and so says row 3, place 2.
    frame->PaintBox1MouseMove(85, 35);
    EXPECT_EQ(frame->PaintBox1->toolTip(), QString("Ряд 3\nМесто 2"));
    // The hint reads the setting at each move, so no new snapshot is needed for the extra line.
    w.setup.UseOperative = true;
    frame->PaintBox1MouseMove(85, 5);
    EXPECT_EQ(frame->PaintBox1->toolTip(), QString("Ряд 3\nМесто 1\nОперативное"));
    EXPECT_EQ(HistHintText(w.model, WHPOS::Loading2()), QString("Зона погрузки 2"));
    // A place outside the grid gives an empty hint.
    EXPECT_EQ(HistHintText(w.model, WHPOS(9, 9, 0)), QString());
}

// Adds a scripted prompt and a list of the places the frame reports as edited. No request handler
// is installed, so by default the frame changes the model itself.
struct MenuTest : FrameTest {
    TScriptedPrompt prompt;
    std::vector<WHPOS> edited;

    void SetUp() override
    {
        // The base set-up creates the frame, so it has to run before the callbacks are attached.
        FrameTest::SetUp();
        frame->SetOnCargoEdited([this](const WHPOS &p) { edited.push_back(p); });
        frame->EnablePopup(true);
    }
    // Opens the menu over cell (x, y).
    void OpenAt(int x, int y)
    {
        frame->PaintBox1MouseMove(x * 40 + 10, y * 30 + 10);
        frame->PopupMenu1Popup();
    }
};

TEST_F(MenuTest, TypedNumbersAreCheckedBeforeTheyAreSet)
{
    w.Place(0, 0, 0).SetCargo(5, 100);
    w.Place(1, 0, 0).SetCargo(8, 200);
    w.model.Loading1.SetCargo(9, 0);
    OpenAt(1, 0);
    prompt.PushText("abc"); // no number reads 0, which needs no check
    frame->pmCargoNumber->trigger();
    EXPECT_EQ(w.Place(1, 0, 0).Cargo.Number.Load(), 0);
    EXPECT_EQ(w.Place(1, 0, 0).Cargo.Weight.Load(), 200);
    EXPECT_EQ(edited, std::vector<WHPOS>{WHPOS(1, 0, 0)});

    // The box field is the start of the expected message, or null where the number is refused
    // without one.
    const struct {
        const char *typed;
        bool confirm;
        const char *box;
    } refused[] = {
        {"5", false, "Такой груз есть на этаже 1 в ряду 1..."},
        {"9", false, "Такой груз находится в зоне погрузки..."},
        {"100000", false, "Слишком большой номер груза!"},
        {"-3", false, nullptr},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.typed);
        const size_t asked = prompt.History().size();
        OpenAt(1, 0);
        prompt.PushText(c.typed);
        // The message for a number that is too large is answered by a button, the others by a
        // dialog result.
        if (c.box && std::string(c.typed) == "100000")
            prompt.PushClick("sBitBtnCancel");
        else if (c.box)
            prompt.PushResult(QDialog::Accepted);
        frame->pmCargoNumber->trigger();
        // The place keeps the 0 that "abc" left, whatever the reason for the refusal.
        EXPECT_EQ(w.Place(1, 0, 0).Cargo.Number.Load(), 0);
        if (c.box) {
            EXPECT_TRUE(prompt.History().back().text.startsWith(QString::fromUtf8(c.box)));
        }
        // The number question counts as one prompt and the message as a second, so -3 adds only
        // one.
        EXPECT_EQ(prompt.History().size(), asked + (c.box ? 2 : 1));
    }
    // Still only the "abc" edit: a refused number is not reported to the owner.
    EXPECT_EQ(edited.size(), 1u);
    OpenAt(1, 0);
    prompt.PushText("12");
    frame->pmCargoNumber->trigger();
    EXPECT_EQ(w.Place(1, 0, 0).Cargo.Number.Load(), 12);
    EXPECT_EQ(edited.size(), 2u);
}

TEST_F(MenuTest, NoCargoCargoAndProblem)
{
    w.Place(2, 1, 0).SetCargo(5, 100);
    OpenAt(2, 1);
    frame->pmNoCargo->trigger();
    EXPECT_EQ(w.Place(2, 1, 0).Cargo.Number.Load(), 0);
    EXPECT_EQ(w.Place(2, 1, 0).Cargo.Weight.Load(), 0);
    OpenAt(2, 1);
    // Read before the trigger, because placing the cargo uses the number up and the next call
    // would give another.
    const int next = w.model.NextFreeCargoNumber();
    ASSERT_GT(next, 0);
    frame->pmCargo->trigger();
    EXPECT_EQ(w.Place(2, 1, 0).Cargo.Number.Load(), next);
    OpenAt(3, 2);
    EXPECT_TRUE(frame->pmProblem->isEnabled());
    EXPECT_FALSE(frame->pmProblem->isChecked());
    frame->pmProblem->trigger();
    EXPECT_EQ(w.Place(3, 2, 0).Problem.Load(), 1);
    EXPECT_EQ(edited.size(), 3u);
    // Off the grid the items do nothing.
    frame->PaintBox1MouseMove(160, 10);
    frame->PopupMenu1Popup();
    EXPECT_FALSE(frame->pmProblem->isEnabled());
    EXPECT_FALSE(frame->pmNoCargo->isEnabled());
    // Called directly, since a disabled action ignores trigger(); the handler has to check the
    // place for itself.
    frame->pmNoCargoClick();
    EXPECT_EQ(edited.size(), 3u);
}

TEST_F(MenuTest, AnEditRequestLeavesTheEditingToTheOwner)
{
    std::vector<std::pair<int, WHPOS>> asked;
    // Codes 0, 1 and 2 stand for removing cargo, placing cargo and typing a number; 3 asks to set
    // the problem mark and 4 to clear it.
    frame->SetOnCargoEditRequest([&](int code, const WHPOS &p) { asked.emplace_back(code, p); });
    w.Place(1, 2, 0).SetCargo(5, 0);
    OpenAt(1, 2);
    frame->pmNoCargo->trigger();
    frame->pmCargo->trigger();
    frame->pmCargoNumber->trigger();
    // The problem mark too: the item shows what the place holds until the owner changes it.
    frame->pmProblem->trigger();
    // Triggering flips a checkable item, so the frame has to put the tick back to match the
    // unchanged model.
    EXPECT_FALSE(frame->pmProblem->isChecked());
    w.Place(1, 2, 0).Problem = 1;
    OpenAt(1, 2);
    frame->pmProblem->trigger();
    EXPECT_TRUE(frame->pmProblem->isChecked());
    EXPECT_EQ(asked, (std::vector<std::pair<int, WHPOS>>{
                         {0, WHPOS(1, 2, 0)}, {1, WHPOS(1, 2, 0)}, {2, WHPOS(1, 2, 0)}, {3, WHPOS(1, 2, 0)},
                         {4, WHPOS(1, 2, 0)}}));
    EXPECT_EQ(w.Place(1, 2, 0).Cargo.Number.Load(), 5);
    EXPECT_EQ(w.Place(1, 2, 0).Problem.Load(), 1);
    EXPECT_TRUE(edited.empty());
    // Even the typed number raises no prompt here; asking for it is left to the owner.
    EXPECT_TRUE(prompt.History().empty());
}

TEST_F(MenuTest, TheLiveModelIsEditedOnlyThroughItsOwner)
{
    // Rebuilds the program's global warehouse, which outlives this test.
    WareHouse.Build(2, 2, 1);
    TFrameHistFloor live(&w.parent, WareHouse, 0);
    WAREHOUSE_HISTORY s;
    s.TakeSnapshot(WareHouse);
    live.SetData(&s);
    PALETA *p = WareHouse.GetPlace(WHPOS(0, 0, 0));
    ASSERT_NE(p, nullptr);
    const int before = p->Cargo.Number;
    live.PaintBox1MouseMove(10, 10);
    live.PopupMenu1Popup();
    EXPECT_FALSE(live.pmCargo->isEnabled());
    EXPECT_FALSE(live.pmProblem->isEnabled());
    // The handlers are called past the disabled items to show that they refuse the global model on
    // their own.
    live.pmCargoClick();
    live.pmNoCargoClick();
    // Sets the tick by hand, as a real click would, so the handler sees a request to mark the
    // place.
    live.pmProblem->setChecked(true);
    live.pmProblemClick();
    EXPECT_EQ(p->Cargo.Number.Load(), before);
    EXPECT_EQ(p->Problem.Load(), 0);
    int requests = 0;
    live.SetOnCargoEditRequest([&](int, const WHPOS &) { ++requests; });
    // The menu has to be opened again, because items are enabled on opening and the request
    // handler has only now been installed.
    live.PopupMenu1Popup();
    EXPECT_TRUE(live.pmCargo->isEnabled());
    live.pmCargo->trigger();
    EXPECT_TRUE(live.pmProblem->isEnabled());
    live.pmProblem->trigger();
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(p->Problem.Load(), 0);
}

TEST_F(MenuTest, CutAndPasteAreOfferedOnlyToAnOwnerThatTakesThem)
{
    OpenAt(0, 0);
    EXPECT_FALSE(frame->pmCut->isVisible());
    EXPECT_FALSE(frame->pmPaste->isVisible());
    std::vector<WHPOS> cut, pasted;
    frame->SetOnCut([&](const WHPOS &p) { cut.push_back(p); });
    frame->SetOnPaste([&](const WHPOS &p) { pasted.push_back(p); });
    // Visibility too is settled on opening, so the new callbacks show only after this second one.
    OpenAt(0, 0);
    EXPECT_TRUE(frame->pmCut->isVisible());
    EXPECT_FALSE(frame->pmCut->isEnabled()); // nothing to cut on an empty place
    frame->pmPaste->trigger();
    EXPECT_EQ(pasted, std::vector<WHPOS>{WHPOS(0, 0, 0)});
    // No new snapshot is taken, yet the cut item becomes enabled: the menu looks at the model, not
    // at the picture.
    w.Place(0, 0, 0).SetCargo(4, 0);
    OpenAt(0, 0);
    EXPECT_TRUE(frame->pmCut->isEnabled());
    frame->pmCut->trigger();
    EXPECT_EQ(cut, std::vector<WHPOS>{WHPOS(0, 0, 0)});
}

} // namespace
