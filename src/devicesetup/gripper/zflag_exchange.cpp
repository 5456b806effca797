/*
 * Carries flags between the window's frames, an export file and a database table, with a plain
 * list of records as the common form. Exports take a snapshot of the flags or write them straight
 * to the file; imports fill a local list and hand it over only after the last check, so a failed
 * read leaves the caller's list as it was. ReplaceZFlags is the separate step that turns records
 * back into frames. The table's export and import walk the profile points in the same nested
 * order, which is what matches values to columns.
 */
#include "devicesetup/gripper/zflag_exchange.h"

#include "base/ini_file.h"
#include "control/lt_calib.h"
#include "devicesetup/gripper/zflags.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"

#include <QFileInfo>
#include <QWidget>
#include <cstdlib>
#include <set>

namespace
{
constexpr const char *kProfiles[2] = {"get", "put"};
constexpr const char *kHalves[2] = {"right", "left"};
constexpr const char *kPoints[4] = {"start", "temp", "slow", "stop"};

// Gives a point by number: 0 start, 1 temp, 2 slow, 3 stop. It returns a reference into the
// record, so the import can write through it as well as the export read. The number is not
// checked.
PROFILE_POINT &PointOf(PROFILE_HALF &h, int point)
{
    PROFILE_POINT *p[4] = {&h.Start, &h.Temp, &h.Slow, &h.Stop};
    return *p[point];
}

// Profile 0 is Get and any other number is Put; half 0 is right and any other is left. The table's
// columns depend on this order.
PROFILE_HALF &HalfOf(ZFLAG_RECORD &r, int profile, int half)
{
    MOTION_PROFILE &p = profile == 0 ? r.Get : r.Put;
    return half == 0 ? p.Right : p.Left;
}
} // namespace

std::vector<ZFLAG_RECORD> ZFlagRecords(const ZFLAGS &flags)
{
    std::vector<ZFLAG_RECORD> out;
    for (int i = 0; i < flags.Count(); ++i) {
        const TFrameZFlag *f = flags.Get(i);
        out.push_back({f->Stop, f->Pos, f->GetProfile, f->PutProfile});
    }
    return out;
}

// The old frames go first, so take any records still needed from them beforehand. CreateFlag gives
// each new frame default profiles, which are then overwritten from the record.
void ReplaceZFlags(ZFLAGS &flags, QWidget *parent, const std::vector<ZFLAG_RECORD> &records)
{
    flags.Clear();
    for (const ZFLAG_RECORD &r : records) {
        TFrameZFlag *f = flags.CreateFlag(parent);
        f->SetPos(r.Pos);
        f->SetStop(r.Stop);
        f->GetProfile = r.Get;
        // The direction word is set again after the copy, so a record with a wrong or unset word
        // cannot make a get profile pass for a put one.
        f->GetProfile.Get = 1;
        f->PutProfile = r.Put;
        f->PutProfile.Get = 0;
    }
    flags.Arrange();
}

bool ExportZFlagFile(const ZFLAGS &flags, const LT_CALIB &calibration, const std::string &fileName,
                     std::string &why)
{
    TFastIniFile file(fileName, true);
    flags.SaveToIni(file);
    calibration.Save(file, "LtY");
    if (!file.Save()) {
        why = file.ErrorText();
        return false;
    }
    return true;
}

bool ReadZFlagFile(const std::string &fileName, std::vector<ZFLAG_RECORD> &records, std::string &why)
{
    if (!QFileInfo::exists(QString::fromStdString(fileName))) {
        why = "Файл " + fileName + " не найден";
        return false;
    }
    // Read without touching the disk afterwards: the object never saves what it read.
    TFastIniFile file(fileName);
    if (file.LoadFailed()) {
        why = "Не удалось прочитать файл " + fileName;
        return false;
    }
    if (!file.SectionExists("ZahFlag")) {
        why = "В файле " + fileName + " нет флагов захватчика";
        return false;
    }
    // Serves as parent for the temporary frames and is never shown. Being declared before the
    // list, it is destroyed after it, so the frames' parent still exists while the list is torn
    // down.
    QWidget scratch;
    ZFLAGS loaded;
    FlagLoadProblems problems;
    loaded.LoadFromIni(file, &scratch, &problems);
    // LoadFromIni skips damaged flags and goes on, but an import must be whole: one problem
    // refuses the file. Only the first problem is quoted.
    if (!problems.empty()) {
        why = "Файл " + fileName + " повреждён:\n" + problems.front();
        return false;
    }
    if (loaded.Count() == 0) {
        why = "В файле " + fileName + " нет флагов захватчика";
        return false;
    }
    records = ZFlagRecords(loaded);
    return true;
}

