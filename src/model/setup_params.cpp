/*
 * Keeps the workstation's settings in memory and moves them to and from a settings file. Loading
 * and saving go from the whole record down to its connection and database blocks while the file's
 * lock is held, and loading fills in defaults for missing values. The connection block is replaced
 * as a whole under a mutex, so a reader on another thread gets either the old block or the new
 * one. The database password takes a path of its own: loading notes whether it was stored clear,
 * protected or unreadable, and a later save or sealing acts on those notes.
 */
#include "model/setup_params.h"

#include "base/codepage.h"
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/text_numbers.h"
#include "model/password_box.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

SETUP_PARAMS SetupParams;

// ---- CONN_SETTINGS

bool CONN_SETTINGS::Equals(const CONN_SETTINGS &other) const
{
    // A differing type decides at once. After that only the fields of that type count: with UDP on
    // both sides, a changed ComPort still compares equal and a changed RemotePort does not.
    if (Type != other.Type)
        return false;
    if (Type == TypeSerial)
        return ComPort == other.ComPort && ComDevice == other.ComDevice;
    if (Type == TypeUdp || Type == TypeTcp || Type == TypeQuorin)
        return RemotePort == other.RemotePort && IpAdrLift == other.IpAdrLift &&
               IpAdrNosit == other.IpAdrNosit && IpAdrZahvat == other.IpAdrZahvat;
    // A type outside the four known ones has no fields to compare, so an equal type is enough.
    return true;
}

std::string CONN_SETTINGS::SerialDevicePath() const
{
    if (!ComDevice.empty())
        return ComDevice;
    // COM numbers start at 1 and ttyS numbers at 0, so ComPort 1 gives /dev/ttyS0. Zero or a
    // negative number names no port and yields the empty string.
    if (ComPort >= 1)
        return "/dev/ttyS" + std::to_string(ComPort - 1);
    return {};
}

// ---- SETUP_PARAMS

SETUP_PARAMS::SETUP_PARAMS()
{
    SetDefaults();
}

// The mutex member cannot be copied, so the members are first built with their own defaults and
// then assigned. The new record gets a mutex of its own.
SETUP_PARAMS::SETUP_PARAMS(const SETUP_PARAMS &other)
{
    *this = other;
}

// Copies field by field because of the mutex. A field added to the class must be added here too,
// or copies silently keep their old value for it.
SETUP_PARAMS &SETUP_PARAMS::operator=(const SETUP_PARAMS &other)
{
    if (this == &other)
        return *this;
    // GetConn releases the other record's lock before SetConn takes this one's. The two are never
    // held together, so two threads assigning records to each other cannot deadlock here.
    SetConn(other.GetConn());
    TerminalIp = other.TerminalIp;
    Size = other.Size;
    SizeDamage = other.SizeDamage;
    PaletaSize = other.PaletaSize;
    Scale = other.Scale;
    AutoScale = other.AutoScale;
    DistanceX = other.DistanceX;
    DistanceY = other.DistanceY;
    LoadingPosX = other.LoadingPosX;
    Loading2PosX = other.Loading2PosX;
    CargoWidth = other.CargoWidth;
    CargoHeight = other.CargoHeight;
    DistY1 = other.DistY1;
    DistYOnNositel = other.DistYOnNositel;
    DistYLoading = other.DistYLoading;
    DistYLoading2 = other.DistYLoading2;
    DistXOnLift = other.DistXOnLift;
    DistYRaspakArea = other.DistYRaspakArea;
    FloorCrit = other.FloorCrit;
    WeightCrit = other.WeightCrit;
    CurFloorCrit = other.CurFloorCrit;
    UseOperativeAsTmp = other.UseOperativeAsTmp;
    HighBoxEnabled = other.HighBoxEnabled;
    DoReturnCargo = other.DoReturnCargo;
    UseActuators = other.UseActuators;
    SkipWayIfActuators = other.SkipWayIfActuators;
    HideFlagLost = other.HideFlagLost;
    HideRightCargoError = other.HideRightCargoError;
    HideLeftCargoError = other.HideLeftCargoError;
    WaitStartEX = other.WaitStartEX;
    WaitEndEX = other.WaitEndEX;
    SoundPrefix = other.SoundPrefix;
    SoundAttention = other.SoundAttention;
    Sound = other.Sound;
    SoundError = other.SoundError;
    SoundErrorAdd = other.SoundErrorAdd;
    UseRaspak = other.UseRaspak;
    EnableHardware = other.EnableHardware;
    EnablePosDB = other.EnablePosDB;
    EnableManualOperation = other.EnableManualOperation;
    UseLoading2 = other.UseLoading2;
    SkipWayOnReturn = other.SkipWayOnReturn;
    Confirmation = other.Confirmation;
    Db = other.Db;
    MoveZag = other.MoveZag;
    LeftVersion = other.LeftVersion;
    UseOperative = other.UseOperative;
    MTime = other.MTime;
    KeyFile = other.KeyFile;
    return *this;
}

