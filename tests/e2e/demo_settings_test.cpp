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
#include <unistd.h>

// Seals a known password through the demo script's own shell function, then reads the settings
// back with the program's loader, so script and program have to agree on the key and the format.
// The later tests drive the scripts through bash in the same way, with the source tree taken from
// VEXA3_SOURCE_DIR, and judge them by exit code, error output, the files left behind and the
// environment of the started process.
TEST(DemoSettings, TheDatabasePasswordIsWrittenSealed)
{
    const QString source = qEnvironmentVariable("VEXA3_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "VEXA3_SOURCE_DIR is not set";
    vexa3::test::TempDir dir;
    const std::string clear = "demo-Pa55word";
    ASSERT_EQ(::mkdir((dir.path() + "pg").c_str(), 0700), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script can read it.
    std::ofstream(dir.path() + "pg/password") << clear;
    const std::string ini = dir.path() + "data/Vexa.ini";

    QProcess sh;
    // The build folder is one level above the test binary's folder. The script receives it as ".",
    // so the working directory has to be set before the start.
    sh.setWorkingDirectory(QCoreApplication::applicationDirPath() + "/..");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA3_PG_STATE", QString::fromStdString(dir.path() + "pg"));
    env.insert("VEXA3_PG_PORT", "5999");
    sh.setProcessEnvironment(env);
    // After "-c" and its command text, bash takes the next argument as $0 and the one after it as
    // $1. Here $0 is the source tree and $1 the ini path, which keeps spaces in either path out of
    // the command text.
    sh.start("bash", {"-c",
                      "source \"$0/scripts/common.sh\" && source \"$0/scripts/pg.sh\" && "
                      "source \"$0/scripts/demo.sh\" && vexa3_demo_point_settings . \"$1\"",
                      source, QString::fromStdString(ini)});
    ASSERT_TRUE(sh.waitForFinished(30000));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    std::stringstream text;
    text << std::ifstream(ini, std::ios::binary).rdbuf();
    // The raw file is searched before anything is loaded, since the loader returns the password in
    // clear either way.
    EXPECT_EQ(text.str().find(clear), std::string::npos);
    EXPECT_NE(text.str().find("UserPassword=enc1:"), std::string::npos);
    struct stat st {
    };
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. A file readable by others, such
    // as 0644, fails here.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    TFastIniFile file(ini);
    SETUP_PARAMS s;
    // The key path is set before Load, because the sealed password can be opened only with the key
    // that sealed it.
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
    // A build without the program skips this test instead of failing it.
    if (!QFileInfo::exists(build + "/app/vexa3"))
        GTEST_SKIP() << "the program is not built";
    vexa3::test::TempDir dir;
    const std::string secret = "the-clear-Pa55word-of-the-server";
    QProcess sh;
    sh.setWorkingDirectory(build);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VEXA3_TEST_PGPASSWORD", QString::fromStdString(secret)); // as scripts/pg.sh exports it
    env.insert("VEXA3_DATA_DIR", dir.qpath());
    // Qt's offscreen platform lets the program run where there is no display.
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
            // The kernel lists the child process ids separated by spaces; the first one is taken.
            pid = QString::fromLatin1(c.readAll()).trimmed().section(' ', 0, 0);
            if (pid.isEmpty())
                return false;
            // Between fork and exec the child is still bash with the shell's environment, which
            // holds the secret. Waiting until the exe link names the program keeps that
            // environment from being judged by mistake.
            QFile exe(QString("/proc/%1/exe").arg(pid));
            if (exe.symLinkTarget().endsWith("/app/vexa3") == false)
                return false;
            QFile e(QString("/proc/%1/environ").arg(pid));
            if (!e.open(QIODevice::ReadOnly))
                return false;
            environ = e.readAll().toStdString();
            // An empty or early read would pass the checks for absent text below, so the read
            // counts only once a variable known to reach the program is in it.
            return environ.find("VEXA3_DATA_DIR=") != std::string::npos;
        },
        20000);
    // The program is asked to end first, so that the waiting shell can finish by itself; both are
    // killed only if that takes over 20 seconds.
    if (!pid.isEmpty())
        ::kill(pid.toInt(), SIGTERM);
    if (!sh.waitForFinished(20000)) {
        if (!pid.isEmpty())
            ::kill(pid.toInt(), SIGKILL);
        sh.kill();
        sh.waitForFinished(5000);
    }
    // This assertion comes after the clean-up because it leaves the test at once, and a failed
    // start would otherwise leave processes running. The environment was copied earlier, so it can
    // still be checked.
    ASSERT_TRUE(started) << "the program did not start: " << sh.readAllStandardError().toStdString();
    EXPECT_EQ(environ.find(secret), std::string::npos);
    EXPECT_EQ(environ.find("VEXA3_TEST_"), std::string::npos);
}

