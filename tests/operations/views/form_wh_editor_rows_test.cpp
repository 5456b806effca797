// The state editor's controls as the user works them: the working view's menu opened with a
// right click on a cell, presses on both views, every button, the copy counter and "Выход".
// A row is one control and its effect on the working copy, the reference, a cursor or a file.

#include "base/prompt.h"
#include "devicesetup/window_rows.h"
#include "hist_world.h"
#include "operations/views/form_wh_editor.h"
#include "operations/views/frame_hist_floor.h"
#include "operations/views/visual_history.h"
#include "support/context_menu_input.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"

#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// Works the state editor through synthetic mouse and key events, one table row per control, and
// checks after each what changed in the working copy, the reference view, a cursor, a file or a
// label. The rows form one scenario in which later rows use what earlier ones left: the 9 typed at
// (2, 0) is cut, pasted at (0, 1), found, saved to ref.wh and read back as the reference. Moving
// or dropping a row therefore breaks the ones after it. The exit row destroys the window, so it
// has to stay last.
TEST(EditorRows, EveryControlAsTheUserWorksIt)
{
    HistWorld live{4, 3, 2};
    live.Place(0, 0, 0).SetCargo(5, 50);
    vexa3::test::TempDir dir;
    TScriptedPrompt prompt;
    // Guarded pointer: the exit row waits for it to turn null, which is how the test learns that
    // the window was really destroyed.
    QPointer<TFormWhEditor> form = new TFormWhEditor(nullptr, &live.model);
    TFormWhEditor &w = *form;
    QString file; // what the next file dialog gives
    // Replaces the file dialog. Both flags are ignored, so the same variable serves opening and
    // saving in either half, and a row has to set it before its click.
    w.ChooseFile = [&file](bool, bool) { return file; };
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    const auto path = [&dir](const char *name) { return QString::fromStdString(dir.path()) + name; };
    // Ten pixels inside the cell, clear of its outline. With cells of 40 by 30, (2, 0) becomes
    // pixel (90, 10).
    const auto cell = [](int x, int y) { return QPoint(x * HistCellWidth + 10, y * HistCellHeight + 10); };
    const auto working = [&w](int x, int y, int z) { return w.Logic().Working().GetCargoNumberAt(x, y, z); };
    // Floor 0's paint box of a view, looked up at the click (a load may make new frames).
    const auto box = [](TVisualHistory *view) { return view->Frame(0)->PaintBox1; };
    // Only builds the action; x, y and item are captured by value because the call that made it
    // has returned by the time the row runs.
    const auto menu = [&](int x, int y, const char *item) {
        return [&, x, y, item] { ASSERT_TRUE(vexa3::test::RightClickChoose(box(w.LeftView()), QString::fromUtf8(item), cell(x, y))); };
    };
    const auto holds = [&](int x, int y, int number) { return [&, x, y, number](int) { return working(x, y, 0) == number; }; };
    // The file name is assigned inside the action, at the click. Set while the table is being
    // built, it would hold the last row's name for every button.
    const auto button = [&](QToolButton *b, const char *name) {
        return [&file, &path, b, name] {
            file = path(name);
            QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    // The view is fetched at the press, not here, because RightView() is null until the reference
    // has been loaded.
    const auto press = [&](bool reference, int x, int y) {
        return [&, reference, x, y] {
            QTest::mouseClick(box(reference ? w.RightView() : w.LeftView()), Qt::LeftButton, {}, cell(x, y));
        };
    };
    const auto exists = [&path](const char *name) { return [&path, name](int) { return QFileInfo::exists(path(name)); }; };

    using devicesetuptest::ControlRow;
    // Only cargo 5 exists at first, so the first row's next free number is 1, and the second row
    // takes that cargo away again.
    const std::vector<ControlRow> rows = {
        {"Груз есть", [&] { prompt.PushClick("sBitBtnOk"); menu(1, 0, "Груз есть")(); }, nullptr, holds(1, 0, 1)},
        {"Груза нет", [&] { prompt.PushClick("sBitBtnOk"); menu(1, 0, "Груза нет")(); }, nullptr, holds(1, 0, 0)},
        {"Груз номер...",
         [&] {
             // The answers are queued before the click because the dialogs run inside it and leave
             // no later moment to reply.
             prompt.PushClick("sBitBtnOk");
             prompt.PushText("9");
             menu(2, 0, "Груз номер...")();
         },
         nullptr, holds(2, 0, 9)},
        {"Вырезать", menu(2, 0, "Вырезать"), nullptr, holds(2, 0, 0)},
        {"Вставить", menu(0, 1, "Вставить"), nullptr, holds(0, 1, 9)},
        {"Найти  груз ...",
         [&] {
             // The 9 is expected at (0, 1, 0), where it was pasted, and no longer at (2, 0, 0),
             // where it was typed.
             prompt.PushText("9");
             QTest::mouseClick(w.SpeedButtonFind, Qt::LeftButton);
         },
         nullptr, [&](int) { return w.LeftView()->GetCursor() == WHPOS(0, 1, 0); }},
        {"Сохранить склад в файл", button(w.SpeedButtonSave1, "ref.wh"), nullptr, exists("ref.wh")},
        {"Удалить все грузы", [&] { QTest::mouseClick(w.SpeedButtonClear, Qt::LeftButton); }, nullptr,
         [&](int) { return working(0, 0, 0) == 0 && working(0, 1, 0) == 0; }},
        {"Загрузить склад из файла (reference)", button(w.SpeedButtonOpen2, "ref.wh"), nullptr,
         [&](int) { return w.RightView() != nullptr && w.StatusPanel1->text().contains("ref.wh"); }},
        {"press on the reference", press(true, 0, 0), nullptr,
         [&](int) { return w.RightView()->GetCursor() == WHPOS(0, 0, 0); }},
        {"Количество копируемых грузов: 2",
         [&] {
             // Types into the spin box's inner line edit as a user would. Selecting everything
             // makes the 2 replace the old value instead of joining its digits, and Return commits
             // it.
             QLineEdit *edit = w.UpDownCounter->findChild<QLineEdit *>();
             QTest::mouseDClick(edit, Qt::LeftButton);
             edit->selectAll();
             QTest::keyClicks(edit, "2");
             QTest::keyClick(edit, Qt::Key_Return);
         },
         nullptr, [&](int) { return w.UpDownCounter->value() == 2; }},
        // Two places of the reference from its cursor: 5 at (0,0,0) and 9 at (0,1,0).
        {"press on the working copy", press(false, 0, 0), nullptr,
         [&](int) { return working(0, 0, 0) == 5 && working(0, 1, 0) == 9 && working(0, 2, 0) == 0; }},
        {"Сохранить склад в файл (reference)", button(w.sSpeedButton2, "ref2.wh"), nullptr, exists("ref2.wh")},
        {"Загрузить склад из файла", button(w.SpeedButtonOpen1, "ref2.wh"), nullptr,
         [&](int) { return w.StatusPanel0->text().contains("ref2.wh") && working(0, 0, 0) == 5; }},
        {"Файл / Выход", [&] { ASSERT_TRUE(vexa3::test::ChooseInMenuBar(w.findChild<QMenuBar *>(), {"Файл", "Выход"})); },
         nullptr, [&](int) { return QTest::qWaitFor([&] { return form.isNull(); }, 5000); }},
    };
    devicesetuptest::RunControlRows(rows, [] { return true; }, [](const char *) { return 0; });
    // Does nothing after a successful exit, since the pointer is then null. If the exit failed, it
    // frees the editor while the model it was given still exists.
    delete form.data();
}
