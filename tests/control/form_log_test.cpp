#include <QListWidget>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "base/prompt.h"
#include "control/form_log.h"

namespace {

QString Row(TFormLog &f, int i)
{
    return f.List()->item(i)->text();
}

} // namespace

TEST(FormLog, ContinuationsArePaddedToFortyOrSixty)
{
    TFormLog f;
    f.AddLine("\n&3:STATE:Z:ab");
    f.AddLine("ОШИБКА - НЕТ ОТВЕТА");
    ASSERT_EQ(f.List()->count(), 1);
    EXPECT_EQ(Row(f, 0), QString("&3:STATE:Z:ab").leftJustified(40) + ";" + QString::fromUtf8("ОШИБКА - НЕТ ОТВЕТА"));
    f.AddLine("\n" + std::string(45, 'a'));
    f.AddLine("x");
    EXPECT_EQ(Row(f, 1), QString(45, 'a').leftJustified(60) + ";x");
    f.AddLine("\n" + std::string(70, 'b'));
    f.AddLine("y");
    EXPECT_EQ(Row(f, 2), QString(70, 'b') + ";y");
    f.AddLine("");
    EXPECT_EQ(f.List()->count(), 3);
    // A Cyrillic row is padded by characters.
    f.AddLine("\nЖЖЖ");
    f.AddLine("1 мс");
    EXPECT_EQ(Row(f, 3).indexOf(';'), 40);
}

TEST(FormLog, StateFilterHidesPollsAndContinuations)
{
    TFormLog f;
    f.SetHideState(true);
    f.AddLine("\nCMD>&3:STATE:Z:ab");
    f.AddLine("\nANS>*3:LIFT:STATE=S10E00F1I1A7AO00:aa");
    f.AddLine("12 мс");
    f.AddLine("\nCMD>&3:PACK:LOAD=0:12");
    EXPECT_EQ(f.List()->count(), 1);
}

TEST(FormLog, MaxRowsAndTheMenu)
{
    TFormLog f;
    f.SetMax(5);
    EXPECT_EQ(f.Max(), 20);
    for (int i = 0; i < 21; ++i)
        f.AddLine("\n" + std::to_string(i));
    ASSERT_EQ(f.List()->count(), 20);
    EXPECT_EQ(Row(f, 0), "1");
    f.SetMax(100);
    for (int i = 0; i < 30; ++i)
        f.AddLine("\nr");
    TScriptedPrompt prompt;
    prompt.PushText("25 строк");
    f.pmMaxClick();
    EXPECT_EQ(f.Max(), 25);
    EXPECT_EQ(f.List()->count(), 25);
    f.pmClearLogListBoxClick();
    EXPECT_EQ(f.List()->count(), 0);
}

TEST(FormLog, PostedTextsArriveThroughTheTimerAndStopAtClosing)
{
    auto *f = new TFormLog;
    EXPECT_EQ(FormLog, f);
    EXPECT_TRUE(PostToFormLog("\nCMD>&1:STATE:X:de"));
    FormLogSink().PostLine("5 мс");
    QDeadlineTimer deadline(2000);
    while (f->List()->count() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(f->List()->count(), 1);
    EXPECT_TRUE(Row(*f, 0).endsWith(QString::fromUtf8(";5 мс")));
    f->close(); // frees itself
    EXPECT_EQ(FormLog, nullptr);
    EXPECT_FALSE(PostToFormLog("\nlate"));
}
