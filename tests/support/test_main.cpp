#include <clocale>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLocale>
#include <gtest/gtest.h>

#if VEXA3_TEST_SCREEN
#include "support/test_screen.h"
#endif

// Every test program starts like the real one: an application object, Russian number
// formatting, and C numeric parsing. A program that shows windows shows them as a
// workstation does, on an X server of its own with a window manager (started here and
// ended when the program ends); one of pure logic runs on the offscreen platform.
int main(int argc, char **argv)
{
    // Run by hand (to rerun or debug one failing test) a program gets what ctest gives it.
    if (qEnvironmentVariableIsEmpty("VEXA3_SOURCE_DIR"))
        qputenv("VEXA3_SOURCE_DIR", VEXA3_BUILD_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("VEXA3_BINARY_DIR"))
        qputenv("VEXA3_BINARY_DIR", VEXA3_BUILD_BINARY_DIR);
    ::testing::InitGoogleTest(&argc, argv);
#if VEXA3_TEST_SCREEN
    vexa3::test::TTestScreen screen;
    if (!screen.Start()) {
        std::fprintf(stderr, "no screen for the windows: %s\n", screen.Error.c_str());
        return 1;
    }
    qputenv("DISPLAY", screen.Display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    qunsetenv("WAYLAND_DISPLAY");
    // A session's folder of its own for what the platform keeps there, gone at the end.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vexa3-runtime-XXXXXX");
        if (runtime->isValid()) {
            QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", runtime->path().toLocal8Bit());
        }
    }
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    int result = 0;
    {
        QApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::setlocale(LC_NUMERIC, "C");
        result = RUN_ALL_TESTS();
    }
    return result;
}
