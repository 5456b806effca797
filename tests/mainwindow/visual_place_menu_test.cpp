// What a right press on the live view opens, and which place menu items it shows.

#include "mainwindow/visual_place_menu.h"
#include "visual_test_world.h"

#include <gtest/gtest.h>

namespace
{

// Checks PlaceMenuFor, which turns the place under a right press, or null, into the menu to open,
// its position and the items it shows. Menu() asks anew from the current model, setup and
// unpacker, so a test changes one value and asks again, while a PLACE_MENU already held keeps its
// old answer. SetUp switches manual operation and hardware on, so that neither setting hides an
// item unless a test turns it off.
struct PlaceMenuTest : ::testing::Test {
    VisualWorld w;
    void SetUp() override
    {
        w.setup.EnableManualOperation = true;
        w.setup.EnableHardware = true;
    }
    PLACE_MENU Menu(const PALETA *p)
    {
        return PlaceMenuFor(p, 100, 200, 10, 20, w.model, w.setup, w.unpacker);
    }
};

TEST_F(PlaceMenuTest, NoPlaceOpensTheViewMenu)
{
    const PLACE_MENU m = Menu(nullptr);
    EXPECT_EQ(m.menu, PLACE_MENU::ViewMenu);
    // This gives (78, 268); the place menu opens at the same x but lower, at y = 340.
    EXPECT_EQ(m.at, QPoint(100 + 10 - 32, 200 + 20 + 48));
}

TEST_F(PlaceMenuTest, WithoutManualOperationOnlyZonesOpenWithTheCargoItems)
{
    w.setup.EnableManualOperation = false;
    // The cargo shows that the refusal comes from the setting and not from an empty place.
    w.Place(0, 0, 0).SetCargoNumber(5);
    EXPECT_EQ(Menu(&w.Place(0, 0, 0)).menu, PLACE_MENU::Nothing);
    const PLACE_MENU m = Menu(&w.model.Loading1);
    EXPECT_EQ(m.menu, PLACE_MENU::PlaceMenu);
    EXPECT_EQ(m.at, QPoint(78, 340));
    EXPECT_TRUE(m.cargoItems);
    EXPECT_FALSE(m.pmGetPaleta || m.pmPack || m.pmUnpack || m.pmContainer || m.pmPaletaToOperative ||
                 m.pmPaletaToNonOperative);
}

TEST_F(PlaceMenuTest, GridPlacesOfferOnlyTheCargoItemsAndTheGreyedFetch)
{
    PALETA &p = w.Place(2, 2, 1);
    PLACE_MENU m = Menu(&p);
    EXPECT_EQ(m.menu, PLACE_MENU::PlaceMenu);
    EXPECT_TRUE(m.cargoItems);
    EXPECT_FALSE(m.pmGetPaleta);
    p.SetCargoNumber(60);
    EXPECT_TRUE(Menu(&p).pmGetPaleta);
    // Fetching takes both a cargo number and the hardware; the place still holds 60 here.
    w.setup.EnableHardware = false;
    EXPECT_FALSE(Menu(&p).pmGetPaleta);
}

TEST_F(PlaceMenuTest, PutItemsNameTheZoneThePalletGoesTo)
{
    w.setup.UseOperative = true;
    const struct {
        int number;
        bool operative, nonOperative;
    } cases[] = {{12, true, false}, {54, true, false}, {55, false, true}, {0, false, false}};
    for (const auto &c : cases) {
        // The split lies between 54, still operative, and 55; with 0 the zone is empty and neither
        // item is offered.
        w.model.Loading1.SetCargoNumber(c.number);
        const PLACE_MENU m = Menu(&w.model.Loading1);
        EXPECT_EQ(m.pmPaletaToOperative, c.operative) << c.number;
        EXPECT_EQ(m.pmPaletaToNonOperative, c.nonOperative) << c.number;
        EXPECT_FALSE(m.pmGetPaleta);
    }
    w.model.Loading1.SetCargoNumber(60);
    // Refused while a box waits at the loading area, the unpacker holds a pallet, or zone 2 is active.
    w.model.LoadingAreaBoxNum = 2;
    EXPECT_FALSE(Menu(&w.model.Loading1).pmPaletaToNonOperative);
    // An obstacle is removed before the next one is set, so a single condition explains each
    // refusal.
    w.model.LoadingAreaBoxNum = 0;
    w.model.UnpackerPlace.SetCargoNumber(7);
    EXPECT_FALSE(Menu(&w.model.Loading1).pmPaletaToNonOperative);
    w.model.UnpackerPlace.SetCargoNumber(0);
    w.model.UseLoadingPaleta2 = true;
    EXPECT_FALSE(Menu(&w.model.Loading1).pmPaletaToNonOperative);
    // While UseLoadingPaleta2 is set, zone 2 offers the put and zone 1 does not; clearing it takes
    // the item from zone 2 although pallet 61 is still there.
    w.model.Loading2.SetCargoNumber(61);
    EXPECT_TRUE(Menu(&w.model.Loading2).pmPaletaToNonOperative);
    w.model.UseLoadingPaleta2 = false;
    EXPECT_FALSE(Menu(&w.model.Loading2).pmPaletaToNonOperative);
}

TEST_F(PlaceMenuTest, UnpackerItems)
{
    w.setup.UseRaspak = true;
    w.model.UnpackerPlace.SetCargoNumber(70);
    PLACE_MENU m = Menu(&w.model.UnpackerPlace);
    EXPECT_TRUE(m.pmUnpack && m.pmContainer && m.pmPaletaToNonOperative);
    EXPECT_FALSE(m.pmPack || m.pmGetPaleta);
    // The last operation unloaded onto the turntable: nothing but the cargo items.
    w.unpacker.done.unload = true;
    m = Menu(&w.model.UnpackerPlace);
    EXPECT_FALSE(m.pmUnpack || m.pmContainer || m.pmPaletaToNonOperative);
    w.unpacker.done.unload = false;
    // A running unpacker takes no put; zone 1 occupied takes none of them.
    w.unpacker.state = UNPACKER::Running;
    m = Menu(&w.model.UnpackerPlace);
    EXPECT_TRUE(m.pmUnpack);
    EXPECT_FALSE(m.pmPaletaToNonOperative);
    w.unpacker.state = UNPACKER::Idle;
    w.model.Loading1.SetCargoNumber(3);
    m = Menu(&w.model.UnpackerPlace);
    EXPECT_FALSE(m.pmUnpack || m.pmPaletaToNonOperative);

    // Pack: zone 1 holds the unpacker's pallet with a box at the loading area.
    w.model.Loading1.SetCargoNumber(70);
    w.model.LoadingAreaBoxNum = 1;
    EXPECT_TRUE(Menu(&w.model.Loading1).pmPack);
    w.setup.UseRaspak = false;
    EXPECT_FALSE(Menu(&w.model.Loading1).pmPack);
}

} // namespace
