#pragma once

#include "model/atomic_value.h"
#include "model/whpos.h"

#include <QDateTime>
#include <cstdint>
#include <mutex>
#include <string>

class TFastIniFile;

// Text fields of the settings record keep at most this many characters.
constexpr int SettingsTextMax = 63;

// Upper bounds of the rack's sizes. The record and the model clamp to them so
// that a damaged settings file can never make the model allocate without bound.
constexpr int MaxSizeX = 200; // rows per floor
constexpr int MaxSizeY = 100; // places per row
constexpr int MaxSizeZ = 50;  // floors
constexpr int MaxPlaces = 100000;

// Link to the controllers, section [Connection].
struct CONN_SETTINGS {
    std::string IpAdrLift;
    std::string IpAdrNosit;
    std::string IpAdrZahvat;
    int Type = 0;    // 0 serial port, 1 UDP, 2 TCP, 3 framed UDP
    int ComPort = 0; // "COM n", i.e. /dev/ttyS<n-1>
    int RemotePort = 0;
    // A serial device path; when set it wins over ComPort.
    std::string ComDevice;

    static constexpr int TypeSerial = 0;
    static constexpr int TypeUdp = 1;
    static constexpr int TypeTcp = 2;
    static constexpr int TypeQuorin = 3;

    void Load(TFastIniFile &file);
    void Save(TFastIniFile &file) const;

    // False when a change from `other` to this needs a new connection; only the
    // fields the link type uses are compared.
    bool Equals(const CONN_SETTINGS &other) const;

    // The serial device to open: ComDevice when set, else /dev/ttyS<ComPort-1>;
    // empty when neither names a port.
    std::string SerialDevicePath() const;
};

// An empty database host means this computer.
constexpr const char *DbLoopbackHost = "localhost";
constexpr const char *DbDefaultUser = "postgres";
// libpq's sslmode unless a site asks for more ("require", "verify-ca", "verify-full").
constexpr const char *DbDefaultSslMode = "prefer";

// Database connection, section [Database]. `UserPassword` is the clear text in
// memory; the file holds it only in the protected form (see password_box.h).
struct DB_SETTINGS {
    std::string Host;
    std::string UserName;
    std::string UserPassword;
    std::string DatabaseName;
    uint16_t Port = 0;
    int ConnectionTimeout = 0;
    int CommandTimeout = 0;
    // Key "SslMode": handed to libpq as it stands, so a value libpq does not know
    // fails the connection with libpq's own message instead of quietly connecting
    // without the protection a site asked for.
    std::string SslMode = DbDefaultSslMode;

    // `keyFile` is the workstation key; empty means DataFolder + "Vexa.key".
    void Load(const std::string &section, TFastIniFile &file, const std::string &keyFile = {});
    // Writes the password protected, never as clear text, and restricts the
    // file to its owner (mode 0600). Without `withPassword` the key is not
    // written at all (exports). False when the password could not be protected:
    // the key then keeps the value the file held.
    bool Save(const std::string &section, TFastIniFile &file, const std::string &keyFile = {},
              bool withPassword = true);

    // Set by Load when the stored password was protected with another
    // workstation's key (or the key is unreadable): the password in memory was
    // kept, and Save writes the stored value back unchanged unless the password
    // is changed meanwhile. PasswordError says why, without the password.
    bool PasswordUnreadable = false;
    std::string PasswordError;
    // Set by Load when the file held the password in the clear (an older file).
    bool StoredInClear = false;
    // Replaces a password the file holds in the clear by its sealed form. When it cannot be
    // sealed the clear text is taken out of the file all the same (the password in memory
    // stays for this run) and PasswordError says why: false then.
    bool SealStoredPassword(const std::string &section, TFastIniFile &file, const std::string &keyFile = {});

private:
    std::string unreadableStored_;
    std::string passwordAtLoad_;
};

// The zero date-time of "MTime" (never set): written as "30.12.1899 00:00:00".
QDateTime MTimeNever();

// The workstation's settings record; the one live instance is `SetupParams`.
// Single words are atomics because the control thread reads them while a set-up
// window may change them; the connection block is text and is read through
// GetConn(), a copy taken under the record's lock.
class SETUP_PARAMS
{
public:
    SETUP_PARAMS();
    SETUP_PARAMS(const SETUP_PARAMS &other);
    SETUP_PARAMS &operator=(const SETUP_PARAMS &other);

