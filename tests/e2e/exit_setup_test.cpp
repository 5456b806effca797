// Every way out with no window or a set-up window open.
#include "exit_table.h"

#include <gtest/gtest.h>

using namespace e2etest;

TEST_F(ExitTableTest, NoWindowOpen)
{
    RunRow({"no window", nullptr, nullptr, false, nullptr, {}});
}

TEST_F(ExitTableTest, WarehouseSettingsWindow)
{
    RunRow({"Основные настройки", "sBitBtnMainSetup", "WhSetup", true, "[WhSetup]\r\n", {}});
}

TEST_F(ExitTableTest, LiftWindow)
{
    RunRow({"Подъёмник", "sBitBtnLift", "LiftSetup", true, "RUnload=", {}});
}

TEST_F(ExitTableTest, GripperWindow)
{
    RunRow({"Захватчик", "sBitBtnZahvat", "ZahvatSetup", true, "ShowPanelError=",
            [](ExitRun &run, ctlsim::ControllerSim &) { CloseFlagQuestion(run); }});
}
