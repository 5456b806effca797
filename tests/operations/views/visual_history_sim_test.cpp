// A snapshot that a whole cargo operation against the simulator wrote opens in
// the stored-state view and shows the pallets the model had.

#include "../cargo_sim_fixture.h"
#include "base/ini_file.h"
#include "model/warehouse_history.h"
#include "operations/views/visual_history.h"

#include <QDirIterator>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace cargotest;

namespace
{

// Runs a put operation against the simulator, loads the newest snapshot file it left and compares
// that with the model, first as data and then as drawn pixels. The view gets a separate layout
// built to the snapshot's size, so the pallets it shows come from the file. The operation has to
// end before the files are collected, or the last one would describe an unfinished state.
class StoredViewOfARun : public CargoSimTest
{
protected:
    void SetUp() override { SetUpRig("127.0.43."); }

    // The snapshots written under the data folder, oldest first.
    std::vector<std::string> Snapshots()
    {
        // Folder and name stay apart because they are ordered by different rules.
        std::vector<std::pair<std::string, std::string>> found; // folder, name
        QDirIterator it(QString::fromStdString(folder.dir.path() + "History"), {"*.his"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            found.emplace_back(f.absolutePath().toStdString(), f.fileName().toStdString());
        }
        // Directory iteration promises no order. Folders compare as plain text, and names within
        // one folder by the history's own rule, so the caller can take the last entry as the
        // newest.
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : history::FileNameLess(a.second, b.second);
        });
        std::vector<std::string> paths;
        for (const auto &[dir, name] : found)
            paths.push_back(dir + "/" + name);
        return paths;
    }
};

TEST_F(StoredViewOfARun, TheLastSnapshotShowsTheStoredPallets)
{
    M().Initialised = true;
    Place(WHPOS(1, 0, 2), 10);
    OnLoadingZone(57);
    ASSERT_TRUE(P().StartPutCargo(57, 0, 300));
    // Read before the wait, while the put is still the current operation; the checks below need
    // the place it was given.
    const WHPOS target = M().CurrentOperation.Pos;
    ASSERT_TRUE(WaitEnded());
    ASSERT_EQ(M().GetCargoNumberAt(target.x, target.y, target.z), 57);

    const std::vector<std::string> files = Snapshots();
    ASSERT_FALSE(files.empty());
    TFastIniFile file(files.back());
    WAREHOUSE_HISTORY snap;
    ASSERT_TRUE(snap.Load(file));
    EXPECT_TRUE(snap.Equals(M()));

    QWidget parent;
    WAREHOUSE layout(&S());
    layout.Build(snap.SizeX, snap.SizeY, snap.SizeZ);
    TVisualHistory view(&parent, layout);
    view.SetData(&snap);
    ASSERT_EQ(view.FrameCount(), 3);
    // Both labels are empty because cargo 57 has left the loading zone and the gripper for its
    // place.
    EXPECT_EQ(view.Loading1()->LabelCargoNumber->text(), QString());
    EXPECT_EQ(view.GripperIndicator()->LabelCargoNumber->text(), QString());

    // Every place is drawn as the model holds it: occupied orange, empty light green.
    for (int z = 0; z < snap.SizeZ; ++z) {
        const QImage img = view.Frame(z)->Render();
        for (int x = 0; x < snap.SizeX; ++x)
            for (int y = 0; y < snap.SizeY; ++y) {
                SCOPED_TRACE(testing::Message() << x << "," << y << "," << z);
                // Top pixel row of the cell. With three places, y 0 starts at row 61 when
                // LeftVersion reverses the order and at row 1 when it does not.
                const int r = S().LeftVersion ? (snap.SizeY - y) * 30 - 29 : y * 30 + 1;
                const bool occupied = M().GetCargoNumberAt(x, y, z) != 0;
                const QColor base = occupied ? QColor(255, 191, 128) : QColor(210, 255, 210);
                // One row below the top, the gradient is 3 darker, so an empty place reads (207,
                // 252, 207).
                EXPECT_EQ(QColor(img.pixel(x * 40 + 3, r + 1)), QColor(base.red() - 3, base.green() - 3, base.blue() - 3));
                // Maps a pixel of the same cell back to its place, so drawing and hit testing have
                // to agree on the direction of y.
                EXPECT_EQ(view.Frame(z)->PositionAt(x * 40 + 20, r + 10), WHPOS(x, y, z));
            }
    }
    // Names both cargoes outright, since the loop above tells only occupied from empty and would
    // accept a wrong number.
    EXPECT_EQ(snap.GetCargo(target.x, target.y, target.z).Number.Load(), 57);
    EXPECT_EQ(snap.GetCargo(1, 0, 2).Number.Load(), 10);
}

} // namespace
