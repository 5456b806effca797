// The stop flags and profiles of the carrier and the gripper: undo and redo, the rows
// of the layout, the settings-file sections the control thread reads, and bad input.
#include "base/ini_file.h"
#include "base/shape.h"
#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "devicesetup/carrier/nflags.h"
#include "devicesetup/carrier/nprofiles.h"
#include "devicesetup/gripper/zflags.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QRandomGenerator>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>

namespace
{

// The panel is wide enough that a flag at 1100, whose frame starts at x 1109, still lies on it. Qt
// sends mouse events to the frames and grabs the picture without the panel being shown.
struct Panel {
    QWidget widget;
    Panel() { widget.resize(4000, 700); }
};

// Setting the position places the frame across, so the last move changes only its height on the
// panel, to the base row. Every flag therefore starts in the same row, whatever row a later
// Arrange gives it.
TFrameNFlag *AddCarrierFlag(NFLAGS &flags, QWidget *panel, int pos, int stop, const std::string &profile = {})
{
    TFrameNFlag *f = flags.CreateFlag(panel);
    f->SetPos(pos);
    f->SetStop(stop);
    f->SetProfileName(profile);
    f->move(f->x(), TFrameNFlag::BaseTop);
    return f;
}

// A drag with the mouse: press at the frame's middle, move by dx, release.
void Drag(TFlagFrame *f, int dx)
{
    // The flag picture picks a flag up; a press on the name would select it.
    const QPoint grab = f->findChild<QWidget *>("Image1")->geometry().center();
    QTest::mousePress(f, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(f, grab + QPoint(dx, 0));
    // Mouse points are counted from the frame's own corner. Once the frame has followed the mouse
    // by dx, the pointer is over the same spot of the picture again, so the release is given at
    // grab, not at grab plus dx.
    QTest::mouseRelease(f, Qt::LeftButton, Qt::NoModifier, grab);
}

// The tops come in list order, not from left to right, so an expected table is read against the
// order in which the flags were added.
std::vector<int> Tops(const TFlagList &list)
{
    std::vector<int> tops;
    for (const TFlagFrame *f : list.Frames())
        tops.push_back(f->y());
    return tops;
}

} // namespace

// The pole of a flag stands where its window shows the position (x = Pos + 50, as the
// ruler and the rangefinder's line). In the rows measured, below the pennant and left of or
// below the position's digits, the pole is the only dark column, so no font matters.
TEST(Flags, ThePoleStandsOnThePosition)
{
    // One row per kind of flag. Both rows of pixels, firstRow and lastRow, are measured, while toX
    // is the first column left out. A negative fromX starts the search left of the frame.
    struct Kind {
        const char *what;
        std::function<TFlagFrame *(QWidget *, int pos)> add;
        int top, firstRow, lastRow; // the frame's top and the rows measured, frame y
        int fromX, toX;             // the columns measured, frame x
    };
    Panel panel;
    // The background has to be light, since every pixel darker than grey 100 is taken as part of a
    // flag.
    panel.widget.setAutoFillBackground(true);
    panel.widget.setPalette(QPalette(Qt::white));
    NFLAGS nflags;
    ZFLAGS zflags;
    const Kind kinds[] = {
        {"carrier",
         [&](QWidget *panel, int pos) { return AddCarrierFlag(nflags, panel, pos, 1); },
         TFrameNFlag::BaseTop, 42, 53, 0, 62},
        // Left of the position's digits (frame x 8) the pole alone is dark.
        {"gripper",
         [&](QWidget *panel, int pos) {
             // The gripper's flags get the same treatment as AddCarrierFlag gives: position first,
             // then the base row, so the measured rows can be counted from k.top.
             TFrameZFlag *f = zflags.CreateFlag(panel);
             f->SetPos(pos);
             f->SetStop(1);
             f->move(f->x(), TFrameZFlag::BaseTop);
             return f;
         },
         TFrameZFlag::BaseTop, 18, 29, -8, 8},
    };
    for (const Kind &k : kinds)
        for (int pos : {340, 57}) {
            SCOPED_TRACE(std::string(k.what) + " " + std::to_string(pos));
            const TFlagFrame *f = k.add(&panel.widget, pos);
            const QImage shot = panel.widget.grab().toImage();
            std::vector<int> dark;
            for (int x = f->x() + k.fromX; x < f->x() + k.toX; ++x) {
                // A column with one dark pixel must be dark in all the measured rows. A column
                // dark only in part would belong to a digit or the pennant, and the rows or
                // columns of the table would be wrong.
                bool all = true, any = false;
                for (int y = k.top + k.firstRow; y <= k.top + k.lastRow; ++y) {
                    const bool d = qGray(shot.pixel(x, y)) < 100;
                    all = all && d;
                    any = any || d;
                }
                if (any) {
                    EXPECT_TRUE(all) << "column " << x;
                    dark.push_back(x);
                }
            }
            // The checks below read the first and the last dark column, which an empty list
            // doesn't have.
            ASSERT_FALSE(dark.empty());
            // At 340 the pole has to cover column 390, and at 57 column 107. The last check lets
            // it be three columns wide at most, so a broad dark patch over the right column
            // doesn't pass.
            EXPECT_LE(dark.front(), pos + 50);
            EXPECT_GE(dark.back(), pos + 50);
            EXPECT_LE(dark.back() - dark.front(), 2);
            // Both lists are emptied after each picture. A carrier flag left over would be
            // measured with the gripper's: with base rows at 100 and 120, their measured rows are
            // 142 to 153 and 138 to 149, which overlap.
            nflags.Clear();
            zflags.Clear();
        }
}

// Follows one flag through a drag, an undo and two redos. The steps run on the same list, so each
// one starts from what the step before it left, and their order matters.
TEST(CarrierFlags, UndoAndRedoScenario)
{
    Panel panel;
    NFLAGS flags;
    TFrameNFlag *a = AddCarrierFlag(flags, &panel.widget, 250, 1);
    TFrameNFlag *b = AddCarrierFlag(flags, &panel.widget, 1000, 2);

    // A drag that ends where it began records nothing.
    Drag(a, 0);
    EXPECT_EQ(flags.MoveStack.Count(), 0);

    // 250 plus 150 gives 400, and the frame stands 9 to the right of its position, at 409. The
    // drag must keep the row and refresh the label too.
    Drag(a, 150);
    EXPECT_EQ(a->GetPos(), 400);
    EXPECT_EQ(a->x(), 409);
    EXPECT_EQ(a->y(), TFrameNFlag::BaseTop);
    EXPECT_EQ(a->LabelPos->text(), "400");
    ASSERT_EQ(flags.MoveStack.Count(), 1);
    // The stack keeps the position before the move, which is where an undo has to bring the flag
    // back.
    EXPECT_EQ(flags.MoveStack.At(0).Pos, 250);

    struct Step {
        const char *what;
        std::function<TFrameNFlag *()> act;
        int posA;
        bool moved;
    };
    // Undo takes the only entry and puts the position it leaves, 400, into the redo slot. A redo
    // exchanges the slot with the flag's position: first 400 against 250, then 250 against 400.
    // Redo adds nothing to the stack, so the last undo finds it empty, returns null and moves
    // nothing.
    const Step steps[] = {
        {"undo", [&] { return flags.UndoMove(); }, 250, true},
        {"redo", [&] { return flags.RedoMove(); }, 400, true},
        {"second redo swaps back", [&] { return flags.RedoMove(); }, 250, true},
        {"undo with an empty list", [&] { return flags.UndoMove(); }, 250, false},
    };
    for (const Step &s : steps) {
        TFrameNFlag *moved = s.act();
        EXPECT_EQ(moved != nullptr, s.moved) << s.what;
        EXPECT_EQ(a->GetPos(), s.posA) << s.what;
    }

    // A flag undone from 0 cm cannot be redone: a slot at 0 counts as empty.
    b->SetPos(0);
    // The entry is pushed by hand, as SetPos records no move. The undo brings b from 0 to 1000 and
    // leaves 0 in the redo slot.
    flags.MoveStack.Push(b->Id(), 1000);
    flags.UndoMove();
    EXPECT_EQ(b->GetPos(), 1000);
    EXPECT_EQ(flags.RedoMove(), nullptr);
    EXPECT_EQ(b->GetPos(), 1000);
}

// Entries name flags by id, so deleting a flag must drop its entries from the stack, and a redo
// that still names it must find nothing.
TEST(CarrierFlags, DeletedFlagsLeaveNoEntryBehind)
{
    Panel panel;
    NFLAGS flags;
    TFrameNFlag *a = AddCarrierFlag(flags, &panel.widget, 100, 1);
    TFrameNFlag *b = AddCarrierFlag(flags, &panel.widget, 600, 2);
    // The entries of a lie on both sides of the one of b. After the undo takes the 60, the
    // deletion still has the 50 of a to remove and must leave the 700 of b in place.
    flags.MoveStack.Push(a->Id(), 50);
    flags.MoveStack.Push(b->Id(), 700);
    flags.MoveStack.Push(a->Id(), 60);
    flags.UndoMove(); // a -> 60, redo names a
    const int idA = a->Id();
    flags.Delete(flags.IndexOf(a));
    ASSERT_EQ(flags.MoveStack.Count(), 1);
    EXPECT_EQ(flags.MoveStack.At(0).FlagId, b->Id());
    // The redo slot still holds the deleted id. RedoMove is harmless because no flag answers to
    // that id, not because the slot was cleared.
    EXPECT_EQ(flags.RedoRecord.FlagId, idA);
    EXPECT_EQ(flags.RedoMove(), nullptr);
    // A new flag never takes the deleted flag's number.
    TFrameNFlag *c = AddCarrierFlag(flags, &panel.widget, 900, 3);
    EXPECT_NE(c->Id(), idA);
    // The new flag is second in the list but the third created, and its name carries 2. Numbers
    // run on and don't follow the place in the list; a reused number would let the stale redo move
    // this flag.
    EXPECT_EQ(c->objectName(), "FNFlag2");
    EXPECT_EQ(flags.RedoMove(), nullptr);
    EXPECT_EQ(c->GetPos(), 900);
}

// Fifty pushes go into 49 places, so the oldest, 1, falls out. At(0) is then the oldest entry
// left, 2, while Pop takes the newest, 50.
TEST(FlagMoveStack, KeepsTheNewest49)
{
    FLAG_MOVE_STACK stack;
    for (int i = 1; i <= 50; ++i)
        stack.Push(7, i);
    ASSERT_EQ(stack.Count(), 49);
    EXPECT_EQ(stack.At(0).Pos, 2);
    FLAG_MOVE_RECORD r;
    ASSERT_TRUE(stack.Pop(r));
    EXPECT_EQ(r.Pos, 50);
}

TEST(FlagRows, ArrangeTables)
{
    Panel panel;
    {
        // A carrier's frame is 100 wide, so flags 80 apart overlap, and the later one in the list
        // drops to the first lower row at 204.
        NFLAGS flags;
        AddCarrierFlag(flags, &panel.widget, 300, 1);
        AddCarrierFlag(flags, &panel.widget, 380, 2);
        flags.Arrange();
        EXPECT_EQ(Tops(flags), (std::vector<int>{100, 204}));
        // The flag at 350 overlaps both others. It was added last, so it goes lowest, one frame
        // height of 57 below 204, and the two earlier flags keep their rows.
        AddCarrierFlag(flags, &panel.widget, 350, 3);
        flags.Arrange();
        EXPECT_EQ(Tops(flags), (std::vector<int>{100, 204, 261}));
    }
    {
        // Flags exactly 100 apart only touch, 309 plus 100 being 409, and that doesn't count as an
        // overlap, so both stay in the base row.
        NFLAGS flags;
        AddCarrierFlag(flags, &panel.widget, 300, 1);
        AddCarrierFlag(flags, &panel.widget, 400, 2);
        flags.Arrange();
        EXPECT_EQ(Tops(flags), (std::vector<int>{100, 100}));
    }
    {
        // Three gripper flags on one spot need three rows. The step from the base row to the first
        // lower one is 74, and from there on it is the frame height, 34.
        ZFLAGS flags;
        for (int stop : {1, 2, 3}) {
            TFrameZFlag *f = flags.CreateFlag(&panel.widget);
            f->SetPos(150);
            f->SetStop(stop);
        }
        flags.Arrange();
        EXPECT_EQ(Tops(flags), (std::vector<int>{120, 194, 228}));
    }
}

// The counted layout gives exactly what the plain rescanning rule gives.
TEST(FlagRows, AgreesWithThePlainRescan)
{
    Panel panel;
    // The seed is fixed, so a round that fails fails again on the next run. Each round puts 2 to
    // 26 flags within 900 cm, close enough for many overlaps.
    QRandomGenerator rng(20261215);
    for (int round = 0; round < 40; ++round) {
        NFLAGS flags;
        const int n = 2 + int(rng.bounded(25));
        for (int i = 0; i < n; ++i)
            AddCarrierFlag(flags, &panel.widget, int(rng.bounded(900)), i);
        flags.Arrange();
        // The tops are kept before the flags are put back, because the slow rule below moves the
        // same frames.
        const std::vector<int> fast = Tops(flags);

        // Only the level and the row are reset. The place across comes from the position and is
        // the same for both layouts.
        for (TFlagFrame *f : flags.Frames()) {
            f->Level = 0;
            f->move(f->x(), TFrameNFlag::BaseTop);
        }
        // The walk goes from the last flag to the first, so of two overlapping flags the later one
        // gives way. Level 1 stands at FirstRowTop and each further level one frame height lower,
        // for instance 204 and then 261.
        for (int i = flags.Count() - 1; i >= 0;) {
            if (flags.FindOverlapping(i)) {
                TFlagFrame *f = flags.Get(i);
                ++f->Level;
                f->move(f->x(), TFrameNFlag::FirstRowTop + (f->Level - 1) * f->height());
                // A flag moved down may now lie on one already passed, so the walk starts over
                // from the end. Levels only grow, and the loop ends once a whole walk finds no
                // overlap.
                i = flags.Count() - 1;
            } else {
                --i;
            }
        }
        EXPECT_EQ(fast, Tops(flags)) << "round " << round;
    }
}

TEST(CarrierFlags, StopsAndSelection)
{
    Panel panel;
    NFLAGS flags;
    TFrameNFlag *a = AddCarrierFlag(flags, &panel.widget, 100, 7);
    AddCarrierFlag(flags, &panel.widget, 300, 5);
    AddCarrierFlag(flags, &panel.widget, 500, 7);
    EXPECT_EQ(flags.FindDuplicateStop(), 7);
    // Two flags have stop 7, and the search returns the one first in the list.
    EXPECT_EQ(flags.FindByStop(7), a);
    EXPECT_FALSE(flags.IsStopCurrent(7));
    flags.Select(a);
    EXPECT_TRUE(flags.IsStopCurrent(7));
    EXPECT_EQ(a->Shape1->BrushColor(), QColor(0, 255, 0));
    // Selecting the selected flag again takes the selection away.
    flags.Select(a);
    EXPECT_EQ(flags.GetSelected(), nullptr);
    // The rightmost flag's position, the 9 to its frame and the frame's width of 100 make 609.
    EXPECT_EQ(flags.GetRightEdge(), 500 + 9 + 100);

    ZFLAGS z;
    for (int stop : {3, 5, 3, 5}) {
        TFrameZFlag *f = z.CreateFlag(&panel.widget);
        f->SetStop(stop);
    }
    // Stops 3 and 5 are both repeated, and the one that comes first in the list is reported. The
    // flags need no position for this.
    EXPECT_EQ(z.FindDuplicateStop(), 3);
}

TEST(CarrierFlags, SavingFewerOverMoreAndLoadingBack)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    // Five sections of an earlier, longer list. Saving two flags over them must erase sections 2
    // to 4, or their old stops 90 and up would stay in the file.
    for (int i = 0; i < 5; ++i)
        ini.WriteInteger("NosFlag" + std::to_string(i), "StopX", 90 + i);
    ini.WriteInteger("NosFlag", "NosFlagCount", 5);

