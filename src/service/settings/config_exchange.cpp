/*
 * Moves the warehouse settings between a SETUP_PARAMS record and two outside forms, a .cfg file
 * and the name/value rows of wms.config. For the database one list of keys serves both ways:
 * ConfigRows writes through each key's `get`, and LoadConfigFromDatabase takes the names it needs
 * from ConfigRows and reads through `set`. The file side leaves reading and writing to the
 * record's own Load and Save, and CfgProblem checks the text before Load sees it. Both imports
 * fill a separate record and assign it only after their checks, so a refused source leaves the
 * caller's record alone.
 */
#include "service/settings/config_exchange.h"

#include "base/codepage.h"
#include "base/ini_file.h"
#include "base/text_numbers.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/db_helpers.h"
#include "operations/warehouse_setup_apply.h"
#include "service/settings/floor_grid.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <map>

namespace
{

// A settings export is a few kilobytes; anything far larger is no settings file.
constexpr qint64 MaxCfgBytes = 1 << 20;

// Also shown when the transaction cannot start or the table cannot be locked, since both come
// before the clearing.
const char *const ClearFailedText = "Не удалось очистить таблицу настроек wms.config в базе данных...";
// Also shown when the commit fails, after every row went in.
const char *const InsertFailedText = "Не удалось добавить данные в таблицу настроек wms.config...";
const char *const ReadFailedText =
    "Не удалось получить значение из таблицы конфигурации склада wms.config из базы данных...";
// The box shows this text alone; the log line adds the name of the missing row.
const char *const MissingRowText = "В базе данных отсутствует необходимая запись конфигурации...";

// ---- the 47 settings rows

struct ConfigKey {
    // Stored in the database as it stands. After a rename, sets exported earlier lack the row and
    // LoadConfigFromDatabase refuses them.
    const char *name;
    // `get` and `set` must agree on the text form, because what one workstation writes with `get`
    // another reads back with `set`.
    std::function<std::string(const SETUP_PARAMS &)> get;
    std::function<void(SETUP_PARAMS &, const std::string &)> set;
};

// The lambdas outlive this call, so they capture the member pointer by value and get the record as
// an argument; one key thus works on any record, such as the temporary one of an import.
ConfigKey IntKey(const char *name, AtomicValue<int> SETUP_PARAMS::*field)
{
    return {name, [field](const SETUP_PARAMS &s) { return std::to_string((s.*field).Load()); },
            [field](SETUP_PARAMS &s, const std::string &v) { s.*field = AnsiToInt(v); }};
}

ConfigKey BoolKey(const char *name, AtomicValue<bool> SETUP_PARAMS::*field)
{
    // Written as "1" or "0", but any nonzero number reads as true, so "2" also switches the
    // setting on.
    return {name, [field](const SETUP_PARAMS &s) { return std::string((s.*field).Load() ? "1" : "0"); },
            [field](SETUP_PARAMS &s, const std::string &v) { s.*field = AnsiToInt(v) != 0; }};
}

ConfigKey PosKey(const char *name, int WHPOS::*item, WHPOS SETUP_PARAMS::*field)
{
    // Two member pointers pick the number: `field` the position in the record, `item` the
    // coordinate in it. For "Size.Y" that is `s.Size.y`, so one position takes three rows.
    return {name, [=](const SETUP_PARAMS &s) { return std::to_string((s.*field).*item); },
            [=](SETUP_PARAMS &s, const std::string &v) { (s.*field).*item = AnsiToInt(v); }};
}

ConfigKey ConnIntKey(const char *name, int CONN_SETTINGS::*item)
{
    return {name, [=](const SETUP_PARAMS &s) { return std::to_string(s.GetConn().*item); },
            [=](SETUP_PARAMS &s, const std::string &v) {
                // The connection settings are handed over as a whole, so one item is changed in a
                // local copy and the copy put back; the other items keep what earlier keys have
                // set.
                CONN_SETTINGS c = s.GetConn();
                c.*item = AnsiToInt(v);
                s.SetConn(c);
            }};
}

ConfigKey ConnTextKey(const char *name, std::string CONN_SETTINGS::*item)
{
    // The same length limit applies on writing and on reading, so an overlong row put into the
    // table by other means is cut as well.
    return {name, [=](const SETUP_PARAMS &s) { return Utf8Left(s.GetConn().*item, SettingsTextMax); },
            [=](SETUP_PARAMS &s, const std::string &v) {
                CONN_SETTINGS c = s.GetConn();
                c.*item = Utf8Left(v, SettingsTextMax);
                s.SetConn(c);
            }};
}

const std::vector<ConfigKey> &SettingsKeys()
{
    using S = SETUP_PARAMS;
    // Built once, on the first call. The order here is the order of the exported rows. An entry
    // added here is at once required by LoadConfigFromDatabase too, so a set exported before the
    // addition no longer loads until it is exported again.
    static const std::vector<ConfigKey> keys = {
        PosKey("Size.X", &WHPOS::x, &S::Size),
        PosKey("Size.Y", &WHPOS::y, &S::Size),
        PosKey("Size.Z", &WHPOS::z, &S::Size),
        ConnIntKey("Connection.Type", &CONN_SETTINGS::Type),
        ConnTextKey("Connection.IpLift", &CONN_SETTINGS::IpAdrLift),
        ConnTextKey("Connection.IpNosit", &CONN_SETTINGS::IpAdrNosit),
        ConnTextKey("Connection.IpZahvat", &CONN_SETTINGS::IpAdrZahvat),
        ConnIntKey("Connection.ComPort", &CONN_SETTINGS::ComPort),
        ConnIntKey("Connection.RemotePort", &CONN_SETTINGS::RemotePort),
        PosKey("PaletaSize.X", &WHPOS::x, &S::PaletaSize),
        PosKey("PaletaSize.Y", &WHPOS::y, &S::PaletaSize),
        PosKey("PaletaSize.Z", &WHPOS::z, &S::PaletaSize),
        IntKey("Scale", &S::Scale),
        BoolKey("AutoScale", &S::AutoScale),
        IntKey("DistanceX", &S::DistanceX),
        IntKey("DistanceY", &S::DistanceY),
        IntKey("LoadingAreaPosX", &S::LoadingPosX),
        IntKey("DistY1", &S::DistY1),
        IntKey("DistYOnNositel", &S::DistYOnNositel),
        IntKey("DistYLoading", &S::DistYLoading),
        IntKey("DistXOnLift", &S::DistXOnLift),
        IntKey("FloorCrit", &S::FloorCrit),
        IntKey("WeightCrit", &S::WeightCrit),
        IntKey("CurFloorCrit", &S::CurFloorCrit),
        BoolKey("UseOperativeAsTmp", &S::UseOperativeAsTmp),
        BoolKey("HighBoxEnabled", &S::HighBoxEnabled),
        BoolKey("DoReturnCargo", &S::DoReturnCargo),
        BoolKey("UseActuators", &S::UseActuators),
        BoolKey("SkipWayIfActuators", &S::SkipWayIfActuators),
        BoolKey("HideFlagLost", &S::HideFlagLost),
        BoolKey("HideRightCargoError", &S::HideRightCargoError),
        BoolKey("HideLeftCargoError", &S::HideLeftCargoError),
        BoolKey("WaitStartEX", &S::WaitStartEX),
        BoolKey("WaitEndEX", &S::WaitEndEX),
        BoolKey("SoundPrefix", &S::SoundPrefix),
        BoolKey("SoundAttention", &S::SoundAttention),
        BoolKey("Sound", &S::Sound),
        BoolKey("SoundError", &S::SoundError),
        BoolKey("SoundErrorAdd", &S::SoundErrorAdd),
        BoolKey("UseRaspak", &S::UseRaspak),
        BoolKey("MoveZag", &S::MoveZag),
        BoolKey("UseLoading2", &S::UseLoading2),
        BoolKey("SkipWayOnReturn", &S::SkipWayOnReturn),
        BoolKey("Confirmation", &S::Confirmation),
        BoolKey("LeftVersion", &S::LeftVersion),
        BoolKey("UseOperative", &S::UseOperative),
        IntKey("DistYRaspakArea", &S::DistYRaspakArea),
    };
    return keys;
}

std::string StopXKey(int z, int x)
{
    // Floor first, then row, both counted from 0: floor 2, row 5 gives "StopZ2X5". ConfigRows and
    // LoadConfigFromDatabase both build the name here, which keeps the two sides matched.
    return "StopZ" + std::to_string(z) + "X" + std::to_string(x);
}

std::string StopYKey(int z, int y)
{
    // Differs from the row key only in the letter before the last number: floor 2, place 5 gives
    // "StopZ2Y5".
    return "StopZ" + std::to_string(z) + "Y" + std::to_string(y);
}

// ---- .cfg checks

// Keys that every export writes, by section. Newer keys (CargoWidth, ComDevice,
// SslMode) are left out so that files of older workstations still import.
const std::vector<std::pair<const char *, std::vector<const char *>>> &RequiredCfgKeys()
{
    // Import refuses a file at the first of these keys it lacks, so a key belongs here only if
    // every file that must still import holds it.
    static const std::vector<std::pair<const char *, std::vector<const char *>>> keys = {
        {"Connection", {"Type", "ComPort", "RemotePort", "IpAdrLift", "IpAdrNosit", "IpAdrZahvat"}},
        {"Setup",
         {"Size",
          "PaletaSize",
          "Scale",
          "AutoScale",
          "DistanceX",
          "DistanceY",
          "LoadingPosX",
          "DistY1",
          "DistYOnNositel",
          "DistYLoading",
          "DistXOnLift",
          "Loading2PosX",
          "DistYLoading2",
          "FloorCrit",
          "WeightCrit",
          "CurFloorCrit",
          "UseOperativeAsTmp",
          "HighBoxEnabled",
          "DoReturnCargo",
          "UseActuators",
          "SkipWayIfActuators",
          "HideFlagLost",
          "HideRightCargoError",
          "HideLeftCargoError",
          "WaitStartEX",
          "WaitEndEX",
          "SoundPrefix",
          "SoundAttention",
          "Sound",
          "SoundError",
          "SoundErrorAdd",
          "UseRaspak",
          "EnableHardware",
          "EnablePosDB",
          "EnableManualOperation",
          "UseLoading2",
          "SkipWayOnReturn",
          "Confirmation",
          "MTime",
          "DistYRaspakArea",
          "TerminalIp",
          "MoveZag",
          "LeftVersion",
          "UseOperative"}},
        {"Database", {"Host", "Port", "UserName", "DatabaseName", "ConnectionTimeout", "CommandTimeout"}},
    };
    return keys;
}

// Integer keys an export writes that a file may lack: the pallet size, which the settings
// file leaves alone.
struct OptionalIntKey {
    const char *section;
    const char *key;
    // Import sets this field back to the workstation's value when the file's text for the key is
    // no integer.
    AtomicValue<int> SETUP_PARAMS::*field;
};

const std::vector<OptionalIntKey> &OptionalCfgKeys()
{
    static const std::vector<OptionalIntKey> keys = {{"Setup", "CargoWidth", &SETUP_PARAMS::CargoWidth},
                                                     {"Setup", "CargoHeight", &SETUP_PARAMS::CargoHeight}};
    return keys;
}

// Keys whose value is text (anything goes); every other required key holds
// integers ("Size" and "PaletaSize" three of them).
bool IsTextKey(std::string_view key)
{
    // The match is by key name alone, whatever the section. A new required text key must be added
    // here as well, or CfgProblem holds it to integer text and refuses the file.
    for (const char *k : {"IpAdrLift", "IpAdrNosit", "IpAdrZahvat", "MTime", "TerminalIp", "Host", "UserName",
                          "DatabaseName"})
        if (key == k)
            return true;
    return false;
}

// Accepts leading spaces, one sign and then digits up to the very end: " -12" passes, while "12 ",
// "-", "1.5" and an empty text fail.
bool IsIntegerText(std::string_view t)
{
    size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    // Marks where the digits begin, so that spaces or a sign with no digit after them do not count
    // as a number.
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    return i > digits && i == t.size();
}

// Wants exactly `count` integers parted by commas. With a count of 3, "10,20,3" passes, "10,20"
// fails at its second item for want of a comma, and "1,2,3,4" fails at the third because a comma
// still follows.
bool IsIntegerList(const std::string &t, int count)
{
    size_t start = 0;
    for (int n = 0; n < count; ++n) {
        const size_t comma = t.find(',', start);
        const bool last = n == count - 1;
        if (last != (comma == std::string::npos))
            return false;
        if (!IsIntegerText(std::string_view(t).substr(start, last ? std::string::npos : comma - start)))
            return false;
        // After the last item `comma` is npos and the sum wraps to 0, which does no harm because
        // the loop ends there.
        start = comma + 1;
    }
    return true;
}

// Returns the first problem found as text for the user, or an empty string when the file is
// complete. It must run before Load, so that a cut-off file is refused rather than filled up with
// defaults.
std::string CfgProblem(const TFastIniFile &ini)
{
    for (const auto &[section, keys] : RequiredCfgKeys()) {
        if (!ini.SectionExists(section))
            return "в файле нет раздела [" + std::string(section) + "]";
        for (const char *key : keys) {
            if (!ini.ValueExists(section, key))
                return "в разделе [" + std::string(section) + "] нет параметра " + key;
            const std::string v = ini.ReadString(section, key, "");
            // Compared as string_view because `key` is a char pointer, and == on two pointers
            // would compare addresses instead of text.
            const bool triple = std::string_view(key) == "Size" || std::string_view(key) == "PaletaSize";
            // On/off settings fall under the integer rule too, so "1" passes and "true" is
            // refused. A text key only has to be present and may be empty.
            const bool ok = IsTextKey(key) || (triple ? IsIntegerList(v, 3) : IsIntegerText(v));
            if (!ok)
                return "неверное значение параметра " + std::string(key) + " в разделе [" + section + "]";
        }
    }
    return {};
}

} // namespace

