// The drawn pictures: each shows something, and no two are alike.
#include "base/pictures.h"

#include <QImage>
#include <gtest/gtest.h>
#include <set>

namespace
{

// Adds 1 for each pixel with alpha above 128, so faint edge pixels of 128 or less do not count as
// drawn.
int OpaquePixels(const QPixmap &pm)
{
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 128;
    return n;
}

} // namespace

TEST(Pictures, EachShowsSomethingAndNoTwoAreAlike)
{
    struct Case {
        const char *name;
        QPixmap pm;
    };
    // ExchangePicture is drawn with all four flag combinations and ChainRunPicture with both
    // values, so a flag without effect would produce two equal pictures and fail the final count.
    const Case cases[] = {{"open", OpenFilePicture()},
                          {"save", SaveFilePicture()},
                          {"clear", ClearPicture()},
                          {"find", FindPicture()},
                          {"file out", ExchangePicture(false, true)},
                          {"file in", ExchangePicture(false, false)},
                          {"db out", ExchangePicture(true, true)},
                          {"db in", ExchangePicture(true, false)},
                          {"take", ChainRunPicture(true)},
                          {"put", ChainRunPicture(false)},
                          {"rangefinder", RangefinderPicture(QSize(44, 44))},
                          {"carrier", CarrierPicture()},
                          {"carrier device", DevicePicture(DeviceKind::Carrier, QSize(48, 32))},
                          {"gripper device", DevicePicture(DeviceKind::Gripper, QSize(48, 32))},
                          {"lift device", DevicePicture(DeviceKind::Lift, QSize(48, 32))},
                          {"cabin", LiftCabinPicture(QSize(72, 26))},
                          {"actuator", ActuatorPicture(QSize(160, 24))}};
    std::set<QByteArray> distinct;
    for (const Case &c : cases) {
        const int opaque = OpaquePixels(c.pm);
        // Integer bounds: a 44 by 44 picture has 1936 pixels, so between 194 and 1935 of them must
        // be opaque.
        EXPECT_GT(opaque, c.pm.width() * c.pm.height() / 10) << c.name;
        EXPECT_LT(opaque, c.pm.width() * c.pm.height()) << c.name; // a picture, not a filled square
        const QImage img = c.pm.toImage();
        // QByteArray copies the pixels, so the entry stays valid after img goes out of scope.
        distinct.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
    }
    // Equal pictures collapse into one set entry, making the set smaller than the array.
    EXPECT_EQ(distinct.size(), std::size(cases));
}

// The lift's pictures at known points: the shaft's walls and inside, a level's line in its
// colour darkened, a floor's slab and rails beside the shaft (none beside a level that is
// no floor), the ropes down to the cabin and not below it; the cabin's frame, inside and
// rails; the actuator's motor, cylinder and rod.
TEST(Pictures, TheLiftsPicturesAtKnownPoints)
{
    // Covers columns 122 to 201 and rows 30 to 259. The wall and pit probes at x 119, x 204 and y
    // 262 therefore lie three pixels outside it.
    const QRect shaft(122, 30, 80, 230);
    // Each line is probed 27 rows below its level's number: 30 gives row 57 and 70 gives row 97,
    // the last row of a 28-row band. The line has two thirds of the level's colour, so 255 becomes
    // 170 and 192 becomes 128. The flag marks a floor, which has a slab and rails beside the
    // shaft.
    const std::vector<LiftShaftLevel> levels = {{30, QColor(255, 192, 192), false}, {70, QColor(192, 255, 192), true}};
    const QImage withCabin = LiftShaftPicture(QSize(250, 266), shaft, 28, levels, 72).toImage();
    // A cabin position of -1 means no cabin, and then no ropes either.
    const QImage empty = LiftShaftPicture(QSize(250, 266), shaft, 28, levels, -1).toImage();
    struct Point {
        const char *what;
        // A reference, so the image must outlive the points.
        const QImage &img;
        int x, y;
        // 0 can serve as the marker because qRgb sets alpha to 255, so no opaque colour equals 0.
        QRgb colour; // 0: transparent
    };
    const QRgb inside = qRgb(235, 235, 235);
    // The ropes at x 152 and 170 stand on either side of the shaft's middle, 162. The probes at x
    // 230 are right of the wall, where only a floor draws anything.
    const Point points[] = {
        {"left wall", withCabin, 119, 150, qRgb(110, 110, 120)},
        {"right wall", withCabin, 204, 150, qRgb(110, 110, 120)},
        {"pit floor", withCabin, 160, 262, qRgb(110, 110, 120)},
        {"inside", withCabin, 130, 150, inside},
        {"over-lift line", withCabin, 130, 57, qRgb(170, 128, 128)},
        {"floor line", withCabin, 130, 97, qRgb(128, 170, 128)},
        {"floor slab", withCabin, 230, 100, qRgb(150, 150, 150)},
        {"floor rails", withCabin, 230, 96, qRgb(60, 60, 60)},
        {"no slab beside the over-lift", withCabin, 230, 58, 0},
        {"rope over the cabin", withCabin, 152, 50, qRgb(40, 40, 40)},
        {"other rope", withCabin, 170, 60, qRgb(40, 40, 40)},
        {"no rope under the cabin", withCabin, 152, 150, inside},
        {"no rope without a cabin", empty, 152, 50, inside},
    };
    for (const Point &p : points) {
        const QRgb got = p.img.pixel(p.x, p.y);
        // Only alpha is compared here, since the colour of a fully transparent pixel does not
        // show.
        if (p.colour == 0)
            EXPECT_EQ(qAlpha(got), 0) << p.what;
        else
            EXPECT_EQ(got, p.colour) << p.what << ": " << std::hex << got;
    }
    const QImage cabin = LiftCabinPicture(QSize(72, 26)).toImage();
    EXPECT_EQ(cabin.pixel(1, 13), qRgb(0, 0, 128));
    EXPECT_EQ(cabin.pixel(36, 0), qRgb(0, 0, 128)); // the hitch
    // Same row as the hitch but near the corner: the top row is empty except around the hitch.
    EXPECT_EQ(qAlpha(cabin.pixel(2, 0)), 0);
    EXPECT_EQ(cabin.pixel(36, 10), qRgb(200, 210, 230));
    EXPECT_EQ(cabin.pixel(36, 19), qRgb(60, 60, 60));
    // Row 12 is the middle of the 24 rows and crosses motor, cylinder and rod in turn. Row 3 at
    // the rod's column is transparent because the rod is thinner than the picture.
    const QImage actuator = ActuatorPicture(QSize(160, 24)).toImage();
    EXPECT_EQ(actuator.pixel(10, 12), qRgb(90, 90, 100));
    EXPECT_EQ(actuator.pixel(60, 12), qRgb(170, 175, 185));
    EXPECT_EQ(actuator.pixel(140, 12), qRgb(220, 220, 225));
    EXPECT_EQ(qAlpha(actuator.pixel(140, 3)), 0);
}
