/*
 * Fills the error window and its details window from catalogue codes, sends them keys and clicks,
 * and checks the texts, dialog results and text formats that come out. Some tests show a window
 * without a modal loop and read its result straight after the event. The opener test queues
 * answers in a TScriptedPrompt instead, and ShowErrorWindow receives them as if an operator had
 * replied. FormError and FormErrAdd must be null again once the opener returns, and the placement
 * test has to put the global SettingsIni back.
 */
#include "base/data_folder.h"
#include "base/error_catalogue.h"
#include "base/error_window.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "support/temp_dir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace
{

struct CharRun {
    QColor colour;
    double points;
    bool bold;
};

// Both indexes count from 0, so block 3 and offset 17 mean the eighteenth character of the fourth
// line. The offset must lie inside its block, because document positions run on into the next one.
CharRun FormatAt(QTextEdit *edit, int block, int offset)
{
    const QTextBlock b = edit->document()->findBlockByNumber(block);
    QTextCursor c(b);
    c.setPosition(b.position() + offset + 1); // the format of the character before the cursor
    const QTextCharFormat f = c.charFormat();
    return {f.foreground().color(), f.fontPointSize(), f.fontWeight() >= QFont::Bold};
}

// Shows the window without a modal loop and presses one key on it.
int PressOn(TFormError &w, Qt::Key key)
{
    // -1 is neither Rejected (0) nor Accepted (1), so a code read later must have been set by the
    // key.
    w.setResult(-1);
    w.show();
    QTest::keyClick(&w, key);
    return w.isVisible() ? -1 : w.result();
}

} // namespace

TEST(TFormError, FillsFromTheCatalogue)
{
    TFormError w;
    w.SetError(2);
    EXPECT_EQ(w.ErrorCode, 2);
    EXPECT_EQ(w.LabelHeader->text(), "Остановка подъёмника оператором");
    EXPECT_EQ(w.LabelErrorNum->text(), "2");
    // isHidden() reads the button's own flag. isVisible() would be false here in both cases, since
    // the window was never shown.
    EXPECT_FALSE(w.ButtonAdd->isHidden());
    EXPECT_EQ(w.windowTitle(), "Ошибка в работе автоматического склада");
    EXPECT_EQ(w.BitBtnOk->text(), "  Продолжить");
    EXPECT_EQ(w.BitBtnCancel->text(), "  Остановить");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

    TFormError unknown;
    unknown.SetError(999);
    EXPECT_TRUE(unknown.ButtonAdd->isHidden());
    EXPECT_EQ(unknown.LabelErrorNum->text(), "999");
    EXPECT_EQ(unknown.LabelHeader->text(), "Номер ошибки: 999");
    EXPECT_EQ(unknown.LabelErrorText->text(),
              "Пока описания данной ошибки не готово.\nОбратитесь к документации...");
    TScriptedPrompt prompt;
    // The handler is called directly because the button is hidden. Had it opened a window, the
    // prompt created above would have recorded it.
    unknown.ButtonAddClick();
    EXPECT_TRUE(prompt.History().empty()) << "no details window for an unknown code";
}

