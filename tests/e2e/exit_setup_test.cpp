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
    // Without flags in the file the window asks first whether to fetch them from the database;
    // the user closes the question.
    RunRow({"Захватчик", "sBitBtnZahvat", "ZahvatSetup", true, "ShowPanelError=", [](ExitRun &run, ctlsim::ControllerSim &) {
                ASSERT_EQ(run.Ask("wait FOkDialog").toStdString(), "shown FOkDialog");
                ASSERT_TRUE(run.CloseBox("FOkDialog"));
                ASSERT_EQ(run.Ask("gone FOkDialog").toStdString(), "gone FOkDialog");
            }});
}
