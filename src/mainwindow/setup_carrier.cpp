/*
 * Puts the carrier set-up window behind its button on the set-up bar. Registration stores an
 * opener; each press builds the window on the stack, hooks the speed chart to it and blocks in
 * ExecModal until it closes. Speed samples reach the chart through the global FormVelocity and are
 * dropped while that is null.
 */
#include "mainwindow/setup_carrier.h"

#include "base/prompt.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "mainwindow/frame_setup.h"
#include "model/warehouse.h"
#include "service/charts/chart_windows.h"

namespace
{
void OpenCarrierSetup(QWidget *owner)
{
    TNositelSetup window(owner, WareHouse);
    // Each choice opens a new chart; the poll feeds the one FormVelocity points to.
    window.OpenVelocity = [](TNositelSetup &w) {
        auto *chart = new TFormVelocity(&w);
        FormVelocity = chart;
        chart->setWindowTitle(QString::fromUtf8("Скорость движения носителя"));
        chart->show();
    };
    window.FeedVelocity = [](double metresPerSecond) {
        if (!FormVelocity.isNull())
            FormVelocity->AddPoint(static_cast<float>(metresPerSecond));
    };
    // The global points at a stack object, so it is cleared before the function returns.
    NositelSetup = &window;
    ExecModal(window);
    NositelSetup = nullptr;
}
} // namespace

void RegisterCarrierSetupWindow()
{
    SetSetupWindowOpener("sBitBtnNositel", OpenCarrierSetup);
}
