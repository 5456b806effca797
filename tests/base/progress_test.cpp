/*
 * Checks the tool windows that show values or follow a running job. Each window registers itself
 * in a global pointer, which must be null again once the window is destroyed, whether by delete or
 * by closing. Closing only schedules the deletion, so the tests deliver the DeferredDelete events
 * themselves before looking at the pointer. Timer ticks are made by calling Timer1Timer directly,
 * which keeps the blinking checks independent of real time.
 */
#include "base/progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

TEST(TFormQ, IntervalLimitsAndTexts)
{
    // Allocated with new because closing the window deletes it; an object on the stack would be
    // destroyed twice.
    auto *q = new TFormQ;
    EXPECT_EQ(FormQ.data(), q);
    EXPECT_EQ(q->GetInterval(), 50);
    EXPECT_EQ(q->Label1->text(), "50 мс");
    q->SetInterval(20);
    EXPECT_EQ(q->GetInterval(), 50) << "never below 50";
    q->SetInterval(2000);
    EXPECT_EQ(q->GetInterval(), 1000);
    EXPECT_EQ(q->Label1->text(), "1000 мс");
    q->SetQuality(87);
    EXPECT_EQ(q->Panel2->text(), "87 %");
    q->show();
    // One key step is 50, so this expects 950 from the 1000 left by the clamped call above.
    QTest::keyClick(q->TrackBar1, Qt::Key_Left);
    EXPECT_EQ(q->GetInterval(), 950);
    q->ButtonClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormQ.isNull()) << "closing frees the window and clears the pointer";
}

TEST(ToolWindows, PointersAreNullOnceTheWindowIsGone)
{
    auto *v = new TFormVersion;
    auto *r = new TFormResetCounter;
    EXPECT_EQ(v->Label1->text(), "---");
    EXPECT_EQ(r->sLabel1->text(), "---");
    EXPECT_EQ(v->windowTitle(), "Версия ПО ");
    delete r; // destroyed by its owner
    EXPECT_TRUE(FormResetCounter.isNull());
    v->show();
    v->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormVersion.isNull());
}

TEST(TFormProgress, BreakWhileRunningCloseWhenFinished)
{
    auto *p = new TFormProgress;
    p->show();
    EXPECT_EQ(p->Label1->text(), "---");
    // While the job runs, the button only raises Break and leaves the window alive, so p may still
    // be used below.
    QTest::mouseClick(p->ButtonBreak, Qt::LeftButton);
    EXPECT_TRUE(p->Break);
    EXPECT_TRUE(p->isVisible()) << "a running job keeps the window open";
    EXPECT_TRUE(FormProgress);

    p->Timer1Timer();
    EXPECT_FALSE(p->FrameShown()) << "no blinking before the end";
    p->SetFinished();
    EXPECT_EQ(p->ButtonBreak->text(), "Закрыть");
    p->Timer1Timer();
    // Only the change between two ticks is checked, so either phase may come first.
    const bool first = p->FrameShown();
    p->Timer1Timer();
    EXPECT_NE(p->FrameShown(), first) << "the frame blinks once finished";

    // The same button now closes the window, because SetFinished has been called.
    QTest::mouseClick(p->ButtonBreak, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormProgress.isNull());
}

TEST(TFormProgressUpdate, ProgressAndBreakRequest)
{
    auto *u = new TFormProgressUpdate;
    EXPECT_EQ(u->windowTitle(), "Обновление программного обеспечения");
    // The return value carries the break request back to the caller: false here, true after the
    // click on ButtonBreak.
    EXPECT_FALSE(u->SetProgress(40));
    EXPECT_EQ(u->LabelProc->text(), "40 %");
    EXPECT_EQ(u->ProgressBar1->value(), 40);
    u->ButtonBreak->click();
    EXPECT_TRUE(u->SetProgress(41)) << "the thread sees the break at its next progress call";
    delete u;
    EXPECT_TRUE(FormProgressUpdate.isNull());
}

TEST(TFormToAdam, ThreadTextsAndTheEndFrame)
{
    auto *w = new TFormToAdam;
    EXPECT_EQ(w->LabelInfo->text(), "Запись флагов");
    EXPECT_EQ(w->LabelClearFlash->text(), "Состояние:  выполняется");
    EXPECT_EQ(w->LabelState->text(), "Состояние:  ожидание");
    // The window has not been shown yet, so isVisible would be false for every child. isHidden
    // tells which ones were hidden on purpose.
    EXPECT_TRUE(w->ProgressBar1->isHidden());
    EXPECT_TRUE(w->ImageDrive->isHidden() && w->ImageZahvat->isHidden() && w->ImageNositel->isHidden());

    // Position, then total. At 2 of 5 the job is running and the frame stays steady; at 5 of 5 it
    // has ended and the frame blinks; a position of -1 hides the bar.
    w->SetProgress(2, 5);
    EXPECT_FALSE(w->ProgressBar1->isHidden());
    w->Timer1Timer();
    w->Timer1Timer();
    EXPECT_TRUE(w->FrameShown()) << "steady while the job runs";
    w->SetProgress(5, 5);
    w->Timer1Timer();
    const bool a = w->FrameShown();
    w->Timer1Timer();
    EXPECT_NE(a, w->FrameShown());
    w->SetProgress(-1, 5);
    EXPECT_TRUE(w->ProgressBar1->isHidden());

    w->SetStateText("Состояние: Все настройки успешно записаны...");
    w->SetButtonCaption("Закрыть");
    EXPECT_EQ(w->ButtonClose->text(), "Закрыть");
    w->show();
    w->ButtonClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormToAdam.isNull()) << "closing breaks the job: the thread finds no window";
}

TEST(ToolWindows, EscapeClosesAndFrees)
{
    auto *q = new TFormQ;
    q->show();
    QTest::keyClick(q, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormQ.isNull());
}

TEST(ToolWindows, EscapeNeverBreaksARunningJob)
{
    auto *p = new TFormProgress;
    auto *u = new TFormProgressUpdate;
    auto *w = new TFormToAdam;
    // The casts give the list a single element type, which the loop needs to deduce it from three
    // different classes.
    for (QDialog *d : {static_cast<QDialog *>(p), static_cast<QDialog *>(u), static_cast<QDialog *>(w)}) {
        d->show();
        // QDialog by default answers Escape with reject(), which hides the dialog, so staying
        // visible requires these windows to handle the key differently.
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible()) << d->objectName().toStdString();
    }
    EXPECT_FALSE(p->Break);
    auto *v = new TFormVersion;
    v->show();
    QTest::keyClick(v, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormVersion.isNull()) << "a value window simply closes";
    // These three were never closed, so they have to be deleted here.
    delete p;
    delete u;
    delete w;
}
