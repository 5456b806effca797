/*
 * Builds the start, error and end records of a cargo operation from a WAREHOUSE model and passes
 * them to the database writers. StartOperationLog keeps the id of the new row in the model, error
 * records carry that id, and FinishOperationLog uses it to find the row to complete, so the start
 * has to be logged first. The overloads with an OperationKey name the start row by the key
 * instead. The overloads without a model work on the global WareHouse and a default DbContext.
 */
#include "operations/operation_log.h"

#include "base/error_catalogue.h"
#include "operations/db_helpers.h"

std::function<std::string(int)> CarErrorHeader;
std::function<std::string()> LoggedOnUserName;

namespace
{

std::string ErrorHeader(int code)
{
    return CarErrorHeader ? CarErrorHeader(code) : GetErrorHeader(code);
}

} // namespace

bool InsertCargoRow(const DbContext &ctx, int index, const PALETA &place)
{
    return InsertCargoRow(ctx, index, place.Pos.x, place.Pos.y, place.Pos.z, place.Cargo.Number,
                          place.Cargo.Weight);
}

namespace
{

CarErrorRecord CarErrorOf(const WAREHOUSE &wh, int code, int parameter, const CARGO_OPERATION &step)
{
    CarErrorRecord r;
    r.OperIndex = wh.OperationRecordId;
    r.Err = code;
    r.ErrText = ErrorHeader(code);
    r.Oper = step.Code;
    r.OperText = OperationName(step);
    r.X = step.Pos.x;
    r.Y = step.Pos.y;
    r.Z = step.Pos.z;
    r.Param = parameter;
    r.MTime = QDateTime::currentDateTime();
    return r;
}

OperationEndRecord OperationEndOf(WAREHOUSE &wh)
{
    OperationEndRecord r;
    const PALETA *loading = wh.GetLoadingPlace();
    // With no loading place the record carries cargo number 0 instead of failing.
    r.Cargo = loading ? static_cast<int>(loading->Cargo.Number) : 0;
    r.Err = wh.Errors.GetLast();
    r.ErrCnt = wh.Errors.Count();
    r.NosTime = wh.CarrierSeconds;
    r.NosCnt = wh.CarrierMoves;
    r.ZahvTime = wh.GripperSeconds;
    r.ZahvCnt = wh.GripperMoves;
    r.LiftTime = wh.LiftSeconds;
    r.LiftCnt = wh.LiftMoves;
    r.ACnt = wh.ActuatorCount;
    return r;
}

} // namespace

void LogCarError(WAREHOUSE &wh, const DbContext &ctx, int code, int parameter, const CARGO_OPERATION &step)
{
    WriteCarError(ctx, CarErrorOf(wh, code, parameter, step));
}

void LogCarError(WAREHOUSE &wh, const DbContext &ctx, const OperationKey &key, int code, int parameter,
                 const CARGO_OPERATION &step)
{
    WriteCarErrorSoon(ctx, key, CarErrorOf(wh, code, parameter, step));
}

void StartOperationLog(WAREHOUSE &wh, const DbContext &ctx, const CARGO_OPERATION &mainStep)
{
    OperationStartRecord r;
    r.StartTime = wh.OperationStart;
    r.Oper = mainStep.Code;
    r.OperText = OperationName(mainStep);
    r.X = mainStep.Pos.x;
    r.Y = mainStep.Pos.y;
    r.Z = mainStep.Pos.z;
    // Without the hook the row is still written, with an empty user name.
    r.UserName = LoggedOnUserName ? LoggedOnUserName() : std::string();
    wh.OperationRecordId = WriteOperationStart(ctx, r);
}

void FinishOperationLog(WAREHOUSE &wh, const DbContext &ctx, bool soon)
{
    // A negative id means there is no start row to complete; 0 still counts as a row.
    if (wh.OperationRecordId < 0)
        return;
    WriteOperationEnd(ctx, wh.OperationRecordId, OperationEndOf(wh), soon);
}

void FinishOperationLog(WAREHOUSE &wh, const DbContext &ctx, const OperationKey &key)
{
    // No test of OperationRecordId here: the key names the row, so its id need not be known yet.
    WriteOperationEndSoon(ctx, key, OperationEndOf(wh));
}

bool InsertCargoRow(int index, const PALETA &place)
{
    return InsertCargoRow(DbContext{}, index, place);
}
void LogCarError(int code, int parameter, const CARGO_OPERATION &step)
{
    LogCarError(WareHouse, DbContext{}, code, parameter, step);
}
void StartOperationLog(const CARGO_OPERATION &mainStep)
{
    StartOperationLog(WareHouse, DbContext{}, mainStep);
}
void FinishOperationLog()
{
    FinishOperationLog(WareHouse, DbContext{});
}
