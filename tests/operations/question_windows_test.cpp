// The operation question windows: texts, the answers their openers give, and the two
// modeless windows of the order queue.

#include "base/prompt.h"
#include "model/place_text.h"
#include "model/warehouse.h"
#include "operations/form_add_paleta.h"
#include "operations/form_ask_change_place.h"
#include "operations/form_ask_paleta.h"
#include "operations/form_ask_return.h"
#include "operations/form_ask_to_warehouse.h"
#include "operations/form_empty_paleta.h"
#include "operations/form_select_cont.h"
#include "operations/modal_results.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace
{

// Labels are searched before buttons. The marker for an absent name cannot equal a real caption,
// so a missing widget shows up as a readable mismatch rather than a null pointer.
QString Text(QDialog &d, const char *name)
{
    if (auto *l = d.findChild<QLabel *>(name))
        return l->text();
    if (auto *b = d.findChild<QPushButton *>(name))
        return b->text();
    return "<missing " + QString(name) + ">";
}

// The operator's ways to answer a modal window, each a real event on the shown window: a
// click on a button, a key to the control the window gave the focus, or its close box (the
// close request the window system sends when the box is clicked).
enum class Way { Click, Enter, Escape, CloseBox };
// The button name stays null for keys and the close box. The expected value is what the opener
// function returns to its caller, which is what the test compares.
struct Answer {
    Way way;
    const char *button; // for a click
    int expected;
};

// Builds the reply that plays one answer on the window the opener made. The Answer is captured by
// copy, so the reply does not depend on the caller's object. The order matters: mark the result,
// show, wait for activation, send the event, then read the result.
TScriptedPrompt::Reply AnswerBy(const Answer &a)
{
    return [a](QDialog &d) {
        // A mark for "not answered". Without it, an event that did nothing could leave 0, which is
        // also the value QDialog gives a rejected window.
        d.setResult(-100);
        d.show();
        d.activateWindow();
        // The first window of the run waits for the window manager's start as well: a loaded
        // machine takes longer than QTest's own five seconds.
        if (!QTest::qWaitForWindowActive(&d, vexa3::test::ScaledMs(30000))) {
            // ADD_FAILURE does not leave the function, and the ASSERT macros cannot be used where
            // a value is returned, so a second mark, distinct from -100, is returned by hand.
            ADD_FAILURE() << d.objectName().toStdString() << " never became the active window";
            return -200;
        }
        // Read only once the window is active, because before that the focus may be nowhere or in
        // another window. Keys then go where a real keyboard would send them, with the dialog
        // itself as fallback.
        QWidget *focus = QApplication::focusWidget();
        switch (a.way) {
        case Way::Click:
            // If the button is absent nothing is clicked and the result keeps its -100 mark.
            if (auto *b = d.findChild<QPushButton *>(a.button))
                QTest::mouseClick(b, Qt::LeftButton);
            break;
        case Way::Enter:
            QTest::keyClick(focus != nullptr ? focus : &d, Qt::Key_Return);
            break;
        case Way::Escape:
            QTest::keyClick(focus != nullptr ? focus : &d, Qt::Key_Escape);
            break;
        case Way::CloseBox:
            // Closing through the native window takes the path of a window system request, unlike
            // a direct call to a dialog slot. The handle exists because the window has been shown.
            d.windowHandle()->close();
            break;
        }
        // Lets anything the answer queued run before the result is read.
        QCoreApplication::processEvents();
        const int result = d.result();
        // Also covers an event that did not end the dialog, so no window stays on screen to take
        // the focus from the next case.
        d.hide();
        return result;
    };
}

// The switch has no default, so a compiler that checks enums can point out a Way added without a
// name. The final return serves values outside the enum.
const char *WayName(Way w)
{
    switch (w) {
    case Way::Click: return "click";
    case Way::Enter: return "Enter";
    case Way::Escape: return "Escape";
    case Way::CloseBox: return "close box";
    }
    return "";
}

// Every answer of every modal question window: its buttons clicked, Enter on the default
// button and Escape on the cancel button where the window has them, and the close box, which
// gives Cancel (for the container choice: nothing).
TEST(QuestionWindows, EveryAnswerAsTheOperatorGivesIt)
{
    // The openers differ in return type and arguments, so each is wrapped in a call without
    // arguments that gives an int.
    struct Case {
        const char *window;
        std::function<int()> open;
        std::vector<Answer> answers;
    };
    SETUP_PARAMS setup;
    // The model keeps a pointer to the setup and the pallet case captures the model by reference,
    // so both are declared before the cases and outlive them.
    WAREHOUSE model(&setup);
    model.Build(2, 3, 2);
    const std::vector<Case> cases = {
        {"FormAskChangePlace",
         [] { return int(AskChangePlace(nullptr)); },
         {{Way::Click, "BitBtnOk", 1},
          {Way::Click, "BitBtnCancel", 0},
          {Way::Enter, nullptr, 1},
          {Way::Escape, nullptr, 0},
          {Way::CloseBox, nullptr, 0}}},
        {"FormAskReturn",
         [] { return int(AskReturn(nullptr)); },
         {{Way::Click, "BitBtnOk", 1},
          {Way::Click, "BitBtnCancel", 0},
          {Way::Enter, nullptr, 1},
          {Way::Escape, nullptr, 0},
          {Way::CloseBox, nullptr, 0}}},
        {"FormAskPaleta",
         [&] { return AskPaleta(nullptr, 17, model); },
         {{Way::Click, "sBitBtn1", ModalYes}, {Way::Click, "sBitBtn2", ModalNo}, {Way::CloseBox, nullptr, ModalCancel}}},
        {"FormAskToWareHouse",
         [] { return AskToWareHouse(nullptr, 17); },
         {{Way::Click, "sBitBtn1", ModalOk},
          {Way::Click, "sBitBtn2", ModalNo},
          {Way::Click, "sBitBtn3", ModalCancel},
          {Way::CloseBox, nullptr, ModalCancel}}},
        {"FormSelectCont",
         [] { return SelectContainer(nullptr); },
         {{Way::Click, "sButtonPaleta", 0},
          {Way::Click, "sButton2", 2},
          {Way::Click, "sButton4", 4},
          {Way::Click, "sButtonCancel", -1},
          {Way::CloseBox, nullptr, -1}}},
    };
    // Each answer opens its window afresh under its own prompt with exactly one reply queued, so
    // one answer cannot influence the next.
    for (const Case &c : cases)
        for (const Answer &a : c.answers) {
            // The null check is needed because adding a null char pointer to a std::string is
            // undefined.
            SCOPED_TRACE(std::string(c.window) + " " + WayName(a.way) + " " + (a.button ? a.button : ""));
            TScriptedPrompt prompt;
            prompt.Push(AnswerBy(a));
            EXPECT_EQ(c.open(), a.expected);
            // Fatal on purpose, since the next line indexes the first entry. A count other than
            // one would mean that no window, or more than one, was asked for.
            ASSERT_EQ(prompt.History().size(), 1u);
            EXPECT_EQ(prompt.History()[0].objectName.toStdString(), c.window);
        }
    // These pointers turn null when their window is destroyed, so this shows that the openers
    // leave no window behind.
    EXPECT_TRUE(FormAskChangePlace.isNull());
    EXPECT_TRUE(FormAskPaleta.isNull());
    EXPECT_TRUE(FormSelectCont.isNull());
}

// The windows without a cancel button take no answer from Escape: the pallet question's close
// box brings the pallet to the loading zone, so a reflex Escape must not move the machinery.
TEST(QuestionWindows, EscapeDoesNotAnswerAWindowWithoutACancelButton)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    model.Build(2, 3, 2);
    struct Case {
        const char *window;
        std::function<int()> open;
        const char *button;
        int expected;
    };
    const std::vector<Case> cases = {
        {"FormAskPaleta", [&] { return AskPaleta(nullptr, 17, model); }, "sBitBtn2", ModalNo},
        {"FormAskToWareHouse", [] { return AskToWareHouse(nullptr, 17); }, "sBitBtn1", ModalOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        bool openAfterEscape = false;
        TScriptedPrompt prompt;
        // Capturing by reference is fine here because the reply runs inside c.open(), while the
        // flag and the case are alive.
        prompt.Push([&](QDialog &d) {
            d.setResult(-100);
            d.show();
            d.activateWindow();
            if (!QTest::qWaitForWindowActive(&d, vexa3::test::ScaledMs(30000))) {
                ADD_FAILURE() << d.objectName().toStdString() << " never became the active window";
                return -200;
            }
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr ? focus : &d, Qt::Key_Escape);
            QCoreApplication::processEvents();
            // Both conditions are needed: a window could be hidden without a result, or get a
            // result while still visible. The -100 mark shows that Escape set none.
            openAfterEscape = d.isVisible() && d.result() == -100;
            // A real answer then ends the window, which also proves that it still reacts after the
            // ignored key. For the pallet question, sBitBtn2 must give ModalNo.
            QTest::mouseClick(d.findChild<QPushButton *>(c.button), Qt::LeftButton);
            QCoreApplication::processEvents();
            const int result = d.result();
            d.hide();
            return result;
        });
        EXPECT_EQ(c.open(), c.expected);
        // The flag starts false, so a reply that never ran or timed out fails here too.
        EXPECT_TRUE(openAfterEscape);
    }
}

