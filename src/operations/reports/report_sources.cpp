/*
 * Copies ids and the executor's name from the current rows of the data module's datasets into the
 * report variables. Each read goes through one lookup, and a field that does not exist or is null
 * turns into 0 or an empty text.
 */
#include "operations/reports/report_sources.h"

#include "operations/db_module.h"

namespace
{

TPgField Current(TPgDataSet *ds, const char *field)
{
    // The dataset is asked for the index only when it is open and has rows; otherwise -1 goes in,
    // and the callers test Exists() before reading.
    return TPgField(ds, ds && ds->Active() && !ds->IsEmpty() ? ds->FieldIndex(field) : -1);
}

int CurrentInt(TPgDataSet *ds, const char *field)
{
    const TPgField f = Current(ds, field);
    return f.Exists() && !f.IsNull() ? f.AsInteger() : 0;
}

QString CurrentText(TPgDataSet *ds, const char *field)
{
    const TPgField f = Current(ds, field);
    return f.Exists() && !f.IsNull() ? f.AsQString() : QString();
}

} // namespace

void FillReportVariables(TReportVariables &vars, TDataModule1 *dm)
{
    if (!dm)
        return;
    vars.Users_ID = CurrentInt(dm->Users, "users_id");
    vars.Executor_Name = CurrentText(dm->Orders, "orders_executor_name");
    vars.Users_Group_ID = CurrentInt(dm->Users_Group, "users_group_id");
    vars.Orders_ID = CurrentInt(dm->Orders, "orders_id");
    vars.EX_ID = CurrentInt(dm->Exes, "exes_id");
    vars.Box_ID = CurrentInt(dm->Boxes, "boxes_id");
    vars.Sections_ID = CurrentInt(dm->Sections, "sections_id");
    vars.Details_ID = CurrentInt(dm->Details, "details_id");
}
