#include "mainwindow/setup_gripper.h"

#include "base/data_folder.h"
#include "base/prompt.h"
#include "control/car_thread.h"
#include "control/window_callbacks.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "mainwindow/frame_setup.h"
#include "model/warehouse.h"
#include "service/charts/chart_windows.h"

namespace
{
// The control thread feeds the drum counter it reads into the open drum chart.
class TDrumFeed : public IDrumGraph
{
public:
    void AddPoint(int value) override
    {
        if (!FormDrumGraph.isNull())
            FormDrumGraph->AddPoint(value);
    }
};
} // namespace

void RegisterGripperSetupWindow()
{
    static TDrumFeed feed;
    ThreadWindows().FormDrumGraph.Bind([]() -> IDrumGraph * { return FormDrumGraph.isNull() ? nullptr : &feed; });
    SetSetupWindowOpener("sBitBtnZahvat", [](QWidget *owner) {
        // Modal; the bar saves the settings file once the window is gone.
        TZahvatSetup window(owner, WareHouse, SettingsIni, CarThread ? &CarThread->Zahvat : nullptr,
                            CarThread.get());
        // Each choice opens a new chart; the poll feeds the one FormVelocity points to.
        window.OpenVelocity = [](TZahvatSetup &w) {
            auto *chart = new TFormVelocity(&w);
            FormVelocity = chart;
            chart->setWindowTitle(QString::fromUtf8("Скорость движения захватчика"));
            chart->SetLeftRange(-1.5, 1.5); // the gripper runs slower than the carrier
            chart->show();
        };
        window.FeedVelocity = [](double metresPerSecond) {
            if (!FormVelocity.isNull())
                FormVelocity->AddPoint(static_cast<float>(metresPerSecond));
        };
        window.OpenDrumGraph = [](TZahvatSetup &w) {
            auto *chart = new TFormDrumGraph(&w);
            FormDrumGraph = chart;
            chart->show();
        };
        ZahvatSetup = &window;
        ExecModal(window);
        ZahvatSetup = nullptr;
    });
}
