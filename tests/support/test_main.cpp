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
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
