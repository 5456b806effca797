// The placement sandbox: the full fill's order and counts, the selection tried and applied on
// the copy only, the criteria shared at once, a running fill stopped by closing.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "model/warehouse.h"
#include "operations/views/visual_history.h"
#include "service/sandbox/form_put_manager.h"
#include "service/sandbox/sandbox_fill.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
int Filled(const WAREHOUSE &m, int z, bool operative)
{
    int n = 0;
    for (int i = 0; i < m.PlaceCount(); ++i) {
        const PALETA *p = m.GetPlaceByIndex(i);
        n += p->Pos.z == z && p->Cargo.Number != 0 && p->IsOperativePlace(m.Setup()) == operative;
    }
    return n;
}

struct Live {
    SETUP_PARAMS setup;
    WAREHOUSE model{&setup};
    Live(int rows, int places, int floors, bool operative)
    {
        setup.UseOperative = operative;
        setup.Size = WHPOS(rows, places, floors);
        model.Build(rows, places, floors);
    }
};
} // namespace

TEST(SandboxFill, OperativeFloorsGetEighteenAndNinetyThreeInTheGivenRowOrder)
{
    Live live(10, 12, 2, true);
    WAREHOUSE copy(live.model);
    std::vector<int> order;
    for (int i = 0; i < 10; ++i)
        order.push_back(SANDBOX_FILL::RowAt(i, 10));
    EXPECT_EQ(order, (std::vector<int>{0, 9, 1, 8, 2, 7, 3, 6, 4, 5}));
    SANDBOX_FILL fill(copy, 10, 12, 2, true);
    int steps = 0;
    while (fill.Step())
        ++steps;
    EXPECT_EQ(steps + 1, 2 * 120); // one place a step
    for (int z = 0; z < 2; ++z) {
        EXPECT_EQ(Filled(copy, z, true), 18) << z;
        EXPECT_EQ(Filled(copy, z, false), 93) << z;
        // Row 5 comes last: its three deepest places, no operative pallet.
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(copy.GetCargoNumberAt(5, y, z) != 0, y >= 9) << y;
    }
    EXPECT_FALSE(fill.Step());
}

TEST(SandboxFill, WithoutTheOperativeZoneRowsEndWhenNumbersRunOut)
{
    Live live(2, 3, 2, false);
    WAREHOUSE copy(live.model);
    SANDBOX_FILL fill(copy, 2, 3, 2, false);
    while (fill.Step()) {
    }
    int filled = 0;
    for (int i = 0; i < copy.PlaceCount(); ++i)
        filled += copy.GetPlaceByIndex(i)->Cargo.Number != 0;
    EXPECT_EQ(filled, copy.GetMaxCargoNumber());
    EXPECT_EQ(copy.GetCargoNumberAt(1, 0, 1), 0);
}

TEST(Sandbox, SelectionAndPutChangeOnlyTheCopy)
{
    vexa3::test::TempDir dir;
    Live live(4, 3, 2, false);
    live.model.GetPlace(WHPOS(1, 2, 0))->SetCargo(9, 0);
    auto *w = new TFormPutManager(nullptr, &live.model, &live.setup);
    QPointer<TFormPutManager> guard(w);
    EXPECT_EQ(w->Copy.GetCargoNumberAt(1, 2, 0), 9);

    w->TrackBarFloorCrit->setValue(7);
    EXPECT_EQ(live.setup.FloorCrit.Load(), 7);
    w->ButtonStandartClick();
    EXPECT_EQ(live.setup.FloorCrit.Load(), 0);
    EXPECT_EQ(live.setup.WeightCrit.Load(), 0);
    EXPECT_EQ(live.setup.CurFloorCrit.Load(), 5);

    w->ButtonPutManagerClick();
    const WHPOS aim = w->View->GetMarker();
    ASSERT_GE(aim.z, 0);
    EXPECT_TRUE(w->Snapshot.ShowCost);
    EXPECT_NE(w->Copy.GetPlace(aim)->Cost, 0);
    w->ButtonDoPutClick();
    EXPECT_NE(w->Copy.GetCargoNumberAt(aim.x, aim.y, aim.z), 0);
    EXPECT_EQ(live.model.GetCargoNumberAt(aim.x, aim.y, aim.z), 0);

    // Relocating from an empty place changes nothing.
    w->OnCellClick(WHPOS(3, 0, 1));
    const WAREHOUSE_HISTORY before = w->Snapshot;
    w->ButtonDoReplaceClick();
    w->Refresh();
    for (int i = 0; i < w->Copy.PlaceCount(); ++i)
        EXPECT_EQ(w->Snapshot.CargoAt(i).Number.Load(), before.CargoAt(i).Number.Load());

    // An import turns the costs off.
    const std::string file = dir.path() + "copy.wh";
    {
        TFastIniFile f(file, true);
        live.model.SaveCargo(f);
        ASSERT_TRUE(f.Save());
        f.SetModified(false);
    }
    w->ChooseFile = [&](bool) { return QString::fromStdString(file); };
    w->mImportClick();
    EXPECT_FALSE(w->Snapshot.ShowCost);
    EXPECT_EQ(w->Copy.GetCargoNumberAt(1, 2, 0), 9);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(Sandbox, ClosingStopsARunningFullFill)
{
    Live live(10, 12, 2, true);
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    auto *w = new TFormPutManager(nullptr, &live.model, &live.setup);
    QPointer<TFormPutManager> guard(w);
    w->mFillFullClick();
    ASSERT_TRUE(w->FillRunning);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Filled(w->Copy, 0, false) > 3; }, 5000));
    w->ButtonPutManager->click(); // the buttons wait while the fill runs
    EXPECT_LT(w->View->GetMarker().z, 0);
    w->close();
    EXPECT_FALSE(w->FillRunning);
    EXPECT_FALSE(w->FillTimer->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    for (int z = 0; z < 2; ++z)
        EXPECT_EQ(Filled(live.model, z, false) + Filled(live.model, z, true),
                  0); // the live stock is untouched
}
