// The placement sandbox: the full fill's order and counts, the selection tried and applied on
// the copy only, the criteria shared at once, a running fill stopped by closing.

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "model/warehouse.h"
#include "operations/views/visual_history.h"
#include "service/sandbox/form_put_manager.h"
#include "service/sandbox/sandbox_fill.h"
#include "devicesetup/window_rows.h"
#include "operations/views/frame_hist_floor.h"
#include "support/context_menu_input.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// Exercises the sandbox in which pallet placement is tried on a copy of the warehouse. The first
// two tests step SANDBOX_FILL by hand on such a copy and count what it placed. The others open
// TFormPutManager over a Live warehouse, work its controls and compare three things: the window's
// Copy, the Snapshot it shows, and the live model, whose stock must stay as it was. The settings
// are the exception, since the window writes its criteria straight into the live SETUP_PARAMS. The
// windows live on the heap and go away after closing, so a QPointer tells each test when one is
// gone.
int Filled(const WAREHOUSE &m, int z, bool operative)
{
    int n = 0;
    for (int i = 0; i < m.PlaceCount(); ++i) {
        const PALETA *p = m.GetPlaceByIndex(i);
        // The comparison yields 0 or 1, so n counts the occupied places of floor z whose operative
        // status equals the argument. Calling it with true and with false splits a floor's pallets
        // into two groups that do not overlap.
        n += p->Pos.z == z && p->Cargo.Number != 0 && p->IsOperativePlace(m.Setup()) == operative;
    }
    return n;
}

