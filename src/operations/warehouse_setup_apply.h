#pragma once

// What "Основные настройки" does around the warehouse set-up window: fill it with
// the settings record and the order numbering of wms.config, show it, and apply
// what it returns on OK to the running system (the rack's size, the link, the
// scale, the record, the settings file, the order numbering). The window itself
// lives with the service tools and implements IWarehouseSetupWindow.

#include <functional>
#include <memory>
#include <string>

class QWidget;
class SETUP_PARAMS;
struct DB_SETTINGS;
class TFastIniFile;
class TPgDatabase;
class TPgQuery;
class WAREHOUSE;

class IWarehouseSetupWindow
{
public:
    virtual ~IWarehouseSetupWindow() = default;
    // Keeps a copy of the whole record and shows its values.
    virtual void SetSettings(const SETUP_PARAMS &settings) = 0;
    // The whole record read back from the controls.
    virtual void GetSettings(SETUP_PARAMS &settings) = 0;
    // The order-counter edit (EditOrderCounter) and the template edit (EditOrderFormat).
    virtual void SetOrderCounterText(const std::string &text) = 0;
    virtual std::string OrderCounterText() const = 0;
    virtual void SetOrderTemplateText(const std::string &text) = 0;
    virtual std::string OrderTemplateText() const = 0;
    // Shows the window modally; true when the user accepted it.
    virtual bool ShowModal() = 0;
};

// Creates the window (and sets its global pointer); destroying it frees the window
// and clears the pointer.
using TWarehouseSetupFactory = std::function<std::unique_ptr<IWarehouseSetupWindow>(QWidget *owner)>;

// The server, database and time limits of `server` with the password of
// `workstation` (in the protected form its key file reads): a .cfg file and the
// set-up window carry no password, so the workstation's own stays.
DB_SETTINGS WithWorkstationPassword(const DB_SETTINGS &workstation, const DB_SETTINGS &server);

// The order counter as a number (AnsiToInt of the edit) and the template, written
// into and read from the window's edits.
void SetOrderCounter(IWarehouseSetupWindow &w, int number);
void SetOrderTemplate(IWarehouseSetupWindow &w, const std::string &text);
int GetOrderCounter(const IWarehouseSetupWindow &w);
std::string GetOrderTemplate(const IWarehouseSetupWindow &w);

// What the apply works on; the program passes its globals, tests their own.
struct WAREHOUSE_SETUP_TARGET {
    SETUP_PARAMS *Setup = nullptr;
    WAREHOUSE *Model = nullptr;
    TFastIniFile *Settings = nullptr;
    TPgDatabase *Db = nullptr;   // null: no database (config values read as defaults)
    TPgQuery *Scratch = nullptr; // for DbSetConfig; null: one of its own
    QWidget *Owner = nullptr;    // of the boxes
    // IsOperationBusy of the model: a cargo operation runs or the thread is not ready.
    std::function<bool()> Busy;
    // TVexa3Main::ApplyFeatureVisibility.
    std::function<void()> ApplyFeatureVisibility;
    // The rack was rebuilt: views that drew the old one start again.
    std::function<void()> AfterSizeChange;
    std::function<void(const std::string &text, const std::string &caption)> ErrorBox;
};

enum class WarehouseSetupResult {
    Cancelled, // not accepted: nothing changed
    Applied,
    Refused, // accepted, but refused with a message: nothing changed
};

// The text that refuses an absurd rack or place size, naming the field; empty when
// the sizes are sound.
std::string CheckWarehouseSizes(const SETUP_PARAMS &settings);

// Fills the window, shows it and applies an accepted record. A new rack size is
// refused while a cargo operation runs; with it the model is rebuilt (its state
// saved into the settings file and read back) and every row of wms.cargo is
// written again for the new layout in one transaction.
WarehouseSetupResult RunWarehouseSetup(IWarehouseSetupWindow &window, const WAREHOUSE_SETUP_TARGET &target);

// Writes every row of wms.cargo again from the model (the special places and every
// grid place by index) in one transaction; false, the table unchanged, on failure, told
// with `errorText` (the set-up's own text when null). Nothing (true) when the table does
// not exist.
bool RewriteCargoTable(TPgDatabase *db, const WAREHOUSE &model, QWidget *owner, const char *errorText = nullptr);
// Every place of the model as a row of wms.cargo (the special places, then every grid place
// by index), in one copy, each with the transaction's time as Now() gives it: for a table
// being filled inside a transaction. False, told with `errorText`, on failure.
bool CopyCargoRows(TPgDatabase *db, const WAREHOUSE &model, QWidget *owner, const char *errorText);
