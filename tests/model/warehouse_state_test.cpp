/*
 * Checks what survives when a WAREHOUSE is written to INI text and read back, mostly with files
 * built in memory. SaveState and LoadState work on a settings file and take what they can from it,
 * while SaveCargo and LoadCargo work on a smaller state file that is refused when its size is not
 * the model's. Loading fills places that Build has already laid out, so Build comes first, and a
 * CARGO_LOAD_REPORT collects what was damaged or absent. The models of one test share the
 * fixture's setup by pointer, so a change to it reaches them all.
 */
#include "base/ini_file.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "model/warehouse_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <random>

namespace
{

// A settings file in memory: [Setup] marks it as one.
std::unique_ptr<TFastIniFile> SettingsFile(const std::string &path, std::string_view extra = {})
{
    auto f = std::make_unique<TFastIniFile>(path, true);
    // Without this section LoadState returns false and takes little more than the special stops,
    // as FileWithoutSetupRestoresOnlyTheSpecialStops shows. SaveState does not write the section
    // itself.
    f->ParseBytes("[Setup]\r\nScale=1\r\n");
    // The extra text has to open with a section header of its own, otherwise its keys would fall
    // under [Setup].
    f->ParseBytes(extra);
    return f;
}

// Gives each test a fresh 12x10x3 model. The setup is declared before wh because wh keeps a
// pointer to it: members are constructed in this order and destroyed in the reverse one.
class StateTest : public ::testing::Test
{
protected:
    vexa3::test::TempDir dir;
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};

    // A fatal failure here makes gtest skip the test body, so At() is not reached with an unbuilt
    // grid.
    void SetUp() override { ASSERT_TRUE(wh.Build(12, 10, 3)); }

    // Reaches only the fixture's own model. GetPlace gives a null pointer for a position outside
    // the grid and it is dereferenced unchecked, so the coordinates must lie inside the size last
    // built.
    PALETA &At(int x, int y, int z) { return *wh.GetPlace(WHPOS(x, y, z)); }

