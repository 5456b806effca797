#include "model/setup_params.h"

SETUP_PARAMS SetupParams;

// ---- CONN_SETTINGS

bool CONN_SETTINGS::Equals(const CONN_SETTINGS &other) const
{
    if (Type != other.Type)
        return false;
    if (Type == TypeSerial)
        return ComPort == other.ComPort && ComDevice == other.ComDevice;
    if (Type == TypeUdp || Type == TypeTcp || Type == TypeQuorin)
        return RemotePort == other.RemotePort && IpAdrLift == other.IpAdrLift && IpAdrNosit == other.IpAdrNosit &&
               IpAdrZahvat == other.IpAdrZahvat;
    return true;
}

std::string CONN_SETTINGS::SerialDevicePath() const
{
    if (!ComDevice.empty())
        return ComDevice;
    if (ComPort >= 1)
        return "/dev/ttyS" + std::to_string(ComPort - 1);
    return {};
}

// ---- SETUP_PARAMS

SETUP_PARAMS::SETUP_PARAMS() = default;

SETUP_PARAMS::SETUP_PARAMS(const SETUP_PARAMS &other)
{
    *this = other;
}

SETUP_PARAMS &SETUP_PARAMS::operator=(const SETUP_PARAMS &other)
{
    if (this == &other)
        return *this;
    SetConn(other.GetConn());
    TerminalIp = other.TerminalIp;
    Size = other.Size;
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
    CONN_SETTINGS c = GetConn();
    c.IpAdrLift = "192.168.2.101";
    c.IpAdrNosit = "192.168.2.102";
    c.IpAdrZahvat = "192.168.2.103";
    c.Type = CONN_SETTINGS::TypeUdp;
    c.RemotePort = 5000;
    c.ComDevice.clear();
    SetConn(c);   // ComPort keeps its value, as a missing key does

    TerminalIp.clear();
    Size = WHPOS(12, 10, 3);
    PaletaSize = WHPOS(140, 90, 180);
    Scale = 2;
    AutoScale = true;
    DistanceX = 200;
    DistanceY = 40;
    LoadingPosX = 50;
    Loading2PosX = 1950;
    CargoWidth = 120;
    CargoHeight = 80;
    DistY1 = 140;
    DistYOnNositel = 36;
    DistYLoading = 400;
    DistYLoading2 = 500;
    DistXOnLift = 36;
    DistYRaspakArea = 250;
    FloorCrit = 0;
    WeightCrit = 0;
    CurFloorCrit = 5;
    UseOperativeAsTmp = true;
    HighBoxEnabled = true;
    DoReturnCargo = false;
    UseActuators = true;
    SkipWayIfActuators = false;
    HideFlagLost = false;
    HideRightCargoError = false;
    HideLeftCargoError = false;
    WaitStartEX = true;
    WaitEndEX = true;
    SoundPrefix = true;
    SoundAttention = true;
    Sound = true;
    SoundError = true;
    SoundErrorAdd = true;
    UseRaspak = false;
    EnableHardware = false;
    EnablePosDB = false;
    EnableManualOperation = false;
    UseLoading2 = false;
    SkipWayOnReturn = false;
    Confirmation = true;
    Db.Host = DbLoopbackHost;
    Db.UserName = DbDefaultUser;
    Db.UserPassword.clear();
    Db.DatabaseName = "VEXA";
    Db.Port = 5432;
    Db.ConnectionTimeout = 5;
    Db.CommandTimeout = 5000;
    MoveZag = false;
    LeftVersion = true;
    UseOperative = true;
    MTime = QDateTime();
}
