// The warehouse state editor's logic: the copy of the live model, copying by
// count from the reference, the clipboard, finding, `.wh` files and the saved flag.

#include "base/ini_file.h"
#include "hist_world.h"
#include "operations/views/wh_editor.h"
#include "support/temp_dir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

// Each test gets a live model of 4 rows, 3 places and 2 floors and a folder of its own. The
// editors are built inside the tests, after the live model has been filled, because the editor
// takes its copy when it is constructed.
struct EditorTest : ::testing::Test {
    HistWorld live{4, 3, 2};
    vexa3::test::TempDir dir;

    // A `.wh` file of a model of that size, with the pallets given.
    std::string WriteWh(const std::string &name, WHPOS size, std::vector<std::pair<WHPOS, int>> pallets)
    {
        // A model of its own, sharing only the setup record, so writing a file of another size
        // leaves the live model alone.
        WAREHOUSE m(&live.setup);
        m.Build(size.x, size.y, size.z);
        for (auto &[pos, n] : pallets)
            m.GetPlace(pos)->SetCargo(n, 10 * n);
        // The name is appended directly, so dir.path() has to end with its separator.
        const std::string path = dir.path() + name;
        TFastIniFile f(path, true);
        m.SaveCargo(f);
        // A failed save marks the calling test as failed but does not stop it; the path is
        // returned either way.
        EXPECT_TRUE(f.Save());
        return path;
    }
    std::string WriteText(const std::string &name, const std::string &text)
    {
        const std::string path = dir.path() + name;
        // The file closes when this function returns, so the text is on disk before the caller
        // opens the path.
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.c_str());
        return path;
    }
    static int At(WAREHOUSE &m, int x, int y, int z) { return m.GetCargoNumberAt(x, y, z); }
};

TEST_F(EditorTest, OpensOnACopyOfTheLiveModel)
{
    live.Place(1, 2, 1).SetCargo(9, 300);
    live.Place(3, 0, 0).Kind = PALETA::KindUnused;
    WH_EDITOR e(live.model);
    EXPECT_TRUE(e.Saved());
    EXPECT_EQ(e.Working().Size, WHPOS(4, 3, 2));
    EXPECT_EQ(At(e.Working(), 1, 2, 1), 9);
    EXPECT_EQ(e.Working().GetPlace(WHPOS(1, 2, 1))->Cargo.Weight.Load(), 300);
    // The kind of a place travels with the copy as well as the cargo, which the tests on loading
    // files rely on.
    EXPECT_EQ(e.Working().GetPlace(WHPOS(3, 0, 0))->Kind.Load(), PALETA::KindUnused);
    // Editing the copy never touches the live model.
    e.RemoveCargo(WHPOS(1, 2, 1));
    EXPECT_EQ(At(live.model, 1, 2, 1), 9);
    EXPECT_FALSE(e.Saved());
}

TEST_F(EditorTest, PressesCopyFromTheReferenceByCount)
{
    WH_EDITOR e(live.model);
    e.WorkingPress(WHPOS(0, 0, 0), 3); // no reference: only the cursor moves
    EXPECT_EQ(e.WorkingCursor(), WHPOS(0, 0, 0));
    const std::string ref = WriteWh("ref.wh", WHPOS(4, 3, 2), {{{2, 1, 0}, 5}, {{2, 2, 0}, 6}, {{3, 0, 0}, 7}, {{3, 1, 0}, 8}});
    ASSERT_TRUE(e.LoadReference(ref).ok);
    // A reference with no place pressed copies nothing.
    e.WorkingPress(WHPOS(1, 1, 1), 3);
    EXPECT_EQ(At(e.Working(), 1, 1, 1), 0);
    // Moving the working cursor is not an edit, so the saved flag stays up until a pallet is
    // actually copied.
    EXPECT_TRUE(e.Saved());

    e.SetReferenceCursor(WHPOS(2, 1, 0));
    e.WorkingPress(WHPOS(1, 2, 1), 3); // (1,2,1) (2,0,1) (2,1,1) from (2,1,0) (2,2,0) (3,0,0)
    EXPECT_EQ(At(e.Working(), 1, 2, 1), 5);
    EXPECT_EQ(At(e.Working(), 2, 0, 1), 6);
    EXPECT_EQ(At(e.Working(), 2, 1, 1), 7);
    // WriteWh gives each pallet ten times its number as weight, so pallet 7 must arrive with 70:
    // the weight is copied along with the number.
    EXPECT_EQ(e.Working().GetPlace(WHPOS(2, 1, 1))->Cargo.Weight.Load(), 70);
    // The count of three ends the run here, although the reference has a fourth pallet, 8, at
    // (3,1,0).
    EXPECT_EQ(At(e.Working(), 2, 2, 1), 0);
    // Both cursors stop on the place after the last one copied, so another press on the working
    // cursor's place would carry on with pallet 8.
    EXPECT_EQ(e.WorkingCursor(), WHPOS(2, 2, 1));
    EXPECT_EQ(e.ReferenceCursor(), WHPOS(3, 1, 0));
    EXPECT_FALSE(e.Saved());

    e.WorkingPress(WHPOS(0, 0, 0), 0); // a count of 0 copies nothing and leaves the reference cursor
    EXPECT_EQ(At(e.Working(), 0, 0, 0), 0);
    EXPECT_EQ(e.ReferenceCursor(), WHPOS(3, 1, 0));
    EXPECT_EQ(e.WorkingCursor(), WHPOS(0, 0, 0));
}