bool ExportZFlagsToDb(TPgDatabase *db, const std::vector<ZFLAG_RECORD> &records, const QDateTime &mtime,
                      QWidget *owner)
{
    if (!DbIsConnected(db))
        return false;
    db = db != nullptr ? db : DefaultDatabase();
    std::set<int> stops;
    for (const ZFLAG_RECORD &r : records)
        if (!stops.insert(r.Stop).second) {
            DbError(owner,
                    "Не удалось добавить в таблицу флагов захватчика...\nФлаг остановки " +
                        std::to_string(r.Stop) + " встречается дважды",
                    nullptr);
            return false;
        }
    if (!DbExecute(db, "BEGIN", "", owner))
        return false;
    // Rolls back without an owner, so the user sees only the message of the step that failed. It
    // returns false so that callers can return its result directly.
    auto fail = [db] {
        DbExecute(db, "ROLLBACK", "", nullptr);
        return false;
    };
    // Both branches run inside the transaction. PostgreSQL also undoes a CREATE TABLE on rollback,
    // so a later failure removes the new table again.
    if (DbTableExists(db, "wms.flags_y")) {
        if (!DbExecute(db, "DELETE FROM wms.flags_y",
                       "Не удалось очистить таблицу флагов захватчика wms.flags_y в базе данных...", owner))
            return fail();
    } else if (!DbExecute(db, CreateFlagsYTableSql(),
                          "Не удалось создать таблицу флагов захватчика wms.flags_y в базе данных...",
                          owner)) {
        return fail();
    }
    std::string sql = "INSERT INTO wms.flags_y (stop,pos,";
    for (const std::string &c : FlagsYProfileColumns())
        sql += c + ",";
    sql += "mtime) VALUES (";
    // The 51 parameters are stop and pos, then 2 profiles x 2 halves x 4 points x 3 values = 48,
    // then mtime. FlagsYProfileColumns must yield 48 names in the order of the loops below, and a
    // new column changes this number too.
    for (int n = 1; n <= 51; ++n)
        sql += "$" + std::to_string(n) + (n < 51 ? "," : ")");
    // Each record is copied because HalfOf needs a record it may change.
    for (ZFLAG_RECORD r : records) {
        std::vector<DbValue> params{r.Stop, r.Pos};
        for (int profile = 0; profile < 2; ++profile)
            for (int half = 0; half < 2; ++half)
                for (int point = 0; point < 4; ++point) {
                    const PROFILE_POINT &p = PointOf(HalfOf(r, profile, half), point);
                    params.emplace_back(p.Pos);
                    params.emplace_back(p.F);
                    params.emplace_back(p.Temp); // a whole number for the integer column
                }
        params.emplace_back(mtime);
        if (!DbExecute(db, sql, "Не удалось добавить в таблицу флагов захватчика...", owner, params))
            return fail();
    }
    if (!DbExecute(db, "COMMIT", "", owner))
        return fail();
    return true;
}

bool ReadZFlagsFromDb(TPgDatabase *db, std::vector<ZFLAG_RECORD> &records, QWidget *owner)
{
    if (!DbIsConnected(db))
        return false;
    db = db != nullptr ? db : DefaultDatabase();
    std::string sql = "SELECT stop,pos";
    for (const std::string &c : FlagsYProfileColumns())
        sql += "," + c;
    sql += " FROM wms.flags_y";
    DbResult res;
    // The table is made by the first export: without it the database holds no flags.
    if (!DbTableExists(db, "wms.flags_y")) {
        records.clear();
        return true;
    }
    if (!db->Exec(sql, {}, res)) {
        DbError(owner, "Не удалось получить таблицу флагов захватчика wms.flags_y из базы данных...",
                &db->LastFailure());
        return false;
    }
    std::vector<ZFLAG_RECORD> out;
    for (int row = 0; row < res.Rows(); ++row) {
        ZFLAG_RECORD r;
        // The cells fill only the stop, the position and the points, so the word is set by hand.
        r.Get.Get = 1;
        int col = 0;
        // A cell left empty reads as 0, as the export never leaves one.
        auto number = [&](int c) {
            return res.IsNull(row, c) ? 0.0 : std::strtod(res.Value(row, c).c_str(), nullptr);
        };
        r.Stop = static_cast<int>(number(col++));
        r.Pos = static_cast<int>(number(col++));
        for (int profile = 0; profile < 2; ++profile)
            for (int half = 0; half < 2; ++half)
                for (int point = 0; point < 4; ++point) {
                    // Column = 2 + 3 x (8 x profile + 4 x half + point). The slow point of put
                    // left is 2 + 3 x 14 = 44, so its Pos, F and Temp come from columns 44, 45 and
                    // 46.
                    PROFILE_POINT &p = PointOf(HalfOf(r, profile, half), point);
                    p.Pos = number(col++);
                    p.F = number(col++);
                    p.Temp = static_cast<int>(number(col++));
                }
        out.push_back(r);
    }
    records = std::move(out);
    return true;
}
