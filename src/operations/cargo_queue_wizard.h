#pragma once

// How the order queue drives the picking and placement wizard (TFExWizard) and
// learns what the operator did in it. The wizard window implements
// ICargoWizard; the queue implements ICargoWizardHost and is handed to the
// wizard when the queue creates it. Tests answer both from tables of their own.
//
// Everything runs in the UI thread. The wizard works on the current row of the
// work-table dataset `Queue_EX` (wms.A1), which the queue positions before it
// shows a step.

class TPgDatabase;

// The wizard's own columns of the current row, in the caller's transaction: the
// row's `oper_quantity` := entered, and `free_space` of the other rows of the
// section less `placed` (0 for picking).
bool CarryWizardRow(TPgDatabase *db, int queueId, int sectionsId, int entered, int placed);

class ICargoWizard
{
public:
    virtual ~ICargoWizard() = default;

    // The window exists. After the operator closed it (its stop button or its
    // frame) this is false, and the queue, waiting for the row, stops.
    virtual bool IsOpen() const = 0;
    // Creates the window hidden (owned by the main window) when it does not exist.
    virtual void Open() = 0;
    // The two steps on the current work-table row; each shows the window.
    virtual void ShowBarcodeStep() = 0;
    virtual void ShowQuantityStep() = 0;
    // Closes and frees the window; nothing when it is not open.
    virtual void Close() = 0;
};

class ICargoWizardHost
{
public:
    virtual ~ICargoWizardHost() = default;

    // "Сделано" with a valid quantity, after the wizard has written its
    // video-archive row, hidden itself and the terminal forms. The host carries
    // the row into the work table in one transaction (all of it or nothing): the
    // row's `oper_quantity` (`entered`, what the operator typed) and, for a
    // placement, the room `quantity` takes from the other rows of the same
    // section (their `free_space`; CarryWizardRow does both); then `quantity`
    // (clamped to the free space for a placement row): the section's stock in
    // every row of that section, the asked and done quantities in every row of
    // that queue line, and the row's carried total `oper_done`, which adds up (a
    // row reopened after a stop keeps what was carried before). It then refreshes
    // the work table and the queue lists and moves the queue to its next row.
    // False when the carry failed (logged; the queue still moves on, as a failed
    // work-table update does).
    virtual bool WizardNext(int quantity, int entered) = 0;
};
