/*
 * Moves a carrier flag set between memory, ini-style files and two PostgreSQL tables. Both
 * whole-set imports work alike: they fill a local set, pass it through CheckFlagSet and move it
 * into the caller's set only if no problem was found, so a failed import leaves the caller's set
 * as it was. The section writers serve any open ini file and replace the old sections under its
 * lock. The database export does all its work in one transaction. Its placeholders, its values and
 * the import's column names come from one shared order of halves and points, which has to stay the
 * same in all three.
 */
#include "devicesetup/carrier/nflag_exchange.h"

#include "base/ini_file.h"
#include "control/lt_calib.h"
#include "devicesetup/flag_strip.h"
#include "operations/db_helpers.h"
#include "operations/db_records.h"

#include <cmath>
#include <set>

// Returns the first profile with exactly this name, or null. The pointer leads into Profiles, so
// it is good only until that vector changes.
const MOTION_PROFILE *CARRIER_FLAG_SET::FindProfile(const std::string &name) const
{
    for (const MOTION_PROFILE &p : Profiles)
        if (p.Name == name)
            return &p;
    return nullptr;
}

namespace
{
// Tests positions and F values only: Temp is read as a whole number and cannot be NaN or infinite.
bool Finite(const PROFILE_HALF &h)
{
    for (const PROFILE_POINT *p : {&h.Start, &h.Temp, &h.Slow, &h.Stop})
        if (!std::isfinite(p->Pos) || !std::isfinite(p->F))
            return false;
    return true;
}
} // namespace

// Reports the first problem met, flags before profiles. Both limits belong to the range: 0 and
// 5000 pass, -1 and 5001 do not.
std::string CheckFlagSet(const CARRIER_FLAG_SET &set)
{
    std::set<int> stops;
    for (const CARRIER_FLAG &f : set.Flags) {
        if (f.Pos < 0 || f.Pos > MaxCarrierFlagPos)
            return "Флаг остановки " + std::to_string(f.Stop) + ": положение " + std::to_string(f.Pos) +
                   " см вне диапазона 0.." + std::to_string(MaxCarrierFlagPos) + " см...";
        // insert gives false in second when the number is already in the set, so the second flag
        // of a pair is the one caught.
        if (!stops.insert(f.Stop).second)
            return "Найдены флаги с одинаковым номером остановки " + std::to_string(f.Stop) + "...";
    }
    std::set<std::string> names;
    for (const MOTION_PROFILE &p : set.Profiles) {
        if (p.Name.empty())
            return "Найден профиль движения без названия...";
        if (!names.insert(p.Name).second)
            return "Найдены профили движения с одинаковым названием " + p.Name + "...";
        // strtod accepts texts such as "nan" and "inf", so a database cell can bring in a value
        // that is no usable number.
        if (!Finite(p.Right) || !Finite(p.Left))
            return "Профиль движения " + p.Name + " содержит неверные значения...";
    }
    return {};
}

// Replaces set from the first line on, so callers who must keep their old set pass a fresh one.
// Bad flags are reported through problems and do not stop the reading.
void ReadFlagSetFromIni(TFastIniFile &file, CARRIER_FLAG_SET &set, std::vector<std::string> &problems)
{
    // One hold over all the reads keeps the counts and the sections they speak of from the same
    // state of the file.
    auto hold = file.Lock();
    set = CARRIER_FLAG_SET{};
    const int flags = file.ReadInteger("NosFlag", "NosFlagCount", 0);
    for (int i = 0; i < flags; ++i) {
        const std::string section = "NosFlag" + std::to_string(i);
        CARRIER_FLAG f;
        bool sound = false;
        if (!ReadFlagSection(file, section, "StopX", f.Stop, f.Pos, sound, &problems))
            break;
        // An unsound flag is only left out and the next is tried, while a false return above ends
        // the list.
        if (!sound)
            continue;
        f.ProfileName = file.ReadString(section, "PName", "");
        set.Flags.push_back(f);
    }
    set.MTime = file.ReadDateTime("NosFlag", "MTime", QDateTime());
    const int profiles = file.ReadInteger("NosProfile", "NosProfileCount", 0);
    for (int i = 0; i < profiles; ++i) {
        const std::string section = "NosProfile" + std::to_string(i);
        // The count is an upper limit: with a count of 5 and only sections 0 to 2 present, three
        // profiles are read.
        if (!file.SectionExists(section))
            break;
        MOTION_PROFILE p;
        // Defaults go in before the file's values are read over them.
        SetDefaultProfileHalf(p.Right);
        SetDefaultProfileHalf(p.Left);
        ReadMotionProfile(p, file, section);
        set.Profiles.push_back(p);
    }
}