    Panel panel;
    NFLAGS flags;
    AddCarrierFlag(flags, &panel.widget, 320, 3, "Обычный");
    AddCarrierFlag(flags, &panel.widget, 1100, 4, "Новый 1");
    flags.SaveToIni(ini);
    EXPECT_EQ(ini.ReadInteger("NosFlag", "NosFlagCount", -1), 2);
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(ini.SectionExists("NosFlag" + std::to_string(i))) << i;
    // The whole section is compared, so a key too many fails as well as a wrong value.
    EXPECT_EQ(ini.ReadSection("NosFlag1"),
              (std::vector<std::pair<std::string, std::string>>{{"PName", "Новый 1"}, {"Pos", "1100"}, {"StopX", "4"}}));
    EXPECT_FALSE(ini.ValueExists("NosFlag", "MTime")); // never written

    NFLAGS back;
    FlagLoadProblems problems;
    back.LoadFromIni(ini, &panel.widget, &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Get(1)->ProfileName, "Новый 1");
    EXPECT_EQ(back.Get(1)->GetPos(), 1100);
    EXPECT_EQ(back.Get(0)->StopX, 3);
    EXPECT_FALSE(back.MTime.isValid());

    // A counted section missing ends the load there.
    ini.WriteInteger("NosFlag", "NosFlagCount", 3);
    // This section has no Pos and would be a second problem if it were read. Just one problem
    // below shows that the load stopped at the missing section 1 and never came to it.
    ini.WriteInteger("NosFlag2", "StopX", 9);
    ini.EraseSection("NosFlag1");
    back.LoadFromIni(ini, &panel.widget, &problems);
    // The count falls from two to one, so a load replaces the flags that were there and doesn't
    // add to them.
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(problems.size(), 1u);
}

