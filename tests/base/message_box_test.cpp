/*
 * Runs the message box and the yes/no dialog without a user. A handler queued in TScriptedPrompt
 * receives the live dialog when a Show function opens it, checks it, and returns the value the
 * Show function sees as the dialog's result. Handlers are taken in the order they were pushed, so
 * a nested box takes the next one. MessageForm and FOkDialog point to the current box while a
 * handler runs, and the tests expect them to be null once the outermost box is gone.
 */
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/prompt.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(MessageBox, InformationAndErrorForms)
{
    TScriptedPrompt prompt;
    QString button;
    // Starts outside the expected 0 and 1, so a handler that did not run cannot pass as either
    // picture.
    int picture = -1;
    // Copies what it needs out of the box, because the box no longer exists when the Show call
    // returns.
    auto look = [&](QDialog &d) {
        auto *box = static_cast<TMessageForm *>(&d);
        EXPECT_EQ(MessageForm.data(), box);
        button = box->sBitBtn->text();
        picture = box->sBitBtn->property("picture").toInt();
        return int(QDialog::Accepted);
    };
    prompt.Push(look);
    ShowInfoBox(nullptr, "Готово\nвсё", "Сообщение");
    // K is not a hex digit, so it ends the \x9e escape and stays a character of its own.
    EXPECT_EQ(button, QString::fromUtf8("  \xd0\x9eK")) << "two blanks, Cyrillic О, Latin K";
    EXPECT_EQ(picture, 0);
    prompt.Push(look);
    ShowErrorBox(nullptr, std::string("Сбой"), QString("Ошибка"));
    EXPECT_EQ(button, "  Закрыть");
    EXPECT_EQ(picture, 1);
    // ASSERT leaves the test on a wrong size, so the indexing below cannot read past the end.
    ASSERT_EQ(prompt.History().size(), 2u);
    EXPECT_EQ(prompt.History()[0].caption, "Сообщение");
    EXPECT_EQ(prompt.History()[0].text, "Готово\nвсё");
    EXPECT_EQ(prompt.History()[1].objectName, "MessageForm");
    EXPECT_TRUE(MessageForm.isNull());
}

TEST(MessageBox, OwnerDecidesTheWindowKind)
{
    QWidget owner;
    TMessageForm owned(&owner);
    // The mask strips the hint bits, leaving just the window type to compare.
    EXPECT_EQ(owned.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    TMessageForm alone;
    EXPECT_NE(alone.windowFlags() & Qt::WindowType_Mask, Qt::Tool) << "its own task-bar entry";
    EXPECT_EQ(alone.parentWidget(), nullptr);
}

TEST(MessageBox, EnterAndEscapeCloseWithoutFocus)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        TMessageForm box;
        box.show();
        // Focus goes to the panel so that the key must work without the button being focused.
        box.Panel1->setFocus();
        QTest::keyClick(&box, key);
        EXPECT_FALSE(box.isVisible()) << key;
    }
}

TEST(MessageBox, NestedBoxesKeepTheOuterPointer)
{
    TScriptedPrompt prompt;
    // The inner box opens while the outer one is still up, so the pointer has to return to the
    // outer box, not to null.
    prompt.Push([](QDialog &outer) {
        ShowInfoBox(nullptr, "inner", "inner");
        EXPECT_EQ(MessageForm.data(), &outer);
        return int(QDialog::Accepted);
    });
    ShowErrorBox(nullptr, "outer", "outer");
    EXPECT_TRUE(MessageForm.isNull());
}