bool WriteNFlagFile(const std::string &fileName, const CARRIER_FLAG_SET &set, const LT_CALIB &calibration,
                    std::string *why)
{
    TFastIniFile file(fileName, true);
    // The file was opened empty, so the old count reads as 0 and the section writers have nothing
    // to erase.
    WriteFlagSections(file, set.Flags, set.MTime);
    WriteProfileSections(file, set.Profiles);
    calibration.Save(file, "LtX");
    if (file.Save())
        return true;
    if (why)
        *why = file.ErrorText();
    return false;
}

bool ReadNFlagFile(const std::string &fileName, CARRIER_FLAG_SET &set, std::string &why)
{
    CARRIER_FLAG_SET read;
    // The inner block lets go of the file before the set is judged.
    std::vector<std::string> problems;
    {
        TFastIniFile file(fileName);
        ReadFlagSetFromIni(file, read, problems);
    }
    // An empty why is the sign of success. Reading problems come first, one to a line;
    // CheckFlagSet runs only when there were none, because it would overwrite them.
    why.clear();
    for (const std::string &p : problems)
        why += p + "\n";
    if (why.empty())
        why = CheckFlagSet(read);
    if (!why.empty())
        return false;
    set = std::move(read);
    return true;
}

// Erases by the old count before writing by the new one: going from 5 flags to 3 removes sections
// 0 to 4 and writes 0 to 2, so 3 and 4 do not linger.
void WriteFlagSections(TFastIniFile &file, const std::vector<CARRIER_FLAG> &flags, const QDateTime &mtime)
{
    auto hold = file.Lock();
    const int old = file.ReadInteger("NosFlag", "NosFlagCount", 0);
    for (int i = 0; i < old; ++i)
        file.EraseSection("NosFlag" + std::to_string(i));
    // The count stays 0 while the sections are rewritten and gets its real value last, so it does
    // not promise sections that are not there yet.
    file.WriteInteger("NosFlag", "NosFlagCount", 0);
    for (size_t i = 0; i < flags.size(); ++i) {
        const std::string section = "NosFlag" + std::to_string(i);
        file.WriteString(section, "PName", flags[i].ProfileName);
        file.WriteInteger(section, "Pos", flags[i].Pos);
        file.WriteInteger(section, "StopX", flags[i].Stop);
    }
    // Never written: no key, which reads back as never.
    if (mtime.isValid())
        file.WriteDateTime("NosFlag", "MTime", mtime);
    file.WriteInteger("NosFlag", "NosFlagCount", static_cast<int>(flags.size()));
}

// Follows the same steps as WriteFlagSections: erase by the old count, hold the count at 0, write,
// then set the new count.
void WriteProfileSections(TFastIniFile &file, const std::vector<MOTION_PROFILE> &profiles)
{
    auto hold = file.Lock();
    const int old = file.ReadInteger("NosProfile", "NosProfileCount", 0);
    for (int i = 0; i < old; ++i)
        file.EraseSection("NosProfile" + std::to_string(i));
    file.WriteInteger("NosProfile", "NosProfileCount", 0);
    for (size_t i = 0; i < profiles.size(); ++i)
        WriteMotionProfile(profiles[i], file, "NosProfile" + std::to_string(i));
    file.WriteInteger("NosProfile", "NosProfileCount", static_cast<int>(profiles.size()));
}

// ---- database ----