// A gripper flag is saved in three sections, its own and one each for the take and the put, and a
// shorter list must erase all three of every flag dropped.
TEST(GripperFlags, SavingFewerOverMoreLeavesNoGhosts)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    Panel panel;
    ZFLAGS flags(&ini, [] { return 36; });
    for (int i = 0; i < 5; ++i) {
        TFrameZFlag *f = flags.CreateFlag(&panel.widget);
        f->SetPos(100 + 50 * i);
        f->SetStop(i + 1);
        f->SetDefaultProfiles();
    }
    flags.SaveToIni(ini);
    EXPECT_TRUE(ini.SectionExists("ZahFlagPut4"));
    // Flags are deleted from the end, since removing number 3 first would shift number 4 into its
    // place.
    flags.Delete(4);
    flags.Delete(3);
    flags.SaveToIni(ini);
    EXPECT_EQ(ini.ReadInteger("ZahFlag", "ZahFlagCount", -1), 3);
    for (const char *s : {"ZahFlag3", "ZahFlag4", "ZahFlagGet3", "ZahFlagPut3", "ZahFlagGet4", "ZahFlagPut4"})
        EXPECT_FALSE(ini.SectionExists(s)) << s;
    // The Get key tells the two profiles of a flag apart: 1 in the take's section, 0 in the put's.
    EXPECT_EQ(ini.ReadInteger("ZahFlagGet2", "Get", -1), 1);
    EXPECT_EQ(ini.ReadInteger("ZahFlagPut2", "Get", -1), 0);

    flags.MTime = QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30));
    flags.SaveToIni(ini);
    ZFLAGS back(&ini);
    back.LoadFromIni(ini, &panel.widget);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.MTime, flags.MTime);
    // One value from each profile is compared, so a load that mixed up or left out the take or the
    // put can show.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Get(i)->GetPos(), flags.Get(i)->GetPos());
        EXPECT_EQ(back.Get(i)->GetProfile.Left.Slow.Pos, flags.Get(i)->GetProfile.Left.Slow.Pos);
        EXPECT_EQ(back.Get(i)->PutProfile.Right.Temp.F, flags.Get(i)->PutProfile.Right.Temp.F);
    }

    // ZahFlagCount 5 with [ZahFlag2] missing loads two flags.
    ini.WriteInteger("ZahFlag", "ZahFlagCount", 5);
    ini.EraseSection("ZahFlag2");
    back.LoadFromIni(ini, &panel.widget);
    EXPECT_EQ(back.Count(), 2);
}