// ---- .cfg files

bool ExportSettingsFile(const SETUP_PARAMS &settings, const std::string &path, std::string &error)
{
    // A new object, nothing read: the export never merges with an older file.
    TFastIniFile ini(path, true);
    // Save works on a copy, so whatever it changes in the record does not reach the caller's
    // settings.
    SETUP_PARAMS copy(settings);
    copy.Save(ini, SETUP_PARAMS::SaveMode::Export);
    // The settings file leaves the pallet size alone; a file for another
    // workstation carries it, or the other workstation would fall back to defaults.
    ini.WriteInteger("Setup", "CargoWidth", settings.CargoWidth);
    ini.WriteInteger("Setup", "CargoHeight", settings.CargoHeight);
    if (!ini.Save()) {
        error = "Не удалось записать файл настроек\n" + path + "\n" + ini.ErrorText();
        return false;
    }
    return true;
}

bool ImportSettingsFile(const std::string &path, const SETUP_PARAMS &workstation, SETUP_PARAMS &out,
                        std::string &error, std::string *warnings)
{
    // Cleared before the first check, so a failed import leaves no warnings from an earlier call.
    if (warnings)
        warnings->clear();
    // Every refusal goes through here, which gives all messages the same frame with the file name
    // and lets each check end in one return.
    const auto fail = [&](const std::string &why) {
        error = "Файл " + path + " не импортирован:\n" + why + "...";
        return false;
    };
    // Read here rather than by the INI object, which would create a file that vanished.
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail("файл не удалось открыть (" + file.errorString().toStdString() + ")");
    // Checked before reading, so a huge file chosen by mistake is never loaded; the read below is
    // capped as well, in case the file grows in between.
    if (file.size() > MaxCfgBytes)
        return fail("это не файл настроек склада");
    const QByteArray bytes = file.read(MaxCfgBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail("файл не удалось прочитать (" + file.errorString().toStdString() + ")");

    TFastIniFile ini("", true);
    ini.ParseBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // One of the two sections is enough to take the file for settings. CfgProblem can then name
    // the exact part that is missing, while a foreign file gets the general message.
    if (!ini.SectionExists("Setup") && !ini.SectionExists("Connection"))
        return fail("это не файл настроек склада");
    if (const std::string problem = CfgProblem(ini); !problem.empty())
        return fail(problem);

    // The order matters: defaults first, then the start values that differ from them, then Load on
    // top, and last the values this workstation keeps whatever the file says.
    SETUP_PARAMS r;
    r.SetDefaults();
    r.Size = WHPOS(-1, -1, -1);
    r.PaletaSize = WHPOS(-1, -1, -1);
    r.MTime = MTimeNever();
    r.KeyFile = workstation.KeyFile;
    r.Load(ini);
    // A key a file may lack (older workstations never wrote it) but holds damaged would read
    // as 0: it is named, and the value in force stays.
    std::string damaged;
    for (const OptionalIntKey &k : OptionalCfgKeys()) {
        if (!ini.ValueExists(k.section, k.key))
            continue;
        const std::string v = ini.ReadString(k.section, k.key, "");
        if (IsIntegerText(v))
            continue;
        (r.*k.field) = (workstation.*k.field).Load();
        damaged += "\nневерное значение параметра " + std::string(k.key) + " в разделе [" + k.section + "] (" +
                   ControlBytesAsCodes(v) + "): оставлено " + std::to_string((r.*k.field).Load());
    }
    if (warnings)
        *warnings = damaged.empty() ? std::string() : "Файл " + path + ":" + damaged;
    // Set after Load, because a value read from the file would otherwise replace the workstation's
    // own.
    r.EnableHardware = workstation.EnableHardware.Load();
    // The file's server and database with this workstation's password (and its
    // protected form, so a later save writes what this workstation can read).
    r.Db = WithWorkstationPassword(workstation.Db, r.Db);
    // The only write to `out`. As `workstation` is not read after this point, the caller may pass
    // the same record for both.
    out = r;
    return true;
}

// ---- wms.config

std::vector<std::pair<std::string, std::string>> ConfigRows(const SETUP_PARAMS &s, const WAREHOUSE &model)
{
    // A rack of 10 rows, 20 places and 3 floors gives 47 settings, 3 * 10 X stops, 3 * 20 Y stops
    // and 5 special stops, 142 rows in all.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ConfigKey &k : SettingsKeys())
        rows.emplace_back(k.name, k.get(s));
    // Held until the return, so the size and all stop numbers come from one state of the model.
    auto hold = model.Lock();
    const WHPOS size = model.Size;
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x)
            rows.emplace_back(StopXKey(z, x), std::to_string(model.GetRowStopX(x, z)));
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            rows.emplace_back(StopYKey(z, y), std::to_string(model.GetStopY(y, z)));
    rows.emplace_back("LiftStopX", std::to_string(model.LiftStopX.Load()));
    rows.emplace_back("Loading1StopX", std::to_string(model.LoadingStopX.Load()));
    rows.emplace_back("Loading1StopY", std::to_string(model.LoadingStopY.Load()));
    rows.emplace_back("Loading2StopX", std::to_string(model.Loading2StopX.Load()));
    rows.emplace_back("Loading2StopY", std::to_string(model.Loading2StopY.Load()));
    return rows;
}