namespace
{
// Right is index 0 and left is 1. These texts form both the placeholders and the column names, so
// a change here must match the table's columns.
const char *const HalfPrefixes[2] = {"right_", "left_"};
const char *const PointNames[4] = {"start", "temp", "slow", "stop"};

// Maps 0..3 to the points in the order of PointNames; the two lists must change together. The
// index is not checked.
const PROFILE_POINT &PointOf(const PROFILE_HALF &h, int i)
{
    const PROFILE_POINT *points[4] = {&h.Start, &h.Temp, &h.Slow, &h.Stop};
    return *points[i];
}
PROFILE_POINT &PointOf(PROFILE_HALF &h, int i)
{
    // The half came in as non-const, so the cast only takes off the const added here to share the
    // lookup.
    return const_cast<PROFILE_POINT &>(PointOf(static_cast<const PROFILE_HALF &>(h), i));
}

// ":right_start_pos,:right_start_f,:right_start_temp," ... for one half.
std::string AddProfileHalfParams(bool right)
{
    const std::string prefix = std::string(":") + HalfPrefixes[right ? 0 : 1];
    std::string s;
    // Four points of three values give twelve placeholders for a half. Each ends in a comma, so
    // the next half or ":mtime" can follow directly.
    for (const char *point : PointNames)
        s += prefix + point + "_pos," + prefix + point + "_f," + prefix + point + "_temp,";
    return s;
}

// Appends position, F and Temp point by point, the order in which AddProfileHalfParams names them.
void SetProfileHalfParams(const PROFILE_HALF &half, std::vector<DbValue> &params)
{
    for (int i = 0; i < 4; ++i) {
        const PROFILE_POINT &p = PointOf(half, i);
        params.emplace_back(p.Pos);
        params.emplace_back(p.F);
        params.emplace_back(p.Temp);
    }
}

// Looks columns up by name, such as "right_start_pos". A missing column or a NULL leaves the field
// alone, so the caller must set defaults first.
void ReadProfileHalfFields(bool right, const DbResult &r, int row, PROFILE_HALF &half)
{
    for (int i = 0; i < 4; ++i) {
        const std::string base = std::string(HalfPrefixes[right ? 0 : 1]) + PointNames[i];
        PROFILE_POINT &p = PointOf(half, i);
        auto cell = [&](const char *what, auto apply) {
            const int col = r.ColumnIndex(base + what);
            if (col >= 0 && !r.IsNull(row, col))
                apply(r.Value(row, col));
        };
        cell("_pos", [&](const std::string &v) { p.Pos = std::strtod(v.c_str(), nullptr); });
        cell("_f", [&](const std::string &v) { p.F = std::strtod(v.c_str(), nullptr); });
        cell("_temp", [&](const std::string &v) { p.Temp = std::atoi(v.c_str()); });
    }
}

// Empties the table, or creates it when it is missing.
bool PrepareTable(TPgDatabase *db, const char *name, const char *create, const std::string &clearError,
                  const std::string &createError, QWidget *owner)
{
    // In PostgreSQL both the DELETE and the CREATE belong to the transaction, so a rollback brings
    // back the old rows or takes the new table away.
    if (DbTableExists(db, name))
        return DbExecute(db, std::string("DELETE FROM ") + name + ";", clearError, owner);
    return DbExecute(db, create, createError, owner);
}
} // namespace

bool ExportFlagSetToDb(TPgDatabase *db, const CARRIER_FLAG_SET &set, QWidget *owner)
{
    if (!DbIsConnected(db))
        return false;
    // Null stands for the default database; it is resolved here because db is used directly from
    // now on.
    db = db ? db : DefaultDatabase();
    if (!db->StartTransaction()) {
        DbError(owner, "Не удалось начать транзакцию...", &db->LastFailure());
        return false;
    }
    // A statement that finds the connection reopened would run outside the transaction.
    auto step = [db](bool ok) { return ok && db->InTransaction(); };
    bool ok =
        step(PrepareTable(db, "wms.profiles_x", CreateProfilesXTableSql,
                          "Не удалось очистить таблицу профилей движения носителя wms.profiles_x в базе "
                          "данных...",
                          "Не удалось создать таблицу профилей движения носителя wms.profiles_x в базе "
                          "данных...",
                          owner)) &&
        step(PrepareTable(db, "wms.flags_x", CreateFlagsXTableSql,
                          "Не удалось очистить таблицу флагов носителя wms.flags_x в базе данных...",
                          "Не удалось создать таблицу флагов носителя wms.flags_x в базе данных...", owner));
    // The INSERT names no columns, so its 26 values (name, twelve for each half, mtime) must
    // follow the table's column order.
    const std::string profileSql = "INSERT INTO wms.profiles_x VALUES (:name," + AddProfileHalfParams(true) +
                                   AddProfileHalfParams(false) + ":mtime);";
    for (size_t i = 0; ok && i < set.Profiles.size(); ++i) {
        const MOTION_PROFILE &p = set.Profiles[i];
        // The values carry no names: they are pushed in the order of the placeholders, name, right
        // half, left half, time.
        std::vector<DbValue> params{DbValue(p.Name)};
        SetProfileHalfParams(p.Right, params);
        SetProfileHalfParams(p.Left, params);
        params.emplace_back(set.MTime); // invalid: NULL
        ok = step(DbExecute(db, profileSql,
                            "Не удалось добавить в таблицу профилей движения носителя wms.profiles_x...",
                            owner, params));
    }
    for (size_t i = 0; ok && i < set.Flags.size(); ++i) {
        const CARRIER_FLAG &f = set.Flags[i];
        ok = step(DbExecute(db, "INSERT INTO wms.flags_x VALUES (:stop,:profilename,:pos,:mtime);",
                            "Не удалось добавить в таблицу флагов носителя wms.flags_x...", owner,
                            {DbValue(f.Stop), DbValue(f.ProfileName), DbValue(f.Pos), DbValue(set.MTime)}));
    }
    if (ok && db->Commit())
        return true;
    // ok still true means that all statements passed. Failed ones had their own message given to
    // DbExecute, so only the commit needs one here.
    if (ok) // the commit failed
        DbError(owner, "Не удалось сохранить флаги носителя в базе данных...", &db->LastFailure());
    // The transaction may already be gone, for instance after the connection was reopened, so it
    // is rolled back only if still open.
    if (db->InTransaction())
        db->Rollback();
    return false;
}

