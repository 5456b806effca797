// The speed and drum charts: point texts, pausing, clearing, the bound, the pointers.
#include "service/charts/chart_windows.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(Charts, PointTexts)
{
    EXPECT_EQ(ChartInfoText("Скорость", SpeedValueText(0.5)), " Скорость \n   0,50 м/c  ");
    EXPECT_EQ(SpeedValueText(-1.234), "-1,23 м/c  ");
    EXPECT_EQ(ChartInfoText("Скорость", PulseValueText(1234)), " Скорость \n   1234");
    EXPECT_EQ(ChartInfoLeft(10, 400), 14);
    EXPECT_EQ(ChartInfoLeft(250, 400), 218);
    EXPECT_EQ(ChartInfoLeft(350, 400), 286);
}

TEST(Charts, PauseClearBoundAndPointer)
{
    FormVelocity = new TFormVelocity;
    FormVelocity->show();
    const QDateTime t0 = QDateTime::currentDateTime();
    FormVelocity->AddPoint(0.5f, t0);
    QTest::mouseClick(FormVelocity->SpeedButtonStop, Qt::LeftButton);
    FormVelocity->AddPoint(1.0f, t0.addMSecs(100));
    QTest::mouseClick(FormVelocity->SpeedButtonGo, Qt::LeftButton);
    EXPECT_EQ(FormVelocity->PointCount(), 1); // the paused value is gone
    FormVelocity->ShowPointInfo(0, 10, 100);
    EXPECT_EQ(FormVelocity->LabelInfo->text(), QString::fromUtf8(" Скорость \n   0,50 м/c  "));
    QTest::mouseClick(FormVelocity->SpeedButtonClear, Qt::LeftButton);
    EXPECT_EQ(FormVelocity->PointCount(), 0);
    FormVelocity->MaxPoints = 50;
    for (int i = 0; i < 55; ++i)
        FormVelocity->AddPoint(static_cast<float>(i), t0.addMSecs(i));
    EXPECT_EQ(FormVelocity->PointCount(), 50);
    EXPECT_EQ(FormVelocity->Series1->at(0).y(), 5.0); // the oldest went
    FormVelocity->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return FormVelocity.isNull(); }, 5000));

    FormDrumGraph = new TFormDrumGraph;
    FormDrumGraph->AddPoint(1234, t0);
    FormDrumGraph->ShowPointInfo(0, 300, 100);
    EXPECT_EQ(FormDrumGraph->LabelInfo->text(), QString::fromUtf8(" Скорость \n   1234"));
    delete FormDrumGraph.data();
    EXPECT_TRUE(FormDrumGraph.isNull());
}

TEST(Charts, PopupCopiesThePictureOnAGradient)
{
    TFormVelocity w;
    w.resize(400, 300);
    w.show();
    ASSERT_EQ(w.PopupMenu1->actions().size(), 3);
    EXPECT_EQ(w.pmBMP->text(), QString::fromUtf8("Копировать картинку BMP в буфер обмена"));
    EXPECT_EQ(w.pmWMF->text(), QString::fromUtf8("Копировать картинку WMF в буфер обмена"));
    EXPECT_EQ(w.pmEMF->text(), QString::fromUtf8("Копировать картинку EMF в буфер обмена"));
    EXPECT_NE(w.Chart->backgroundBrush().gradient(), nullptr);
    QClipboard *clipboard = QApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    w.pmBMP->trigger();
    const QMimeData *bitmap = clipboard->mimeData();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->hasImage());
    EXPECT_FALSE(bitmap->hasFormat("image/svg+xml"));
    w.pmEMF->trigger();
    const QMimeData *vector = clipboard->mimeData();
    ASSERT_NE(vector, nullptr);
    EXPECT_TRUE(vector->hasImage());
    EXPECT_TRUE(vector->data("image/svg+xml").contains("<svg"));
}
