// The program: one running instance per data folder, the main window, the event loop, and
// every way out of it (the window's close, a stop signal, the loss of the display).
#include "base/data_folder.h"
#include "base/message_box.h"
#include "base/qt_translations.h"
#include "base/sound_thread.h"
#include "mainwindow/main_window.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/stop_signals.h"
#include "model/password_box.h"

#include <QApplication>
#include <QLocale>
#include <clocale>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

int main(int argc, char **argv)
{
    // For set-up scripts: seal a database password (stdin) under a workstation key.
    if (argc == 3 && std::string_view(argv[1]) == "--seal-password")
        return SealPasswordTool(argv[2], std::cin, std::cout, std::cerr);
    QApplication app(argc, argv);
    // Numbers in files are written and read in the C convention whatever the
    // machine's locale; numbers on screen follow the Russian one.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QApplication::setApplicationName("Vexa3");
    InstallQtTranslations(app);

    // A second start shows the running window and ends, without a message.
    TSingleInstance guard(QString::fromStdString(GetDataFolder("Vexa3")));
    if (!guard.TryAcquire()) {
        guard.AskRunningToRaise();
        return 0;
    }

    try {
        // Stopped from outside (SIGTERM, SIGINT, SIGHUP): closed like the window without
        // asking anybody, the state kept; during a cargo operation the running step is
        // stopped and the close waits for its end.
        std::unique_ptr<TVexa3Main> window;
        bool stopRequested = false;
        TStopSignals stop([&](int) {
            stopRequested = true;
            if (window && window->Started())
                window->CloseOnSignal();
        });
        // The display gone: everything ends here and now, nothing returns to Qt.
        OnDisplayLost([&] {
            if (window && window->Started())
                window->EndWithoutDisplay();
            DestroySoundThread();
        });
        // A later start raises the window, or the database settings while they are asked.
        guard.OnRaiseRequest = [&window] {
            if (window && window->Started())
                window->RaiseFromSecondStart();
            else if (QWidget *modal = QApplication::activeModalWidget()) {
                modal->raise();
                modal->activateWindow();
            }
        };
        window = std::make_unique<TVexa3Main>();
        if (window->Started()) {
            if (stopRequested)
                window->EndUnattended();
            else {
                window->show();
                app.exec();
            }
            // Ended by a stop while a modal window's loop ran: every loop has returned now,
            // so nothing runs any more that uses what the close frees.
            if (!window->Closed())
                window->FormClose();
        }
        window.reset();
    } catch (const std::exception &e) {
        ShowErrorBox(nullptr, e.what(), "Ошибка");
    } catch (...) {
        ShowErrorBox(nullptr, "", "Ошибка");
    }
    OnDisplayLost({});
    // The sound thread is joined before the application object goes.
    DestroySoundThread();
    return 0;
}