DbImportResult ImportFlagSetFromDb(TPgDatabase *db, CARRIER_FLAG_SET &set, std::string &why, QWidget *owner)
{
    why.clear();
    if (!DbIsConnected(db))
        return DbImportResult::NotConnected;
    db = db ? db : DefaultDatabase();
    // Both tables are made by the first export: without them the database holds no flags.
    if (!DbTableExists(db, "wms.profiles_x") || !DbTableExists(db, "wms.flags_x"))
        return DbImportResult::NoFlags;
    CARRIER_FLAG_SET read;
    DbResult r;
    // In the order the export wrote them: a profile's colour is that of its place in the list.
    if (!db->Exec("SELECT * FROM wms.profiles_x ORDER BY ctid;", {}, r)) {
        DbError(owner, "Не удалось получить таблицу профилей движения wms.profiles_x из базы данных...",
                &db->LastFailure());
        return DbImportResult::Failed;
    }
    // An empty profile table ends the import before the flags are looked at, so NoProfiles wins
    // when both tables are empty.
    if (r.Rows() == 0)
        return DbImportResult::NoProfiles;
    const int nameCol = r.ColumnIndex("name");
    for (int row = 0; row < r.Rows(); ++row) {
        MOTION_PROFILE p;
        SetDefaultProfileHalf(p.Right);
        SetDefaultProfileHalf(p.Left);
        // The name is cut before CheckFlagSet runs, so duplicates are judged on the names as they
        // will be kept.
        p.Name = CutProfileName(r.Value(row, nameCol));
        ReadProfileHalfFields(true, r, row, p.Right);
        ReadProfileHalfFields(false, r, row, p.Left);
        read.Profiles.push_back(p);
    }
    DbResult f;
    // The columns are listed by name, which fixes the indexes 0, 1 and 2 used below.
    if (!db->Exec("SELECT stop, profilename, pos FROM wms.flags_x ORDER BY ctid;", {}, f)) {
        DbError(owner, "Не удалось получить таблицу флагов носителя wms.flags_x из базы данных...",
                &db->LastFailure());
        return DbImportResult::Failed;
    }
    if (f.Rows() == 0)
        return DbImportResult::NoFlags;
    for (int row = 0; row < f.Rows(); ++row) {
        CARRIER_FLAG flag;
        flag.Stop = std::atoi(f.Value(row, 0).c_str());
        flag.ProfileName = f.Value(row, 1);
        // A NULL must be caught before atoi: 0 is a valid position, so a missing one could pass as
        // a flag at the start of the run.
        if (f.IsNull(row, 2)) {
            why = "Флаг остановки " + std::to_string(flag.Stop) + " без положения...";
            return DbImportResult::Unsound;
        }
        flag.Pos = std::atoi(f.Value(row, 2).c_str());
        read.Flags.push_back(flag);
    }
    why = CheckFlagSet(read);
    if (!why.empty())
        return DbImportResult::Unsound;
    set = std::move(read);
    return DbImportResult::Ok;
}