bool SaveConfigToDatabase(TPgDatabase *db, SETUP_PARAMS &settings, const WAREHOUSE &model, QWidget *owner)
{
    if (!db)
        db = DefaultDatabase();
    if (!DbIsConnected(db))
        return false;
    if (!EnsureTable(db, nullptr, "wms.config", CreateConfigTableSql))
        return false;
    // Collected before the transaction starts, so the model's lock is already released while the
    // database works.
    const std::vector<std::pair<std::string, std::string>> rows = ConfigRows(settings, model);
    // One stamp for every row, taken to the second as the table keeps it.
    QDateTime stamp = QDateTime::currentDateTime();
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));

    // Other workstations read the set while this one writes it: they see the old
    // set or the new one, never a part, and two exports never interleave.
    if (!db->StartTransaction()) {
        DbError(owner, ClearFailedText, &db->LastFailure());
        return false;
    }
    // The lock mode shuts out other writers and a second export but still lets plain reads
    // through. It is taken before the delete, and && skips the delete when the lock fails.
    bool ok = DbExecute(db, "LOCK TABLE wms.config IN SHARE ROW EXCLUSIVE MODE;", ClearFailedText, owner) &&
              DbExecute(db, "DELETE FROM wms.config WHERE config_permanent=FALSE;", ClearFailedText, owner);
    // Ends at the first failed insert, as the whole set is rolled back anyway. The insert leaves
    // config_permanent to the table's default; the next export clears these rows only where that
    // default is FALSE.
    for (size_t i = 0; ok && i < rows.size(); ++i)
        ok = DbExecute(db,
                       "INSERT INTO wms.config (config_propname,config_val,config_modified) "
                       "VALUES (:pname,:val,:mtime);",
                       InsertFailedText, owner, {DbValue(rows[i].first), DbValue(rows[i].second), DbValue(stamp)});
    if (ok && !db->Commit()) {
        DbError(owner, InsertFailedText, &db->LastFailure());
        ok = false;
    }
    // Failures of the lock, the delete, an insert or the commit all meet here, so the transaction
    // is closed on every path.
    if (!ok) {
        db->Rollback();
        return false;
    }
    settings.MTime = stamp;
    return true;
}

