/*
 * Exercises the small input, question and about windows, partly through the functions that open
 * them and partly as windows created directly. For the functions, a scripted prompt takes a
 * callback for an expected dialog; the callback inspects or changes the live dialog and returns
 * the result that the function then acts on. Other tests send key presses and read result(). Sizes
 * are checked with the label's own font metrics, and numbers for limits, rounding and the decimal
 * comma.
 */
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(InputText, OkWritesBackEscapeLeavesTheText)
{
    TScriptedPrompt prompt;
    std::string text = "42";
    prompt.Push([](QDialog &d) {
        // static_cast makes no check of its own, so the next comparison confirms that the open
        // dialog is the one the global pointer names.
        auto *f = static_cast<TFormInpText *>(&d);
        EXPECT_EQ(FormInpText.data(), f);
        EXPECT_EQ(f->windowTitle(), "Номер груза");
        EXPECT_EQ(f->Label1->text(), "Введите номер");
        EXPECT_EQ(f->Edit1->text(), "42");
        EXPECT_EQ(f->ButtonOk->text(), "    ОК");
        f->Edit1->setText("Палета 7");
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(InputText(nullptr, "Номер груза", "Введите номер", text));
    EXPECT_EQ(text, "Палета 7");

    prompt.Push([](QDialog &d) {
        // The edit is changed before Escape, so an unchanged text afterwards proves that a refused
        // dialog copies nothing back.
        static_cast<TFormInpText *>(&d)->Edit1->setText("ignored");
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    });
    EXPECT_FALSE(InputText(nullptr, "Номер груза", "Введите номер", text));
    EXPECT_EQ(text, "Палета 7");
    // The global pointer no longer names a dialog once InputText has returned.
    EXPECT_TRUE(FormInpText.isNull());
}

TEST(InputText, KeysOfTheRealWindow)
{
    TFormInpText w;
    w.show();
    w.Edit1->setFocus();
    QTest::keyClicks(w.Edit1, "abc");
    // Return goes to the edit, not to the button, as it does when somebody types a value and
    // confirms.
    QTest::keyClick(w.Edit1, Qt::Key_Return);
    EXPECT_EQ(w.result(), QDialog::Accepted) << "Enter is OK";
    TFormInpText e;
    e.show();
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(e.result(), QDialog::Rejected);
}

TEST(TFormInFloat, ClampsAndShowsTheDecimalComma)
{
    TFormInFloat f;
    EXPECT_EQ(FormInFloat.data(), &f) << "the last one created";
    // With the starting limit, 150 is cut to 100 and -3 raised to 0; NaN, which compares false
    // with both limits, becomes 0. One decimal is shown, so 12.34 reads 12,3.
    struct Case {
        double in;
        const char *shown;
    } cases[] = {{150, "100,0"}, {-3, "0,0"}, {12.34, "12,3"}, {std::nan(""), "0,0"}};
    for (const Case &c : cases) {
        f.SetValue(c.in);
        EXPECT_EQ(f.Edit1->text(), QString::fromUtf8(c.shown)) << c.in;
    }
    // The limit is raised first, otherwise 1234.5 would be cut to 100,0.
    f.Max = 5000;
    f.SetValue(1234.5);
    EXPECT_EQ(f.Edit1->text(), "1234,5") << "no group separator";

    // Read as typed, either decimal sign, without limits.
    struct Typed {
        const char *text;
        double value;
    } typed[] = {{"2.5", 2.5}, {"2,5", 2.5}, {"250", 250}, {"abc", 0}, {"1,5.2", 1.5}};
    // Reading stops at the first character that cannot continue the number: 1,5.2 gives 1.5, and
    // abc, with no number at all, gives 0.
    for (const Typed &t : typed) {
        f.Edit1->setText(t.text);
        EXPECT_DOUBLE_EQ(f.GetValue(), t.value) << t.text;
    }
}

TEST(TFormInFloat, EnterAcceptsEscapeRefuses)
{
    TFormInFloat a;
    a.show();
    QTest::keyClick(a.Edit1, Qt::Key_Return);
    EXPECT_EQ(a.result(), QDialog::Accepted);
    TFormInFloat b;
    b.show();
    QTest::keyClick(b.Edit1, Qt::Key_Escape);
    EXPECT_EQ(b.result(), QDialog::Rejected);
}

TEST(TFormAsk, ConfirmationKeys)
{
    TFormAsk a;
    EXPECT_EQ(a.windowTitle(), "Подтверждение действия");
    EXPECT_EQ(a.LabelTitle->text(), "ВНИМАНИЕ!");
    a.show();
    QTest::keyClick(&a, Qt::Key_Return);
    EXPECT_EQ(a.result(), QDialog::Accepted) << "Enter is Выполнить";
    TFormAsk b;
    b.show();
    QTest::keyClick(&b, Qt::Key_Escape);
    EXPECT_EQ(b.result(), QDialog::Rejected);

    TScriptedPrompt prompt;
    // One answer is scripted for two questions: the first call is accepted by the button, the
    // second finds no answer left and returns false.
    prompt.PushClick("ButtonOk");
    EXPECT_TRUE(AskConfirmation(nullptr, "Очистить склад?"));
    EXPECT_EQ(prompt.History()[0].text, "Очистить склад?");
    EXPECT_FALSE(AskConfirmation(nullptr, "Очистить склад?")) << "an unanswered prompt refuses";
}

// A long question (the history browser's export and clearing) is read whole: the box keeps
// its width and is as tall as the question's lines need, measured in the label's own font.
TEST(TFormAsk, ALongQuestionStandsWhole)
{
    const QString question = QString::fromUtf8(
        "Будет выполнена полная очистка истории операций. Все данные о выполняемых ранее операциях будут "
        "удалены. Данное действие не удаляет записи в базах данных, а только выполняет удаление протоколов "
        "обмена, нужных для сообщения фирмы-изготовителю об ошибках в работе склада...");
    TScriptedPrompt prompt;
    int width = 0;
    QRect need, room;
    // Measured inside the callback, while the dialog is live. It is shown and events are processed
    // first, so that the layout has settled before the sizes are read; the results go to variables
    // outside.
    prompt.Push([&](QDialog &d) {
        auto &a = static_cast<TFormAsk &>(d);
        d.show();
        QApplication::processEvents();
        width = d.width();
        QLabel *l = a.LabelInfo;
        room = l->contentsRect();
        // The text is wrapped to the label's width, so too little room shows up as a needed height
        // greater than the label's.
        need = l->fontMetrics().boundingRect(room, int(l->alignment()) | Qt::TextWordWrap, l->text());
        d.hide();
        return int(QDialog::Rejected);
    });
    AskConfirmation(nullptr, question);
    EXPECT_EQ(width, 460);
    EXPECT_LE(need.height(), room.height()) << "the question needs " << need.height() << " px, has "
                                            << room.height();
    EXPECT_LE(need.width(), room.width());
}

// The number input's caption is its question; a title bar as narrow as the window cuts it,
// so the window shows it inside as well, whole.
TEST(TFormInFloat, ShowsItsQuestionInside)
{
    TFormInFloat f;
    const QString question = QString::fromUtf8("Положение начала замедления движения [см]");
    // The caption is set before the window is shown; the label inside must show the same text.
    f.setWindowTitle(question);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, vexa3::test::WindowWaitMs));
    QLabel *shown = nullptr;
    // Found by text, not by name: any visible label with the whole question will do.
    for (QLabel *l : f.findChildren<QLabel *>())
        if (l->isVisible() && l->text() == question)
            shown = l;
    ASSERT_NE(shown, nullptr) << "the question is not shown inside";
    const QRect room = shown->contentsRect();
    const QRect need =
        shown->fontMetrics().boundingRect(room, int(shown->alignment()) | Qt::TextWordWrap, shown->text());
    EXPECT_LE(need.height(), room.height());
    EXPECT_LE(need.width(), room.width());
    EXPECT_TRUE(f.rect().contains(shown->geometry()));
}

