/*
 * Checks how the settings record is read from INI text, corrected, shared between threads and
 * written back, and how the database password is sealed in the file. The record tests pass text
 * through IniOf into Load, inspect the fields, then Save into an INI object and compare keys or
 * whole bytes. The password tests work on real files in a temporary folder, since the key file
 * beside the settings decides whether a stored value can be opened. Saving the record changes only
 * the INI object; that object's own Save puts it on disk.
 */
#include "base/ini_file.h"
#include "model/password_box.h"
#include "model/setup_params.h"
#include "model_fixture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using vexa3::test::TempDir;

namespace
{

// An INI object over text, for tests that never touch the disk.
std::unique_ptr<TFastIniFile> IniOf(const std::string &text)
{
    auto ini = std::make_unique<TFastIniFile>("", true);
    ini->ParseBytes(text);
    return ini;
}

std::string ReadAll(const std::string &path)
{
    // Binary mode hands the bytes over as they are, with no line-end translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int ModeOf(const std::string &path)
{
    struct stat st {
    };
    // Gives the permission bits alone. A missing file yields -1, which cannot equal a real mode
    // such as 0600.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The site a settings file without a single key describes.
void ExpectTheSettingsFilesDefaults(const SETUP_PARAMS &s)
{
    EXPECT_EQ(s.TerminalIp, "");
    EXPECT_EQ(s.Size, WHPOS(12, 10, 3));
    EXPECT_EQ(s.PaletaSize, WHPOS(140, 90, 180));
    EXPECT_EQ(s.Scale, 2);
    EXPECT_TRUE(s.AutoScale);
    // Pairs of value read and value expected; a failure reports the index in this table, counted
    // from 0.
    const std::pair<int, int> numbers[] = {
        {s.DistanceX, 200},      {s.DistanceY, 40},       {s.LoadingPosX, 50},     {s.Loading2PosX, 1950},
        {s.CargoWidth, 120},     {s.CargoHeight, 80},     {s.DistY1, 140},         {s.DistYOnNositel, 36},
        {s.DistYLoading, 400},   {s.DistYLoading2, 500},  {s.DistXOnLift, 36},     {s.DistYRaspakArea, 250},
        {s.FloorCrit, 0},        {s.WeightCrit, 0},       {s.CurFloorCrit, 5},
    };
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(numbers[i].first, numbers[i].second) << "number " << i;
    const std::pair<bool, bool> switches[] = {
        {s.UseOperativeAsTmp, true},   {s.HighBoxEnabled, true},       {s.DoReturnCargo, false},
        {s.UseActuators, true},        {s.SkipWayIfActuators, false},  {s.HideFlagLost, false},
        {s.HideRightCargoError, false}, {s.HideLeftCargoError, false}, {s.WaitStartEX, true},
        {s.WaitEndEX, true},           {s.SoundPrefix, true},          {s.SoundAttention, true},
        {s.Sound, true},               {s.SoundError, true},           {s.SoundErrorAdd, true},
        {s.UseRaspak, false},          {s.EnableHardware, false},      {s.EnablePosDB, false},
        {s.EnableManualOperation, false}, {s.UseLoading2, false},      {s.SkipWayOnReturn, false},
        {s.Confirmation, true},        {s.MoveZag, false},             {s.LeftVersion, true},
        {s.UseOperative, true},
    };
    for (size_t i = 0; i < std::size(switches); ++i)
        EXPECT_EQ(switches[i].first, switches[i].second) << "switch " << i;
    // The connection block is read through GetConn, which returns a copy, while the database block
    // is a plain member.
    const CONN_SETTINGS c = s.GetConn();
    EXPECT_EQ(c.IpAdrLift, "192.168.2.101");
    EXPECT_EQ(c.IpAdrNosit, "192.168.2.102");
    EXPECT_EQ(c.IpAdrZahvat, "192.168.2.103");
    EXPECT_EQ(c.Type, 1);
    EXPECT_EQ(c.ComPort, 0);
    EXPECT_EQ(c.RemotePort, 5000);
    EXPECT_EQ(s.Db.Host, "localhost");
    EXPECT_EQ(s.Db.UserName, "postgres");
    EXPECT_EQ(s.Db.UserPassword, "");
    EXPECT_EQ(s.Db.DatabaseName, "VEXA");
    EXPECT_EQ(s.Db.Port, 5432);
    EXPECT_EQ(s.Db.ConnectionTimeout, 5);
    EXPECT_EQ(s.Db.CommandTimeout, 5000);
    // 30.12.1899 00:00 stands for no date; it is also what Save writes for an MTime it could not
    // read.
    EXPECT_EQ(s.MTime, QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

// A new record is the site a settings file without a single key describes: every rig and
// every window made before the file is read runs that site, never one with its switches off.
TEST(SetupParams, ANewRecordHoldsTheSettingsFilesDefaults)
{
    ExpectTheSettingsFilesDefaults(SETUP_PARAMS());
}

TEST(SetupParams, FileWithoutSetupGivesDefaults)
{
    // The text has a section, but not [Setup], so a missing section must act like missing keys.
    auto ini = IniOf("[Other]\r\nA=1\r\n");
    SETUP_PARAMS s;
    s.Load(*ini);
    ExpectTheSettingsFilesDefaults(s);

    // Loading an empty file gives what SetDefaults gives.
    SETUP_PARAMS d = vexa3::test::DefaultSetup();
    auto a = IniOf(""), b = IniOf("");
    s.Save(*a, SETUP_PARAMS::SaveMode::Export);
    d.Save(*b, SETUP_PARAMS::SaveMode::Export);
    // Comparing the whole output covers every exported key at once, including keys added later.
    EXPECT_EQ(a->ToBytes(), b->ToBytes());
}

TEST(SetupParams, ValueCorrections)
{
    SETUP_PARAMS s;
    // Each value out of range is corrected on its own. In PaletaSize the 9 and the 0 take their
    // defaults 140 and 180 while 100 stays. FloorCrit 11 falls back to 0 instead of being cut to a
    // limit, whereas CurFloorCrit accepts 25. Port 70000 loses 65536 and becomes 4464.
    s.Load(*IniOf("[Setup]\r\nSize=20,8\r\nPaletaSize=9,100,0\r\nFloorCrit=11\r\nWeightCrit=-1\r\n"
                  "CurFloorCrit=25\r\n[Database]\r\nPort=70000\r\n"));
    EXPECT_EQ(s.Size, WHPOS(20, 8, 3)); // the missing item reads 0 and takes its default
    EXPECT_EQ(s.PaletaSize, WHPOS(140, 100, 180));
    EXPECT_EQ(s.FloorCrit, 0);
    EXPECT_EQ(s.WeightCrit, 0);
    EXPECT_EQ(s.CurFloorCrit, 25);
    EXPECT_EQ(s.Db.Port, 4464); // cut to 16 bits

    s.Load(*IniOf("[Setup]\r\nSize=10000,5000,900\r\n"));
    // Rows and places are cut to their own limits. The number of floors then has to give way until
    // the product fits MaxPlaces, but at least one floor remains.
    EXPECT_EQ(s.Size.x, MaxSizeX);
    EXPECT_EQ(s.Size.y, MaxSizeY);
    EXPECT_LE(s.Size.x * s.Size.y * s.Size.z, MaxPlaces);
    EXPECT_GE(s.Size.z, 1);
}

TEST(SetupParams, AReplacedSizeIsKeptAsTheFileHeldIt)
{
    // The damage field holds the raw file text when the size in use differs from it, and is empty
    // otherwise. An item that is missing or below range takes its default, so 12,0,3 becomes
    // 12,10,3, while one that is too large is cut, so 100000 becomes 200. A file with no size at
    // all is not damage.
    struct {
        const char *file;
        std::string damage;
        WHPOS size;
    } cases[] = {
        {"[Setup]\r\nSize=12,10,3\r\n", "", WHPOS(12, 10, 3)},
        {"[Setup]\r\nSize=200,100,5\r\n", "", WHPOS(200, 100, 5)},
        {"[Setup]\r\nScale=1\r\n", "", WHPOS(12, 10, 3)}, // a new file: no size yet
        {"[Setup]\r\nSize=-4,-4,-4\r\n", "-4,-4,-4", WHPOS(12, 10, 3)},
        {"[Setup]\r\nSize=100000,10,3\r\n", "100000,10,3", WHPOS(200, 10, 3)},
        {"[Setup]\r\nSize=12,0,3\r\n", "12,0,3", WHPOS(12, 10, 3)},
        {"[Setup]\r\nSize=12,10\r\n", "12,10", WHPOS(12, 10, 3)},
        {"[Setup]\r\nSize=200,100,50\r\n", "200,100,50", WHPOS(200, 100, 5)},
    };
    // One record serves all cases, so each Load must replace what the case before left. The third
    // case expects 12,10,3 although the second loaded 200,100,5.
    SETUP_PARAMS s;
    for (const auto &c : cases) {
        s.Load(*IniOf(c.file));
        EXPECT_EQ(s.SizeDamage, c.damage) << c.file;
        EXPECT_EQ(s.Size, c.size) << c.file;
    }
}

TEST(SetupParams, TextFieldsKeepSixtyThreeCharacters)
{
    const std::string cyrillic63(63, '\xC0'); // 63 letters "А" in code page 1251
    SETUP_PARAMS s;
    // The value has 65 characters and the last two must go. The limit counts characters, not UTF-8
    // bytes, so 126 bytes remain.
    s.Load(*IniOf("[Setup]\r\nTerminalIp=" + cyrillic63 + "BC\r\n"));
    EXPECT_EQ(s.TerminalIp.size(), 63u * 2); // UTF-8, two bytes a letter
    EXPECT_EQ(s.TerminalIp.substr(0, 2), "А");
}

TEST(SetupParams, NewFileKeyOrder)
{
    SETUP_PARAMS s = vexa3::test::DefaultSetup();
    auto ini = IniOf("");
    s.Save(*ini, SETUP_PARAMS::SaveMode::Export);
    // The exact bytes of an export into an empty INI: sections, key order and CRLF line ends. A
    // key added to Save has to be added here at the same position. The password, the default
    // SslMode and the cargo size do not appear.
    const std::string expected =
        "[Connection]\r\nType=1\r\nComPort=0\r\nRemotePort=5000\r\n"
        "IpAdrLift=192.168.2.101\r\nIpAdrNosit=192.168.2.102\r\n"
        "IpAdrZahvat=192.168.2.103\r\nComDevice=\r\n"
        "[Setup]\r\nSize=12,10,3\r\nPaletaSize=140,90,180\r\nScale=2\r\nAutoScale=1\r\n"
        "DistanceX=200\r\nDistanceY=40\r\nLoadingPosX=50\r\nDistY1=140\r\n"
        "DistYOnNositel=36\r\nDistYLoading=400\r\nDistXOnLift=36\r\n"
        "Loading2PosX=1950\r\nDistYLoading2=500\r\nFloorCrit=0\r\nWeightCrit=0\r\n"
        "CurFloorCrit=5\r\nUseOperativeAsTmp=1\r\nHighBoxEnabled=1\r\nDoReturnCargo=0\r\n"
        "UseActuators=1\r\nSkipWayIfActuators=0\r\nHideFlagLost=0\r\n"
        "HideRightCargoError=0\r\nHideLeftCargoError=0\r\nWaitStartEX=1\r\nWaitEndEX=1\r\n"
        "SoundPrefix=1\r\nSoundAttention=1\r\nSound=1\r\nSoundError=1\r\nSoundErrorAdd=1\r\n"
        "UseRaspak=0\r\nEnableHardware=0\r\nEnablePosDB=0\r\nEnableManualOperation=0\r\n"
        "UseLoading2=0\r\nSkipWayOnReturn=0\r\nConfirmation=1\r\n"
        "MTime=30.12.1899 00:00:00\r\nDistYRaspakArea=250\r\nTerminalIp=\r\nMoveZag=0\r\nLeftVersion=1\r\n"
        "UseOperative=1\r\n"
        "[Database]\r\nHost=localhost\r\nPort=5432\r\nUserName=postgres\r\n"
        "DatabaseName=VEXA\r\nConnectionTimeout=5\r\nCommandTimeout=5000\r\n";
    EXPECT_EQ(ini->ToBytes(), expected);
}

TEST(SetupParams, CargoSizeIsReadNeverWritten)
{
    auto ini = IniOf("[Setup]\r\nCargoWidth=100\r\nScale=3\r\n");
    SETUP_PARAMS s;
    s.Load(*ini);
    EXPECT_EQ(s.CargoWidth, 100);
    EXPECT_EQ(s.CargoHeight, 80);
    // Changed in the record after loading; the file must still say 100 after the save.
    s.CargoWidth = 55;
    s.Save(*ini, SETUP_PARAMS::SaveMode::Export);
    EXPECT_EQ(ini->ReadInteger("Setup", "CargoWidth", 0), 100);
    EXPECT_FALSE(ini->ValueExists("Setup", "CargoHeight"));
    // Position 0 means the section still starts the file, with its two original keys first and in
    // their old order, and the new keys after them.
    EXPECT_EQ(ini->ToBytes().find("[Setup]\r\nCargoWidth=100\r\nScale=3\r\n"), 0u); // keys keep their places
}

TEST(SetupParams, MTimeRoundTrips)
{
    // Day and month come in that order and both are at most 12, so a swap on reading or writing
    // would show.
    auto ini = IniOf("[Setup]\r\nMTime=05.03.2024 07:08:09\r\n");
    SETUP_PARAMS s;
    s.Load(*ini);
    auto out = IniOf("");
    s.Save(*out, SETUP_PARAMS::SaveMode::Export);
    EXPECT_EQ(out->ReadString("Setup", "MTime", ""), "05.03.2024 07:08:09");
}

TEST(SetupParams, SslModeIsASettingOfTheDatabaseBlock)
{
    SETUP_PARAMS s;
    s.Load(*IniOf(""));
    EXPECT_EQ(s.Db.SslMode, "prefer");
    auto fresh = IniOf("");
    s.Save(*fresh, SETUP_PARAMS::SaveMode::Export);
    EXPECT_FALSE(fresh->ValueExists("Database", "SslMode")) << "the default adds no key";

    auto ini = IniOf("[Database]\r\nSslMode=verify-full\r\n");
    s.Load(*ini);
    EXPECT_EQ(s.Db.SslMode, "verify-full");
    auto out = IniOf("");
    s.Save(*out, SETUP_PARAMS::SaveMode::Export);
    EXPECT_EQ(out->ReadString("Database", "SslMode", ""), "verify-full");
    // Back to the default, but this INI already holds the key. Save must overwrite it, since
    // leaving it alone would keep verify-full in force.
    s.Db.SslMode = "prefer";
    s.Save(*ini, SETUP_PARAMS::SaveMode::Export);
    EXPECT_EQ(ini->ReadString("Database", "SslMode", ""), "prefer") << "a key the file has is kept";
    // A key without a value counts as the default, not as an empty mode.
    s.Load(*IniOf("[Database]\r\nSslMode=\r\n"));
    EXPECT_EQ(s.Db.SslMode, "prefer");
}

TEST(SetupParams, AnEmptyOrUnreadableMTimeIsSavedAsTheZeroDate)
{
    // An empty value, text that is no date, and a well-formed date that does not exist: all three
    // must end as the same zero date.
    for (const char *value : {"", "yesterday", "31.02.2024 10:00:00"}) {
        SCOPED_TRACE(value);
        auto ini = IniOf(std::string("[Setup]\r\nMTime=") + value + "\r\n");
        SETUP_PARAMS s;
        s.Load(*ini);
        s.Save(*ini, SETUP_PARAMS::SaveMode::Export);
        EXPECT_EQ(ini->ReadString("Setup", "MTime", ""), "30.12.1899 00:00:00");
    }
}

TEST(ConnSettings, ComPortKeepsTheRecordsValueAndComDeviceWins)
{
    CONN_SETTINGS c;
    // The loaded text has no ComPort, so Load keeps this 4 instead of resetting it. Linux numbers
    // its serial devices from 0, so port 4 becomes /dev/ttyS3.
    c.ComPort = 4;
    c.Load(*IniOf("[Connection]\r\nType=0\r\n"));
    EXPECT_EQ(c.ComPort, 4);
    EXPECT_EQ(c.SerialDevicePath(), "/dev/ttyS3");
    c.Load(*IniOf("[Connection]\r\nComPort=1\r\nComDevice=/dev/ttyUSB0\r\n"));
    EXPECT_EQ(c.SerialDevicePath(), "/dev/ttyUSB0");
    c.ComDevice.clear();
    // With no device name and port 0 there is nothing to open, and the path is empty.
    c.ComPort = 0;
    EXPECT_EQ(c.SerialDevicePath(), "");
}

TEST(ConnSettings, EqualsComparesWhatTheLinkTypeUses)
{
    CONN_SETTINGS a;
    a.IpAdrLift = "10.0.0.1";
    a.IpAdrNosit = "10.0.0.2";
    a.IpAdrZahvat = "10.0.0.3";
    a.RemotePort = 5000;
    a.ComPort = 2;
    struct Case {
        int type;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(CONN_SETTINGS &);
        bool equal;
    };
    // Type 0 compares the port and the device name; the other types tried here compare addresses
    // and the remote port. The comparison is exact, so a trailing space makes two addresses
    // differ.
    const Case cases[] = {
        {0, [](CONN_SETTINGS &c) { c.IpAdrLift = "x"; }, true}, // serial: addresses do not matter
        {0, [](CONN_SETTINGS &c) { c.RemotePort = 1; }, true},
        {0, [](CONN_SETTINGS &c) { c.ComPort = 3; }, false},
        {0, [](CONN_SETTINGS &c) { c.ComDevice = "/dev/ttyUSB0"; }, false},
        {1, [](CONN_SETTINGS &c) { c.ComPort = 3; }, true},
        {1, [](CONN_SETTINGS &c) { c.IpAdrZahvat = "10.0.0.4"; }, false},
        {2, [](CONN_SETTINGS &c) { c.RemotePort = 5001; }, false},
        {3, [](CONN_SETTINGS &c) { c.IpAdrNosit = "10.0.0.2 "; }, false},
        {1, [](CONN_SETTINGS &c) { c.Type = 2; }, false},
    };
    for (const Case &k : cases) {
        CONN_SETTINGS x = a, y = a;
        // Both sides get the type before the change, so they differ in the one field the case
        // alters; the last case alters the type itself.
        x.Type = y.Type = k.type;
        k.change(y);
        EXPECT_EQ(x.Equals(y), k.equal) << "type " << k.type;
    }
}

TEST(SetupParams, ConnectionBlockIsCopiedUnderItsLock)
{
    SETUP_PARAMS s = vexa3::test::DefaultSetup();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const CONN_SETTINGS c = s.GetConn();
            ASSERT_TRUE(c.IpAdrLift == "192.168.2.101" || c.IpAdrLift == "127.0.0.1");
            // Both sides are true for the local pair and false for the default one, so a mixed
            // copy fails. An ASSERT inside the lambda ends just the reader thread, and the join
            // below still completes.
            ASSERT_EQ(c.IpAdrLift == "127.0.0.1", c.RemotePort == 6000);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        CONN_SETTINGS c = s.GetConn();
        const bool local = i % 2 == 0;
        c.IpAdrLift = local ? "127.0.0.1" : "192.168.2.101";
        c.RemotePort = local ? 6000 : 5000;
        s.SetConn(c);
    }
    // Must come before join, because the reader loops until it sees the flag.
    stop = true;
    reader.join();
}

TEST(PosTriple, ReadAndWrite)
{
    auto ini = IniOf("[S]\r\nA=1,2,3\r\nB=7\r\n");
    // The 9s are a marker. A missing section returns false and leaves them alone, while a missing
    // key in an existing section returns true and gives zeros. Items absent from the value also
    // read as 0, so "7" becomes (7, 0, 0).
    WHPOS p(9, 9, 9);
    EXPECT_FALSE(ReadPosTriple(p, *ini, "Missing", "A"));
    EXPECT_EQ(p, WHPOS(9, 9, 9));
    EXPECT_TRUE(ReadPosTriple(p, *ini, "S", "A"));
    EXPECT_EQ(p, WHPOS(1, 2, 3));
    EXPECT_TRUE(ReadPosTriple(p, *ini, "S", "B"));
    EXPECT_EQ(p, WHPOS(7, 0, 0));
    EXPECT_TRUE(ReadPosTriple(p, *ini, "S", "None"));
    EXPECT_EQ(p, WHPOS(0, 0, 0));
    WritePosTriple(WHPOS(-1, 10, 3), *ini, "S", "C");
    EXPECT_EQ(ini->ReadString("S", "C", ""), "-1,10,3");
}

// ---- the database password

class DbPassword : public ::testing::Test
{
protected:
    std::string Settings() const { return dir.path() + "Vexa.ini"; }
    // The key lies in the same folder as the settings. Tests that leave KeyFile unset rely on Load
    // and Save finding it here.
    std::string Key() const { return dir.path() + "Vexa.key"; }
    void Write(const std::string &text)
    {
        std::ofstream out(Settings(), std::ios::binary);
        out << text;
    }

    TempDir dir;
};

TEST_F(DbPassword, ClearTextIsReadAndStoredProtected)
{
    Write("[Database]\r\nHost=\r\nUserPassword=secret\r\n");
    {
        // The block closes this INI object before the file is read again, so the second load sees
        // what reached the disk.
        TFastIniFile ini(Settings());
        SETUP_PARAMS s;
        s.Load(ini);
        EXPECT_EQ(s.Db.UserPassword, "secret");
        EXPECT_FALSE(s.Db.PasswordUnreadable);
        // Seals the password into the INI object, creating the key file on first use; the next
        // line writes the settings file.
        EXPECT_TRUE(s.Save(ini));
        EXPECT_TRUE(ini.Save());
    }
    const std::string text = ReadAll(Settings());
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("UserPassword=enc1:"), std::string::npos);
    // The empty Host was read as its default, and that default is what gets written back.
    EXPECT_NE(text.find("Host=localhost"), std::string::npos);
    // Both files hold secrets, so their modes give access to the owner alone.
    EXPECT_EQ(ModeOf(Key()), 0600);
    EXPECT_EQ(ModeOf(Settings()), 0600);

    TFastIniFile again(Settings());
    SETUP_PARAMS s;
    s.Load(again);
    EXPECT_EQ(s.Db.UserPassword, "secret");
}

TEST_F(DbPassword, EachSaveSealsAfresh)
{
    PASSWORD_BOX box(Key());
    std::string a, b, clear;
    ASSERT_TRUE(box.Protect("пароль", a));
    ASSERT_TRUE(box.Protect("пароль", b));
    EXPECT_NE(a, b); // a new nonce each time
    ASSERT_TRUE(box.Reveal(b, clear));
    EXPECT_EQ(clear, "пароль");
    EXPECT_FALSE(box.Reveal("enc1:AAAA", clear)); // too short to be a box
    EXPECT_FALSE(box.Reveal("enc1:!!!", clear));  // not base64
    EXPECT_FALSE(box.Reveal("enc1:", clear));     // the prefix alone
    // The message belongs to the latest failure, which is the value made of nothing but the
    // prefix.
    EXPECT_EQ(box.Error(), "the protected password is damaged");
    std::string damaged = a;
    // The prefix enc1: takes indexes 0 to 4, so index 10 falls inside the encoded part. Choosing
    // between A and B makes sure the character really changes.
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(box.Reveal(damaged, clear));
    EXPECT_EQ(clear, "пароль"); // untouched by the failures
}

TEST_F(DbPassword, AnEmptyPasswordSealsAndOpens)
{
    PASSWORD_BOX box(Key());
    // Starts non-empty so that the test can tell an opened empty password from an output that was
    // left untouched.
    std::string stored, clear = "before";
    ASSERT_TRUE(box.Protect("", stored));
    ASSERT_TRUE(box.Reveal(stored, clear));
    EXPECT_EQ(clear, "");
}

TEST_F(DbPassword, ThePrefixAloneIsUnreadableAndKeptAsItIs)
{
    std::string ours;
    // Making the key first leaves the damaged value as the sole reason for the failure below;
    // without a key the load would fail for another cause.
    ASSERT_TRUE(PASSWORD_BOX(Key()).Protect("ours", ours)); // this workstation has a key
    Write("[Database]\r\nUserPassword=enc1:\r\n");
    TFastIniFile ini(Settings());
    SETUP_PARAMS s;
    s.Load(ini);
    EXPECT_TRUE(s.Db.PasswordUnreadable);
    EXPECT_FALSE(s.Db.PasswordError.empty());
    s.Save(ini);
    EXPECT_EQ(ini.ReadString("Database", "UserPassword", ""), "enc1:");
}

TEST_F(DbPassword, ValueFromAnotherWorkstationKeepsThePasswordAndTheStoredValue)
{
    TempDir other;
    std::string foreign;
    // Sealed with a key from another folder, which plays the part of another workstation. The
    // value is well formed but cannot be opened with the key made below.
    ASSERT_TRUE(PASSWORD_BOX(other.path() + "Vexa.key").Protect("theirs", foreign));
    std::string ours;
    ASSERT_TRUE(PASSWORD_BOX(Key()).Protect("ours", ours)); // this workstation has a key

    Write("[Database]\r\nUserPassword=" + foreign + "\r\n");
    TFastIniFile ini(Settings());
    SETUP_PARAMS s;
    // Set before Load, so a failed read has a password to preserve.
    s.Db.UserPassword = "current";
    s.Load(ini);
    EXPECT_TRUE(s.Db.PasswordUnreadable);
    EXPECT_EQ(s.Db.UserPassword, "current"); // never the stored text taken as clear text
    EXPECT_FALSE(s.Db.PasswordError.empty());
    // The error text must not give away the password.
    EXPECT_EQ(s.Db.PasswordError.find("theirs"), std::string::npos);

    // Unchanged, the stored value is written back for the workstation that can read it.
    s.Save(ini);
    EXPECT_EQ(ini.ReadString("Database", "UserPassword", ""), foreign);

    // A new password replaces it.
    s.Db.UserPassword = "new one";
    // The password now differs, so it is sealed with this folder's key, and a successful save
    // clears the unreadable mark.
    EXPECT_TRUE(s.Save(ini));
    const std::string stored = ini.ReadString("Database", "UserPassword", "");
    EXPECT_NE(stored, foreign);
    std::string clear;
    EXPECT_TRUE(PASSWORD_BOX(Key()).Reveal(stored, clear));
    EXPECT_EQ(clear, "new one");
    EXPECT_FALSE(s.Db.PasswordUnreadable);
}

TEST_F(DbPassword, NoKeyYetMeansUnreadableNotClearText)
{
    std::string foreign;
    TempDir other;
    ASSERT_TRUE(PASSWORD_BOX(other.path() + "k").Protect("theirs", foreign));
    Write("[Database]\r\nUserPassword=" + foreign + "\r\n");
    TFastIniFile ini(Settings());
    SETUP_PARAMS s;
    s.Load(ini);
    EXPECT_TRUE(s.Db.PasswordUnreadable);
    EXPECT_EQ(s.Db.UserPassword, "");
    // ModeOf returns -1 for a file that is not there, so this holds as long as Load creates no
    // key.
    EXPECT_NE(ModeOf(Key()), 0600); // reading makes no key
}

TEST_F(DbPassword, ExportLeavesThePasswordOut)
{
    SETUP_PARAMS s = vexa3::test::DefaultSetup();
    s.KeyFile = Key();
    s.Db.UserPassword = "secret";
    auto ini = IniOf("");
    // An export succeeds with a password set and simply omits the key, so the text can go to
    // another workstation without it.
    EXPECT_TRUE(s.Save(*ini, SETUP_PARAMS::SaveMode::Export));
    EXPECT_FALSE(ini->ValueExists("Database", "UserPassword"));
    EXPECT_EQ(ini->ToBytes().find("secret"), std::string::npos);
}

TEST_F(DbPassword, KeyThatCannotBeMadeFailsTheSaveAndWritesNoClearText)
{
    // An older sealed value is already stored. When the new password cannot be sealed, this value
    // must survive the failed save.
    Write("[Database]\r\nUserPassword=enc1:old\r\n");
    TFastIniFile ini(Settings());
    SETUP_PARAMS s = vexa3::test::DefaultSetup();
    // The folder does not exist, so the key file cannot be created and sealing has to fail.
    s.KeyFile = dir.path() + "no/such/folder/Vexa.key";
    s.Db.UserPassword = "secret";
    EXPECT_FALSE(s.Save(ini));
    EXPECT_EQ(ini.ReadString("Database", "UserPassword", ""), "enc1:old");
    EXPECT_FALSE(s.Db.PasswordError.empty());
}

TEST_F(DbPassword, AClearPasswordIsSealedInTheFileOrTakenOutOfIt)
{
    for (bool keyUsable : {true, false}) {
        SCOPED_TRACE(keyUsable ? "usable key" : "unusable key");
        // Written again for each pass, because the first pass replaces the clear text on disk with
        // a sealed value.
        Write("[Database]\r\nUserPassword=secret\r\n");
        TFastIniFile ini(Settings());
        SETUP_PARAMS s = vexa3::test::DefaultSetup();
        s.KeyFile = keyUsable ? Key() : dir.path() + "no/such/folder/Vexa.key";
        s.Load(ini);
        EXPECT_TRUE(s.Db.StoredInClear);
        // Returns whether the password could be sealed. Either way the clear text leaves the INI
        // object: a usable key replaces it with a sealed value, and an unusable one leaves the
        // entry empty and sets the error text. The password in the record stays.
        EXPECT_EQ(s.SealStoredPassword(ini), keyUsable);
        EXPECT_FALSE(s.Db.StoredInClear);
        EXPECT_EQ(s.Db.UserPassword, "secret"); // this run still connects
        const std::string stored = ini.ReadString("Database", "UserPassword", "");
        EXPECT_EQ(ini.ToBytes().find("secret"), std::string::npos);
        if (keyUsable) {
            std::string back;
            EXPECT_TRUE(PASSWORD_BOX(Key()).Reveal(stored, back));
            EXPECT_EQ(back, "secret");
        } else {
            EXPECT_EQ(stored, "");
            EXPECT_FALSE(s.Db.PasswordError.empty());
            // A later save that cannot seal either leaves no clear text behind.
            EXPECT_FALSE(s.Save(ini));
            EXPECT_EQ(ini.ToBytes().find("secret"), std::string::npos);
        }
        // The checks so far looked at the object in memory; the file itself still holds the clear
        // text until this save.
        ASSERT_TRUE(ini.Save());
        std::ifstream in(Settings(), std::ios::binary);
        std::stringstream onDisk;
        onDisk << in.rdbuf();
        EXPECT_EQ(onDisk.str().find("secret"), std::string::npos);
    }
    // A sealed or empty password is nothing to seal.
    Write("[Database]\r\nUserPassword=\r\n");
    TFastIniFile empty(Settings());
    SETUP_PARAMS s;
    s.Load(empty);
    EXPECT_FALSE(s.Db.StoredInClear);
}

// A file in which every key holds a value of its own, none of them a default, so that a key
// read into or written from the wrong field shows.
const char *const EveryKeyOwnValue =
    "[Connection]\r\nType=3\r\nComPort=7\r\nRemotePort=5123\r\n"
    "IpAdrLift=10.0.0.1\r\nIpAdrNosit=10.0.0.2\r\n"
    "IpAdrZahvat=10.0.0.3\r\nComDevice=/dev/ttyUSB4\r\n"
    "[Setup]\r\nSize=20,9,4\r\nPaletaSize=150,95,190\r\nScale=3\r\nAutoScale=0\r\n"
    "DistanceX=211\r\nDistanceY=41\r\nLoadingPosX=51\r\nDistY1=141\r\n"
    "DistYOnNositel=37\r\nDistYLoading=401\r\nDistXOnLift=38\r\n"
    "Loading2PosX=1951\r\nDistYLoading2=501\r\nFloorCrit=4\r\nWeightCrit=6\r\n"
    "CurFloorCrit=7\r\nUseOperativeAsTmp=1\r\nHighBoxEnabled=1\r\nDoReturnCargo=0\r\n"
    "UseActuators=1\r\nSkipWayIfActuators=0\r\nHideFlagLost=0\r\n"
    "HideRightCargoError=0\r\nHideLeftCargoError=0\r\nWaitStartEX=1\r\nWaitEndEX=1\r\n"
    "SoundPrefix=1\r\nSoundAttention=1\r\nSound=1\r\nSoundError=1\r\nSoundErrorAdd=1\r\n"
    "UseRaspak=0\r\nEnableHardware=0\r\nEnablePosDB=0\r\nEnableManualOperation=0\r\n"
    "UseLoading2=0\r\nSkipWayOnReturn=0\r\nConfirmation=1\r\n"
    "MTime=01.02.2026 03:04:05\r\nDistYRaspakArea=251\r\nTerminalIp=10.0.0.9\r\nMoveZag=1\r\n"
    "LeftVersion=0\r\nUseOperative=0\r\n"
    "[Database]\r\nHost=db.example\r\nPort=5433\r\nUserName=whuser\r\n"
    "DatabaseName=WH2\r\nConnectionTimeout=7\r\nCommandTimeout=4321\r\nSslMode=require\r\n";

TEST(SetupParams, EveryKeyIsReadIntoItsOwnFieldAndWrittenFromIt)
{
    SETUP_PARAMS s;
    // Numbers and texts differ from key to key, so a value read into a neighbouring field fails
    // its own check below. The switches repeat 0 and 1 and are covered one by one in the next
    // test.
    s.Load(*IniOf(EveryKeyOwnValue));
    const CONN_SETTINGS c = s.GetConn();
    EXPECT_EQ(c.Type, 3);
    EXPECT_EQ(c.ComPort, 7);
    EXPECT_EQ(c.RemotePort, 5123);
    EXPECT_EQ(c.IpAdrLift, "10.0.0.1");
    EXPECT_EQ(c.IpAdrNosit, "10.0.0.2");
    EXPECT_EQ(c.IpAdrZahvat, "10.0.0.3");
    EXPECT_EQ(c.ComDevice, "/dev/ttyUSB4");
    EXPECT_EQ(s.Size, WHPOS(20, 9, 4));
    EXPECT_EQ(s.PaletaSize, WHPOS(150, 95, 190));
    EXPECT_EQ(s.Scale, 3);
    EXPECT_FALSE(s.AutoScale);
    EXPECT_EQ(s.DistanceX, 211);
    EXPECT_EQ(s.DistanceY, 41);
    EXPECT_EQ(s.LoadingPosX, 51);
    EXPECT_EQ(s.DistY1, 141);
    EXPECT_EQ(s.DistYOnNositel, 37);
    EXPECT_EQ(s.DistYLoading, 401);
    EXPECT_EQ(s.DistXOnLift, 38);
    EXPECT_EQ(s.Loading2PosX, 1951);
    EXPECT_EQ(s.DistYLoading2, 501);
    EXPECT_EQ(s.FloorCrit, 4);
    EXPECT_EQ(s.WeightCrit, 6);
    EXPECT_EQ(s.CurFloorCrit, 7);
    // 01.02.2026 is the first of February: the file puts the day first, while QDate takes year,
    // month, day.
    EXPECT_EQ(s.MTime, QDateTime(QDate(2026, 2, 1), QTime(3, 4, 5)));
    EXPECT_EQ(s.DistYRaspakArea, 251);
    EXPECT_EQ(s.TerminalIp, "10.0.0.9");
    EXPECT_TRUE(s.MoveZag);
    EXPECT_FALSE(s.LeftVersion);
    EXPECT_FALSE(s.UseOperative);
    EXPECT_EQ(s.Db.Host, "db.example");
    EXPECT_EQ(s.Db.Port, 5433);
    EXPECT_EQ(s.Db.UserName, "whuser");
    EXPECT_EQ(s.Db.DatabaseName, "WH2");
    EXPECT_EQ(s.Db.ConnectionTimeout, 7);
    EXPECT_EQ(s.Db.CommandTimeout, 4321);
    EXPECT_EQ(s.Db.SslMode, "require");

    // An export of what was read gives the file back key for key (it carries no password).
    auto out = IniOf("");
    s.Save(*out, SETUP_PARAMS::SaveMode::Export);
    // Compares content and order, so the constant must list its keys in the order Save writes
    // them. SslMode appears because require is not the default.
    EXPECT_EQ(out->ToBytes(), EveryKeyOwnValue);
}

// The switches have two values each, so one file per switch turns that one alone away from
// its default: a switch read into or written from another one's field shows there.
TEST(SetupParams, EachSwitchAloneIsReadAndWrittenUnderItsOwnKey)
{
    struct Switch {
        const char *key;
        bool byDefault;
        // A pointer to a member, which lets one loop read whichever switch the table row names. A
        // new switch needs a row here to be covered.
        AtomicValue<bool> SETUP_PARAMS::*field;
    };
    const Switch switches[] = {
        {"AutoScale", true, &SETUP_PARAMS::AutoScale},
        {"UseOperativeAsTmp", true, &SETUP_PARAMS::UseOperativeAsTmp},
        {"HighBoxEnabled", true, &SETUP_PARAMS::HighBoxEnabled},
        {"DoReturnCargo", false, &SETUP_PARAMS::DoReturnCargo},
        {"UseActuators", true, &SETUP_PARAMS::UseActuators},
        {"SkipWayIfActuators", false, &SETUP_PARAMS::SkipWayIfActuators},
        {"HideFlagLost", false, &SETUP_PARAMS::HideFlagLost},
        {"HideRightCargoError", false, &SETUP_PARAMS::HideRightCargoError},
        {"HideLeftCargoError", false, &SETUP_PARAMS::HideLeftCargoError},
        {"WaitStartEX", true, &SETUP_PARAMS::WaitStartEX},
        {"WaitEndEX", true, &SETUP_PARAMS::WaitEndEX},
        {"SoundPrefix", true, &SETUP_PARAMS::SoundPrefix},
        {"SoundAttention", true, &SETUP_PARAMS::SoundAttention},
        {"Sound", true, &SETUP_PARAMS::Sound},
        {"SoundError", true, &SETUP_PARAMS::SoundError},
        {"SoundErrorAdd", true, &SETUP_PARAMS::SoundErrorAdd},
        {"UseRaspak", false, &SETUP_PARAMS::UseRaspak},
        {"EnableHardware", false, &SETUP_PARAMS::EnableHardware},
        {"EnablePosDB", false, &SETUP_PARAMS::EnablePosDB},
        {"EnableManualOperation", false, &SETUP_PARAMS::EnableManualOperation},
        {"UseLoading2", false, &SETUP_PARAMS::UseLoading2},
        {"SkipWayOnReturn", false, &SETUP_PARAMS::SkipWayOnReturn},
        {"Confirmation", true, &SETUP_PARAMS::Confirmation},
        {"MoveZag", false, &SETUP_PARAMS::MoveZag},
        {"LeftVersion", true, &SETUP_PARAMS::LeftVersion},
        {"UseOperative", true, &SETUP_PARAMS::UseOperative},
    };
    // Each pass starts from a fresh record and a file with a single key, so exactly one switch may
    // differ from its default.
    for (const Switch &turned : switches) {
        SCOPED_TRACE(turned.key);
        SETUP_PARAMS s;
        s.Load(
            *IniOf(std::string("[Setup]\r\n") + turned.key + "=" + (turned.byDefault ? "0" : "1") + "\r\n"));
        // The turned switch is recognised by its address in the table, so both loops must go by
        // reference; a copy would never match.
        for (const Switch &other : switches)
            EXPECT_EQ(bool((s.*other.field)), &other == &turned ? !turned.byDefault : other.byDefault)
                << other.key;

        auto out = IniOf("");
        s.Save(*out, SETUP_PARAMS::SaveMode::Export);
        for (const Switch &other : switches) {
            const bool expected = &other == &turned ? !turned.byDefault : other.byDefault;
            // The fallback "?" equals neither value, so a key that Save leaves out fails whichever
            // state is expected.
            EXPECT_EQ(out->ReadString("Setup", other.key, "?"), expected ? "1" : "0") << other.key;
        }
    }
}

} // namespace
