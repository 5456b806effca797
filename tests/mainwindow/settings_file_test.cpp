// The settings file as the main window meets it: unreadable at the start, not
// writable at the close, and a warehouse state with pieces missing.
#include "base/data_folder.h"
#include "control/car_thread.h"
#include "main_window_fixture.h"
#include "model/warehouse.h"
#include "model/warehouse_state.h"
#include "operations/db_module.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <fstream>
#include <gtest/gtest.h>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

class SettingsFileTest : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Schema; }
    std::string Ini(const std::string &extra = {}) { return DatabaseSection(Params()) + BaseSetup() + extra; }
    std::string Path() const { return rig.Folder() + "Vexa.ini"; }
    MainRig rig;
};

bool Mentions(const std::vector<Box> &boxes, const std::string &text)
{
    for (const Box &b : boxes)
        if (b.Text.find(text) != std::string::npos)
            return true;
    return false;
}

// A directory in the file's place: it exists and cannot be read, whoever runs the test.
TEST_F(SettingsFileTest, AnUnreadableFileIsNamedAndTheOperatorEndsOrGoesOnWithoutSaving)
{
    for (bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "go on" : "end");
        MainRig r;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r.Folder() + "Vexa.ini")));
        r.answer = goOn;
        TVexa3Main &w = r.Open();
        ASSERT_EQ(r.questions.size(), 1u);
        EXPECT_NE(r.questions[0].Text.find(r.Folder() + "Vexa.ini"), std::string::npos) << r.questions[0].Text;
        EXPECT_NE(r.questions[0].Text.find("без сохранения"), std::string::npos);
        if (!goOn) {
            EXPECT_FALSE(w.Started());
            EXPECT_TRUE(w.Closed());
            EXPECT_EQ(r.quits, 1);
            EXPECT_EQ(r.dbDialogs, 0);
            EXPECT_EQ(SettingsIni, nullptr);
        } else {
            // Defaults from here on; the close saves nothing and reports nothing.
            EXPECT_FALSE(Mentions(r.errors, "Vexa.ini"));
        }
        r.Destroy();
        EXPECT_TRUE(QFileInfo(QString::fromStdString(r.Folder() + "Vexa.ini")).isDir());
    }
}

TEST_F(SettingsFileTest, AFailedSaveAtTheCloseIsReported)
{
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    // The file's place is taken by a folder that a rename cannot replace.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Path())));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path() + "/keep")));
    ASSERT_TRUE(rig.CloseByFrame());
    EXPECT_TRUE(Mentions(rig.errors, "Не удалось сохранить файл настроек\n" + Path())) << rig.errors.size();
}

TEST_F(SettingsFileTest, MissingStateIsShownAtTheStartAndItsPlacesAreOccupied)
{
    // Row 1 of floor 0 is lost; floor 1 is read on.
    rig.WriteIni(Ini("[Warehouse]\nSize=2,3,2\n[Row0_0]\nCargo=4,0,0\n[Row1_0]\nCargo=0,6,0\n"
                     "[Row1_1]\nCargo=0,0,0\n"));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    EXPECT_TRUE(Mentions(rig.errors, "Row0_1")) << (rig.errors.empty() ? "" : rig.errors.front().Text);
    EXPECT_EQ(WareHouse.GetPlace(WHPOS(0, 1, 1))->Cargo.Number, 6);
    for (int y = 0; y < 3; ++y)
        EXPECT_FALSE(WareHouse.GetPlace(WHPOS(1, y, 0))->IsFree()) << y;
    EXPECT_EQ(WareHouse.GetPlace(WHPOS(1, 0, 0))->Cargo.Number, UnknownCargoNumber);
}

TEST_F(SettingsFileTest, AStoredSizeOfAnotherWarehouseIsShown)
{
    rig.WriteIni(Ini("[Warehouse]\nSize=2,2,2\n[Row0_0]\nCargo=4,0\n[Row0_1]\nCargo=0,0\n[Row1_0]\nCargo=0,0\n"
                     "[Row1_1]\nCargo=0,0\n"));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    EXPECT_TRUE(Mentions(rig.errors, "2x2x2")) << (rig.errors.empty() ? "" : rig.errors.front().Text);
    EXPECT_TRUE(Mentions(rig.errors, "2x3x2"));
    EXPECT_EQ(WareHouse.GetPlace(WHPOS(0, 0, 0))->Cargo.Number, 4);
}

TEST_F(SettingsFileTest, DamageOfTheSizeAndOfTheListsIsNamedAtTheStart)
{
    // [Setup] Size of the fixture replaced by a negative one; a list item no number.
    std::string ini = Ini("[Warehouse]\nSize=12,3,2\n[Row0_0]\nCargo=4,zz,0\n");
    ini.replace(ini.find("Size=2,3,2"), 10, "Size=-2,3,2");
    rig.WriteIni(ini);
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    EXPECT_TRUE(Mentions(rig.errors, "Неверный размер склада в разделе [Setup] (-2,3,2), принят размер 12x3x2"))
        << (rig.errors.empty() ? "" : rig.errors.front().Text);
    EXPECT_TRUE(Mentions(rig.errors, "Row0_0 Cargo: zz"));
    EXPECT_EQ(WareHouse.GetPlace(WHPOS(0, 0, 0))->Cargo.Number, 4);
}

TEST_F(SettingsFileTest, APasswordThatCannotBeSealedIsToldAndLeavesTheFile)
{
    ASSERT_FALSE(Params().Password.empty());
    // A folder where the workstation key should be: it can be neither read nor made.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Folder() + "Vexa.key/keep")));
    rig.WriteIni(Ini());
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started()); // the password in memory still connects
    EXPECT_TRUE(Mentions(rig.errors, "Пароль базы данных в файле настроек не может быть защищён"))
        << (rig.errors.empty() ? "" : rig.errors.front().Text);
    EXPECT_EQ(rig.ReadIni().find("UserPassword=" + Params().Password), std::string::npos);
    rig.Destroy();
    EXPECT_EQ(rig.ReadIni().find("UserPassword=" + Params().Password), std::string::npos);
}

TEST_F(SettingsFileTest, TheStartRemovesTheTemporaryFilesOfEndedRuns)
{
    // A pid above the system's largest names no process.
    std::ifstream max("/proc/sys/kernel/pid_max");
    long pidMax = 0;
    ASSERT_TRUE(max >> pidMax);
    const std::string gone = std::to_string(pidMax + 1);
    rig.WriteIni(Ini());
    const std::string day = rig.Folder() + "History/2026/01/02/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(day)));
    const std::vector<std::string> stale = {rig.Folder() + "Vexa.ini.tmp" + gone + "_0",
                                            day + "10_00_00.his.tmp" + gone + "_4"};
    for (const std::string &name : stale)
        std::ofstream(name) << "half";
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    for (const std::string &name : stale)
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(name))) << name;
}

} // namespace