TEST(TFormAbout, ShowsTheBuildVersion)
{
    TFormAbout a;
    EXPECT_EQ(a.windowTitle(), "О программе");
    EXPECT_EQ(a.LabelVer->text(), "Версия ПО: 3.0.0");
    unsigned short ma, mi, re, bu;
    EXPECT_FALSE(GetFileVersion("/bin/sh", ma, mi, re, bu)) << "no other file has a version";
}

TEST(TFrameDouble, ArrowsClampAndKeepTheValue)
{
    TFrameDouble f;
    EXPECT_EQ(f.Label1->text(), "Старт [%]");
    // One step is 0.1: from 99.95 it would pass 100 and is cut there, and back down gives 99.9.
    // That comparison has a tolerance because 0.1 has no exact binary form.
    f.SetValue(99.95);
    f.UpButton->click();
    EXPECT_EQ(f.Edit1->text(), "100,0");
    EXPECT_DOUBLE_EQ(f.Value, 100.0);
    f.DownButton->click();
    EXPECT_NEAR(f.Value, 99.9, 1e-9);
    f.SetValue(-1);
    EXPECT_EQ(f.Value, 0.0);
    f.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(f.Value, 0.0);
}

TEST(TFrameDouble, TypingCountsOnlyWithFocus)
{
    TFrameDouble f;
    f.show();
    f.Edit1->setText("55"); // a program's own text is no input
    EXPECT_EQ(f.Value, 0.0);
    // Without an active window the edit cannot take the focus, and typed text would then not
    // count.
    QApplication::setActiveWindow(&f);
    f.Edit1->setFocus();
    f.Edit1->selectAll();
    QTest::keyClicks(f.Edit1, "12,5");
    ASSERT_TRUE(f.Edit1->hasFocus());
    EXPECT_DOUBLE_EQ(f.Value, 12.5);
    EXPECT_EQ(f.Edit1->text(), "12,5") << "typing is not rewritten under the caret";
    // 2 and 25 are within the limit on the way; 250 is not, so the value is cut to 100 and here
    // the text is rewritten too.
    f.Edit1->selectAll();
    QTest::keyClicks(f.Edit1, "250");
    EXPECT_DOUBLE_EQ(f.Value, 100.0);
    EXPECT_EQ(f.Edit1->text(), "100,0");
}

TEST(TFormAbout, EnterAndEscapeClose)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // A new window for each key, because the key closes it.
        TFormAbout a;
        a.show();
        QTest::keyClick(&a, key);
        EXPECT_FALSE(a.isVisible());
    }
}
