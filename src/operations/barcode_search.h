#pragma once

// The barcode search of TFFinder: a typed or scanned text of 13 characters is
// looked up in the nomenclature items, the storage units and the orders. The
// digits are compared exactly with the stored number (never as a pattern), and
// a table counts only when exactly one of its rows carries the barcode.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class TPgDatabase;

enum class TBarcodeTable { Details, Exes, Orders };

struct TBarcodeMatch {
    TBarcodeTable Table;
    int64_t Id = 0;      // details_id, exes_id or orders_id
    std::string Barcode; // the stored barcode as 13 digits
};

// The searched tables in search order: table, barcode column, key column.
struct TBarcodeColumn {
    TBarcodeTable Table;
    const char *TableName, *BarcodeColumn, *KeyColumn;
};
const std::vector<TBarcodeColumn> &BarcodeColumns();

// Nothing until the text is exactly 13 characters long; then one match per
// table that holds the barcode once, in the order details, storage units,
// orders. A query error is logged only and the search goes on.
std::vector<TBarcodeMatch> FindBarcode(TPgDatabase *db, const QString &typed);