// The windows are only constructed, never shown, so these texts must be in place once the
// constructor ends. They are compared character for character, line breaks included.
TEST(QuestionWindows, FixedTexts)
{
    TFormAskChangePlace change;
    EXPECT_EQ(change.windowTitle(), "Уточнение действия");
    EXPECT_EQ(Text(change, "BitBtnOk"), "Положить в другое место");
    EXPECT_EQ(Text(change, "BitBtnCancel"), "Попробовать положить ещё раз");
    TFormAskReturn ret;
    EXPECT_EQ(ret.windowTitle(), "Запрос возрата груза");
    EXPECT_EQ(Text(ret, "sLabel1"), "Вернуть в зону погрузки?");
    TFormAskToWareHouse to;
    EXPECT_EQ(to.windowTitle(), "Палета на захватчике");
    EXPECT_EQ(Text(to, "sBitBtn3"), "Остановить операции");
    TFormAskPaleta ask;
    EXPECT_EQ(Text(ask, "sBitBtn2"), "На складе нет палеты\nЭта палета находится на захватчике");
}

// A pallet known only on the gripper leaves the warehouse label without a place. Once a rack place
// holds the number, the label names it, although the gripper's record is still there. The window
// is told the number again after the model changes.
TEST(QuestionWindows, AskPaletaNamesThePlaceOfTheStoredRecord)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    model.Build(2, 3, 2);
    TFormAskPaleta window;
    model.Gripper.SetCargo(17, 1);
    window.SetPaletaNumber(17, model);
    EXPECT_EQ(window.LabelPaletaNumber->text(), "палета номер 17 ...");
    EXPECT_EQ(window.LabelOnWarehouse->text(), "на складе:");
    model.GetPlace(WHPOS(1, 2, 1))->SetCargo(17, 1);
    window.SetPaletaNumber(17, model);
    EXPECT_EQ(window.LabelOnWarehouse->text().toStdString(), "на складе: " + PlaceText(WHPOS(1, 2, 1)));
}

