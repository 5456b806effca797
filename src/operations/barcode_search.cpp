/*
 * Looks a typed 13-digit barcode up in each table of a fixed list, giving at most one match per
 * table with the row's key and barcode text.
 */
#include "operations/barcode_search.h"

#include "operations/db_connection.h"
#include "operations/db_helpers.h"

const std::vector<TBarcodeColumn> &BarcodeColumns()
{
    static const std::vector<TBarcodeColumn> columns = {
        {TBarcodeTable::Details, "wms.details", "details_barcode", "details_id"},
        {TBarcodeTable::Exes, "wms.exes", "exes_barcode", "exes_id"},
        {TBarcodeTable::Orders, "wms.orders", "orders_barcode", "orders_id"},
    };
    return columns;
}

std::vector<TBarcodeMatch> FindBarcode(TPgDatabase *db, const QString &typed)
{
    std::vector<TBarcodeMatch> out;
    if (typed.size() != 13 || !db)
        return out;
    // Only digits can be a barcode; a "%" or "_" typed is no wildcard here.
    for (const QChar c : typed)
        if (c < '0' || c > '9')
            return out;
    // Thirteen digits fit a long long. Leading zeros drop out here: "0000000012345" is searched as
    // 12345, and lpad in the query restores them.
    const long long number = typed.toLongLong();
    for (const TBarcodeColumn &c : BarcodeColumns()) {
        // Names from the fixed table above; the number is bound.
        const std::string sql = std::string("SELECT ") + c.KeyColumn + ", lpad(" + c.BarcodeColumn +
                                "::text, 13, '0') FROM " + c.TableName + " WHERE " + c.BarcodeColumn +
                                " = $1 LIMIT 2";
        DbResult res;
        // A failed query is logged and skipped, so the remaining tables are still searched.
        if (!db->Exec(sql, {DbValue(number)}, res)) {
            const DbFailure f = db->LastFailure();
            DbLogError("", &f);
            continue;
        }
        // LIMIT 2 is enough to tell a unique row from a repeated barcode, which gives no match for
        // this table.
        if (res.Rows() != 1)
            continue;
        out.push_back({c.Table, std::stoll(res.Value(0, 0)), res.Value(0, 1)});
    }
    return out;
}