bool LoadConfigFromDatabase(TPgDatabase *db, SETUP_PARAMS &settings, WAREHOUSE &model, QWidget *owner)
{
    if (!db)
        db = DefaultDatabase();
    if (!DbIsConnected(db)) {
        DbShowError(owner, "Нет подключения к базе данных...", nullptr);
        return false;
    }
    if (!DbTableExists(db, "wms.config")) {
        DbShowError(owner, "В базе данных отсутствует таблица конфигурации склада...", nullptr);
        return false;
    }
    // The keys this import needs: those an export of this record and model writes.
    const std::vector<std::pair<std::string, std::string>> wanted = ConfigRows(settings, model);
    DbResult res;
    if (!db->Exec("SELECT config_propname,config_val FROM wms.config ORDER BY config_id;", {}, res)) {
        DbError(owner, ReadFailedText, &db->LastFailure());
        return false;
    }
    // Of several rows of one key the first one counts.
    std::map<std::string, std::string> found;
    for (int r = 0; r < res.Rows(); ++r)
        found.emplace(res.Value(r, 0), res.Value(r, 1));
    // The whole set is checked before anything is written, which also means that the lookups with
    // [] further down find their keys instead of adding empty entries.
    for (const auto &w : wanted)
        if (!found.count(w.first)) {
            DbLogError(std::string(MissingRowText) + " (" + w.first + ")", nullptr);
            DbShowError(owner, MissingRowText, nullptr);
            return false;
        }

    // Starts from the present settings, so fields that have no row, such as the pallet size, keep
    // their values.
    SETUP_PARAMS got(settings);
    for (const ConfigKey &k : SettingsKeys())
        k.set(got, found[k.name]);
    settings = got;

    auto hold = model.Lock();
    // The walk uses the model's own size, the one `wanted` was built for. The Size just loaded
    // goes into `settings` only and does not resize the model here.
    const WHPOS size = model.Size;
    for (int z = 0; z < size.z; ++z)
        for (int x = 0; x < size.x; ++x)
            model.SetRowStopX(x, z, AnsiToInt(found[StopXKey(z, x)]));
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            model.SetStopY(y, z, AnsiToInt(found[StopYKey(z, y)]));
    // SetSpecialStop locks the model again while `hold` is still in place, so this relies on a
    // lock that one thread can take twice.
    SetSpecialStop(model, SpecialStop::LiftX, AnsiToInt(found["LiftStopX"]));
    SetSpecialStop(model, SpecialStop::Loading1X, AnsiToInt(found["Loading1StopX"]));
    SetSpecialStop(model, SpecialStop::Loading1Y, AnsiToInt(found["Loading1StopY"]));
    SetSpecialStop(model, SpecialStop::Loading2X, AnsiToInt(found["Loading2StopX"]));
    SetSpecialStop(model, SpecialStop::Loading2Y, AnsiToInt(found["Loading2StopY"]));
    hold.unlock();
    return true;
}
