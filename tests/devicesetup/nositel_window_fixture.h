#pragma once
// The carrier set-up window offscreen over a demo-sized warehouse of its own, with a settings
// file in a temporary folder and every box answered by the test.
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "support/temp_dir.h"
#include "support/wait_scale.h"
#include "support/x_screen.h"

#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace nositeltest
{

// A demo-sized warehouse: 10 rows, 5 floors, row stops 1..10 on every floor.
struct Fixture {
    vexa3::test::TempDir dir;
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    TScriptedPrompt prompt;
    TFastIniFile *savedIni = SettingsIni;
    std::unique_ptr<TFastIniFile> ini;
    Fixture()
    {
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
        SettingsIni = ini.get();
        setup.UseLoading2 = false;
        setup.PaletaSize.x = 140;
        setup.DistanceX = 200;
        setup.LoadingPosX = 120;
        EXPECT_TRUE(wh.Build(10, 4, 5));
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 10; ++x)
                wh.SetRowStopX(x, z, x + 1);
        wh.LiftStopX = 0;
        wh.LoadingStopX = 90;
    }
    ~Fixture() { SettingsIni = savedIni; }
};

// Opens the window and lets its queued load run.
inline std::unique_ptr<TNositelSetup> Open(Fixture &f)
{
    auto w = std::make_unique<TNositelSetup>(nullptr, f.wh);
    w->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->FlagsLoaded; }, 5000));
    return w;
}

// Opens the window with no flags (the offer of the database refused), active, at a size
// that shows the flags panel.
inline std::unique_ptr<TNositelSetup> OpenActive(Fixture &f)
{
    f.prompt.PushResult(QDialog::Rejected);
    auto w = Open(f);
    w->resize(1200, 700);
    // As the engineer does: a click on its title once the window manager has framed it. A
    // request to activate it, made before the window manager took it over, may go unheard.
    EXPECT_TRUE(vexa3::test::MakeActive(w.get(), vexa3::test::WindowWaitMs));
    return w;
}

} // namespace nositeltest
