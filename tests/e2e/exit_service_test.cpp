// Every way out with a service window open.
#include "exit_table.h"

#include <gtest/gtest.h>

using namespace e2etest;

TEST_F(ExitTableTest, UnpackerWindow)
{
    RunRow({"Распаковщик", "sBitBtnRaspak", "FormRaspak", true, "[FormRaspak]\r\n", {}});
}

TEST_F(ExitTableTest, ManualControlPanel)
{
    RunRow({"Пульт", "sBitBtnPult", "FormPult", true, "[FormPult]\r\n", {}});
}

TEST_F(ExitTableTest, RevisionWindow)
{
    RunRow({"Ревизия", "sBitBtnRevision", "FormCheck", true, "[FormCheck]\r\n", {}});
}

TEST_F(ExitTableTest, HistoryBrowser)
{
    RunRow({"История", "sBitBtnHist", "FormHistory", true, "[FormHistory]\r\n", {}});
}

TEST_F(ExitTableTest, PlacementSandbox)
{
    // This window is not modal, so RunCell skips the blocked press and leaves it open while the
    // main window is told to close; in the modal rows above, the window has to be closed first.
    RunRow({"Алгоритмы", "sBitBtnAlg", "FormPutManager", false, "[FormPutManager]\r\n", {}});
}