TEST_F(EditorTest, CutAndPasteExchangeWithTheClipboard)
{
    live.Place(0, 0, 0).SetCargo(3, 30);
    live.Place(1, 0, 0).SetCargo(4, 40);
    WH_EDITOR e(live.model);
    EXPECT_FALSE(e.Paste(WHPOS(2, 0, 0))); // nothing cut yet
    // A refused paste is not an edit and leaves the saved flag as it was.
    EXPECT_TRUE(e.Saved());
    EXPECT_FALSE(e.Cut(WHPOS(2, 0, 0)));   // nothing to cut
    ASSERT_TRUE(e.Cut(WHPOS(0, 0, 0)));
    EXPECT_EQ(At(e.Working(), 0, 0, 0), 0);
    EXPECT_EQ(e.Clipboard().Number.Load(), 3);
    // Trace of the clipboard: the cut puts 3 in it, this paste leaves 3 on the place and takes 4
    // in exchange, weight included. The number and weight always move as a pair.
    ASSERT_TRUE(e.Paste(WHPOS(1, 0, 0))); // onto a pallet: the two change places
    EXPECT_EQ(At(e.Working(), 1, 0, 0), 3);
    EXPECT_EQ(e.Working().GetPlace(WHPOS(1, 0, 0))->Cargo.Weight.Load(), 30);
    EXPECT_EQ(e.Clipboard().Number.Load(), 4);
    EXPECT_EQ(e.Clipboard().Weight.Load(), 40);
    // Pasting onto an empty place is the same exchange: the place's 0 comes back into the
    // clipboard, which is then empty, so the last paste is refused.
    ASSERT_TRUE(e.Paste(WHPOS(2, 2, 1)));
    EXPECT_EQ(At(e.Working(), 2, 2, 1), 4);
    EXPECT_EQ(e.Clipboard().Number.Load(), 0);
    EXPECT_FALSE(e.Paste(WHPOS(3, 2, 1)));
}

TEST_F(EditorTest, FindMovesBothCursors)
{
    live.Place(2, 1, 1).SetCargo(12, 0);
    WH_EDITOR e(live.model);
    // The same number lies at different places in the two models, so each cursor can only be right
    // if its own model was searched.
    ASSERT_TRUE(e.LoadReference(WriteWh("r.wh", WHPOS(4, 3, 2), {{{0, 2, 0}, 12}})).ok);
    e.Find(12);
    EXPECT_EQ(e.WorkingCursor(), WHPOS(2, 1, 1));
    EXPECT_EQ(e.ReferenceCursor(), WHPOS(0, 2, 0));
    e.Find(13);
    // A number found nowhere resets the cursor to a default WHPOS instead of leaving it on the
    // previous find.
    EXPECT_EQ(e.WorkingCursor(), WHPOS());
    EXPECT_EQ(e.ReferenceCursor(), WHPOS());
}