// run.sh in a session without a display says so at once, before it installs, builds or starts
// anything.
TEST(DemoScript, WithoutADisplayRunShSaysSoAtOnce)
{
    const QString source = qEnvironmentVariable("VEXA3_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "VEXA3_SOURCE_DIR is not set";
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the test's own session, which may have a display or name a Qt platform,
    // so all three variables are removed.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    sh.setProcessEnvironment(env);
    sh.start("bash", {source + "/run.sh"});
    ASSERT_TRUE(sh.waitForFinished(30000));
    const std::string err = sh.readAllStandardError().toStdString();
    EXPECT_EQ(sh.exitCode(), 1) << err;
    EXPECT_NE(err.find("run.sh: the demo needs a graphical display"), std::string::npos) << err;
    // Nothing was done before the message ("== " starts every step's note).
    EXPECT_EQ(err.find("== "), std::string::npos) << err;
}

// "./run.sh --reset" forgets the demo's database cluster and data folder, so the next start
// makes them as the first run did; while the demo's database server runs it refuses and
// removes nothing.
TEST(DemoScript, TheResetRemovesTheDemosDatabaseAndDataFolderUnlessItRuns)
{
    const QString source = qEnvironmentVariable("VEXA3_SOURCE_DIR");
    ASSERT_FALSE(source.isEmpty()) << "VEXA3_SOURCE_DIR is not set";
    vexa3::test::TempDir dir;
    const std::string pg = dir.path() + "pg-demo", data = dir.path() + "demo-data/";
    ASSERT_EQ(::mkdir(pg.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((pg + "/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
    std::ofstream(data + "Vexa.ini") << "[Setup]\n";
    // Returns the exit code with the error text, so that the refused and the accepted reset run
    // exactly the same command.
    auto reset = [&] {
        QProcess sh;
        sh.start("bash", {"-c",
                          "source \"$0/scripts/common.sh\" && source \"$0/scripts/demo.sh\" && "
                          "vexa3_demo_reset \"$1\" \"$2\"",
                          source, QString::fromStdString(pg), QString::fromStdString(data)});
        EXPECT_TRUE(sh.waitForFinished(30000));
        return std::make_pair(sh.exitCode(), sh.readAllStandardError().toStdString());
    };
    // A live server: this test's own process stands in for its postmaster.
    std::ofstream(pg + "/data/postmaster.pid") << ::getpid() << "\n";
    // The process id in the file belongs to a running process, so the reset has to refuse with
    // exit code 1 and leave both folders in place.
    const auto [refused, told] = reset();
    EXPECT_EQ(refused, 1);
    EXPECT_NE(told.find("close the demo first"), std::string::npos) << told;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(data + "Vexa.ini")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(pg)));

    // Only the pid file changes between the two calls, so the different outcome comes from it
    // alone.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(pg + "/data/postmaster.pid")));
    const auto [done, said] = reset();
    EXPECT_EQ(done, 0) << said;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(pg)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(data)));
}
