// Where a window goes so that it covers nothing of another window's part (the live view).
#include "base/window_placement.h"

#include <QRect>
#include <gtest/gtest.h>

namespace
{

struct PlaceCase {
    const char *what;
    QRect frame;
    QSize least;
    QRect avoid;
    QRect expected;
};

TEST(WindowPlacement, AWindowGoesWhereItCoversNothingOfTheView)
{
    const QRect screen(0, 0, 1366, 768);
    const QRect view(0, 60, 900, 640); // x 0..899, y 60..699
    const PlaceCase cases[] = {
        {"clear where it stands", {1000, 100, 300, 300}, {100, 100}, view, {1000, 100, 300, 300}},
        {"over the view: beside it", {0, 0, 422, 327}, {422, 327}, view, {900, 0, 422, 327}},
        {"over the view, lower: beside it at its height",
         {100, 300, 422, 327},
         {422, 327},
         view,
         {900, 300, 422, 327}},
        {"too wide for the strip beside it: narrower",
         {0, 0, 1015, 559},
         {400, 200},
         view,
         {900, 0, 466, 559}},
        {"off the screen: back on it", {2000, 900, 422, 327}, {422, 327}, view, {944, 441, 422, 327}},
        {"a view on the right: on its left",
         {1200, 0, 422, 327},
         {422, 327},
         {500, 0, 866, 768},
         {78, 0, 422, 327}},
        {"the view fills the screen: stays", {100, 100, 422, 327}, {422, 327}, screen, {100, 100, 422, 327}},
        {"no strip takes its least size: the least cover",
         {0, 0, 1015, 559},
         {600, 300},
         view,
         {351, 209, 1015, 559}},
    };
    for (const PlaceCase &c : cases)
        EXPECT_EQ(PlaceClearOf(c.frame, c.least, c.avoid, screen), c.expected) << c.what;
}

// Beside the view, a window also keeps clear of the other windows shown where the screen
// has room, and covers the view for none of them.
TEST(WindowPlacement, AWindowKeepsClearOfTheOtherWindowsWhereThereIsRoom)
{
    const QRect screen(0, 0, 1366, 768);
    const QRect floor(0, 124, 576, 214);        // x 0..575, y 124..337
    const QRect operation(273, 386, 1093, 382); // under the floor, to the screen's foot
    struct OthersCase {
        const char *what;
        QRect frame;
        std::vector<QRect> others;
        QRect expected;
    };
    const OthersCase cases[] = {
        {"under the floor, over the other window: beside the floor, above the other",
         {0, 338, 424, 382},
         {operation},
         {576, 4, 424, 382}},
        {"no other window: the nearest place under the floor", {0, 338, 424, 382}, {}, {0, 338, 424, 382}},
        {"no room clear of both: clear of the floor, the least over the other",
         {0, 338, 424, 500},
         {operation},
         {576, 0, 424, 500}},
    };
    for (const OthersCase &c : cases)
        EXPECT_EQ(PlaceClearOf(c.frame, c.frame.size(), floor, screen, c.others), c.expected) << c.what;
}

} // namespace
