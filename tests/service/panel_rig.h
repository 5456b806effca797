#pragma once

// The manual control panel on a running control thread and the simulator, opened and its
// warning answered as the engineer answers it.

#include "live_rig.h"
#include "service/pult/form_pult.h"
#include "support/wait_scale.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

namespace servicetest
{

struct Panel {
    LiveRig live;
    std::unique_ptr<TFormPult> w;
    explicit Panel(const std::string &base, double speed = 20,
                   const CONTROL_TIMING &timing = threadtest::FastTiming())
        : live(base, speed, timing)
    {
    }
    bool Open(bool useActuators = false)
    {
        if (!live.Start())
            return false;
        if (useActuators)
            live.rig->setup.UseActuators = true;
        w = std::make_unique<TFormPult>(
            nullptr, [this] { return &live.T(); }, &live.rig->windows, &live.rig->setup);
        w->show();
        w->Timer1->stop(); // the test counts the ticks, and stops every move, itself
        if (!QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs))
            return false;
        // The warning is read and answered as the engineer answers it.
        QTest::mouseClick(w->ButtonIUnderstand, Qt::LeftButton);
        return w->PageControl1->isVisible();
    }
    // Every command posted has ended, the moves it watched included.
    bool Idle()
    {
        return live.Serve([&] { return live.T().UnfinishedCommands() == 0 && live.T().CanRunCommand(); });
    }
};

} // namespace servicetest
