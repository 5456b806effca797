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

// One "Сделано" of the wizard as the work table takes it.
struct WIZARD_CARRY {
    int QueueId = 0;
    int SectionsId = 0;
    bool Placement = false;
    int FreeSpace = 0; // the row's free_space, which bounds a placement
    int Quantity = 0;  // what is carried
    int Entered = 0;   // what the operator typed
};

// Carries the row into the work table (wms.A1) in one transaction, all of it or
// nothing: Quantity is clamped to FreeSpace for a placement; the row's
// `oper_quantity` := Entered and, for a placement, `free_space` of the other rows of
// the section less that quantity; then the quantity into the section's stock of every row of that section
// (added by a placement, taken off by a pick), into the asked and done quantities
// of every row of that queue line, and into the row's carried total `oper_done`.
// False when any part failed: logged, and the table is left as it was.
bool CarryWizardQuantity(TPgDatabase *db, const WIZARD_CARRY &carry);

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
    // section (their `free_space`; CarryWizardQuantity does it all); then `quantity`
    // (clamped to the free space for a placement row): the section's stock in
    // every row of that section, the asked and done quantities in every row of
    // that queue line, and the row's carried total `oper_done`, which adds up (a
    // row reopened after a stop keeps what was carried before). It then refreshes
    // the work table and the queue lists and moves the queue to its next row.
    // False when the carry failed (logged; the queue still moves on, as a failed
    // work-table update does).
    virtual bool WizardNext(int quantity, int entered) = 0;
};
