// The state editor's window: its questions, its views after loading and pressing.

#include "base/ini_file.h"
#include "base/prompt.h"
#include "hist_world.h"
#include "operations/views/form_wh_editor.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace
{

// Tests the editor by calling its methods and menu actions directly, without showing the window.
// Each test queues the prompt answers first, then acts, then reads the prompt history and the
// editor's working copy. Edits go to that working copy while the live model keeps its cargo, and
// the saved flag decides whether closing asks a question. The fixture holds the window by a
// guarded pointer because a successful close destroys it in the middle of a test.
struct EditorWindow : ::testing::Test {
    HistWorld live{4, 3, 2};
    vexa3::test::TempDir dir;
    TScriptedPrompt prompt;
    QPointer<TFormWhEditor> form;

    void SetUp() override
    {
        // Cargo 5 goes in before the editor is made, so that the working copy starts with it.
        live.Place(0, 0, 0).SetCargo(5, 50);
        form = new TFormWhEditor(nullptr, &live.model);
    }
    void TearDown() override
    {
        // A test that closed the window leaves a null pointer here, and deleting null is harmless.
        delete form.data();
    }
    bool Close()
    {
        const bool closed = form->close();
        // Closing only posts the deletion, and no event loop runs here to carry it out. Delivering
        // the event now lets a test check the pointer at once; after a refused close the window
        // stays.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed;
    }
    // Triggers a menu item of the working view over cell (x, y) of floor z.
    void Menu(int x, int y, int z, QAction *TFrameHistFloor::*item)
    {
        TFrameHistFloor *f = form->LeftView()->Frame(z);
        // The menu acts on the place last under the pointer, so the move comes first. Opening the
        // menu then sets which items are enabled, and a disabled action would ignore the trigger.
        // Cell (1, 1) is pixel (50, 40).
        f->PaintBox1MouseMove(x * 40 + 10, y * 30 + 10);
        f->PopupMenu1Popup();
        (f->*item)->trigger();
    }
};

TEST_F(EditorWindow, ClosingUnchangedAsksNothing)
{
    EXPECT_EQ(form->StatusPanel0->text(), QString("Текущий склад"));
    EXPECT_EQ(form->LeftView()->FrameCount(), 2);
    EXPECT_EQ(form->RightView(), nullptr);
    EXPECT_TRUE(Close());
    EXPECT_TRUE(prompt.History().empty());
    EXPECT_TRUE(form.isNull());
}

TEST_F(EditorWindow, AnEditMakesClosingAsk)
{
    prompt.PushClick("sBitBtnOk");
    Menu(0, 0, 0, &TFrameHistFloor::pmNoCargo);
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].text, QString("Действительно удалить груз №5 ?"));
    EXPECT_EQ(form->Logic().Working().GetCargoNumberAt(0, 0, 0), 0);
    EXPECT_EQ(live.model.GetCargoNumberAt(0, 0, 0), 5);
    EXPECT_FALSE(form->Logic().Saved());

    // Cancel answers the closing question, so close() returns false and the window outlives the
    // flush of pending deletions.
    prompt.PushClick("sBitBtnCancel");
    EXPECT_FALSE(Close());
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(prompt.History().back().text, QString("Склад не сохранён !\nДействительно закрыть\nредактор?"));

    // Saved again after a save; a failed save says so and stays unsaved.
    prompt.PushResult(QDialog::Accepted);
    // The folder "none" does not exist, so the write fails. The accepted result queued above
    // dismisses the error message.
    EXPECT_FALSE(form->SaveWorkingFile(QString::fromStdString(dir.path() + "none/x.wh")));
    EXPECT_TRUE(prompt.History().back().text.startsWith("Не удалось сохранить склад"));
    EXPECT_FALSE(form->Logic().Saved());
    EXPECT_TRUE(form->SaveWorkingFile(QString::fromStdString(dir.path() + "x.wh")));
    // Counted just before closing; an equal count afterwards proves that the successful save
    // silenced the question.
    const size_t asked = prompt.History().size();
    EXPECT_TRUE(Close());
    EXPECT_EQ(prompt.History().size(), asked);
}

