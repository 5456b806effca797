/*
 * Checks how a log window turns incoming texts into list rows. A text starting with a line feed
 * opens a row, and one without it continues the last row after a semicolon. Texts reach the list
 * directly through AddLine, or wait in a bounded queue after PostLine until Timer1Timer moves them
 * over. The tests compare the two ways and cover the state filter, the row limit and the global
 * FormLog pointer, which is set while the window lives.
 */
#include <string>
#include <vector>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "base/prompt.h"
#include "control/form_log.h"
#include "control/log_list.h"

namespace {

// QListWidget::item gives null outside the list, so i must be below count().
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
    // The 13 characters are padded to 40, which puts the semicolon at index 40.
    EXPECT_EQ(Row(f, 0), QString("&3:STATE:Z:ab").leftJustified(40) + ";" + QString::fromUtf8("ОШИБКА - НЕТ ОТВЕТА"));
    f.AddLine("\n" + std::string(45, 'a'));
    f.AddLine("x");
    // 45 characters no longer fit in 40, so the next column, 60, is used; the 70 below pass both
    // and get no padding.
    EXPECT_EQ(Row(f, 1), QString(45, 'a').leftJustified(60) + ";x");
    f.AddLine("\n" + std::string(70, 'b'));
    f.AddLine("y");
    EXPECT_EQ(Row(f, 2), QString(70, 'b') + ";y");
    f.AddLine("");
    EXPECT_EQ(f.List()->count(), 3);
    // A Cyrillic row is padded by characters.
    f.AddLine("\nЖЖЖ");
    f.AddLine("1 мс");
    // Three letters take six bytes in UTF-8; padding by bytes would put the semicolon at 37.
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
    // The poll, its answer and the note that continues the hidden answer leave no row; only the
    // LOAD command stays.
    EXPECT_EQ(f.List()->count(), 1);
}

TEST(FormLog, MaxRowsAndTheMenu)
{
    TFormLog f;
    f.SetMax(5);
    // A limit below 20 is raised to 20, so the 21 rows added next push out row "0".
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
    // Both texts are posted before events run, so the row already has its note when the wait below
    // sees it.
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

TEST(FormLog, TheTimerPutsABatchInAsAddLineWouldOneByOne)
{
    // Rows, notes, a filtered poll, an empty text and more rows than Max, with and without the
    // state filter.
    std::vector<std::string> texts;
    for (int i = 0; i < 30; ++i) {
        texts.push_back("\nCMD>&3:PACK:LOAD=" + std::to_string(i));
        texts.push_back(std::to_string(i) + " мс");
        if (i % 7 == 0)
            texts.push_back("ОШИБКА - НЕТ ОТВЕТА");
        if (i % 5 == 0)
            texts.push_back("\nANS>*3:LIFT:STATE=S10E00F1I1A7AO00:aa");
        if (i % 11 == 0)
            texts.push_back("");
    }
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        TFormLog one, batch;
        for (TFormLog *f : {&one, &batch}) {
            f->SetMax(25);
            f->SetHideState(hide);
            f->AddLine("\nfirst");
        }
        // Batches below the queue's bound; some begin by continuing the list's last row.
        for (size_t i = 0; i < texts.size(); ++i) {
            one.AddLine(texts[i]);
            batch.PostLine(texts[i]);
            if (i % 20 == 19)
                batch.Timer1Timer();
        }
        batch.Timer1Timer();
        // Must stop here on a mismatch, as Row would dereference a null item in the shorter list.
        ASSERT_EQ(batch.List()->count(), one.List()->count());
        for (int i = 0; i < one.List()->count(); ++i)
            EXPECT_EQ(Row(batch, i), Row(one, i)) << i;
        EXPECT_EQ(batch.List()->currentRow(), one.List()->currentRow());
    }
}

TEST(FormLog, AFullQueueDropsTheOldestTextsAndSaysHowMany)
{
    TFormLog f;
    f.SetMax(20);
    EXPECT_EQ(f.QueueCapacity(), 19u);
    f.AddLine("\nshown");
    f.PostLine("12 мс"); // the oldest text: dropped first
    for (int i = 0; i < 30; ++i) {
        f.PostLine("\n" + std::to_string(i));
        f.PostLine("1 мс");
    }
    // A poster never waits: the queue stays at its bound, the oldest texts go with their notes.
    EXPECT_EQ(f.QueuedTexts(), 18u);
    // 61 texts were posted: the lone note and rows 0 to 20 with their notes go, 1 + 21 * 2 = 43,
    // leaving 18.
    EXPECT_EQ(f.SkippedTexts(), 43u);
    f.Timer1Timer();
    // "shown", the row telling of the skipped texts, and rows 21 to 29.
    ASSERT_EQ(f.List()->count(), 11);
    // The dropped note would have continued this row.
    EXPECT_EQ(Row(f, 0), "shown");
    EXPECT_EQ(Row(f, 1), QString::fromStdString(TFormLog::SkippedRowText(43)));
    EXPECT_EQ(Row(f, 2), QString("21").leftJustified(40) + QString::fromUtf8(";1 мс"));
    EXPECT_EQ(Row(f, 10), QString("29").leftJustified(40) + QString::fromUtf8(";1 мс"));
    EXPECT_EQ(f.SkippedTexts(), 0u);
}