// The first tile is "Обычный" and later ones take the lowest free number after "Новый". Renaming
// "Новый 1" frees that number, so the next tile gets it again and not 3.
TEST(CarrierProfiles, NamesColoursAndDefaults)
{
    Panel panel;
    NUPROFILES profiles;
    EXPECT_EQ(profiles.AddProfile(&panel.widget)->Profile.Name, "Обычный");
    TFrameNProfile *one = profiles.AddProfile(&panel.widget);
    EXPECT_EQ(one->Profile.Name, "Новый 1");
    EXPECT_EQ(profiles.AddProfile(&panel.widget)->Profile.Name, "Новый 2");
    one->Profile.Name = "Быстрый";
    EXPECT_EQ(profiles.AddProfile(&panel.widget)->Profile.Name, "Новый 1");
    // Names are compared with their case.
    EXPECT_FALSE(profiles.Exists("обычный"));
    EXPECT_EQ(profiles.GetProfile(3)->objectName(), "FNProfile3");

    while (profiles.Count() < 9)
        profiles.AddProfile(&panel.widget);
    EXPECT_EQ(profiles.GetProfile(8)->Shape1->BrushColor(), QColor(Qt::white));
    EXPECT_EQ(profiles.GetProfile(1)->Colour, QColor(0xC6, 0xE2, 0xFF));
    EXPECT_EQ(profiles.ColorOfProfile("нет такого"), QColor(Qt::white));
    EXPECT_EQ(profiles.ColorOfProfile("Быстрый"), profiles.GetProfile(1)->Colour);
    // Deleting the first tile moves "Быстрый" from index 1 to index 0, and it takes on the colour
    // of index 0, white.
    profiles.Delete(0);
    EXPECT_EQ(profiles.ColorOfProfile("Быстрый"), QColor(Qt::white)); // colours follow the index

    // A new tile holds 25 % after the slowing down; a stored one without the key reads 50 %.
    EXPECT_EQ(profiles.GetProfile(0)->Profile.Right.Temp.F, 25.0);
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    profiles.SaveToIni(ini);
    EXPECT_EQ(ini.ReadInteger("NosProfile", "NosProfileCount", -1), 8);
    // The section is written anew with one key, so every other value of this tile has to come from
    // the defaults for a missing key.
    ini.EraseSection("NosProfile0");
    ini.WriteString("NosProfile0", "RightStartF", "80");
    NUPROFILES back;
    back.LoadFromIni(ini, &panel.widget);
    ASSERT_EQ(back.Count(), 8);
    EXPECT_EQ(back.GetProfile(0)->Profile.Name, "Обычный"); // no Name key: named like a new tile
    EXPECT_EQ(back.GetProfile(0)->Profile.Right.Temp.F, 50.0);
    EXPECT_EQ(back.GetProfile(0)->Profile.Right.Start.F, 80.0);

    // Saving one over four leaves one section.
    while (back.Count() > 1)
        back.Delete(1);
    back.SaveToIni(ini);
    EXPECT_EQ(ini.ReadInteger("NosProfile", "NosProfileCount", -1), 1);
    EXPECT_FALSE(ini.SectionExists("NosProfile1"));
    EXPECT_FALSE(ini.SectionExists("NosProfile7"));
}

