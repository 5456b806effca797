#pragma once

// Operation and error records (wms.operations, wms.carerrors), the rows of the
// cargo table, and the creating statements of every table the program makes
// itself. New row ids come from INSERT ... RETURNING, so two workstations that
// start operations at once each get their own row's number.

#include <QDateTime>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TPgDatabase;
class TPgQuery;

// Creating statements, run by EnsureTable (or the warehouse start) when the table is missing.
extern const char *const CreateOperationsTableSql;
extern const char *const CreateCarErrorsTableSql;
extern const char *const CreateCargoTableSql;
// The same table in two steps, for a first start that fills it before its key is built.
extern const char *const CreateCargoColumnsSql;
extern const char *const CreateCargoKeySql;
// Every cargo change finds its row by the place's x, y and z.
extern const char *const CreateCargoIndexSql;
extern const char *const CreateVideoTableSql;
extern const char *const CreatePosTableSql;
extern const char *const CreateProfilesXTableSql;
extern const char *const CreateFlagsXTableSql;
// "CREATE TABLE wms.flags_y(...)": stop, pos, the 48 profile columns
// <get|put>_<right|left>_<start|temp|slow|stop>_<pos|f|temp>, mtime.
const std::string &CreateFlagsYTableSql();
// The 48 profile columns of wms.flags_y in table order: get then put, right then left,
// start, temp, slow, stop, and pos, f, temp of each point.
const std::vector<std::string> &FlagsYProfileColumns();

// The database module's connection and scratch query the records run on (the
// defaults of db_helpers.h when null).
struct DbContext {
    TPgDatabase *Db = nullptr;
    TPgQuery *Scratch = nullptr;
};

// The start row of an operation.
struct OperationStartRecord {
    QDateTime StartTime; // the workstation's clock
    int Oper = 0;        // code of the main step
    std::string OperText;
    int X = -1, Y = -1, Z = -1;
    std::string UserName;
};

// The end update: the totals at the end of the operation.
struct OperationEndRecord {
    int Cargo = 0; // the active loading place's cargo number
    int Err = 0;   // last error code, 0 when none
    int ErrCnt = 0;
    int NosTime = 0, NosCnt = 0;
    int ZahvTime = 0, ZahvCnt = 0;
    int LiftTime = 0, LiftCnt = 0;
    int ACnt = 0;
};

struct CarErrorRecord {
    int64_t OperIndex = -1; // only the low 32 bits are stored
    int Err = 0;
    std::string ErrText;
    int Oper = 0;
    std::string OperText;
    int X = -1, Y = -1, Z = -1;
    int Param = 0;
    QDateTime MTime; // the workstation's clock
};

// Writes the start row; returns its number, or -1 when no row could be written
// (no connection, no table, a failed insert).
int64_t WriteOperationStart(const DbContext &ctx, const OperationStartRecord &rec);
// Completes row `id`; nothing when not connected or id < 0. With `soon` the update is not
// waited for (DbExecuteSoon): true once it is sent or waits for the lost connection.
bool WriteOperationEnd(const DbContext &ctx, int64_t id, const OperationEndRecord &rec, bool soon = false);
// Adds one error row (the table is created first when missing).
bool WriteCarError(const DbContext &ctx, const CarErrorRecord &rec);
// The rows of a cargo operation as the UI thread makes them: none waits for the server. They go
// in the order they were made, and wait for a lost connection to be back. The end row and the
// error rows name the start row by the number the server gave it, known when they go.
struct OperationRecordKey {
    int64_t Id = -1; // -1 until the start row is stored, and for good when it was not
};
using OperationKey = std::shared_ptr<OperationRecordKey>;
// Sends the start row (the table made first when missing); the key gets its number when the
// server answered, and `stored` is told it then. Null when there is no connection and none
// could be opened.
OperationKey WriteOperationStartSoon(const DbContext &ctx, const OperationStartRecord &rec,
                                     std::function<void(int64_t id)> stored = {});
// Completes the key's row, or nothing when the start row was not stored.
bool WriteOperationEndSoon(const DbContext &ctx, const OperationKey &key, const OperationEndRecord &rec);
// Adds one error row of the key's operation (with no key, of none).
bool WriteCarErrorSoon(const DbContext &ctx, const OperationKey &key, const CarErrorRecord &rec);
// Gives wms.cargo its index on (x, y, z) when it has none yet (tables made before it
// existed included); a failure is reported to `owner` and leaves the table as it is.
bool EnsureCargoIndex(TPgDatabase *db, QWidget *owner);
// Adds a place's row to wms.cargo.
bool InsertCargoRow(const DbContext &ctx, int index, int x, int y, int z, int cargoNumber, int cargoWeight);
