/*
 * Connects the live view to the running program: Resolved fills empty members with the program's
 * globals and default closures, and ReadThreadDevices copies the control thread's records into
 * plain data the view can use without holding locks.
 */
#include "mainwindow/visual_sources.h"

#include "control/car_thread.h"
#include "model/setup_params.h"
#include "model/unpacker.h"
#include "model/warehouse.h"
#include "platform/ticks.h"

#include <QGuiApplication>
#include <QPalette>

bool ReadThreadDevices(VISUAL_DEVICES &out)
{
    // On false, out is left untouched, so the caller keeps its own defaults.
    TCarThread *thread = CarThread.get();
    if (!thread)
        return false;
    // The control thread writes the records: each is read as one copy under its lock.
    const LIFT_STATE lift = thread->LiftCopy();
    out.liftFloor = lift.Floor();
    out.unpackerFault = lift.IsUnpackerFault();
    const CARRIER_STATE carrier = thread->NositelCopy();
    const GRIPPER_STATE gripper = thread->ZahvatCopy();
    out.carrierLt = carrier.Lt;
    out.carrierSetpoint = carrier.Ustawka;
    out.carrierFlagPos = carrier.FlagPos;
    out.gripperLt = gripper.Lt;
    out.gripperSetpoint = gripper.Ustawka;
    return true;
}

VISUAL_SOURCES VISUAL_SOURCES::Resolved() const
{
    VISUAL_SOURCES r = *this;
    if (!r.model)
        r.model = &WareHouse;
    if (!r.setup)
        r.setup = &SetupParams;
    if (!r.unpacker)
        r.unpacker = &Unpacker;
    if (!r.devices)
        r.devices = ReadThreadDevices;
    // The palette is read at each call, so a later change of colour is seen.
    if (!r.skinColour)
        r.skinColour = [] { return QGuiApplication::palette().color(QPalette::Window); };
    if (!r.clock)
        r.clock = [] { return static_cast<int64_t>(TickCount64Ms()); };
    return r;
}