// What the classes save is what the control thread's reader finds.
TEST(FlagSections, TheThreadsReaderFindsWhatWasSaved)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    Panel panel;
    NUPROFILES profiles;
    TFrameNProfile *normal = profiles.AddProfile(&panel.widget);
    TFrameNProfile *fast = profiles.AddProfile(&panel.widget);
    // The two profiles must differ. Were they alike, the comparison below would pass even if the
    // reader took the wrong one by name.
    fast->Profile.Right.Start.F = 80;
    NFLAGS flags;
    AddCarrierFlag(flags, &panel.widget, 500, 1, normal->Profile.Name);
    AddCarrierFlag(flags, &panel.widget, 800, 2, fast->Profile.Name);
    AddCarrierFlag(flags, &panel.widget, 900, 2, normal->Profile.Name); // the first of stop 2 wins
    profiles.SaveToIni(ini);
    flags.SaveToIni(ini);

    // Both ways of making a record use the same calibration, so a difference can come only from
    // what was saved or read.
    LT_CALIB cal;
    for (const auto &[stop, pos, profile] :
         {std::tuple{1, 500, &normal->Profile}, std::tuple{2, 800, &fast->Profile}}) {
        SETPOINT_RECORD read, built;
        int flagPos = -1;
        // The position starts at -1, so the check further down proves that the reader filled it
        // in. For stop 2 it must be 800, not the 900 of the second flag.
        ASSERT_TRUE(LoadCarrierSetpointFromIni(ini, read, flagPos, stop, cal)) << stop;
        ASSERT_TRUE(BuildCarrierSetpoint(stop, pos, *profile, built, cal));
        EXPECT_EQ(flagPos, pos);
        EXPECT_EQ(0, std::memcmp(&read, &built, sizeof read)) << stop;
    }

    ZFLAGS z(&ini, [] { return 36; });
    TFrameZFlag *g = z.CreateFlag(&panel.widget);
    g->SetPos(250);
    g->SetStop(2);
    g->SetDefaultProfiles();
    z.SaveToIni(ini);
    for (bool take : {true, false}) {
        SETPOINT_RECORD read, built;
        int flagPos = -1;
        ASSERT_TRUE(LoadGripperSetpointFromIni(ini, read, flagPos, 2, take, cal));
        // The record read back for a take is compared with one built from the take's profile, and
        // for a put with the put's, so swapped sections would show.
        ASSERT_TRUE(BuildGripperSetpoint(2, 250, take ? g->GetProfile : g->PutProfile, take, built, cal));
        EXPECT_EQ(flagPos, 250);
        EXPECT_EQ(0, std::memcmp(&read, &built, sizeof read)) << take;
    }
}

