// The drawn pictures: each shows something, and no two are alike.
#include "base/pictures.h"

#include <QImage>
#include <gtest/gtest.h>
#include <set>

namespace
{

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
                          {"lift device", DevicePicture(DeviceKind::Lift, QSize(48, 32))}};
    std::set<QByteArray> distinct;
    for (const Case &c : cases) {
        const int opaque = OpaquePixels(c.pm);
        EXPECT_GT(opaque, c.pm.width() * c.pm.height() / 10) << c.name;
        EXPECT_LT(opaque, c.pm.width() * c.pm.height()) << c.name; // a picture, not a filled square
        const QImage img = c.pm.toImage();
        distinct.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), std::size(cases));
}
