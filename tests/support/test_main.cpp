#include <clocale>

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

// Every test program starts like the real one: an application object on the
// offscreen platform, Russian number formatting, and C numeric parsing.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Run by hand (to rerun or debug one failing test) a program gets what ctest gives it.
    if (qEnvironmentVariableIsEmpty("VEXA3_SOURCE_DIR"))
        qputenv("VEXA3_SOURCE_DIR", VEXA3_BUILD_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("VEXA3_BINARY_DIR"))
        qputenv("VEXA3_BINARY_DIR", VEXA3_BUILD_BINARY_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