    // Gives the stored fields values that differ from their defaults and mostly from each other,
    // so that a lost or swapped field shows after loading. The model must be at least 12x10x3,
    // because the corner place (11,9,2) is used.
    void Fill(WAREHOUSE &m)
    {
        m.GetPlace(WHPOS(0, 0, 0))->SetCargo(5, 100);
        m.GetPlace(WHPOS(3, 2, 1))->SetCargo(77, 999);
        m.GetPlace(WHPOS(11, 9, 2))->SetCargo(300, 0);
        m.GetPlace(WHPOS(4, 1, 0))->Problem = 1;
        // Kind 0 has to run to the end of the row. Loading turns every place behind a 0 into 0 as
        // well, so leaving place 8 or 9 at kind 2 would make the round trip differ from the
        // source.
        m.GetPlace(WHPOS(5, 7, 2))->Kind = 0;
        m.GetPlace(WHPOS(5, 8, 2))->Kind = 0;
        m.GetPlace(WHPOS(5, 9, 2))->Kind = 0;
        m.GetPlace(WHPOS(6, 3, 1))->Kind = 3;
        // The defaults are index + 1, here 3 for row 2 and 5 for depth 4, so 42 and 17 can only
        // come from the file.
        m.SetRowStopX(2, 1, 42);
        m.SetStopY(4, 2, 17);
        m.LiftStopX = 3;
        m.LoadingStopX = 81;
        m.LoadingStopY = 82;
        m.Loading2StopX = 83;
        m.Loading2StopY = 84;
        m.RaspakStopY = 85;
        m.Loading1.SetCargo(12, 500);
        m.Loading2.SetCargo(13, 600);
        // A negative number in the gripper comes back as it is and leaves the report empty, unlike
        // a negative number in a rack place, which is reported as out of range.
        m.Gripper.SetCargo(-1, 0);
        m.SetLoadingAreaBox(4, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        m.VFromLift = 22.5;
        m.NositelUseDrum = true;
        m.UseLoadingPaleta2 = true;
    }
};

// An empty text gives no items and a comma at the very end adds none, but an empty item between
// two commas counts as 0, so later items keep their positions. An item gives its leading number,
// or 0 if it has none, and a number too large for int stops at 2147483647.
TEST(StateLists, ParseIntListFollowsTheListRule)
{
    using V = std::vector<int>;
    struct Case {
        const char *text;
        V items;
    } cases[] = {
        {"", V{}},
        {"5,7,9", V{5, 7, 9}},
        {"5,", V{5}},
        {"5,,7", V{5, 0, 7}},
        {" 3,x,-2abc", V{3, 0, -2}},
        {"99999999999", V{2147483647}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(state::ParseIntList(c.text), c.items) << c.text;
    EXPECT_EQ(state::IntListText({1, 0, -1}), "1,0,-1");
    std::vector<std::string> junk;
    // The second form also collects the items that are not clean numbers. Blank items and spaces
    // around a number are accepted, so ",," and " +4 " are not junk, whereas "5 5" yields 5 and is
    // still named because text follows the number.
    EXPECT_EQ(state::ParseIntList(" 3,x,-2abc,, +4 ,5 5,-,", junk), (V{3, 0, -2, 0, 4, 5, 0}));
    EXPECT_EQ(junk, (std::vector<std::string>{"x", "-2abc", "5 5", "-"}));
}

TEST_F(StateTest, JunkInAListAndAReplacedSetupSizeAreNamed)
{
    Fill(wh);
    auto saved = SettingsFile(dir.path() + "a.ini");
    ASSERT_TRUE(wh.SaveState(*saved));
    // The damaged item stands at place 1 and reads as 0. The 7 behind it must still land at place
    // 3, which shows that junk does not shift the rest of the list.
    saved->WriteString("Row0_3", "Cargo", "0,ab,0,7,0,0,0,0,0,0");
    // The comma after \x01 also ends the escape: a hex escape swallows every hex digit that
    // follows it, so a digit placed there would change the byte.
    saved->WriteString("Row0_4", "Cargo", "0,0,57\x01,0,0,0,0,0,0,0");
    // One weight for a row of ten places. The exact report text below shows that a short Weight
    // list adds no entry beyond the junk one.
    saved->WriteString("Row1_2", "Weight", "1x");
    // SizeDamage carries the rejected text and Size the value used in its place. LoadState copies
    // both into the report, although the stored warehouse size in the file itself is good.
    setup.SizeDamage = "-5,10,3";
    setup.Size = WHPOS(12, 10, 3);
    WAREHOUSE back(&setup);
    ASSERT_TRUE(back.Build(12, 10, 3));
    CARGO_LOAD_REPORT report;
    back.LoadState(*saved, &report);
    // Each damaged item says what was taken from it; a control byte shows as its code.
    EXPECT_EQ(report.Junk, (std::vector<std::string>{"Row0_3 Cargo: ab (принято 0)",
                                                     "Row0_4 Cargo: 57\\x01 (принято 57)",
                                                     "Row1_2 Weight: 1x (принято 1)"}));
    // The two kinds of damage stand on separate lines with no line break after the last, and the
    // junk entries are joined by "; ".
    EXPECT_EQ(report.Text(), "Неверный размер склада в разделе [Setup] (-5,10,3), принят размер 12x10x3\n"
                             "Не числа в списках мест: Row0_3 Cargo: ab (принято 0); Row0_4 Cargo: 57\\x01 "
                             "(принято 57); Row1_2 Weight: 1x (принято 1)");
    EXPECT_EQ(back.GetPlace(WHPOS(3, 3, 0))->Cargo.Number, 7);
    EXPECT_EQ(back.GetPlace(WHPOS(3, 1, 0))->Cargo.Number, 0);
    EXPECT_EQ(back.GetPlace(WHPOS(4, 2, 0))->Cargo.Number, 57);
    // An undamaged file names nothing.
    setup.SizeDamage.clear();
    // Saving into the same object overwrites the three damaged lists. Together with the cleared
    // SizeDamage this leaves the next load nothing to name.
    ASSERT_TRUE(wh.SaveState(*saved));
    WAREHOUSE clean(&setup);
    ASSERT_TRUE(clean.Build(12, 10, 3));
    CARGO_LOAD_REPORT none;
    clean.LoadState(*saved, &none);
    EXPECT_TRUE(none.Empty()) << none.Text();
}

TEST_F(StateTest, SaveThenLoadGivesTheSameWarehouse)
{
    Fill(wh);
    const std::string path = dir.path() + "Vexa.ini";
    {
        // The writer lives only in this block, so the load below depends on what Save put on disk
        // and not on the object in memory.
        auto file = SettingsFile(path);
        ASSERT_TRUE(wh.SaveState(*file));
        ASSERT_TRUE(file->Save());
    }
    WAREHOUSE back(&setup);
    ASSERT_TRUE(back.Build(12, 10, 3));
    TFastIniFile file(path);
    CARGO_LOAD_REPORT report;
    ASSERT_TRUE(back.LoadState(file, &report));
    EXPECT_TRUE(report.Empty()) << report.Text();

    // Both models have the same size, so equal indexes mean equal positions. ASSERT stops at the
    // first place that differs instead of reporting up to 360 of them.
    for (int i = 0; i < wh.PlaceCount(); ++i) {
        const PALETA &a = *wh.GetPlaceByIndex(i), &b = *back.GetPlaceByIndex(i);
        ASSERT_EQ(a.Cargo.Number, b.Cargo.Number) << i;
        ASSERT_EQ(a.Cargo.Weight, b.Cargo.Weight) << i;
        ASSERT_EQ(a.Kind, b.Kind) << i;
        ASSERT_EQ(a.Problem, b.Problem) << i;
        ASSERT_EQ(a.StopX, b.StopX) << i;
        ASSERT_EQ(a.StopY, b.StopY) << i;
    }
    EXPECT_EQ(back.LiftStopX, 3);
    // The unpacker has no X stop of its own: it shares LoadingStopX with the first loading zone,
    // while its Y stop comes from RaspakStopY.
    EXPECT_EQ(back.GetStopX(WHPOS::Unpacker()), 81);
    EXPECT_EQ(back.UnpackerPlace.StopX, 81);
    EXPECT_EQ(back.Loading1.StopY, 82);
    EXPECT_EQ(back.Loading2.StopX, 83);
    EXPECT_EQ(back.Loading2.StopY, 84);
    EXPECT_EQ(back.UnpackerPlace.StopY, 85);
    EXPECT_EQ(back.Loading1.Cargo.Number, 12);
    EXPECT_EQ(back.Loading1.Cargo.Weight, 500);
    EXPECT_EQ(back.Loading2.Cargo.Number, 13);
    EXPECT_EQ(back.Loading2.Cargo.Weight, 600);
    EXPECT_EQ(back.Gripper.Cargo.Number, -1);
    EXPECT_EQ(back.LoadingAreaBoxNum, 4);
    EXPECT_EQ(back.GetLoadingAreaBoxNumTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_DOUBLE_EQ(back.VFromLift, 22.5);
    EXPECT_TRUE(back.NositelUseDrum);
    EXPECT_TRUE(back.UseLoadingPaleta2);
}

// Fixes the order of sections and keys and the text of the values. The file cut short in a later
// test relies on this order to know which rows are lost.
TEST_F(StateTest, NewFileHasTheGivenOrder)
{
    ASSERT_TRUE(wh.Build(2, 3, 2));
    TFastIniFile file(dir.path() + "new.ini", true);
    wh.VFromLift = 15.0;
    wh.SaveState(file);
    // Row sections are named by floor and then row, and written floor by floor: two floors of two
    // rows give Row0_0, Row0_1, Row1_0, Row1_1.
    EXPECT_EQ(file.SectionNames(),
              (std::vector<std::string>{"Warehouse", "Row0_0", "Row0_1", "Row1_0", "Row1_1", "StopZ0",
                                        "StopZ1", "LoadingPaleta", "LoadingPaleta2"}));
    std::vector<std::string> keys;
    for (const auto &[k, v] : file.ReadSection("Warehouse"))
        keys.push_back(k);
    // RaspakStopX is still written although loading ignores it.
    EXPECT_EQ(keys, (std::vector<std::string>{"Size", "LiftStopX", "LoadingStopX", "LoadingStopY",
                                              "Loading2StopX", "Loading2StopY", "RaspakStopX", "RaspakStopY",
                                              "DateTime", "LoadingAreaBoxNum", "LoadingAreaBoxNumTime",
                                              "ZahvatCargoNumber", "ZahvatCargoWeight", "VFromLift",
                                              "NositelUseDrum", "UseLoadingPaleta2"}));
    EXPECT_EQ(file.ReadSection("Row1_0"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Cargo", "0,0,0"}, {"Weight", "0,0,0"}, {"Problem", "0,0,0"}, {"Pal", "2,2,2"}}));
    // StopX has one item per row and StopY one per place in depth, so the 2x3 floor gives two and
    // three items, each starting from 1.
    EXPECT_EQ(file.ReadString("StopZ1", "StopX", ""), "1,2");
    EXPECT_EQ(file.ReadString("StopZ1", "StopY", ""), "1,2,3");
    EXPECT_EQ(file.ReadString("Warehouse", "VFromLift", ""), "15.000000");
}

TEST_F(StateTest, CargoFileHoldsOnlyTheCargo)
{
    Fill(wh);
    TFastIniFile file(dir.path() + "a.wh", true);
    ASSERT_TRUE(wh.SaveCargo(file));
    // One [Warehouse] section and one for each of the 12 rows on 3 floors. Stops and loading zones
    // have no section here.
    EXPECT_EQ(file.SectionCount(), 1 + 36);
    EXPECT_EQ(file.ReadSection("Warehouse").size(), 2u);
    // Of the four keys a settings file has for a row, only Pal is left out.
    EXPECT_EQ(file.ReadSection("Row0_0").size(), 3u);
    EXPECT_FALSE(file.ValueExists("Row0_0", "Pal"));
    EXPECT_EQ(file.ReadString("Row0_0", "Cargo", ""), "5,0,0,0,0,0,0,0,0,0");

    WAREHOUSE back(&setup);
    back.Build(12, 10, 3);
    ASSERT_TRUE(back.LoadCargo(file));
    EXPECT_EQ(back.GetCargoNumberAt(3, 2, 1), 77);
    EXPECT_EQ(back.GetPlace(WHPOS(3, 2, 1))->Cargo.Weight, 999);
    EXPECT_EQ(back.GetPlace(WHPOS(4, 1, 0))->Problem, 1);
    EXPECT_EQ(back.GetPlace(WHPOS(5, 8, 2))->Kind, 2); // kinds are not in a .wh file
    // The source held pallet 12 there. The file does not store the loading zones, so the new model
    // keeps its empty one.
    EXPECT_EQ(back.Loading1.Cargo.Number, 0);
}

TEST_F(StateTest, ShorterRowsLeaveTheDeeperPlaces)
{
    WAREHOUSE ten(&setup);
    ten.Build(12, 10, 3);
    ten.GetPlace(WHPOS(1, 9, 0))->SetCargo(9, 9);
    auto file = SettingsFile(dir.path() + "Vexa.ini");
    ten.SaveState(*file);

    ASSERT_TRUE(wh.Build(12, 12, 3));
    // Places 10 and 11 do not exist in the stored 10-deep rows, so the file says nothing about
    // them and their pallets stay. Place 9 exists in both, so its 8 must be replaced by the stored
    // 9.
    At(1, 10, 0).SetCargo(40, 1);
    At(1, 11, 2).SetCargo(41, 1);
    At(1, 9, 0).SetCargo(8, 1);
    CARGO_LOAD_REPORT report;
    ASSERT_TRUE(wh.LoadState(*file, &report));
    EXPECT_EQ(At(1, 9, 0).Cargo.Number, 9);
    EXPECT_EQ(At(1, 10, 0).Cargo.Number, 40);
    EXPECT_EQ(At(1, 11, 2).Cargo.Number, 41);
    // A different size is only noted for a settings file: the load above still returned true.
    EXPECT_TRUE(report.SizeDiffers);
    EXPECT_EQ(report.StoredSize, WHPOS(12, 10, 3));
}

TEST_F(StateTest, NumberOutOfRangeIsKeptAsProblemPlace)
{
    // The limit depends on the rack size and on UseOperative, so it is asked from the model
    // instead of being written here as a number.
    const int max = wh.GetMaxCargoNumber();
    auto file = SettingsFile(dir.path() + "Vexa.ini", "[Row0_0]\r\nCargo=" + std::to_string(max + 1) +
                                                          ",-3," + std::to_string(max) +
                                                          "\r\nWeight=1001,-1,1000\r\nProblem=0,0,0\r\n");
    CARGO_LOAD_REPORT report;
    wh.LoadState(*file, &report);
    // The bad number is kept so that the place does not look free, and Problem is set to 1
    // although the file says 0. The limit itself is still accepted, as the third place shows.
    EXPECT_EQ(At(0, 0, 0).Cargo.Number, max + 1);
    EXPECT_EQ(At(0, 0, 0).Problem, 1);
    EXPECT_FALSE(At(0, 0, 0).IsFree());
    EXPECT_EQ(At(0, 1, 0).Cargo.Number, -3);
    EXPECT_EQ(At(0, 1, 0).Problem, 1);
    EXPECT_EQ(At(0, 2, 0).Cargo.Number, max);
    EXPECT_EQ(At(0, 2, 0).Problem, 0);
    EXPECT_EQ(At(0, 0, 0).Cargo.Weight, 0);
    EXPECT_EQ(At(0, 1, 0).Cargo.Weight, 0);
    EXPECT_EQ(At(0, 2, 0).Cargo.Weight, 1000);
    ASSERT_EQ(report.OutOfRange.size(), 2u);
    EXPECT_EQ(report.OutOfRange[0].Number, max + 1);
    EXPECT_EQ(report.OutOfRange[0].Pos, WHPOS(0, 0, 0));
    EXPECT_NE(report.Text().find(std::to_string(max + 1)), std::string::npos);
}

TEST_F(StateTest, DuplicateNumbersAreReported)
{
    // 7 stands in both rows, 8 in a row and in the loading zone, and 9 three times over the two
    // rows. The 8 shows that the loading zone takes part in the search.
    auto file =
        SettingsFile(dir.path() + "Vexa.ini",
                     "[Row0_0]\r\nCargo=9,7,8\r\n[Row0_1]\r\nCargo=7,9,9\r\n[LoadingPaleta]\r\nCargo=8\r\n");
    CARGO_LOAD_REPORT report;
    wh.LoadState(*file, &report);
    // A number held three times is named once; the numbers in ascending order.
    EXPECT_EQ(report.Duplicates, (std::vector<int>{7, 8, 9}));
    EXPECT_NE(report.Text().find("7 8 9"), std::string::npos);
}

TEST_F(StateTest, KindsAreCheckedAndNormalised)
{
    // In the first row 7 and -1 are not accepted as kinds and become 2, while 3 stays. In the
    // other row the 0 at place 1 spreads to everything behind it, so the stored 2 and 3 there come
    // out as 0.
    auto file =
        SettingsFile(dir.path() + "Vexa.ini", "[Row0_0]\r\nPal=7,3,-1\r\n[Row0_2]\r\nPal=2,0,2,3\r\n");
    wh.LoadState(*file);
    EXPECT_EQ(At(0, 0, 0).Kind, 2);
    EXPECT_EQ(At(0, 1, 0).Kind, 3);
    EXPECT_EQ(At(0, 2, 0).Kind, 2);
    EXPECT_EQ(At(1, 5, 0).Kind, 2); // no "Pal" at all
    EXPECT_EQ(At(2, 0, 0).Kind, 2);
    EXPECT_EQ(At(2, 1, 0).Kind, 0);
    EXPECT_EQ(At(2, 2, 0).Kind, 0);
    EXPECT_EQ(At(2, 3, 0).Kind, 0);
}

TEST_F(StateTest, MissingStopSectionGivesDefaultStops)
{
    auto file = SettingsFile(dir.path() + "Vexa.ini", "[StopZ0]\r\nStopX=10,11\r\nStopY=20\r\n");
    // Floor 1 has no section in the file. The 99 must give way to the default 5, so old stops of
    // the model do not linger.
    At(4, 0, 1).StopX = 99;
    wh.LoadState(*file);
    EXPECT_EQ(wh.GetRowStopX(0, 0), 10);
    EXPECT_EQ(wh.GetRowStopX(1, 0), 11);
    // The StopX list ends after row 1, so row 2 gets its default, 2 + 1.
    EXPECT_EQ(wh.GetRowStopX(2, 0), 3);
    EXPECT_EQ(wh.GetStopY(0, 0), 20);
    EXPECT_EQ(wh.GetStopY(1, 0), 2);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(wh.GetRowStopX(x, 1), x + 1);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(wh.GetStopY(y, 1), y + 1);
}

TEST_F(StateTest, SecondLoadingZoneAloneIsNotRead)
{
    // [LoadingPaleta] is absent here. When both sections are present, as in the full round trip,
    // the second zone is read.
    auto file = SettingsFile(dir.path() + "Vexa.ini", "[LoadingPaleta2]\r\nCargo=5\r\nWeight=6\r\n");
    wh.LoadState(*file);
    EXPECT_EQ(wh.Loading2.Cargo.Number, 0);
}

TEST_F(StateTest, RaspakStopXChangesNothing)
{
    auto file = SettingsFile(dir.path() + "Vexa.ini", "[Warehouse]\r\nRaspakStopX=55\r\n");
    wh.LoadState(*file);
    // 55 must turn up in none of the stops. The values checked are the defaults of a model that
    // was given no stops.
    EXPECT_EQ(wh.LoadingStopX, 90);
    EXPECT_EQ(wh.UnpackerPlace.StopX, 90);
    EXPECT_EQ(wh.LoadingStopY, 90);
    EXPECT_EQ(wh.Loading2StopX, 92);
    EXPECT_EQ(wh.RaspakStopY, 91);
    EXPECT_DOUBLE_EQ(wh.VFromLift, 15.0);
}

TEST_F(StateTest, FileWithoutSetupRestoresOnlyTheSpecialStops)
{
    TFastIniFile file(dir.path() + "x.ini", true);
    // Row0_0 and LiftStopX are present but must not be applied. LoadingStopX is, and it reaches
    // the Loading1 place as well as the model's field.
    file.ParseBytes("[Warehouse]\r\nLoadingStopX=7\r\nLiftStopX=9\r\n[Row0_0]\r\nCargo=5\r\n");
    EXPECT_FALSE(wh.LoadState(file));
    EXPECT_EQ(wh.LoadingStopX, 7);
    EXPECT_EQ(wh.Loading1.StopX, 7);
    EXPECT_EQ(wh.LiftStopX, 0);
    EXPECT_EQ(At(0, 0, 0).Cargo.Number, 0);
}

TEST_F(StateTest, CargoFileOfZeroSizeIsRefusedUntouched)
{
    At(0, 0, 0).SetCargo(5, 5);
    TFastIniFile file(dir.path() + "x.wh", true);
    // There is no Size key at all, which is refused before any row is applied: place (0,0,0) keeps
    // its 5 and does not become 9.
    file.ParseBytes("[Warehouse]\r\nDateTime=01.01.2026 00:00:00\r\n[Row0_0]\r\nCargo=9\r\n");
    EXPECT_FALSE(wh.LoadCargo(file));
    EXPECT_EQ(At(0, 0, 0).Cargo.Number, 5);
}

TEST_F(StateTest, ADamagedStoredSizeInTheSettingsFileDropsNoPallet)
{
    Fill(wh);
    auto saved = SettingsFile(dir.path() + "a.ini");
    ASSERT_TRUE(wh.SaveState(*saved));
    // Negative, zero and far too large sizes, and one with a single bad axis. 100000 on all three
    // axes makes 10^15 places, more than a 32-bit product can hold.
    for (const char *size : {"-5,-5,-5", "0,0,0", "100000,100000,100000", "12,10,99999"}) {
        SCOPED_TRACE(size);
        // Only the size text is replaced. The row sections stay whole, so the pallets can still be
        // read by the size of the model.
        saved->WriteString("Warehouse", "Size", size);
        WAREHOUSE back(&setup);
        ASSERT_TRUE(back.Build(12, 10, 3));
        CARGO_LOAD_REPORT report;
        back.LoadState(*saved, &report);
        EXPECT_TRUE(report.StoredSizeDamaged);
        EXPECT_NE(report.Text().find("Неверный размер склада"), std::string::npos) << report.Text();
        EXPECT_EQ(back.GetPlace(WHPOS(0, 0, 0))->Cargo.Number, 5);
        EXPECT_EQ(back.GetPlace(WHPOS(3, 2, 1))->Cargo.Number, 77);
        EXPECT_EQ(back.GetPlace(WHPOS(11, 9, 2))->Cargo.Number, 300);
    }
    // A state file of such a size is refused untouched.
    At(0, 0, 0).SetCargo(8, 8);
    TFastIniFile wh_file(dir.path() + "x.wh", true);
    wh_file.ParseBytes("[Warehouse]\r\nSize=-5,-5,-5\r\n[Row0_0]\r\nCargo=9\r\n");
    CARGO_LOAD_REPORT report;
    EXPECT_FALSE(wh.LoadCargo(wh_file, &report));
    EXPECT_TRUE(report.StoredSizeDamaged);
    EXPECT_EQ(At(0, 0, 0).Cargo.Number, 8);
}

TEST_F(StateTest, CargoFileOfAnotherSizeIsRefusedUntouched)
{
    WAREHOUSE small(&setup);
    small.Build(2, 10, 1);
    small.GetPlace(WHPOS(1, 0, 0))->SetCargo(6, 6);
    TFastIniFile file(dir.path() + "x.wh", true);
    small.SaveCargo(file);
    At(5, 0, 0).SetCargo(7, 7);
    CARGO_LOAD_REPORT report;
    // The file's 20 places would fit into this model, yet nothing is applied: pallet 6 does not
    // appear at (1,0,0) and pallet 7 is not cleared.
    EXPECT_FALSE(wh.LoadCargo(file, &report));
    EXPECT_EQ(At(1, 0, 0).Cargo.Number, 0);
    EXPECT_EQ(At(5, 0, 0).Cargo.Number, 7);
    EXPECT_TRUE(report.SizeDiffers);
    EXPECT_TRUE(report.Refused);
    EXPECT_NE(report.Text().find("2x10x1"), std::string::npos) << report.Text();
    EXPECT_NE(report.Text().find("12x10x3"), std::string::npos) << report.Text();
}

TEST_F(StateTest, MoreRowsPerFloorKeepEveryFloorsPallets)
{
    WAREHOUSE ten(&setup);
    ten.Build(10, 10, 3);
    // One pallet per floor in the last stored row. Finding rows by a running index would shift
    // them from floor 1 on: row 9 of floor 1 is number 19 with ten rows per floor but 21 with
    // twelve.
    for (int z = 0; z < 3; ++z)
        ten.GetPlace(WHPOS(9, 3, z))->SetCargo(60 + z, 1);
    auto file = SettingsFile(dir.path() + "Vexa.ini");
    ten.SaveState(*file);

    CARGO_LOAD_REPORT report;
    ASSERT_TRUE(wh.LoadState(*file, &report));
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(At(9, 3, z).Cargo.Number, 60 + z) << "floor " << z;
    // The new rows are new places: empty, and nothing is missing.
    EXPECT_TRUE(At(10, 0, 1).IsFree());
    EXPECT_TRUE(At(11, 9, 2).IsFree());
    // Rows 10 and 11 lie outside the stored 10x10x3, so their absent sections do not count as
    // missing.
    EXPECT_TRUE(report.MissingSections.empty());
    EXPECT_TRUE(report.Unread.empty());
    EXPECT_TRUE(report.SizeDiffers);
    EXPECT_NE(report.Text().find("10x10x3"), std::string::npos) << report.Text();
}

// A row section lost in the middle of the file, or the file cut short: every
// section there is is read, and no place the stored state had looks free.
TEST_F(StateTest, MissingRowsAreReportedAndTheirPlacesNeverLookFree)
{
    WAREHOUSE full(&setup);
    full.Build(12, 10, 3);
    // Row x of floor z gets 55 + 12z + x at its first place, from 55 to 90. The numbers are all
    // different, so a row read into the wrong place shows.
    int n = 55;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 12; ++x)
            full.GetPlace(WHPOS(x, 0, z))->SetCargo(n++, 10);
    TFastIniFile whole(dir.path() + "whole.ini", true);
    whole.ParseBytes("[Setup]\r\nScale=1\r\n");
    full.SaveState(whole);

    // Each damage function takes the text by value, so both cases start from the same undamaged
    // file.
    struct Case {
        const char *name;
        std::function<std::string(std::string)> damage;
        WHPOS lost;  // a place whose row is gone
        WHPOS after; // a place of a later row that must be read
    };
    // The first case removes one section from the middle, and rows after it must still be read.
    // The second drops everything from [Row1_6] on, which includes all of floor 2 and the sections
    // behind the rows.
    const std::vector<Case> cases{
        {"a section missing",
         [](std::string b) {
             const size_t at = b.find("[Row0_4]"), end = b.find("[Row0_5]");
             return b.erase(at, end - at);
         },
         WHPOS(4, 0, 0), WHPOS(11, 0, 2)},
        {"the file cut short",
         [](std::string b) { return b.substr(0, b.find("[Row1_6]")); }, WHPOS(6, 0, 1), WHPOS(5, 0, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WAREHOUSE m(&setup);
        ASSERT_TRUE(m.Build(12, 10, 3));
        TFastIniFile file(dir.path() + "cut.ini", true);
        file.ParseBytes(c.damage(whole.ToBytes()));
        CARGO_LOAD_REPORT report;
        m.LoadState(file, &report);
        const PALETA &lost = *m.GetPlace(c.lost);
        EXPECT_EQ(lost.Cargo.Number, UnknownCargoNumber);
        EXPECT_FALSE(lost.IsFree());
        EXPECT_NE(lost.Problem, 0);
        // Place 9 was empty in the saved model, but with its row gone the file cannot tell that,
        // so it must not be offered as free either.
        EXPECT_FALSE(m.GetPlace(WHPOS(c.lost.x, 9, c.lost.z))->IsFree());
        EXPECT_EQ(m.GetPlace(c.after)->Cargo.Number, full.GetPlace(c.after)->Cargo.Number);
        // RowSection takes the floor first and the row second: the place (4,0,0) gives "Row0_4".
        const std::string section = state::RowSection(c.lost.z, c.lost.x);
        EXPECT_NE(std::find(report.MissingSections.begin(), report.MissingSections.end(), section),
                  report.MissingSections.end());
        EXPECT_NE(report.Text().find(section), std::string::npos) << report.Text();
        // The number that marks an unknown place is not itself listed as an out-of-range pallet.
        EXPECT_TRUE(report.OutOfRange.empty()) << report.Text();
        // Saved and read again, the places stay occupied.
        TFastIniFile again(dir.path() + "again.ini", true);
        again.ParseBytes("[Setup]\r\nScale=1\r\n");
        m.SaveState(again);
        WAREHOUSE back(&setup);
        ASSERT_TRUE(back.Build(12, 10, 3));
        back.LoadState(again);
        EXPECT_FALSE(back.GetPlace(c.lost)->IsFree());
    }
}

// The pallets of the loading zones and of the gripper, each with a number and a weight of its
// own, so that a value written from or read into a neighbour's field shows.
TEST_F(StateTest, TheSpecialPlacesKeepTheirOwnNumbersAndWeights)
{
    wh.Loading1.SetCargo(21, 210);
    wh.Loading2.SetCargo(22, 220);
    wh.Gripper.SetCargo(23, 230);
    auto file = SettingsFile(dir.path() + "Vexa.ini");
    ASSERT_TRUE(wh.SaveState(*file));
    // The raw text is checked before loading, because a save and a load that swapped the same two
    // fields would cancel out and pass a plain round trip.
    EXPECT_EQ(file->ReadString("LoadingPaleta", "Cargo", ""), "21");
    EXPECT_EQ(file->ReadString("LoadingPaleta", "Weight", ""), "210");
    EXPECT_EQ(file->ReadString("LoadingPaleta2", "Cargo", ""), "22");
    EXPECT_EQ(file->ReadString("LoadingPaleta2", "Weight", ""), "220");
    EXPECT_EQ(file->ReadString("Warehouse", "ZahvatCargoNumber", ""), "23");
    EXPECT_EQ(file->ReadString("Warehouse", "ZahvatCargoWeight", ""), "230");

    WAREHOUSE back(&setup);
    ASSERT_TRUE(back.Build(12, 10, 3));
    ASSERT_TRUE(back.LoadState(*file));
    EXPECT_EQ(back.Loading1.Cargo.Number, 21);
    EXPECT_EQ(back.Loading1.Cargo.Weight, 210);
    EXPECT_EQ(back.Loading2.Cargo.Number, 22);
    EXPECT_EQ(back.Loading2.Cargo.Weight, 220);
    EXPECT_EQ(back.Gripper.Cargo.Number, 23);
    EXPECT_EQ(back.Gripper.Cargo.Weight, 230);
}

// A row whose lists end early (a damaged file of the warehouse's own size) over a model that
// already knows pallets beyond that end: those pallets stay as they are, and only the places
// that looked free become unknown, in a settings file as in a state file.
TEST_F(StateTest, AShortRowKeepsThePalletsAlreadyKnownBeyondIt)
{
    std::string rows;
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 12; ++x) {
            rows += "[Row" + std::to_string(z) + "_" + std::to_string(x) + "]\r\n";
            // The only short row: four items where the stored size promises ten, so places 4 to 9
            // have no data.
            if (z == 0 && x == 2)
                rows += "Cargo=7,8,0,0\r\nWeight=70,80,0,0\r\nProblem=0,0,0,0\r\n";
            else
                rows += "Cargo=0,0,0,0,0,0,0,0,0,0\r\nWeight=0,0,0,0,0,0,0,0,0,0\r\nProblem=0,0,0,0,0,0,0,0,"
                        "0,0\r\n";
        }
    for (bool settingsFile : {true, false}) {
        SCOPED_TRACE(settingsFile ? "settings file" : "state file");
        WAREHOUSE m(&setup);
        ASSERT_TRUE(m.Build(12, 10, 3));
        m.GetPlace(WHPOS(2, 6, 0))->SetCargo(61, 610);
        m.GetPlace(WHPOS(2, 9, 0))->SetCargo(69, 690);
        TFastIniFile file(dir.path() + (settingsFile ? "Vexa.ini" : "short.wh"), true);
        // The two files differ only in the [Setup] section, which LoadState needs and LoadCargo
        // does not.
        file.ParseBytes(std::string(settingsFile ? "[Setup]\r\nScale=1\r\n" : "") +
                        "[Warehouse]\r\nSize=12,10,3\r\n" + rows);
        CARGO_LOAD_REPORT report;
        if (settingsFile)
            m.LoadState(file, &report);
        else
            EXPECT_FALSE(m.LoadCargo(file, &report)); // not complete: the row was short
        EXPECT_EQ(m.GetCargoNumberAt(2, 0, 0), 7);
        EXPECT_EQ(m.GetPlace(WHPOS(2, 1, 0))->Cargo.Weight, 80);
        EXPECT_EQ(m.GetCargoNumberAt(2, 6, 0), 61);
        EXPECT_EQ(m.GetPlace(WHPOS(2, 6, 0))->Cargo.Weight, 610);
        EXPECT_EQ(m.GetCargoNumberAt(2, 9, 0), 69);
        EXPECT_EQ(m.GetCargoNumberAt(2, 5, 0), UnknownCargoNumber);
        EXPECT_EQ(m.GetCargoNumberAt(2, 3, 0), 0); // read from the list: empty
        EXPECT_EQ(m.GetCargoNumberAt(3, 5, 0), 0); // a whole row reads as its list says
        // Places 4 to 9 are six, counting 6 and 9, which kept their pallets: the list names what
        // the file did not give, whether or not the model knew it.
        EXPECT_EQ(report.Unread.size(), 6u);
    }
}

TEST_F(StateTest, ANewSettingsFileHasNothingMissing)
{
    auto file = SettingsFile(dir.path() + "Vexa.ini");
    CARGO_LOAD_REPORT report;
    // A file without any stored warehouse is a new one, not a damaged one, so the absent rows are
    // neither reported nor marked unknown.
    ASSERT_TRUE(wh.LoadState(*file, &report));
    EXPECT_TRUE(report.Empty()) << report.Text();
    // Every place known and empty (the free count leaves out the operative zone's places).
    int empty = 0;
    wh.ForEachPlace([&](PALETA &p) { empty += p.Cargo.Number == 0 && p.Problem == 0; });
    EXPECT_EQ(empty, wh.PlaceCount());
}

TEST_F(StateTest, LoadingCallsTheChangeNotification)
{
    int calls = 0;
    At(0, 1, 0).OnChange = [&](PALETA &) { ++calls; };
    wh.Gripper.OnChange = [&](PALETA &) { ++calls; };
    auto file =
        SettingsFile(dir.path() + "Vexa.ini",
                     "[Row0_0]\r\nCargo=0,4\r\n[Warehouse]\r\nSize=12,10,3\r\nZahvatCargoNumber=3\r\n");
    // Two calls: the place goes from 0 to 4 and the gripper from 0 to 3. The second load brings
    // the same numbers, so it must stay silent.
    wh.LoadState(*file);
    EXPECT_EQ(calls, 2);
    calls = 0;
    wh.LoadState(*file);
    EXPECT_EQ(calls, 0);
}

TEST_F(StateTest, DamagedFilesNeverCrash)
{
    // The fixed seed makes the same junk in each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(rng() % 3000, '\0');
        // About one byte in four is an INI separator, so that the junk often forms sections, keys
        // and lists and does not remain one long value.
        for (char &c : bytes)
            c = static_cast<char>(rng() % 4 == 0 ? "[]=,\r\n"[rng() % 6] : rng());
        TFastIniFile file(dir.path() + "junk.wh", true);
        file.ParseBytes("[Setup]\r\n[Warehouse]\r\nSize=12,10,3\r\n[Row0_0]\r\nCargo=");
        file.ParseBytes(bytes);
        // Nothing is expected of the results. The same model goes through all the rounds, so each
        // load also meets the state that earlier junk left behind.
        wh.LoadState(file);
        wh.LoadCargo(file);
    }
    // A huge row list is read in one pass.
    TFastIniFile huge(dir.path() + "huge.wh", true);
    std::string list;
    for (int i = 0; i < 2000000; ++i)
        list += "1,";
    huge.WriteString("Row0_0", "Cargo", list);
    huge.WriteString("Warehouse", "Size", "12,10,3");
    // Only one of the 36 rows is present, so the load is not complete. The ten places of that row
    // take the first ten items, and a place of an absent row is unknown.
    EXPECT_FALSE(wh.LoadCargo(huge));
    EXPECT_EQ(At(9, 0, 0).Cargo.Number, UnknownCargoNumber);
    EXPECT_EQ(At(0, 9, 0).Cargo.Number, 1);
}

} // namespace
