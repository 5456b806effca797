#pragma once
// A control thread on the simulator, with the warehouse and settings file the set-up windows
// open on, for the tests that drive the devices through the windows.

#include "base/ini_file.h"
#include "base/prompt.h"
#include "control/manual_rig.h"
#include "support/temp_dir.h"

#include <QDialog>
#include <QTest>
#include <memory>

namespace devicesetuptest
{

// A control thread on the simulator whose synchronised calls run in this (the UI) thread.
struct Bench {
    vexa3::test::TempDir dir;
    std::unique_ptr<TFastIniFile> ini;
    TFastIniFile *savedIni = SettingsIni;
    TScriptedPrompt prompt;
    ctlsim::ControllerSim sim{manualtest::ManualSim(ctlsim::Transport::UdpPerController)};
    TQtThreadSync sync;
    std::unique_ptr<threadtest::Rig> rig;

    CONTROL_TIMING timing = threadtest::FastTiming();

    // The settings file, the simulator and a thread not yet started on two rows of four
    // levels on one floor: a test that needs its own warehouse or geometry sets it up here.
    bool Build()
    {
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        SettingsIni = ini.get();
        if (!sim.Start())
            return false;
        sim.SetLiftFloor(0);
        rig = std::make_unique<threadtest::Rig>("127.0.0.", sim.Port(), timing, &sync);
        // The progress window of the base library, as the program's slots reach it.
        rig->windows.FormToAdam.Bind([] { return ThreadWindows().FormToAdam.Get(); });
        if (!rig->model.Build(2, 4, 1))
            return false;
        rig->setup.UseLoading2 = false;
        return true;
    }
    bool Start()
    {
        if (!Build())
            return false;
        threadtest::MatchSim(*rig, sim); // the positions the thread reads are the simulator's
        rig->thread->Start();
        prompt.PushResult(QDialog::Rejected); // no flags: "try the database?" - no
        return true;
    }
    ~Bench()
    {
        rig.reset();
        SettingsIni = savedIni;
        threadtest::ExpectNoOracleFlags(sim);
    }
    TCarThread &T() { return *rig->thread; }
    bool Idle()
    {
        return QTest::qWaitFor([&] { return T().UnfinishedCommands() == 0 && !sim.Carrier().moving; }, 10000);
    }
};

} // namespace devicesetuptest
