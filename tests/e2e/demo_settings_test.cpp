// The database settings the demo script writes: the password sealed under the data
// folder's key by the program itself, the file its owner's alone.

#include "base/ini_file.h"
#include "model/setup_params.h"
#include "support/temp_dir.h"

#include "../mainwindow/main_window_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <csignal>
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

// The program the demo starts carries no secret in its environment: the database password the
// test scripts export stays with them, and none of their variables reaches the program.
TEST(DemoSettings, TheStartedProgramGetsNoSecretThroughItsEnvironment)
{
    const QString source = qEnvironmentVariable("VEXA3_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "VEXA3_SOURCE_DIR is not set";
    const QString build = QCoreApplication::applicationDirPath() + "/..";
    if (!QFileInfo::exists(build + "/app/vexa3"))
        GTEST_SKIP() << "the program is not built";
    vexa3::test::TempDir dir;
    const std::string secret = "the-clear-Pa55word-of-the-server";
    QProcess sh;
    sh.setWorkingDirectory(build);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA3_TEST_PGPASSWORD", QString::fromStdString(secret)); // as scripts/pg.sh exports it
    env.insert("VEXA3_DATA_DIR", dir.qpath());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    sh.setProcessEnvironment(env);
    sh.start("bash", {"-c", "source \"$0/scripts/common.sh\" && source \"$0/scripts/demo.sh\" && vexa3_demo_run .",
                      source});
    ASSERT_TRUE(sh.waitForStarted(10000));
    // The program is the shell's child.
    const QString children = QString("/proc/%1/task/%1/children").arg(sh.processId());
    QString pid;
    std::string environ;
    const bool started = mainwindowtest::WaitUntil(
        [&] {
            QFile c(children);
            if (!c.open(QIODevice::ReadOnly))
                return false;
            pid = QString::fromLatin1(c.readAll()).trimmed().section(' ', 0, 0);
            if (pid.isEmpty())
                return false;
            QFile exe(QString("/proc/%1/exe").arg(pid));
            if (exe.symLinkTarget().endsWith("/app/vexa3") == false)
                return false;
            QFile e(QString("/proc/%1/environ").arg(pid));
            if (!e.open(QIODevice::ReadOnly))
                return false;
            environ = e.readAll().toStdString();
            return environ.find("VEXA3_DATA_DIR=") != std::string::npos;
        },
        20000);
    if (!pid.isEmpty())
        ::kill(pid.toInt(), SIGTERM);
    if (!sh.waitForFinished(20000)) {
        if (!pid.isEmpty())
            ::kill(pid.toInt(), SIGKILL);
        sh.kill();
        sh.waitForFinished(5000);
    }
    ASSERT_TRUE(started) << "the program did not start: " << sh.readAllStandardError().toStdString();
    EXPECT_EQ(environ.find(secret), std::string::npos);
    EXPECT_EQ(environ.find("VEXA3_TEST_"), std::string::npos);
}