// Garbage in the flag sections: what is sound loads, the rest is named, nothing breaks.
TEST(FlagSections, BadInputLoadsWhatIsSound)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    struct Section {
        const char *pos;
        const char *stop;
        bool loads;
    };
    // The bad rows are a position that is no number, a negative one, a missing stop, a stop that
    // is no number and a position too large for an int. Spaces around a number do no harm: " 600 "
    // loads as 600.
    const Section sections[] = {
        {"300", "4", true}, {"abc", "5", false}, {"-20", "6", false}, {"400", nullptr, false},
        {"500", "x7", false}, {"99999999999", "8", false}, {" 600 ", "9", true},
    };
    int i = 0;
    for (const Section &s : sections) {
        const std::string n = std::to_string(i++);
        ini.WriteString("NosFlag" + n, "Pos", s.pos);
        ini.WriteString("ZahFlag" + n, "Pos", s.pos);
        if (s.stop) {
            ini.WriteString("NosFlag" + n, "StopX", s.stop);
            ini.WriteString("ZahFlag" + n, "StopY", s.stop);
        }
    }
    ini.WriteInteger("NosFlag", "NosFlagCount", i);
    ini.WriteInteger("ZahFlag", "ZahFlagCount", i);
    ini.WriteString("NosFlag", "MTime", "вчера");

    Panel panel;
    NFLAGS carrier;
    FlagLoadProblems problems;
    carrier.LoadFromIni(ini, &panel.widget, &problems);
    // A bad section is passed over and the load goes on: the last of the seven still loads after
    // five bad ones. Only a section that is missing altogether ends the load.
    ASSERT_EQ(carrier.Count(), 2);
    EXPECT_EQ(carrier.Get(0)->StopX, 4);
    EXPECT_EQ(carrier.Get(1)->GetPos(), 600);
    EXPECT_EQ(problems.size(), 5u);
    EXPECT_FALSE(carrier.MTime.isValid());
    ZFLAGS gripper;
    // The list of problems is emptied first, so the five counted below are the gripper's own.
    problems.clear();
    gripper.LoadFromIni(ini, &panel.widget, &problems);
    EXPECT_EQ(gripper.Count(), 2);
    EXPECT_EQ(problems.size(), 5u);

    // A thousand flags load and lay out at once.
    TFastIniFile many(dir.path() + "many.ini");
    // As 37 and 6000 have no common factor, all thousand positions differ; k of 162 gives 5994 and
    // 163 wraps to 31. With frames 100 wide, some 17 flags share each stretch, so many rows are
    // needed.
    for (int k = 0; k < 1000; ++k) {
        many.WriteInteger("NosFlag" + std::to_string(k), "Pos", (k * 37) % 6000);
        many.WriteInteger("NosFlag" + std::to_string(k), "StopX", k);
    }
    many.WriteInteger("NosFlag", "NosFlagCount", 1000);
    NFLAGS lots;
    lots.LoadFromIni(many, &panel.widget);
    EXPECT_EQ(lots.Count(), 1000);
    // Nothing calls Arrange here, so the load itself has to lay the flags out without an overlap.
    for (int k = 0; k < lots.Count(); ++k)
        ASSERT_EQ(lots.FindOverlapping(k), nullptr) << k;
}

// The second 3 and the second 5 are already in the list and are left out.
TEST(Flags, ListAddUnique)
{
    std::vector<int> list;
    for (int v : {3, 5, 3, 7, 5})
        ListAddUnique(list, v);
    EXPECT_EQ(list, (std::vector<int>{3, 5, 7}));
}
