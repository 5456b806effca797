#pragma once

// The report variables the data module supplies: the current rows of the users,
// groups, orders, storage units, boxes, sections and items datasets.

#include "operations/reports/report_query.h"

class TDataModule1;

// Fills every variable but the period and the user's name from the module's
// datasets (0 or empty where a dataset is closed or empty).
void FillReportVariables(TReportVariables &vars, TDataModule1 *dm);
