#include <clocale>
#include <cstdio>

#include <QApplication>
#include <QLocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vexa3");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_NUMERIC, "C");
    std::fprintf(stderr, "vexa3: the main window is not built yet\n");
    return 0;
}