TEST_F(EditorWindow, TypedNumbersThroughTheMenu)
{
    prompt.PushClick("sBitBtnOk");
    // Text that is no number reads as 0, which clears the number 5 but leaves the weight of 50 in
    // place.
    prompt.PushText("abc");
    Menu(0, 0, 0, &TFrameHistFloor::pmCargoNumber);
    EXPECT_EQ(form->Logic().Working().GetCargoNumberAt(0, 0, 0), 0);
    EXPECT_EQ(form->Logic().Working().GetPlace(WHPOS(0, 0, 0))->Cargo.Weight.Load(), 50);

    prompt.PushClick("sBitBtnOk");
    prompt.PushText("7");
    Menu(1, 1, 1, &TFrameHistFloor::pmCargoNumber);
    EXPECT_EQ(form->Logic().Working().GetCargoNumberAt(1, 1, 1), 7);
    // A number that another place holds is refused.
    prompt.PushClick("sBitBtnOk");
    prompt.PushText("7");
    prompt.PushResult(QDialog::Accepted);
    Menu(2, 1, 1, &TFrameHistFloor::pmCargoNumber);
    // The message counts from one: the 7 at (1, 1, 1) is reported on floor 2, row 2.
    EXPECT_EQ(prompt.History().back().text, QString("Такой груз есть на этаже 2 в ряду 2..."));
    EXPECT_EQ(form->Logic().Working().GetCargoNumberAt(2, 1, 1), 0);
    // "Груз есть" proposes the next free number.
    prompt.PushClick("sBitBtnOk");
    Menu(3, 2, 1, &TFrameHistFloor::pmCargo);
    // Only 7 is in use by now, as the 5 was cleared above, so the next free number is 1.
    EXPECT_EQ(form->Logic().Working().GetCargoNumberAt(3, 2, 1), 1);
    // The view shows every change.
    EXPECT_EQ(form->Logic().WorkingSnapshot().GetCargo(3, 2, 1).Number.Load(), 1);
}

TEST_F(EditorWindow, LoadingAnotherSizeRebuildsTheView)
{
    WAREHOUSE m(&live.setup);
    // Differs from the editor's 4 by 3 by 2 in every dimension, so a view that kept its old layout
    // would show.
    m.Build(2, 2, 4);
    m.GetPlace(WHPOS(1, 1, 3))->SetCargo(9, 0);
    const std::string path = dir.path() + "four.wh";
    {
        TFastIniFile f(path, true);
        m.SaveCargo(f);
        ASSERT_TRUE(f.Save());
    }
    form->LoadWorkingFile(QString::fromStdString(path));
    EXPECT_EQ(form->LeftView()->FrameCount(), 4);
    // Compares addresses: the view has to refer to the working copy in use after the load, not to
    // an equal one.
    EXPECT_EQ(&form->LeftView()->Layout(), &form->Logic().Working());
    EXPECT_EQ(form->StatusPanel0->text(), QString::fromStdString(path));
    EXPECT_EQ(form->LeftView()->Frame(3)->Data()->GetCargo(1, 1, 3).Number.Load(), 9);
    // Frames left over from the old two floors would make this six.
    EXPECT_EQ(form->PanelView1->findChildren<TFrameHistFloor *>().size(), 4); // the old frames are gone
    EXPECT_TRUE(form->Logic().Saved());

    // The reference half: load, press a place, copy three from it.
    form->LoadReferenceFile(QString::fromStdString(path));
    ASSERT_NE(form->RightView(), nullptr);
    form->UpDownCounter->setValue(3);
    form->RightView()->Frame(3)->PaintBox1MouseDown(Qt::LeftButton, 45, 35); // (1, 1, 3)
    form->LeftView()->Frame(0)->PaintBox1MouseDown(Qt::LeftButton, 5, 5);    // (0, 0, 0)
    EXPECT_EQ(form->Logic().Working().GetCargoNumberAt(0, 0, 0), 9);
    // Copying runs along y, then x, then z. The targets are (0, 0, 0), (0, 1, 0) and (1, 0, 0),
    // which leaves the cursor on (1, 1, 0). The sources are (1, 1, 3), then (0, 0, 0) and (0, 1,
    // 0) after the wrap.
    EXPECT_EQ(form->LeftView()->GetCursor(), WHPOS(1, 1, 0));
    EXPECT_EQ(form->RightView()->GetCursor(), WHPOS(1, 0, 0)); // round the last floor to the first
    EXPECT_FALSE(form->Logic().Saved());
}

} // namespace
