// The program itself with a driver of its windows for the way-out tests: the same start, event
// loop and ends as the program, plus commands read from standard input that act on the
// windows with real mouse and key events, where a user could act. Replies go to standard
// output as lines "RIG <reply>".
//
//   logon <user> <password>  the user chosen in the list, the password typed
//   click <name>             a click on the named control (refused under a modal window)
//   press <name>             the mouse button pressed on it and held
//   wait <name>              replies once a window of that name is shown
//   gone <name>              replies once no window of that name is shown
//   winid <name>             the X window of the shown window of that name
//   windows                  the names of the shown windows
#include "mainwindow/logon_panel.h"
#include "mainwindow/main_window.h"
#include "mainwindow/program.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
void Reply(const QString &text)
{
    std::printf("RIG %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

QWidget *ShownWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

// The shown control of that name, in the windows a user can reach now.
QWidget *Control(const QString &name, bool *blocked)
{
    *blocked = false;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QWidget *w = top->objectName() == name ? top : top->findChild<QWidget *>(name);
        if (!w || !w->isVisible())
            continue;
        QWidget *modal = QApplication::activeModalWidget();
        for (QWidget *p = w->window(); modal && p; p = p->parentWidget())
            if (p == modal) {
                modal = nullptr;
                break;
            }
        if (modal) {
            *blocked = true;
            continue;
        }
        return w;
    }
    return nullptr;
}

class TDriver : public QObject
{
public:
    // A child of the main window: it goes with the window, before the application object.
    explicit TDriver(TVexa3Main &main)
        : QObject(&main), main_(main), notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
        qApp->installEventFilter(this);
        Reply("ready");
    }

protected:
    // What a close box did, on the error output (read when a test fails).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            std::fprintf(stderr, "close event: %s\n", watched->objectName().toUtf8().constData());
        return false;
    }

private:
    void Read()
    {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier_.setEnabled(false);
            return;
        }
        input_.append(buf, static_cast<size_t>(n));
        for (size_t eol; (eol = input_.find('\n')) != std::string::npos;) {
            const QString line = QString::fromUtf8(input_.substr(0, eol).c_str()).trimmed();
            input_.erase(0, eol + 1);
            // Out of this handler: a click may open a modal window whose loop runs inside it.
            QTimer::singleShot(0, this, [this, line] { Run(line); });
        }
    }

    void Run(const QString &line)
    {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        const QString verb = words[0], arg = words.value(1);
        if (verb == "logon") {
            TLogonPanel &logon = *main_.LogonPanel;
            logon.DBLookupComboboxEh1->setCurrentIndex(logon.DBLookupComboboxEh1->findText(arg));
            logon.sEdit1->setFocus();
            QTest::keyClicks(logon.sEdit1, words.value(2));
            QTest::keyClick(logon.sEdit1, Qt::Key_Return);
            Reply(main_.CurrentUserName.empty() ? "logon failed" : "logon ok");
        } else if (verb == "click" || verb == "press") {
            bool blocked = false;
            QWidget *w = Control(arg, &blocked);
            if (!w) {
                Reply(blocked ? "blocked " + arg : "missing " + arg);
                return;
            }
            Reply(verb + " " + arg);
            const QPoint at = w->rect().center();
            if (verb == "press")
                QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
            else
                QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
        } else if (verb == "wait" || verb == "gone") {
            Wait(arg, verb == "gone", 0);
        } else if (verb == "winid") {
            QWidget *w = ShownWindow(arg);
            Reply(w ? "winid " + QString::number(w->winId()) : "missing " + arg);
        } else if (verb == "windows") {
            QStringList names;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    names << w->objectName();
            names.sort();
            Reply("windows " + names.join(' '));
        } else {
            Reply("unknown " + verb);
        }
    }

    void Wait(const QString &name, bool gone, int tries)
    {
        if ((ShownWindow(name) != nullptr) != gone) {
            Reply((gone ? "gone " : "shown ") + name);
            return;
        }
        if (tries > 400) {
            Reply((gone ? "still shown " : "missing ") + name);
            return;
        }
        QTimer::singleShot(50, this, [this, name, gone, tries] { Wait(name, gone, tries + 1); });
    }

    TVexa3Main &main_;
    QSocketNotifier notifier_;
    std::string input_;
};
} // namespace

int main(int argc, char **argv)
{
    return RunProgram(argc, argv, [](TVexa3Main &main) { new TDriver(main); });
}