TEST_F(EditorTest, FilesOfTheSameSizeKeepKindsAndOthersGiveANewCopy)
{
    live.Place(1, 1, 0).Kind = PALETA::KindUnused;
    WH_EDITOR e(live.model);
    // Removing from an empty place already clears the saved flag, so Saved() after the load shows
    // that the load raised it again.
    e.RemoveCargo(WHPOS(0, 0, 0));
    auto r = e.LoadWorking(WriteWh("same.wh", WHPOS(4, 3, 2), {{{3, 2, 1}, 15}}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.resized);
    EXPECT_TRUE(e.Saved());
    EXPECT_EQ(At(e.Working(), 3, 2, 1), 15);
    // The file matches the current size, so the pallets are loaded into the existing copy and the
    // kind taken from the live model survives.
    EXPECT_EQ(e.Working().GetPlace(WHPOS(1, 1, 0))->Kind.Load(), PALETA::KindUnused);

    r = e.LoadWorking(WriteWh("big.wh", WHPOS(6, 5, 3), {{{5, 4, 2}, 16}}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.resized);
    EXPECT_EQ(e.Working().Size, WHPOS(6, 5, 3));
    EXPECT_EQ(At(e.Working(), 5, 4, 2), 16);
    // A different size gives a newly built model. The live model's unused place has no counterpart
    // there, so no place may carry that kind.
    int unused = 0;
    e.Working().ForEachPlace([&](const PALETA &p) { unused += p.Kind == PALETA::KindUnused; });
    EXPECT_EQ(unused, 0);
    // The snapshot has to follow the new model too; one still holding the old size would show 4
    // here.
    EXPECT_EQ(e.WorkingSnapshot().SizeX, 6);
}

TEST_F(EditorTest, UnusableFilesAreRefusedAndChangeNothing)
{
    live.Place(2, 2, 0).SetCargo(8, 0);
    WH_EDITOR e(live.model);
    e.RemoveCargo(WHPOS(0, 1, 0)); // unsaved, and must stay so
    // The texts fail in different ways: no size at all, a size with a zero, products of
    // 1,000,000,000 and 1,000,000 places, and a size whose rows are not all there. A loader that
    // filled the copy row by row would already have damaged it on the last one.
    const struct {
        const char *name;
        std::string text;
    } files[] = {
        {"nosize.wh", "[Warehouse]\nDateTime=01.01.2026 10:00:00\n[Row0_0]\nCargo=1,2,3\n"},
        {"zero.wh", "[Warehouse]\nSize=0,3,2\n"},
        {"huge.wh", "[Warehouse]\nSize=1000,1000,1000\n"},
        {"toomany.wh", "[Warehouse]\nSize=200,100,50\n"},
        {"rows.wh", "[Warehouse]\nSize=2,2,1\n[Row0_0]\nCargo=1,2\n"}, // its second row is missing
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const auto r = e.LoadWorking(WriteText(f.name, f.text));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        // One editor serves the whole loop, so its size, pallet 8 and the unsaved flag are checked
        // after each file, and the trace names the one that did harm.
        EXPECT_EQ(e.Working().Size, WHPOS(4, 3, 2));
        EXPECT_EQ(At(e.Working(), 2, 2, 0), 8);
        EXPECT_FALSE(e.Saved());
    }
    EXPECT_FALSE(e.LoadWorking(dir.path() + "absent.wh").ok);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.path() + "absent.wh"))); // reading made no file
    EXPECT_FALSE(e.LoadReference(WriteText("z2.wh", "[Warehouse]\nSize=0,0,0\n")).ok);
    // A refused reference leaves none behind, so callers must still expect a null pointer after a
    // failed load.
    EXPECT_EQ(e.Reference(), nullptr);
}

TEST_F(EditorTest, SavingIsAtomicAndAFailedSaveStaysUnsaved)
{
    WH_EDITOR e(live.model);
    e.AddCargo(WHPOS(1, 1, 1), 17);
    std::string error;
    // The folder does not exist, so the write cannot succeed. The edit must remain marked unsaved
    // and the error text be filled for the caller to show.
    EXPECT_FALSE(e.SaveWorking(dir.path() + "no/such/folder/x.wh", &error));
    EXPECT_FALSE(e.Saved());
    EXPECT_FALSE(error.empty());

    const std::string path = WriteText("out.wh", "[Other]\nKey=1\n");
    ASSERT_TRUE(e.SaveWorking(path, &error));
    EXPECT_TRUE(e.Saved());
    TFastIniFile back(path);
    EXPECT_FALSE(back.SectionExists("Other")); // replaced whole, not merged
    WAREHOUSE m(&live.setup);
    // The model is built to the size of the saved one before the cargo is read into it.
    m.Build(4, 3, 2);
    ASSERT_TRUE(m.LoadCargo(back));
    EXPECT_EQ(At(m, 1, 1, 1), 17);
    // The error argument can be left out, as here.
    EXPECT_FALSE(e.SaveReference(path)); // no reference yet
}

} // namespace