// The middle is 401 / 2 = 200 in whole numbers. The left button ends at 200 - 8 = 192 and the
// right one starts at 200 + 8 = 208, a gap of 16 whatever the buttons' widths. FormResize is
// called directly because Qt defers the resize event of a window that is not shown.
TEST(QuestionWindows, AskReturnKeepsItsButtonsAroundTheMiddle)
{
    TFormAskReturn window;
    window.resize(401, 160);
    window.FormResize();
    EXPECT_EQ(window.BitBtnOk->x(), 200 - window.BitBtnOk->width() - 8);
    EXPECT_EQ(window.BitBtnCancel->x(), 208);
}

TEST(QuestionWindows, AddPaletaStaysOpenWhenReadyAndFreesItselfWhenClosed)
{
    TFormAddPaleta *w = OpenAddPaleta(nullptr);
    ASSERT_EQ(FormAddPaleta.data(), w);
    EXPECT_FALSE(w->isModal());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vexa3::test::WindowWaitMs));
    QTest::mouseClick(w->ButtonReady, Qt::LeftButton);
    // A second click must leave the ready mark set, not toggle it back.
    QTest::mouseClick(w->ButtonReady, Qt::LeftButton);
    EXPECT_TRUE(w->Ready);
    EXPECT_TRUE(w->isVisible());
    // A second opening replaces the first window.
    QPointer<TFormAddPaleta> first = w;
    TFormAddPaleta *second = OpenAddPaleta(nullptr);
    // The old window must be gone by the time the opener returns, before the test flushes any
    // deferred deletion, and its ready mark must not pass to the new one.
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(second->Ready);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second, vexa3::test::WindowWaitMs));
    QTest::mouseClick(second->ButtonCancel, Qt::LeftButton);
    QTest::qWait(1);
    // Plain event processing can hold back deferred deletions posted outside a running event loop,
    // so they are flushed explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormAddPaleta.isNull());
    // Its close box frees it as well.
    TFormAddPaleta *third = OpenAddPaleta(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(third, vexa3::test::WindowWaitMs));
    third->windowHandle()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormAddPaleta.isNull());
}

// The buttons only record an answer and leave the window open, so a later click overwrites an
// earlier one: 0 at first, then AnswerToStore, then AnswerRemove.
TEST(QuestionWindows, EmptyPaletaKeepsTheLastAnswer)
{
    TFormEmptyPaleta *w = OpenEmptyPaleta(nullptr, "Палета номер 12 не содержит\nгруза...");
    EXPECT_EQ(w->LabelMsg->text(), "Палета номер 12 не содержит\nгруза...");
    EXPECT_EQ(w->Answer, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, vexa3::test::WindowWaitMs));
    QTest::mouseClick(w->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(w->Answer, TFormEmptyPaleta::AnswerToStore);
    QTest::mouseClick(w->ButtonReady, Qt::LeftButton);
    EXPECT_EQ(w->Answer, TFormEmptyPaleta::AnswerRemove);
    EXPECT_TRUE(w->isVisible());
    // After the flush that follows, w points to a destroyed window, so only the guarded pointer
    // may be read.
    w->windowHandle()->close(); // the close box
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormEmptyPaleta.isNull());
}

// The reply checks the captions before showing the dialog, so the opener must have set them by the
// time it hands the window over.
TEST(QuestionWindows, SelectContCaptionsFromTheOpener)
{
    TScriptedPrompt prompt;
    prompt.Push([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), "Выбор контейнера");
        EXPECT_EQ(Text(d, "sButtonPaleta"), "Палету на погрузку");
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d, vexa3::test::WindowWaitMs));
        QTest::mouseClick(d.findChild<QPushButton *>("sButton2"), Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(SelectContainer(nullptr, "Выбор контейнера", "Палету на погрузку"), 2);
}

} // namespace
