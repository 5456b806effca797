// The program vexa3-ctlsim: starts from a settings file, answers, stops on SIGTERM.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <fstream>

#include "ctlsim/sim_frame.h"
#include "sim_fixture.h"
#include "support/temp_dir.h"

// Runs the built program as a child process with a settings file, asks it for the gripper's pallet
// over UDP and ends it with SIGTERM.
TEST(SimProgram, ServesTheSettingsFilesWarehouse)
{
    const QString exe = qEnvironmentVariable("VEXA3_BINARY_DIR") + "/tools/ctlsim/vexa3-ctlsim";
    // Without the environment variable the path does not exist and the test is skipped, not
    // failed.
    if (!QFileInfo::exists(exe)) GTEST_SKIP() << "run under ctest, after the whole build";
    vexa3::test::TempDir dir;
    const std::string ini = dir.path() + "Vexa.ini";
    std::ofstream(ini) << "[Connection]\r\nType=1\r\nIpAdrLift=127.0.0.53\r\nIpAdrNosit=127.0.0.53\r\n"
                          "IpAdrZahvat=127.0.0.53\r\n[Warehouse]\r\nZahvatCargoNumber=42\r\n";
    QProcess p;
    // Port 0 lets the system pick a free port, so the real one has to be read from the program's
    // output.
    p.start(exe, {"--ini", QString::fromStdString(ini), "--port", "0"});
    ASSERT_TRUE(p.waitForStarted(5000)) << exe.toStdString();
    QString banner;
    // Waits up to 50 times 100 ms for a whole line.
    for (int i = 0; i < 50 && !banner.contains('\n'); ++i) {
        p.waitForReadyRead(100);
        banner += QString::fromUtf8(p.readAllStandardOutput());
    }
    const auto m = QRegularExpression("port (\\d+)").match(banner);
    ASSERT_TRUE(m.hasMatch()) << banner.toStdString();
    simtest::UdpClient c("127.0.0.53", uint16_t(m.captured(1).toUInt())); // one shared socket
    c.Send(ctlsim::BuildRequest(2, "READ", "CARGO") + "\r");
    // The 19 characters end before the sum.
    EXPECT_EQ(c.Receive(2000).substr(0, 19), "*2:ZAHVAT:CARGO=42:");
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
    // The output read earlier is gone from the process buffer, so both parts are joined.
    const QString log = banner + QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(log.contains("< &2:READ:CARGO:")) << log.toStdString();
}
