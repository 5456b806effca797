/*
 * Tests a line widget whose geometry is derived from its end points and pen width, the packing of
 * coordinates into two words, and the colour helpers. The geometry cases build on one another,
 * since the same widget is moved step by step.
 */
#include "base/color_line.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

TEST(TColorLine, BoundsFollowThePointsAndThePen)
{
    QWidget parent;
    TColorLine line(&parent);
    line.SetPenWidth(2);
    line.Set(100, 50, 20, 10);
    EXPECT_EQ(line.Start(), QPoint(20, 10)) << "Start is kept left of End";
    EXPECT_EQ(line.End(), QPoint(100, 50));
    // The pen width is added on each side: 20 - 2 = 18, 10 - 2 = 8, width 80 + 4 = 84, height 40 +
    // 4 = 44.
    EXPECT_EQ(line.geometry(), QRect(18, 8, 84, 44));
    EXPECT_EQ(line.PaintedLine(), QLine(2, 2, 82, 42)) << "falling to the right";

    line.Set(LINEINFO::Pack(10, 60, 50, 20));
    EXPECT_EQ(line.geometry(), QRect(8, 18, 44, 44));
    // Painting uses widget coordinates: the start at y 60 becomes 60 - 18 = 42 and the end at y 20
    // becomes 2.
    EXPECT_EQ(line.PaintedLine(), QLine(2, 42, 42, 2)) << "rising to the right";

    const QRect before = line.geometry();
    line.SetStart(line.Start());
    EXPECT_EQ(line.geometry(), before);
    line.SetEnd(QPoint(90, 60));
    // A level line has no height of its own, so the margins alone give 2 + 2 = 4 and keep it
    // visible.
    EXPECT_EQ(line.geometry(), QRect(8, 58, 84, 4)) << "a level line";
    EXPECT_TRUE(line.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(TColorLine, PaintsItsLineInItsColour)
{
    TColorLine line;
    line.SetColor(QColor(255, 0, 0));
    line.SetPenWidth(1);
    line.Set(0, 0, 20, 20);
    QImage img(line.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    line.render(&img);
    // With a margin of 1 the diagonal runs from (1, 1) to (21, 21), so it crosses (11, 11) and
    // misses (11, 3).
    EXPECT_EQ(img.pixelColor(11, 11), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(11, 3), QColor(Qt::white));
}

TEST(LINEINFO, PacksLowHalfFirst)
{
    const LINEINFO l = LINEINFO::Pack(1, 2, 3, 4);
    EXPECT_EQ(l.p1, 0x00020001u);
    EXPECT_EQ(l.p2, 0x00040003u);
    EXPECT_EQ(l.X1(), 1);
    EXPECT_EQ(l.Y2(), 4);
}

TEST(Colours, LightnessAndContrast)
{
    // Greys 91 and 92 pin the threshold from both sides.
    struct Case {
        QColor c;
        bool dark;
    } cases[] = {{QColor(0, 0, 255), false},     {QColor(0, 0, 128), true},    {QColor(0, 0, 0), true},
                 {QColor(255, 255, 255), false}, {QColor(255, 255, 0), false}, {QColor(91, 91, 91), true},
                 {QColor(92, 92, 92), false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsDarkColor(c.c), c.dark) << c.c.name().toStdString();
    EXPECT_EQ(ContrastTextColor(QColor(0, 0, 128)), QColor(255, 255, 255));
    EXPECT_EQ(ContrastTextColor(QColor(255, 255, 0)), QColor(0, 0, 0));
    EXPECT_EQ(WinColorToQColor(255), QColor(255, 0, 0)) << "red in the low byte";
    // The low byte is red: 0xEF = 239, then 0xCE = 206 and 0x5F = 95.
    EXPECT_EQ(WinColorToQColor(0x5FCEEF), QColor(239, 206, 95));
}

TEST(Colours, HueSaturationLightness)
{
    double h = -1, s = -1, l = -1;
    RgbToHsl(QColor(0, 0, 128), &h, &s, &l);
    EXPECT_NEAR(h, 2.0 / 3, 1e-12);
    EXPECT_NEAR(s, 1.0, 1e-12);
    // Lightness is the mean of the largest and smallest channel: (128 + 0) / 510, about 0.251.
    EXPECT_NEAR(l, 128 / 510.0, 1e-12);
    // Any output may be null when the caller does not need it.
    RgbToHsl(QColor(128, 128, 128), &h, &s, nullptr);
    EXPECT_EQ(h, 0.0) << "greys have hue 0, not -1";
    EXPECT_EQ(s, 0.0);
    RgbToHsl(QColor(255, 255, 0), &h, nullptr, nullptr);
    EXPECT_NEAR(h, 1.0 / 6, 1e-12) << "red wins a tie with green";
    RgbToHsl(QColor(255, 0, 255), &h, nullptr, nullptr);
    EXPECT_NEAR(h, 5.0 / 6, 1e-12) << "red wins a tie with blue: (g - b) / d + 6";
    RgbToHsl(QColor(0, 255, 255), &h, &s, &l);
    EXPECT_NEAR(h, 0.5, 1e-12) << "green wins a tie with blue";
    EXPECT_NEAR(s, 1.0, 1e-12);
    RgbToHsl(QColor(255, 128, 128), nullptr, &s, &l);
    EXPECT_NEAR(l, (1 + 128 / 255.0) / 2, 1e-12);
    EXPECT_NEAR(s, (1 - 128 / 255.0) / (2 - 1 - 128 / 255.0), 1e-12) << "the formula above lightness 0.5";
}
