// The checks before all carrier flags are written, the comparison with the controller's
// copy of a flag, and the build of one flag's setpoint.
#include "control/lt_calib.h"
#include "control/setpoint.h"
#include "devicesetup/carrier/nositel_writing.h"
#include "model/warehouse.h"

#include <gtest/gtest.h>

namespace
{
// 10 rows on 2 floors, row stops 1..10 on floor 0 and 11..20 on floor 1.
struct Rack {
    SETUP_PARAMS setup;
    // Built from the address of setup, so setup has to stay declared above it: members are
    // constructed in the order of declaration.
    WAREHOUSE wh{&setup};
    Rack()
    {
        EXPECT_TRUE(wh.Build(10, 4, 2));
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 10; ++x)
                wh.SetRowStopX(x, z, z * 10 + x + 1);
        // These three stops lie outside the row range 1..20, and AllBut lists the same numbers as
        // 0, 90 and 91. Changing one here means changing it there and in the expected texts.
        wh.LiftStopX = 0;
        wh.LoadingStopX = 90;
        wh.Loading2StopX = 91;
    }
};

// The set knows one profile, "Обычный", whatever the argument says: profile is only the name
// written into each flag. Passing another name therefore gives flags whose profile can't be found.
CARRIER_FLAG_SET Set(std::vector<int> stops, const std::string &profile = "Обычный")
{
    CARRIER_FLAG_SET s;
    MOTION_PROFILE p;
    p.Name = "Обычный";
    SetDefaultProfileHalf(p.Right);
    SetDefaultProfileHalf(p.Left);
    s.Profiles.push_back(p);
    // Raised before each use, so the first flag stands at 240, the next at 380, and so on in the
    // order of the list, whatever the stop numbers are.
    int pos = 100;
    for (int stop : stops)
        s.Flags.push_back({stop, pos += 140, profile});
    return s;
}

// Leaves out the lowest row stops: AllBut(3) gives 0, 90, 91 and 4..20, so rows 1, 2 and 3 lack a
// flag.
std::vector<int> AllBut(int missingRows)
{
    std::vector<int> stops{0, 90, 91};
    for (int s = 1 + missingRows; s <= 20; ++s)
        stops.push_back(s);
    return stops;
}

