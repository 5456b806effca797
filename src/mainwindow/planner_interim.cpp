// Interim stand-in for the cargo requests until the planner is merged: the model's
// start and stop and the initialisation run straight through the control thread.
#include "mainwindow/main_planner_calls.h"

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "control/car_thread.h"
#include "control/operation_steps.h"
#include "model/unpacker.h"
#include "model/warehouse.h"

#include <QTimer>

namespace
{
// Holds what InstallOperationSteps returned for the current thread. StopWarehouseModel releases it
// only after the thread is destroyed.
std::shared_ptr<TOperationSteps> Steps;

// Posts the top operation but leaves it on the stack. OnStepResult pops it when the step succeeds,
// so IsOperationBusy stays true through the stack until then. Without a thread, or with an empty
// stack, nothing is posted.
void PostTop()
{
    CARGO_OPERATION top;
    if (CarThread && WareHouse.Stack.Top(top))
        CarThread->PostJob(top);
}
} // namespace

bool IsOperationBusy(WAREHOUSE &model)
{
    return (CarThread && !CarThread->Ready) || !model.Stack.IsEmpty();
}

void StartWarehouseModel()
{
    // Dimensions come from SetupParams before LoadState, so the saved state is read into a
    // warehouse already built.
    WareHouse.Build(SetupParams.Size.x, SetupParams.Size.y, SetupParams.Size.z);
    if (SettingsIni) {
        auto hold = SettingsIni->Lock();
        WareHouse.LoadState(*SettingsIni);
        Unpacker.LoadOperation(*SettingsIni);
    }
    CarThread = std::make_unique<TCarThread>();
    Steps = InstallOperationSteps(*CarThread);
}

void StopWarehouseModel()
{
    // The thread goes first, so none of its steps can change the model while it is being saved.
    DestroyCarThread();
    Steps.reset();
    if (SettingsIni) {
        auto hold = SettingsIni->Lock();
        SetupParams.Save(*SettingsIni);
        WareHouse.SaveState(*SettingsIni);
        Unpacker.SaveOperation(*SettingsIni);
    }
}

void InstallThreadCallbacks()
{
    // Needs StartWarehouseModel to have created CarThread. The callbacks are set before Start, so
    // the thread begins with them in place.
    CAR_THREAD_EVENTS &e = CarThread->Events;
    auto redraw = [] { WareHouse.NeedRedraw = true; };
    e.OnCargoChanged = [redraw](PALETA *, const CARGO_OPERATION &) { redraw(); };
    e.OnCarrierPosition = [redraw](int) { redraw(); };
    e.OnGripperPosition = [redraw](int) { redraw(); };
    e.OnLiftFloor = [redraw](int) { redraw(); };
    e.OnStepResult = [](int error, const CARGO_OPERATION &job) {
        if (error != 0) {
            // An error drops every queued operation, not just the failed one, and posts nothing
            // more.
            WareHouse.Stack.Reset();
            return;
        }
        // Codes 1 to 4 mark the warehouse initialised; StartInitOperation pushes code 1.
        if (job.Code >= 1 && job.Code <= 4)
            WareHouse.Initialised = true;
        WareHouse.Stack.Pop();
        // The next step is posted once the thread has left this call and is ready.
        QTimer::singleShot(0, [] { PostTop(); });
    };
    CarThread->Start();
}

bool StartInitOperation()
{
    if (IsOperationBusy(WareHouse))
        return false;
    WareHouse.Stack.Reset();
    if (!WareHouse.Stack.Push(CARGO_OPERATION(1, WHPOS())))
        return false;
    WareHouse.OperationStart = QDateTime::currentDateTime();
    PostTop();
    return true;
}

bool StartReorder()
{
    // Every request is refused here and the model is left untouched.
    return false;
}