CONN_SETTINGS SETUP_PARAMS::GetConn() const
{
    // The copy is made before the guard is released, so the caller owns a consistent block and can
    // use it without the lock.
    std::lock_guard g(connLock_);
    return conn_;
}

void SETUP_PARAMS::SetConn(const CONN_SETTINGS &conn)
{
    std::lock_guard g(connLock_);
    conn_ = conn;
}

void SETUP_PARAMS::SetDefaults()
{
    // The defaults are the settings file's: what a file without a single key gives. Both
    // position triples take theirs from their lower bounds; ComPort keeps its value, as a
    // missing key does.
    TFastIniFile none("", true);
    // Load leaves a triple untouched when its section is missing, so old sizes would survive. Zero
    // lies below the lower bounds and makes Load choose 12, 10, 3 and 140, 90, 180.
    Size = WHPOS(0, 0, 0);
    PaletaSize = WHPOS(0, 0, 0);
    Load(none);
}

QDateTime MTimeNever()
{
    // This is an ordinary valid QDateTime, so isValid() does not tell it from a real time; compare
    // with this value to find out whether MTime was set.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// ---- reading and writing the settings file

namespace
{

constexpr const char *SetupSection = "Setup";
constexpr const char *ConnSection = "Connection";
constexpr const char *DbSection = "Database";
constexpr size_t ComDeviceMax = 255;

// Applied both when reading and when writing, so an overlong text set in memory is also cut before
// it reaches the file.
std::string Bounded(const std::string &text, size_t chars = SettingsTextMax)
{
    return Utf8Left(text, chars);
}

// The workstation key lies in the data folder; before the data folder is
// known (tests, tools) beside the file being read or written.
std::string DefaultKeyFile(const TFastIniFile &file)
{
    // The name is appended without a separator, so DataFolder has to end with a slash.
    if (!DataFolder.empty())
        return DataFolder + "Vexa.key";
    const std::string &name = file.FileName();
    const size_t slash = name.rfind('/');
    // Keeps the folder with its slash: "/a/b.ini" has its last slash at 2, and the first 3
    // characters give "/a/Vexa.key". A name without a slash gives plain "Vexa.key", relative to
    // the current directory.
    return (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + "Vexa.key";
}

// The settings file holds the protected password; only its owner may read it.
// The file class keeps a file's mode when it rewrites it, so this lasts.
void RestrictToOwner(const std::string &path)
{
    // Settings that have no file behind them, such as the record used for the defaults, have
    // nothing to restrict.
    if (path.empty())
        return;
    struct stat st {
    };
    if (::stat(path.c_str(), &st) == 0) {
        // Acts only on a regular file of our own that grants something to group or others. The
        // mask removes those bits and adds none: 0644 becomes 0600, and 0400 is left alone.
        if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
            ::chmod(path.c_str(), st.st_mode & 0700);
        return;
    }
    // A file not yet on disk is created empty with mode 0600, so that it is already private when
    // the content arrives. O_EXCL makes the open fail if somebody else created the path in the
    // meantime.
    if (errno == ENOENT) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
}

// The 22 switches from UseOperativeAsTmp to Confirmation, in their file order.
template <typename F> void ForEachSwitch(SETUP_PARAMS &s, F f)
{
    // One table serves both directions, which keeps key, field and default together: Load uses all
    // three, Save ignores the default. A new switch here also needs a line in the assignment
    // operator.
    f("UseOperativeAsTmp", s.UseOperativeAsTmp, true);
    f("HighBoxEnabled", s.HighBoxEnabled, true);
    f("DoReturnCargo", s.DoReturnCargo, false);
    f("UseActuators", s.UseActuators, true);
    f("SkipWayIfActuators", s.SkipWayIfActuators, false);
    f("HideFlagLost", s.HideFlagLost, false);
    f("HideRightCargoError", s.HideRightCargoError, false);
    f("HideLeftCargoError", s.HideLeftCargoError, false);
    f("WaitStartEX", s.WaitStartEX, true);
    f("WaitEndEX", s.WaitEndEX, true);
    f("SoundPrefix", s.SoundPrefix, true);
    f("SoundAttention", s.SoundAttention, true);
    f("Sound", s.Sound, true);
    f("SoundError", s.SoundError, true);
    f("SoundErrorAdd", s.SoundErrorAdd, true);
    f("UseRaspak", s.UseRaspak, false);
    f("EnableHardware", s.EnableHardware, false);
    f("EnablePosDB", s.EnablePosDB, false);
    f("EnableManualOperation", s.EnableManualOperation, false);
    f("UseLoading2", s.UseLoading2, false);
    f("SkipWayOnReturn", s.SkipWayOnReturn, false);
    f("Confirmation", s.Confirmation, true);
}

int Criterion(int value)
{
    // Values from 0 to 10 pass. Others fall back to 0 and are not moved to the nearer bound, so 11
    // gives 0, not 10.
    return value < 0 || value > 10 ? 0 : value;
}

} // namespace

void WritePosTriple(const WHPOS &pos, TFastIniFile &file, const std::string &section, const std::string &key)
{
    file.WriteString(section, key,
                     std::to_string(pos.x) + "," + std::to_string(pos.y) + "," + std::to_string(pos.z));
}

bool ReadPosTriple(WHPOS &pos, TFastIniFile &file, const std::string &section, const std::string &key)
{
    // Keeps the section test and the read together. SETUP_PARAMS::Load calls this while holding
    // the same lock, so the lock has to allow nesting.
    auto hold = file.Lock();
    if (!file.SectionExists(section))
        return false;
    const std::string text = file.ReadString(section, key, "");
    GetListInt(text, 0, pos.x);
    GetListInt(text, 1, pos.y);
    GetListInt(text, 2, pos.z);
    return true;
}

void CONN_SETTINGS::Load(TFastIniFile &file)
{
    auto hold = file.Lock();
    Type = file.ReadInteger(ConnSection, "Type", TypeUdp);
    // The present value serves as the default, so a file without this key leaves ComPort as it
    // was, unlike the other fields here.
    ComPort = file.ReadInteger(ConnSection, "ComPort", ComPort);
    RemotePort = file.ReadInteger(ConnSection, "RemotePort", 5000);
    IpAdrLift = Bounded(file.ReadString(ConnSection, "IpAdrLift", "192.168.2.101"));
    IpAdrNosit = Bounded(file.ReadString(ConnSection, "IpAdrNosit", "192.168.2.102"));
    IpAdrZahvat = Bounded(file.ReadString(ConnSection, "IpAdrZahvat", "192.168.2.103"));
    ComDevice = Bounded(file.ReadString(ConnSection, "ComDevice", ""), ComDeviceMax);
}

void CONN_SETTINGS::Save(TFastIniFile &file) const
{
    auto hold = file.Lock();
    // The WriteParam calls below name no section; they go to the one selected here, so this must
    // come first.
    file.SetCurrentSection(ConnSection);
    file.WriteParam("Type", TIniParam(Type));
    file.WriteParam("ComPort", TIniParam(ComPort));
    file.WriteParam("RemotePort", TIniParam(RemotePort));
    file.WriteParam("IpAdrLift", TIniParam(Bounded(IpAdrLift)));
    file.WriteParam("IpAdrNosit", TIniParam(Bounded(IpAdrNosit)));
    file.WriteParam("IpAdrZahvat", TIniParam(Bounded(IpAdrZahvat)));
    file.WriteParam("ComDevice", TIniParam(Bounded(ComDevice, ComDeviceMax)));
}

void DB_SETTINGS::Load(const std::string &section, TFastIniFile &file, const std::string &keyFile)
{
    auto hold = file.Lock();
    Host = Bounded(file.ReadString(section, "Host", ""));
    UserName = Bounded(file.ReadString(section, "UserName", DbDefaultUser));
    DatabaseName = Bounded(file.ReadString(section, "DatabaseName", "VEXA"));
    Port = static_cast<uint16_t>(file.ReadInteger(section, "Port", 5432));
    ConnectionTimeout = file.ReadInteger(section, "ConnectionTimeout", 5);
    CommandTimeout = file.ReadInteger(section, "CommandTimeout", 5000);
    SslMode = Bounded(file.ReadString(section, "SslMode", DbDefaultSslMode));
    // A key that is present but empty counts as missing.
    if (SslMode.empty())
        SslMode = DbDefaultSslMode;

    // Read without a length limit, since cutting a protected value would ruin it. The limit is
    // applied to the clear text instead.
    const std::string stored = file.ReadString(section, "UserPassword", "");
    // Forget what an earlier load noted, or a record loaded again could write back a stored value
    // from the previous file.
    PasswordUnreadable = false;
    PasswordError.clear();
    unreadableStored_.clear();
    StoredInClear = false;
    if (!PASSWORD_BOX::IsProtected(stored)) {
        // Clear text of an older file (or none): protected at the next save.
        UserPassword = Bounded(stored);
        // An empty value means no password, so there is nothing to seal later.
        StoredInClear = !stored.empty();
    } else {
        PASSWORD_BOX box(keyFile.empty() ? DefaultKeyFile(file) : keyFile);
        std::string clear;
        if (box.Reveal(stored, clear)) {
            UserPassword = Bounded(clear);
        } else {
            // Never taken as clear text: keep the password we have.
            PasswordUnreadable = true;
            // The stored form is kept beside the reason, so that Save can put it back exactly as
            // it was.
            PasswordError = box.Error();
            unreadableStored_ = stored;
            qWarning("Database password in %s cannot be read on this workstation: %s",
                     file.FileName().c_str(), PasswordError.c_str());
        }
        // Wipes the local clear copy before its memory is released; UserPassword holds its own.
        sodium_memzero(clear.data(), clear.size());
    }
    // Taken after every outcome, including the unreadable one. Save compares against it to see
    // whether the user has entered another password since.
    passwordAtLoad_ = UserPassword;
}

bool DB_SETTINGS::Save(const std::string &section, TFastIniFile &file, const std::string &keyFile,
                       bool withPassword)
{
    // Held to the end, so other users of the file's lock cannot come between the check of the old
    // password value and its replacement.
    auto hold = file.Lock();
    bool ok = true;
    file.WriteString(section, "Host", Bounded(Host));
    file.WriteInteger(section, "Port", Port);
    file.WriteString(section, "UserName", Bounded(UserName));
    if (withPassword) {
        const std::string clear = Bounded(UserPassword);
        // Both conditions matter: there is an unreadable stored value, and the password in memory
        // has not changed. A newly entered password fails the second test and is protected with
        // this workstation's key below.
        if (!unreadableStored_.empty() && UserPassword == passwordAtLoad_) {
            // Unchanged since a load that could not read it: keep it for the
            // workstation that can.
            file.WriteString(section, "UserPassword", unreadableStored_);
        } else if (clear.empty()) {
            // An empty password is stored as an empty value, without the key file being needed. It
            // also ends the unreadable state, as the old protected value is now gone.
            file.WriteString(section, "UserPassword", "");
            unreadableStored_.clear();
            PasswordUnreadable = false;
        } else {
            PASSWORD_BOX box(keyFile.empty() ? DefaultKeyFile(file) : keyFile);
            std::string stored;
            if (box.Protect(clear, stored)) {
                file.WriteString(section, "UserPassword", stored);
                // The file now holds a value made with this workstation's key, so the old
                // unreadable one must not be written back by a later save.
                unreadableStored_.clear();
                PasswordUnreadable = false;
                passwordAtLoad_ = UserPassword;
            } else {
                PasswordError = box.Error();
                qWarning("Database password cannot be protected: %s", PasswordError.c_str());
                // The file keeps what it held, but never a password in the clear.
                if (!PASSWORD_BOX::IsProtected(file.ReadString(section, "UserPassword", "")))
                    file.WriteString(section, "UserPassword", "");
                // Whatever clear text the file held has just been removed, so SealStoredPassword
                // has nothing left to do.
                StoredInClear = false;
                ok = false;
            }
        }
        // Done after each password outcome, failure included. An export skips the whole block and
        // so leaves the file's mode alone.
        RestrictToOwner(file.FileName());
    }
    file.WriteString(section, "DatabaseName", Bounded(DatabaseName));
    file.WriteInteger(section, "ConnectionTimeout", ConnectionTimeout);
    file.WriteInteger(section, "CommandTimeout", CommandTimeout);
    // Only a site's own choice is written, so files keep their key set by default.
    if (SslMode != DbDefaultSslMode || file.ValueExists(section, "SslMode"))
        file.WriteString(section, "SslMode", Bounded(SslMode.empty() ? DbDefaultSslMode : SslMode));
    // A password failure does not stop the save: the other keys are written all the same, and only
    // the result reports it.
    return ok;
}

bool DB_SETTINGS::SealStoredPassword(const std::string &section, TFastIniFile &file, const std::string &keyFile)
{
    auto hold = file.Lock();
    // Nothing in the clear was found by the last Load, so the file is not touched and that counts
    // as success.
    if (!StoredInClear)
        return true;
    // Cleared before the attempt because both outcomes below remove the clear text from the file;
    // a second call then returns at once.
    StoredInClear = false;
    std::string clear = Bounded(UserPassword);
    PASSWORD_BOX box(keyFile.empty() ? DefaultKeyFile(file) : keyFile);
    std::string sealed;
    const bool ok = box.Protect(clear, sealed);
    sodium_memzero(clear.data(), clear.size());
    if (ok) {
        file.WriteString(section, "UserPassword", sealed);
        // Matches the snapshot to the value just sealed, so later saves compare against the right
        // password.
        passwordAtLoad_ = UserPassword;
    } else {
        PasswordError = box.Error();
        // Without a usable key the file loses the password. UserPassword still has it, so it has
        // to be entered again only after this run.
        file.WriteString(section, "UserPassword", "");
    }
    RestrictToOwner(file.FileName());
    return ok;
}

bool SETUP_PARAMS::SealStoredPassword(TFastIniFile &file)
{
    // Depends on the StoredInClear flag set by Db.Load, so call it after Load and with the same
    // file.
    return Db.SealStoredPassword(DbSection, file, KeyFile);
}

void SETUP_PARAMS::Load(TFastIniFile &file)
{
    auto hold = file.Lock();
    // Loading into a copy keeps file reads outside the connection lock and hides a half-read block
    // from other threads. Starting from the current block also gives ComPort its old value to fall
    // back on.
    CONN_SETTINGS conn = GetConn();
    conn.Load(file);
    SetConn(conn);

    ReadPosTriple(Size, file, SetupSection, "Size");
    // Remembered before any correction, to tell afterwards whether the file's size was usable.
    const WHPOS storedSize = Size;
    if (Size.x < 1)
        Size.x = 12;
    if (Size.y < 1)
        Size.y = 10;
    if (Size.z < 1)
        Size.z = 3;
    // A damaged file must not make the model huge.
    Size.x = std::min(Size.x, MaxSizeX);
    // Rows and places are bounded before the floors, because their product divides the place limit
    // in the next step.
    Size.y = std::min(Size.y, MaxSizeY);
    // The floors get what the place limit leaves: 200 rows of 100 places make 20000, and 100000 /
    // 20000 allows 5 floors. For 12 by 10 the quotient is 833, so MaxSizeZ holds. The quotient
    // cannot fall below 5, which keeps the upper bound above the lower one as std::clamp requires.
    Size.z = std::clamp(Size.z, 1, std::min(MaxSizeZ, MaxPlaces / (Size.x * Size.y)));
    // Emptied first, so damage from an earlier load does not linger. "0,10,3" is corrected to 12,
    // 10, 3 and its text is kept here; a missing key is corrected too, but is no damage.
    SizeDamage.clear();
    if (file.ValueExists(SetupSection, "Size") && !(Size == storedSize))
        SizeDamage = Bounded(file.ReadString(SetupSection, "Size", ""));

    ReadPosTriple(PaletaSize, file, SetupSection, "PaletaSize");
    // Each side is judged alone: "5,100,200" becomes 140, 100, 200.
    if (PaletaSize.x < 10)
        PaletaSize.x = 140;
    if (PaletaSize.y < 10)
        PaletaSize.y = 90;
    if (PaletaSize.z < 10)
        PaletaSize.z = 180;

    auto readInt = [&](const char *key, int def) { return file.ReadInteger(SetupSection, key, def); };
    Scale = readInt("Scale", 2);
    AutoScale = file.ReadBool(SetupSection, "AutoScale", true);
    DistanceX = readInt("DistanceX", 200);
    DistanceY = readInt("DistanceY", 40);
    CargoWidth = readInt("CargoWidth", 120);
    CargoHeight = readInt("CargoHeight", 80);
    LoadingPosX = readInt("LoadingPosX", 50);
    DistY1 = readInt("DistY1", 140);
    DistYOnNositel = readInt("DistYOnNositel", 36);
    DistYLoading = readInt("DistYLoading", 400);
    DistXOnLift = readInt("DistXOnLift", 36);
    Loading2PosX = readInt("Loading2PosX", 1950);
    DistYLoading2 = readInt("DistYLoading2", 500);
    FloorCrit = Criterion(readInt("FloorCrit", 0));
    WeightCrit = Criterion(readInt("WeightCrit", 0));
    CurFloorCrit = readInt("CurFloorCrit", 5);
    // The lambda takes the field by reference, so assigning to it changes the record itself.
    ForEachSwitch(*this, [&](const char *key, AtomicValue<bool> &field, bool def) {
        field = file.ReadBool(SetupSection, key, def);
    });
    Db.Load(DbSection, file, KeyFile);
    // Filled in here and not in DB_SETTINGS::Load, which leaves an empty host empty. The next Save
    // therefore writes the loopback name into the file.
    if (Db.Host.empty())
        Db.Host = DbLoopbackHost;
    // An empty or unreadable value reads as the zero date, like a missing one, so the
    // key is never written back empty.
    MTime = file.ReadDateTime(SetupSection, "MTime", MTimeNever());
    if (!MTime.isValid())
        MTime = MTimeNever();
    DistYRaspakArea = readInt("DistYRaspakArea", 250);
    TerminalIp = Bounded(file.ReadString(SetupSection, "TerminalIp", ""));
    MoveZag = file.ReadBool(SetupSection, "MoveZag", false);
    LeftVersion = file.ReadBool(SetupSection, "LeftVersion", true);
    UseOperative = file.ReadBool(SetupSection, "UseOperative", true);
}

bool SETUP_PARAMS::Save(TFastIniFile &file, SaveMode mode)
{
    auto hold = file.Lock();
    // Saves from a copy, so the connection lock is not held while the file is written.
    GetConn().Save(file);
    WritePosTriple(Size, file, SetupSection, "Size");
    WritePosTriple(PaletaSize, file, SetupSection, "PaletaSize");
    auto writeInt = [&](const char *key, int value) { file.WriteInteger(SetupSection, key, value); };
    writeInt("Scale", Scale);
    file.WriteBool(SetupSection, "AutoScale", AutoScale);
    writeInt("DistanceX", DistanceX);
    writeInt("DistanceY", DistanceY);
    writeInt("LoadingPosX", LoadingPosX);
    writeInt("DistY1", DistY1);
    writeInt("DistYOnNositel", DistYOnNositel);
    writeInt("DistYLoading", DistYLoading);
    writeInt("DistXOnLift", DistXOnLift);
    writeInt("Loading2PosX", Loading2PosX);
    writeInt("DistYLoading2", DistYLoading2);
    writeInt("FloorCrit", FloorCrit);
    writeInt("WeightCrit", WeightCrit);
    writeInt("CurFloorCrit", CurFloorCrit);
    ForEachSwitch(*this, [&](const char *key, AtomicValue<bool> &field, bool) {
        file.WriteBool(SetupSection, key, field);
    });
    // Only the Settings mode passes the password on. The result is kept until the end, so the keys
    // below are written even when protecting it failed.
    const bool ok = Db.Save(DbSection, file, KeyFile, mode == SaveMode::Settings);
    // An invalid time is replaced here as well, since MTime can be changed after Load.
    file.WriteDateTime(SetupSection, "MTime", MTime.isValid() ? MTime : MTimeNever());
    writeInt("DistYRaspakArea", DistYRaspakArea);
    file.WriteString(SetupSection, "TerminalIp", Bounded(TerminalIp));
    file.WriteBool(SetupSection, "MoveZag", MoveZag);
    file.WriteBool(SetupSection, "LeftVersion", LeftVersion);
    file.WriteBool(SetupSection, "UseOperative", UseOperative);
    return ok;
}