    std::string TerminalIp;

    CONN_SETTINGS GetConn() const;
    void SetConn(const CONN_SETTINGS &conn);

    WHPOS Size;       // x rows per floor, y places per row, z floors
    // [Setup] Size as the file held it when Load had to replace it (a value below 1, or a
    // warehouse beyond the bounds); empty when it was taken as it stands or was missing.
    std::string SizeDamage;
    WHPOS PaletaSize; // x row width, y place width, z floor height (cm)
    AtomicValue<int> Scale;
    AtomicValue<bool> AutoScale;
    AtomicValue<int> DistanceX;
    AtomicValue<int> DistanceY;
    AtomicValue<int> LoadingPosX;
    AtomicValue<int> Loading2PosX;
    AtomicValue<int> CargoWidth;
    AtomicValue<int> CargoHeight;
    AtomicValue<int> DistY1;
    AtomicValue<int> DistYOnNositel;
    AtomicValue<int> DistYLoading;
    AtomicValue<int> DistYLoading2;
    AtomicValue<int> DistXOnLift;
    AtomicValue<int> DistYRaspakArea;
    AtomicValue<int> FloorCrit;
    AtomicValue<int> WeightCrit;
    AtomicValue<int> CurFloorCrit;
    AtomicValue<bool> UseOperativeAsTmp;
    AtomicValue<bool> HighBoxEnabled;
    AtomicValue<bool> DoReturnCargo;
    AtomicValue<bool> UseActuators; // the lift's actuators
    AtomicValue<bool> SkipWayIfActuators;
    AtomicValue<bool> HideFlagLost;
    AtomicValue<bool> HideRightCargoError;
    AtomicValue<bool> HideLeftCargoError;
    AtomicValue<bool> WaitStartEX;
    AtomicValue<bool> WaitEndEX;
    AtomicValue<bool> SoundPrefix;
    AtomicValue<bool> SoundAttention;
    AtomicValue<bool> Sound;
    AtomicValue<bool> SoundError;
    AtomicValue<bool> SoundErrorAdd;
    AtomicValue<bool> UseRaspak;
    AtomicValue<bool> EnableHardware;
    AtomicValue<bool> EnablePosDB;
    AtomicValue<bool> EnableManualOperation;
    AtomicValue<bool> UseLoading2;
    AtomicValue<bool> SkipWayOnReturn;
    AtomicValue<bool> Confirmation;
    DB_SETTINGS Db;
    AtomicValue<bool> MoveZag;
    AtomicValue<bool> LeftVersion;
    AtomicValue<bool> UseOperative;
    QDateTime MTime; // read and written back unchanged; MTimeNever() when unset

    // The workstation key that protects the database password; empty means
    // DataFolder + "Vexa.key" (beside the file while DataFolder is not set).
    std::string KeyFile;

    // Every field to the default of a missing key (a new record starts so).
    void SetDefaults();

    // Both hold the file's lock for the whole read or write.
    void Load(TFastIniFile &file);
    // A settings export (a file for another workstation) leaves the password out.
    enum class SaveMode { Settings, Export };
    // False when the password could not be protected (see DB_SETTINGS::Save).
    bool Save(TFastIniFile &file, SaveMode mode = SaveMode::Settings);
    // DB_SETTINGS::SealStoredPassword on the [Database] block with the workstation key.
    bool SealStoredPassword(TFastIniFile &file);

    // View geometry (centimetres) of the special places.
    int GetLoadingViewY() const;
    int GetLoading2ViewY() const;
    int GetUnpackerViewY() const;

    // Centimetres to pixels and back by `Scale`.
    int ScaleDown(int v) const;
    int ScaleUp(int v) const;

private:
    int LayoutViewY(int dist) const;

    mutable std::mutex connLock_;
    CONN_SETTINGS conn_;
};

extern SETUP_PARAMS SetupParams;

int ScaleDown(int v); // by SetupParams
int ScaleUp(int v);

// A position triple "x,y,z" under `key`.
void WritePosTriple(const WHPOS &pos, TFastIniFile &file, const std::string &section, const std::string &key);
// False, pos untouched, when the section is missing; otherwise sets all three
// items, a missing one (or a missing key) to 0.
bool ReadPosTriple(WHPOS &pos, TFastIniFile &file, const std::string &section, const std::string &key);