TEST(OkDialog, AnswersByButtonAndKey)
{
    {
        TFOkDialog d;
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected) << "Escape answers Нет";
    }
    {
        TFOkDialog d;
        d.show();
        QTest::mouseClick(d.sBitBtnOk, Qt::LeftButton);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    TScriptedPrompt prompt;
    prompt.PushClick("sBitBtnOk");
    EXPECT_TRUE(ShowOkDialog(nullptr, "Удалить?", "Внимание"));
    prompt.PushClick("sBitBtnCancel");
    EXPECT_FALSE(ShowOkDialog(nullptr, "Удалить?", "Внимание"));
    // No button is clicked here, yet the answer must still come out as false.
    prompt.PushResult(QDialog::Rejected); // closed by its frame
    EXPECT_FALSE(ShowOkDialog(nullptr, "Удалить?", "Внимание"));
    EXPECT_EQ(prompt.History()[0].objectName, "FOkDialog");
    EXPECT_EQ(prompt.History()[0].text, "Удалить?");
    EXPECT_TRUE(FOkDialog.isNull());
}

TEST(OkDialog, TerminalAnswersOnlyABoxShownOnTheTerminal)
{
    // False means that no box took the answer. A successful Cancel returns true, as the handlers
    // below check.
    EXPECT_FALSE(OkDialogAccept()) << "no box open";
    EXPECT_FALSE(OkDialogCancel());

    TScriptedPrompt prompt;
    auto terminalSays = [](bool yes) {
        // Captures yes by value, since the handler runs after terminalSays has returned. Returning
        // d.result() proves that the terminal call itself set the dialog's result.
        return [yes](QDialog &d) {
            EXPECT_EQ(FOkDialog.data(), &d);
            EXPECT_TRUE(yes ? OkDialogAccept() : OkDialogCancel());
            return d.result();
        };
    };
    prompt.Push(terminalSays(true));
    EXPECT_TRUE(ShowOkDialog(nullptr, "Положить?", "Запрос", true));
    prompt.Push(terminalSays(false));
    EXPECT_FALSE(ShowOkDialog(nullptr, "Положить?", "Запрос", true));

    // A box the terminal never showed ignores its YES.
    prompt.Push([](QDialog &d) {
        EXPECT_FALSE(OkDialogAccept());
        return d.result() == QDialog::Accepted ? 1 : 0;
    });
    EXPECT_FALSE(ShowOkDialog(nullptr, "Удалить всё?", "Внимание"));

    // A box opened over a terminal box takes no terminal answer, and closing it leaves
    // the outer box answerable.
    prompt.Push([](QDialog &outer) {
        // The outer handler is already running, so this call takes the second handler, pushed
        // below.
        EXPECT_FALSE(ShowOkDialog(nullptr, "inner", "inner"));
        EXPECT_EQ(FOkDialog.data(), &outer);
        EXPECT_TRUE(OkDialogAccept());
        return outer.result();
    });
    prompt.Push([](QDialog &) {
        // The outer box is a terminal box, but the inner one is current and is not, so the answer
        // is refused.
        EXPECT_FALSE(OkDialogAccept());
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(ShowOkDialog(nullptr, "outer", "outer", true));
    EXPECT_TRUE(FOkDialog.isNull());
}

// A long database message shows whole: the box grows to its text.
TEST(MessageBox, ALongTextIsNotCut)
{
    TScriptedPrompt prompt;
    bool fits = false;
    QSize size;
    prompt.Push([&](QDialog &d) {
        auto *box = static_cast<TMessageForm *>(&d);
        // The layout has to be applied before the sizes are read, hence the show and the event
        // pass.
        box->show();
        QCoreApplication::processEvents();
        // heightForWidth gives the height the wrapped text needs at the panel's actual width; the
        // text is whole if the panel is at least that high.
        fits = box->Panel1->heightForWidth(box->Panel1->width()) <= box->Panel1->height();
        size = box->size();
        return int(QDialog::Accepted);
    });
    std::string text = "Не удалось подключиться к базе данных\n";
    // Twelve repeats of 137 characters add 1644 characters on a single line, so the text has to
    // wrap.
    for (int i = 0; i < 12; ++i)
        text += "could not connect to server: Connection refused. Is the server running on host "
                "\"db.local\" and accepting TCP/IP connections on port 5432? ";
    ShowErrorBox(nullptr, text, QString("Ошибка"));
    EXPECT_TRUE(fits) << size.width() << "x" << size.height();
    EXPECT_GT(size.width(), 420);
}