TEST(TFormError, KeyResults)
{
    {
        TFormError w;
        w.SetError(57);
        EXPECT_EQ(PressOn(w, Qt::Key_Return), QDialog::Accepted) << "Enter continues";
    }
    {
        TFormError w;
        w.SetError(57);
        EXPECT_EQ(PressOn(w, Qt::Key_Escape), QDialog::Rejected) << "Escape stops";
    }
    {
        TFormError w;
        w.SetError(57);
        w.show();
        QTest::mouseClick(w.BitBtnCancel, Qt::LeftButton);
        EXPECT_EQ(w.result(), QDialog::Rejected) << "the stop button equals Escape";
    }
    {
        TFormError w;
        w.SetError(219);
        w.BitBtnOk->setEnabled(false);
        EXPECT_EQ(PressOn(w, Qt::Key_Return), -1) << "Enter does nothing with continue disabled";
    }
    {
        TFormError w;
        w.SetError(215);
        EXPECT_FALSE(w.BitBtnOk->isDefault());
        EXPECT_EQ(PressOn(w, Qt::Key_Return), -1) << "a scanner's Enter never continues a danger code";
        // Key_Return is the main Enter key and Key_Enter the one on the number pad; both must be
        // refused.
        EXPECT_EQ(PressOn(w, Qt::Key_Enter), -1);
        // The window is still open from the two calls above, and PressOn left the result at -1, so
        // Rejected can come only from this Escape.
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
}

TEST(TFormError, OpenerSequenceThroughThePrompt)
{
    TScriptedPrompt prompt;
    prompt.PushResult(QDialog::Accepted);
    EXPECT_TRUE(ShowErrorWindow(nullptr, 60));
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].objectName, "FormError");
    EXPECT_EQ(prompt.History()[0].text, "Нет захватчика на носителе");
    EXPECT_TRUE(FormError.isNull());

    prompt.PushResult(QDialog::Accepted);
    EXPECT_FALSE(ShowErrorWindow(nullptr, 218, false)) << "a disabled continue cannot be the answer";

    // "Подробнее..." opens the details window over the error window.
    prompt.Push([](QDialog &d) {
        auto *w = static_cast<TFormError *>(&d);
        EXPECT_EQ(FormError.data(), w);
        // click() runs the button's slot at once, so the second callback answers the details
        // window before this one returns Rejected.
        w->ButtonAdd->click();
        return int(QDialog::Rejected);
    });
    prompt.Push([](QDialog &d) {
        EXPECT_EQ(d.objectName(), "FormErrAdd");
        EXPECT_EQ(d.windowTitle(), "Ошибка №215");
        EXPECT_EQ(FormErrAdd.data(), &d);
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(ShowErrorWindow(nullptr, 215));
    // Nothing left in the queue proves that the details window was really opened.
    EXPECT_EQ(prompt.Pending(), 0);
    EXPECT_TRUE(FormErrAdd.isNull());
}

TEST(TFormErrAdd, FormatsTheDetailsOfCode2)
{
    TFormErrAdd w;
    w.SetDetails(FindErrorInfo(2)->Details);
    QTextEdit *e = w.RichEdit1;
    // Blocks 0 and 2 are headings and 1, 3 and 4 plain text. ASSERT stops here if the layout
    // differs, because the indexes below depend on it.
    ASSERT_EQ(e->document()->blockCount(), 5);
    CharRun causes = FormatAt(e, 0, 0);
    EXPECT_EQ(causes.colour, QColor(242, 0, 0));
    EXPECT_EQ(causes.points, 22);
    EXPECT_TRUE(causes.bold);
    CharRun actions = FormatAt(e, 2, 0);
    EXPECT_EQ(actions.colour, QColor(0, 128, 0));
    EXPECT_EQ(actions.points, 22);
    EXPECT_TRUE(actions.bold);
    for (int block : {1, 3, 4}) {
        CharRun plain = FormatAt(e, block, 0);
        EXPECT_EQ(plain.colour, QColor(Qt::black));
        EXPECT_EQ(plain.points, 16);
        EXPECT_FALSE(plain.bold);
    }
    // "ПРОДОЛЖИТЬ" at characters 17..26 of line 4, "ОСТАНОВИТЬ" likewise in line 5.
    for (int block : {3, 4}) {
        CharRun word = FormatAt(e, block, 17);
        EXPECT_EQ(word.colour, QColor(0, 0, 128));
        EXPECT_TRUE(word.bold);
        EXPECT_EQ(FormatAt(e, block, 26).colour, QColor(0, 0, 128));
        // Both edges of the word are tested: it starts at 17 and has ten letters, so 26 is its
        // last one, while 16 and 27 must stay black.
        EXPECT_EQ(FormatAt(e, block, 27).colour, QColor(Qt::black));
        EXPECT_EQ(FormatAt(e, block, 16).colour, QColor(Qt::black));
    }
    EXPECT_EQ(e->document()->findBlockByNumber(3).text().mid(17, 10), "ПРОДОЛЖИТЬ");
}

TEST(TFormErrAdd, DangerLineAndLongLines)
{
    TFormErrAdd w;
    w.SetDetails(FindErrorInfo(215)->Details);
    CharRun danger = FormatAt(w.RichEdit1, 0, 0);
    EXPECT_EQ(danger.colour, QColor(255, 0, 0));
    EXPECT_EQ(danger.points, 22);
    EXPECT_FALSE(danger.bold);

    TFormErrAdd l;
    // A line longer than 511 characters is split without losing any: 600 becomes 511 and 89.
    l.SetDetails(std::string(600, 'x'));
    ASSERT_EQ(l.RichEdit1->document()->blockCount(), 2);
    EXPECT_EQ(l.RichEdit1->document()->findBlockByNumber(0).text().size(), 511);
    EXPECT_EQ(l.RichEdit1->document()->findBlockByNumber(1).text().size(), 89);
}

TEST(TFormErrAdd, EnterAndEscapeClose)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TFormErrAdd w;
        w.show();
        QTest::keyClick(&w, key);
        EXPECT_FALSE(w.isVisible());
        // Here Escape gives Accepted too, unlike in the error window, where it means stop.
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
}

TEST(TFormErrAdd, KeepsItsPlacementInTheSettingsFile)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    ini.WriteInteger("FormErrAdd", "Left", 40);
    ini.WriteInteger("FormErrAdd", "Top", 30);
    ini.WriteInteger("FormErrAdd", "Width", 700);
    ini.WriteInteger("FormErrAdd", "Height", 500);
    TFastIniFile *previous = SettingsIni;
    // The window reads its placement while it is being created, so the pointer must be set first.
    // The old value goes back at the end because ini is a local object.
    SettingsIni = &ini;
    {
        TFormErrAdd w;
        EXPECT_EQ(w.size(), QSize(700, 500)) << "restored at creation";
        // A size other than the stored one, so the values read below can only come from the save
        // on closing.
        w.resize(720, 510);
        w.show();
        QTest::keyClick(&w, Qt::Key_Escape);
    }
    EXPECT_EQ(ini.ReadInteger("FormErrAdd", "Width", 0), 720) << "saved when it closes";
    EXPECT_EQ(ini.ReadInteger("FormErrAdd", "Height", 0), 510);
    SettingsIni = previous;
}

TEST(TFormErrAdd, CopiesTheSelection)
{
    TFormErrAdd w;
    w.SetDetails(FindErrorInfo(119)->Details);
    ASSERT_EQ(w.PopupMenu1->actions().size(), 1);
    EXPECT_EQ(w.PopupMenu1->actions()[0]->text(), "Копировать");
    w.RichEdit1->selectAll();
    w.PopupMenu1->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Действия оператора:\n1) Нажать кнопку ПРОДОЛЖИТЬ");
}