TEST(CarrierFlagWrite, ChecksAsOneTable)
{
    // The wording changes with the count: a single missing flag is told without a number, 3 takes
    // "флага" and 5 takes "флагов". The cases with one, three and five rows cover each form.
    const std::string rowsOf4 = "Не найдено 3 нужных флага\nостановки для рядов...\nПродолжить?...";
    const std::string one = "Не найден один\nфлаг остановки...\nПродолжить?...";
    const std::string noLift = "Нет флага номер 0 остановки\nна подъёмнике...\nПродолжить?...";
    const std::string noLoading = "Нет флага остановки (номер 90)\nдля зоны погрузки ...\nПродолжить?...";
    const std::string noLoading2 = "Нет флага остановки (номер 91)\nдля зоны погрузки 2...\nПродолжить?...";
    struct Case {
        const char *name;
        CARRIER_FLAG_SET set;
        bool loading2;
        // Text of a zone clash handed to the check ready-made; it is expected back as a question
        // with "Продолжить?..." added on a new line.
        std::string clash;
        // A refusal stands alone: the set 0, 90, 12, 12 also lacks 19 row stops, yet no question
        // is expected beside it.
        std::string refusal;
        // Compared as a whole list, so the order counts: lift, loading, loading 2, zone clash,
        // rows. In the last case stops 1..17 leave rows 18, 19 and 20 without flags, hence the
        // text for three.
        std::vector<std::string> questions;
    } cases[] = {
        {"all there", Set(AllBut(0)), true, "", "", {}},
        {"two flags of stop 12",
         Set({0, 90, 12, 12}),
         false,
         "",
         "Найдены флаги с одинаковым номером остановки 12\nЗапись в носитель невозможна...",
         {}},
        {"unknown profile",
         Set({0, 90}, "Быстрый"),
         false,
         "",
         "Найден неизвестный профиль движения: Быстрый\nЗапись в носитель невозможна...",
         {}},
        {"one row missing", Set(AllBut(1)), false, "", "", {one}},
        {"three rows missing", Set(AllBut(3)), false, "", "", {rowsOf4}},
        {"five rows missing",
         Set(AllBut(5)),
         false,
         "",
         "",
         {"Не найдено 5 нужных флагов\nостановки для рядов...\nПродолжить?..."}},
        {"loading 2 only counts when used",
         Set({90, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
         true,
         "",
         "",
         {noLift, noLoading2}},
        {"in order, zone clash before the rows",
         Set({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}),
         true,
         "Зоны флагов 1 и 2 пересекаются",
         "",
         {noLift, noLoading, noLoading2, "Зоны флагов 1 и 2 пересекаются\nПродолжить?...", rowsOf4}},
    };
    for (Case &c : cases) {
        // A new warehouse for each case keeps one case's UseLoading2 from reaching the next.
        Rack r;
        r.setup.UseLoading2 = c.loading2;
        const WRITE_CHECKS got = FlagWriteChecks(r.wh, c.set, c.clash);
        EXPECT_EQ(got.Refusal, c.refusal) << c.name;
        EXPECT_EQ(got.Questions, c.questions) << c.name;
    }
}

TEST(CarrierFlagWrite, ComparisonNamesEachDifferingField)
{
    CARRIER_FLAG_SET set = Set({5});
    SETPOINT_RECORD mine, stored;
    // A value no flag of Set has, so the later check proves that the build filled in the position,
    // here 240.
    int pos = -1;
    ASSERT_TRUE(BuildFlagSetpoint(set.Flags[0], set, LT_CALIB(), mine, pos));
    EXPECT_EQ(pos, set.Flags[0].Pos);
    stored = mine;
    EXPECT_EQ(SetpointDifferences(mine, stored), "");
    // Each of the twelve compared fields altered alone names itself, and only itself.
    using Alter = void (*)(SETPOINT_RECORD &);
    // Each new value must differ from what the default profile builds. If a default became equal
    // to one of them, that row would find no difference and fail.
    const struct {
        Alter alter;
        const char *line;
    } fields[] = {
        {[](SETPOINT_RECORD &r) { r.Right.StopCode++; }, "Поле Right.Stop не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Right.TempCode++; }, "Поле Right.Temp не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Right.SlowCode++; }, "Поле Right.Slow не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Right.Start.SetSpeed(50); }, "Команда Right.CmdStart не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Right.Temp.SetRamp(2100); }, "Команда Right.CmdTemp не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Right.Slow.SetSpeed(3); }, "Команда Right.CmdSlow не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Left.StopCode--; }, "Поле Left.Stop не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Left.TempCode--; }, "Поле Left.Temp не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Left.SlowCode--; }, "Поле Left.Slow не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Left.Start.SetRamp(3000); }, "Команда Left.CmdStart не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Left.Temp.SetSpeed(-20); }, "Команда Left.CmdTemp не совпадает...\n"},
        {[](SETPOINT_RECORD &r) { r.Left.Slow.SetRamp(3600); }, "Команда Left.CmdSlow не совпадает...\n"},
    };
    for (const auto &f : fields) {
        // Starts again from an equal copy, so that changes don't add up from row to row.
        stored = mine;
        f.alter(stored);
        EXPECT_EQ(SetpointDifferences(mine, stored), f.line);
    }
    // Several at once, in the order of the record.
    stored = mine;
    stored.Right.SlowCode++;
    stored.Left.Start.SetSpeed(50);
    // Changed after Left.Start but expected before it: the report follows the record, not the
    // order of the changes.
    stored.Left.StopCode++;
    EXPECT_EQ(SetpointDifferences(mine, stored), "Поле Right.Slow не совпадает...\nПоле Left.Stop не "
                                                 "совпадает...\nКоманда Left.CmdStart не совпадает...\n");
    // The name and the last word are not compared.
    stored = mine;
    stored.Name[0] = 'Z';
    stored.Get = 7;
    EXPECT_EQ(SetpointDifferences(mine, stored), "");
}

TEST(CarrierFlagWrite, AFlagWithoutItsProfileBuildsNothing)
{
    CARRIER_FLAG_SET set = Set({5}, "Нет такого");
    SETPOINT_RECORD r;
    // Neither a real position nor the expected -1, so the check below shows that a failed build
    // overwrites it.
    int pos = 7;
    EXPECT_FALSE(BuildFlagSetpoint(set.Flags[0], set, LT_CALIB(), r, pos));
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(r.Right.StopCode, 0);
    EXPECT_EQ(r.Right.Start.Address(), 1);
}
} // namespace
