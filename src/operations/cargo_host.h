#pragma once

// What the cargo planner needs from the main window. The planner and the cargo requests run
// headless against this interface; the main window implements it and owns the planner.
// Every call is made in the UI thread, also from inside the control thread's synchronised
// calls (the control thread waits meanwhile). No call may throw.

#include "model/whpos.h"

#include <string>

class QWidget;

class TCargoHost
{
public:
    virtual ~TCargoHost() = default;

    // Owner of the error window, the message boxes and the question windows; null shows
    // them without an owner.
    virtual QWidget *DialogOwner() = 0;

    // Brings the warehouse view page to the front (every operation start).
    virtual void ShowWarehouseView() = 0;
    // LabelMainOperation: the title of the operation (its main step's name).
    virtual void SetMainOperationText(const std::string &text) = 0;
    // LabelOperText: the title of the step being run.
    virtual void SetOperationText(const std::string &text) = 0;
    // LabelWareHouseState: the status text.
    virtual void SetWarehouseStateText(const std::string &text) = 0;
    // Outlines the place of the running step in the live view; (-1,-1,-1) outlines none.
    // Must do nothing while the live view does not exist (events still arrive while the
    // warehouse stops).
    virtual void SetSelection(const WHPOS &pos) = 0;
    // The model's NeedRedraw has been set, or a device moved; a host that repaints on a timer
    // needs nothing more (its tick sees both).
    virtual void RedrawRequested() = 0;

    // TCargoQueue::Stop: the order queue takes no further step.
    virtual void StopOrderQueue() = 0;
    // The operation has ended: the stack is empty, OperationEnd is set and the operation's
    // row is completed. success is true only when the stack ran empty through successful
    // steps; every other end (an error given up, a refused step, no place, a stop answer)
    // is false, and the order queue must stop on it, never count the operation as done.
    // It may be called from inside the request that started the operation, before that
    // request returns.
    virtual void OperationEnded(bool success) = 0;
    // A pallet arrived in a loading zone (zone2: loading zone 2); the video archive's event.
    virtual void RegisterVideoEvent(bool zone2, int palletNumber) = 0;

    // The name of the user logged on, written into the operation's row.
    virtual std::string UserName() = 0;
};
