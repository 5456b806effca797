#pragma once

// The operation and error records of the running cargo operation as the rest of
// the program calls them: on the warehouse model and the data module's
// connection (records and tables in db_records.h).

#include "model/operation_stack.h"
#include "model/warehouse.h"
#include "operations/db_records.h"

#include <functional>
#include <string>

// The header written with an error code; unset, the error catalogue's
// GetErrorHeader ("Номер ошибки: " and the number for an unknown code).
extern std::function<std::string(int code)> CarErrorHeader;
// The name of the user logged on to the main window (the main window sets it).
extern std::function<std::string()> LoggedOnUserName;

bool InsertCargoRow(int index, const PALETA &place);
void LogCarError(int code, int parameter, const CARGO_OPERATION &step);
void StartOperationLog(const CARGO_OPERATION &mainStep);
void FinishOperationLog();

// The same on a given model and connection (tests, a second model).
bool InsertCargoRow(const DbContext &ctx, int index, const PALETA &place);
void LogCarError(WAREHOUSE &wh, const DbContext &ctx, int code, int parameter, const CARGO_OPERATION &step);
void StartOperationLog(WAREHOUSE &wh, const DbContext &ctx, const CARGO_OPERATION &mainStep);
// `soon`: the row's update is not waited for (in the control thread's synchronised call).
void FinishOperationLog(WAREHOUSE &wh, const DbContext &ctx, bool soon = false);
// The rows of an operation whose start row went without waiting (WriteOperationStartSoon): none
// waits for the server, and they name the start row by `key`.
void LogCarError(WAREHOUSE &wh, const DbContext &ctx, const OperationKey &key, int code, int parameter,
                 const CARGO_OPERATION &step);
void FinishOperationLog(WAREHOUSE &wh, const DbContext &ctx, const OperationKey &key);
