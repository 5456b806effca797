#include "mainwindow/setup_history.h"

#include "mainwindow/frame_setup.h"
#include "model/setup_params.h"
#include "service/history/form_history.h"

void RegisterHistoryBrowser()
{
    SetSetupWindowOpener("sBitBtnHist", [](QWidget *owner) {
        if (FormHistory)
            return;
        THistoryBrowserHost host;
        // The browser's changes of the live warehouse need the right to drive the machinery.
        host.MayDriveMachinery = [] { return static_cast<bool>(SetupParams.EnableHardware); };
        auto *window = new TFormHistory(owner, std::move(host));
        FormHistory = window;
        window->exec(); // frees itself when closed
    });
}
