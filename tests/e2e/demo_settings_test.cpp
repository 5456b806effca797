// The database settings the demo script writes: the password sealed under the data
// folder's key by the program itself, the file its owner's alone.

#include "base/ini_file.h"
#include "model/setup_params.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QProcess>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

TEST(DemoSettings, TheDatabasePasswordIsWrittenSealed)
{
    const QString source = qEnvironmentVariable("VEXA3_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "VEXA3_SOURCE_DIR is not set";
    vexa3::test::TempDir dir;
    const std::string clear = "demo-Pa55word";
    ASSERT_EQ(::mkdir((dir.path() + "pg").c_str(), 0700), 0);
    std::ofstream(dir.path() + "pg/password") << clear;
    const std::string ini = dir.path() + "data/Vexa.ini";

    QProcess sh;
    sh.setWorkingDirectory(QCoreApplication::applicationDirPath() + "/..");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA3_PG_STATE", QString::fromStdString(dir.path() + "pg"));
    env.insert("VEXA3_PG_PORT", "5999");
    sh.setProcessEnvironment(env);
    sh.start("bash", {"-c",
                      "source \"$0/scripts/common.sh\" && source \"$0/scripts/pg.sh\" && "
                      "source \"$0/scripts/demo.sh\" && vexa3_demo_point_settings . \"$1\"",
                      source, QString::fromStdString(ini)});
    ASSERT_TRUE(sh.waitForFinished(30000));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    std::stringstream text;
    text << std::ifstream(ini, std::ios::binary).rdbuf();
    EXPECT_EQ(text.str().find(clear), std::string::npos);
    EXPECT_NE(text.str().find("UserPassword=enc1:"), std::string::npos);
    struct stat st {
    };
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TFastIniFile file(ini);
    SETUP_PARAMS s;
    s.KeyFile = dir.path() + "data/Vexa.key";
    s.Load(file);
    EXPECT_FALSE(s.Db.PasswordUnreadable) << s.Db.PasswordError;
    EXPECT_EQ(s.Db.UserPassword, clear);
    EXPECT_EQ(s.Db.Port, 5999);
}