struct Live {
    SETUP_PARAMS setup;
    // The model is given the address of the member above, so setup has to stay declared before it:
    // members are built in order of declaration and destroyed in reverse.
    WAREHOUSE model{&setup};
    Live(int rows, int places, int floors, bool operative)
    {
        setup.UseOperative = operative;
        // The rack drawn in its right-hand layout: a place's cell counts its rows from the top,
        // where the clicks below aim.
        setup.LeftVersion = false;
        // The same three dimensions go into the settings and into Build, so that both describe one
        // rack.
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
    // The order closes in from both ends: an even step i gives row i/2, an odd one gives 9 - i/2
    // with whole division. Step 3 gives 9 - 1 = 8, and step 9 gives 9 - 4 = 5, the last row.
    EXPECT_EQ(order, (std::vector<int>{0, 9, 1, 8, 2, 7, 3, 6, 4, 5}));
    SANDBOX_FILL fill(copy, 10, 12, 2, true);
    int steps = 0;
    while (fill.Step())
        ++steps;
    // The call that returns false is a step too and the loop does not count it, hence the + 1: 10
    // rows by 12 places by 2 floors make 240 calls.
    EXPECT_EQ(steps + 1, 2 * 120); // one place a step
    for (int z = 0; z < 2; ++z) {
        // 18 and 93 make 111 pallets of 120 places on a floor. The 9 empty ones are places 0 to 8
        // of row 5, as the loop below checks, so the other nine rows are full: 9 * 12 + 3 = 111.
        EXPECT_EQ(Filled(copy, z, true), 18) << z;
        EXPECT_EQ(Filled(copy, z, false), 93) << z;
        // Row 5 comes last: its three deepest places, no operative pallet.
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(copy.GetCargoNumberAt(5, y, z) != 0, y >= 9) << y;
    }
    // A finished fill may be stepped again; it goes on answering false.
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
    // The rack has 2 * 3 * 2 = 12 places. The fill has to use as many pallets as the copy has
    // cargo numbers, and the empty place checked next shows that the numbers ended before the
    // places did.
    EXPECT_EQ(filled, copy.GetMaxCargoNumber());
    EXPECT_EQ(copy.GetCargoNumberAt(1, 0, 1), 0);
}

TEST(Sandbox, SelectionAndPutChangeOnlyTheCopy)
{
    vexa3::test::TempDir dir;
    Live live(4, 3, 2, false);
    // Cargo 9 goes into the live model before the window is built, because the window's Copy is
    // expected to hold it from the start.
    live.model.GetPlace(WHPOS(1, 2, 0))->SetCargo(9, 0);
    auto *w = new TFormPutManager(nullptr, &live.model, &live.setup);
    QPointer<TFormPutManager> guard(w);
    EXPECT_EQ(w->Copy.GetCargoNumberAt(1, 2, 0), 9);

    // Moving the bar must reach the live settings at once, with no apply step. The 7 also differs
    // from the standard value 0, so the next check shows that the button really reset it.
    w->TrackBarFloorCrit->setValue(7);
    EXPECT_EQ(live.setup.FloorCrit.Load(), 7);
    w->ButtonStandartClick();
    EXPECT_EQ(live.setup.FloorCrit.Load(), 0);
    EXPECT_EQ(live.setup.WeightCrit.Load(), 0);
    EXPECT_EQ(live.setup.CurFloorCrit.Load(), 5);

    w->ButtonPutManagerClick();
    const WHPOS aim = w->View->GetMarker();
    // A marker with a negative z means that no place was chosen. The test stops here in that case,
    // because the lines below use aim as a place in the rack.
    ASSERT_GE(aim.z, 0);
    EXPECT_TRUE(w->Snapshot.ShowCost);
    EXPECT_NE(w->Copy.GetPlace(aim)->Cost, 0);
    w->ButtonDoPutClick();
    EXPECT_NE(w->Copy.GetCargoNumberAt(aim.x, aim.y, aim.z), 0);
    EXPECT_EQ(live.model.GetCargoNumberAt(aim.x, aim.y, aim.z), 0);

    // Relocating from an empty place changes nothing.
    w->OnCellClick(WHPOS(3, 0, 1));
    // This is a copy by value, so it keeps the cargo numbers from before the relocation while
    // Refresh brings the window's own Snapshot up to date for the comparison.
    const WAREHOUSE_HISTORY before = w->Snapshot;
    w->ButtonDoReplaceClick();
    w->Refresh();
    for (int i = 0; i < w->Copy.PlaceCount(); ++i)
        EXPECT_EQ(w->Snapshot.CargoAt(i).Number.Load(), before.CargoAt(i).Number.Load());

    // An import turns the costs off.
    const std::string file = dir.path() + "copy.wh";
    {
        // The file holds the live stock, in which cargo 9 is the only pallet, since the put above
        // went to the copy. The inner block ends the TFastIniFile's life before the import opens
        // the same path.
        TFastIniFile f(file, true);
        live.model.SaveCargo(f);
        ASSERT_TRUE(f.Save());
        f.SetModified(false);
    }
    // Replacing the chooser keeps a file dialog from opening and stalling the test.
    w->ChooseFile = [&](bool) { return QString::fromStdString(file); };
    w->mImportClick();
    EXPECT_FALSE(w->Snapshot.ShowCost);
    EXPECT_EQ(w->Copy.GetCargoNumberAt(1, 2, 0), 9);
    w->close();
    // Closing only schedules the deletion. No event loop runs at this point, so the deferred
    // delete has to be delivered by hand before the guard can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(Sandbox, ClosingStopsARunningFullFill)
{
    Live live(10, 12, 2, true);
    TScriptedPrompt prompt;
    // The full fill asks for confirmation, so the answer is queued before the click that raises
    // the question.
    prompt.PushResult(QDialog::Accepted);
    auto *w = new TFormPutManager(nullptr, &live.model, &live.setup);
    QPointer<TFormPutManager> guard(w);
    w->mFillFullClick();
    ASSERT_TRUE(w->FillRunning);
    // The wait runs the event loop, which lets FillTimer tick. More than 3 pallets show that the
    // fill has begun, and with 240 places to visit it is still far from its end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Filled(w->Copy, 0, false) > 3; }, 5000));
    w->ButtonPutManager->click(); // the buttons wait while the fill runs
    EXPECT_LT(w->View->GetMarker().z, 0);
    // The fill has to stop inside close itself. Both checks come before the deferred delete is
    // delivered, so they cannot pass merely because the window and its timer are gone.
    w->close();
    EXPECT_FALSE(w->FillRunning);
    EXPECT_FALSE(w->FillTimer->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    for (int z = 0; z < 2; ++z)
        EXPECT_EQ(Filled(live.model, z, false) + Filled(live.model, z, true),
                  0); // the live stock is untouched
}

// Every control of the sandbox as the engineer works it: the track bars by key, the buttons,
// a click on a cell, the window's keys and both menus; then each way to close. The live
// stock is never touched.
TEST(Sandbox, EveryControlAsTheEngineerWorksIt)
{
    using devicesetuptest::ControlRow;
    vexa3::test::TempDir dir;
    Live live(4, 3, 2, false);
    live.model.GetPlace(WHPOS(1, 2, 0))->SetCargo(9, 0);
    TScriptedPrompt prompt;
    const std::string file = dir.path() + "sandbox.wh";
    // Builds a fresh window for each way of closing, since a closed one is destroyed. The chooser
    // holds file by reference, so file is declared outside and outlives the windows.
    const auto open = [&]() -> TFormPutManager * {
        auto *w = new TFormPutManager(nullptr, &live.model, &live.setup);
        w->ChooseFile = [&file](bool) { return QString::fromStdString(file); };
        w->resize(1100, 700);
        w->show();
        return w;
    };
    TFormPutManager *w = open();
    QPointer<TFormPutManager> guard(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vexa3::test::WindowWaitMs));
    auto *bar = w->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    const auto copyAt = [w](const WHPOS &p) { return w->Copy.GetCargoNumberAt(p.x, p.y, p.z); };
    // Returns an action to run later, when its table row comes up. Focus is brought back to the
    // window first, as an earlier row may have left it elsewhere and the key would then miss.
    const auto key = [w](QWidget *to, Qt::Key k) {
        return [w, to, k] {
            ASSERT_TRUE(vexa3::test::FocusBackTo(w));
            QTest::keyClick(to, k);
        };
    };
    const auto click = [](QAbstractButton *b) { return [b] { QTest::mouseClick(b, Qt::LeftButton); }; };
    // Aims 10 pixels inside the cell: x counts cells across, y counts them down, and z picks the
    // floor's frame. Cell (1, 2, 0) is hit one cell width plus 10 across and two cell heights plus
    // 10 down.
    const auto cellClick = [w](int x, int y, int z) {
        return [w, x, y, z] {
            QTest::mouseClick(w->View->Frame(z)->PaintBox1, Qt::LeftButton, {},
                              QPoint(x * HistCellWidth + 10, y * HistCellHeight + 10));
        };
    };
    const auto menu = [bar](QStringList path) { return devicesetuptest::MenuItem(bar, path); };
    // Queues one acceptance right before the action that asks, so that each answer belongs to its
    // own question.
    const auto accepted = [&prompt](std::function<void()> act) {
        return [&prompt, act] {
            prompt.PushResult(QDialog::Accepted);
            act();
        };
    };
    const auto filled = [w] {
        int n = 0;
        for (int i = 0; i < w->Copy.PlaceCount(); ++i)
            n += w->Copy.GetPlaceByIndex(i)->Cargo.Number != 0;
        return n;
    };
    // The rows share this place: one check stores the marker here and later rows read it. The
    // repeated click on cargo 9 therefore builds its cellClick inside a lambda, as the target is
    // still unknown while the table is being made.
    WHPOS aim;
    const auto aimed = [&](int) {
        aim = w->View->GetMarker();
        return aim.z >= 0 && w->Snapshot.ShowCost;
    };
    const auto putAtAim = [&](int) { return copyAt(aim) != 0; };
    // A row holds its name, the action, the device command expected and the check. The command is
    // null throughout because the sandbox sends nothing to the machinery. The order matters: most
    // rows start from the state the previous ones left, such as an import that needs the exported
    // file.
    const std::vector<ControlRow> rows = {
        {"Реже использовать верх. этажи: End", key(w->TrackBarFloorCrit, Qt::Key_End), nullptr,
         [&](int) { return live.setup.FloorCrit.Load() == 10 && w->LabelFloorCrit->text().contains("10"); }},
        {"Лёгкие грузы выше: End", key(w->TrackBarWeightCrit, Qt::Key_End), nullptr,
         [&](int) { return live.setup.WeightCrit.Load() == 10; }},
        {"Чаще использовать текущий этаж: Home", key(w->TrackBarCurFloorCrit, Qt::Key_Home), nullptr,
         [&](int) { return live.setup.CurFloorCrit.Load() == 0; }},
        {"Стандартный", click(w->ButtonStandart), nullptr,
         [&](int) {
             // The rows above left 10, 10 and 0, so each of the three values has to change here,
             // and the track bar must follow the setting.
             return live.setup.FloorCrit.Load() == 0 && live.setup.WeightCrit.Load() == 0 &&
                    live.setup.CurFloorCrit.Load() == 5 && w->TrackBarCurFloorCrit->value() == 5;
         }},
        {"В зону оперативного хранения", click(w->CheckBoxToOperative), nullptr,
         [w](int) { return w->CheckBoxToOperative->isChecked(); }},
        {"В зону оперативного хранения off", click(w->CheckBoxToOperative), nullptr,
         [w](int) { return !w->CheckBoxToOperative->isChecked(); }},
        {"Куда положить? F5", click(w->ButtonPutManager), nullptr, aimed},
        {"Положить F6", click(w->ButtonDoPut), nullptr, putAtAim},
        {"F5", key(w->ButtonStandart, Qt::Key_F5), nullptr, aimed},
        {"F6", key(w->ButtonStandart, Qt::Key_F6), nullptr, putAtAim},
        {"click on the cell of 9", cellClick(1, 2, 0), nullptr,
         [w](int) {
             return w->View->GetCursor() == WHPOS(1, 2, 0) && w->ButtonReplaceManager->isEnabled() &&
                    w->ButtonDoReplace->isEnabled() && w->LabelX->text() != "---";
         }},
        {"Куда переложить? F7", click(w->ButtonReplaceManager), nullptr,
         [&](int) {
             // The proposed target must be empty and differ from the source. It stays in aim for
             // the next rows: F8's button must bring cargo 9 there, and the later F7 row leaves
             // aim alone, so the F8 key's check sees that same place emptied.
             aim = w->View->GetMarker();
             return aim.z >= 0 && !(aim == WHPOS(1, 2, 0)) && copyAt(aim) == 0;
         }},
        {"Переложить F8", click(w->ButtonDoReplace), nullptr,
         [&](int) { return copyAt(aim) == 9 && copyAt(WHPOS(1, 2, 0)) == 0; }},
        {"click on the cell of 9 again", [&] { cellClick(aim.x, aim.y, aim.z)(); }, nullptr,
         [&](int) { return w->View->GetCursor() == aim; }},
        {"F7", key(w->ButtonStandart, Qt::Key_F7), nullptr, [&](int) { return w->View->GetMarker().z >= 0; }},
        {"F8", key(w->ButtonStandart, Qt::Key_F8), nullptr, [&](int) { return copyAt(aim) == 0; }},
        {"click on an empty cell", cellClick(0, 0, 1), nullptr, [&](int) { return copyAt(WHPOS(0, 0, 1)) == 0; }},
        {"Insert", key(w->ButtonStandart, Qt::Key_Insert), nullptr, [&](int) { return copyAt(WHPOS(0, 0, 1)) != 0; }},
        {"Delete", key(w->ButtonStandart, Qt::Key_Delete), nullptr, [&](int) { return copyAt(WHPOS(0, 0, 1)) == 0; }},
        {"Склад / Очистить склад", accepted(menu({"Склад", "Очистить склад"})), nullptr,
         [&](int) { return filled() == 0; }},
        {"Склад / Взять текущее состояние из склада", menu({"Склад", "Взять текущее состояние из склада"}), nullptr,
         [&](int) { return filled() == 1 && copyAt(WHPOS(1, 2, 0)) == 9; }},
        {"Склад / Случайное заполнение склада", accepted(menu({"Склад", "Случайное заполнение склада"})), nullptr,
         [&](int) {
             // Looks at place 0 of each of the 4 * 2 rows; one empty place is enough to show that
             // a row is not full.
             for (int z = 0; z < 2; ++z) // no row is ever full
                 for (int x = 0; x < 4; ++x)
                     if (copyAt(WHPOS(x, 0, z)) != 0)
                         return false;
             return true;
         }},
        {"Склад / Заполнить склад", accepted(menu({"Склад", "Заполнить склад"})), nullptr,
         [&](int) { return QTest::qWaitFor([w] { return !w->FillRunning; }, 10000) && filled() > 1; }},
        {"Файл / Экспорт склада в файл...", menu({"&Файл", "Экспорт склада в файл..."}), nullptr,
         [&](int) { return QFileInfo::exists(QString::fromStdString(file)); }},
        {"Файл / Импорт склада из файла...",
         [&] {
             // The copy is emptied between counting and importing, so the restored count can come
             // only from the file.
             const int before = filled();
             accepted(menu({"Склад", "Очистить склад"}))();
             ASSERT_EQ(filled(), 0);
             menu({"&Файл", "Импорт склада из файла..."})();
             EXPECT_EQ(filled(), before);
         },
         nullptr, [w](int) { return !w->Snapshot.ShowCost; }},
        {"Закрыть", click(w->sButton1), nullptr,
         [&](int) { return QTest::qWaitFor([&] { return guard.isNull(); }, 5000); }},
    };
    // No device takes part, so the sandbox counts as ready at any time and the command count is a
    // constant 0. The last row destroys the window: neither w nor bar may be used after this call.
    devicesetuptest::RunControlRows(rows, [] { return true; }, [](const char *) { return 0; });

    const std::vector<std::pair<const char *, std::function<void(TFormPutManager *)>>> closers = {
        {"Escape", [](TFormPutManager *m) { devicesetuptest::KeyToFocus(m, Qt::Key_Escape)(); }},
        {"Файл / Выход",
         [](TFormPutManager *m) { ASSERT_TRUE(vexa3::test::ChooseInMenuBar(m->findChild<QMenuBar *>(), {"&Файл", "Выход"})); }},
    };
    for (const auto &[what, close] : closers) {
        SCOPED_TRACE(what);
        QPointer<TFormPutManager> again(open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.data(), vexa3::test::WindowWaitMs));
        close(again.data());
        EXPECT_TRUE(QTest::qWaitFor([&] { return again.isNull(); }, 5000));
    }
    // Place (0, 0, 1) is where Insert and Delete worked on the copy; in the live model it never
    // held anything.
    EXPECT_EQ(live.model.GetCargoNumberAt(1, 2, 0), 9);
    EXPECT_EQ(live.model.GetCargoNumberAt(0, 0, 1), 0);
}
