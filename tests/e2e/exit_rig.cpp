// A driver of the program's windows for the way-out tests, loaded into the program itself as
// a Qt plugin (QT_QPA_GENERIC_PLUGINS=exitrig): the program runs as it ships, and the driver
// reads commands from standard input and acts on the windows with real mouse and key events,
// where a user could act. Replies go to standard output as lines "RIG <reply>"; what the
// windows did goes to the error output, read when a test fails.
//
//   logon <user> <password>  the user chosen in the list, the password typed
//   click <name>             a click on the named control (refused under a modal window)
//   wait <name>              replies once a window of that name is shown
//   gone <name>              replies once no window of that name is shown
//   ready <name>             replies once the named control can be clicked (shown, enabled)
//   is <name>                at once: "enabled", "disabled", "blocked" or "missing"
//   winid <name>             the X window of the shown window of that name, once it is on
//                            the screen the way a window manager would show it to a user
//   windows                  the names of the shown windows
//   texts <name>             what the shown window of that name says (its labels' texts)
//   text <name>              the text the named label or edit shows
//   tab <name>               a click on the tab of the named page
//   key <name> <key>         a key (as QKeySequence names it, "F6") pressed in the shown window
//                            of that name once it is the active window, where its focus is
//                            (refused under a modal window)
//   where <name>             the part of the named window or control a user sees on the
//                            screen (inside what it sits in): "where <x> <y> <w> <h>"
//
// A control's name may be a path "<outer>/<name>": the control of that name inside the named
// one (a name many controls share, such as each flag's label).
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <xcb/xcb.h>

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

// The widget of that name (or path "<outer>/<name>") in a window, the window itself included.
QWidget *Named(QWidget *top, const QString &name)
{
    const QStringList parts = name.split('/');
    QWidget *w = top->objectName() == parts[0] ? top : top->findChild<QWidget *>(parts[0]);
    for (qsizetype i = 1; w && i < parts.size(); ++i)
        w = w->findChild<QWidget *>(parts[i]);
    return w;
}

// The shown control of that name, in the windows a user can reach now.
QWidget *Control(const QString &name, bool *blocked)
{
    *blocked = false;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QWidget *w = Named(top, name);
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

class TDriver : public QObject, public QAbstractNativeEventFilter
{
public:
    // Made while the application object is built: the driver starts once the loop runs.
    TDriver()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                notifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
                connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
                qApp->installEventFilter(this);
                qApp->installNativeEventFilter(this);
                WaitForMainWindow();
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            std::fprintf(stderr, "close event: %s\n", watched->objectName().toUtf8().constData());
        return false;
    }

    // The window system's messages to the program's windows, as the program takes them.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(ev);
            std::fprintf(stderr, "client message to %u: %u %u\n", static_cast<unsigned>(message->window),
                         static_cast<unsigned>(message->type), static_cast<unsigned>(message->data.data32[0]));
        }
        return false;
    }

private:
    void WaitForMainWindow()
    {
        if (QWidget *w = ShownWindow("Vexa3Main"); w && w->windowHandle() && w->windowHandle()->isExposed()) {
            Reply("ready");
            return;
        }
        QTimer::singleShot(20, this, [this] { WaitForMainWindow(); });
    }

    void Read()
    {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            notifier_->setEnabled(false);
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
            Logon(arg, words.value(2));
        } else if (verb == "click") {
            bool blocked = false;
            QWidget *w = Control(arg, &blocked);
            if (!w) {
                Reply(blocked ? "blocked " + arg : "missing " + arg);
                return;
            }
            Reply("click " + arg);
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        } else if (verb == "wait" || verb == "gone" || verb == "ready" || verb == "winid") {
            Wait(verb, arg, 0);
        } else if (verb == "is") {
            bool blocked = false;
            QWidget *w = Control(arg, &blocked);
            Reply(w ? (w->isEnabled() ? "enabled" : "disabled") : blocked ? "blocked" : "missing");
        } else if (verb == "tab") {
            bool blocked = false;
            QWidget *page = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->isVisible() && (page = top->findChild<QWidget *>(arg)))
                    break;
            QTabWidget *tabs = nullptr;
            for (QWidget *p = page ? page->parentWidget() : nullptr; p && !tabs; p = p->parentWidget())
                tabs = qobject_cast<QTabWidget *>(p);
            QTabBar *bar = tabs ? tabs->tabBar() : nullptr;
            const bool reachable = bar && bar->isVisible() && Control(bar->window()->objectName(), &blocked);
            if (!reachable) {
                Reply(blocked ? "blocked " + arg : "missing " + arg);
                return;
            }
            Reply("tab " + arg);
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tabs->indexOf(page)).center());
        } else if (verb == "key") {
            Key(arg, QKeySequence(words.value(2)), 0);
        } else if (verb == "text") {
            bool blocked = false;
            QWidget *w = Control(arg, &blocked);
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                Reply("text " + edit->text());
            else if (auto *label = qobject_cast<QLabel *>(w))
                Reply("text " + label->text());
            else
                Reply("missing " + arg);
        } else if (verb == "texts") {
            QStringList texts;
            if (QWidget *w = ShownWindow(arg))
                for (QLabel *l : w->findChildren<QLabel *>())
                    if (l->isVisible() && !l->text().isEmpty())
                        texts << l->text().replace('\n', ' ');
            Reply("texts " + texts.join(" | "));
        } else if (verb == "where") {
            // Any shown widget, under a modal window or not: asking where it is touches nothing.
            QWidget *w = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                QWidget *named = top->isVisible() ? Named(top, arg) : nullptr;
                if (named && named->isVisible()) {
                    w = named;
                    break;
                }
            }
            if (!w) {
                Reply("missing " + arg);
                return;
            }
            // The widget cut by everything it sits in, up to its window (a scroll area's view of
            // it among them).
            QRect seen = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
            for (QWidget *p = w->isWindow() ? nullptr : w->parentWidget(); p;
                 p = p->isWindow() ? nullptr : p->parentWidget())
                seen &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
            Reply(QString("where %1 %2 %3 %4")
                      .arg(seen.x())
                      .arg(seen.y())
                      .arg(seen.width())
                      .arg(seen.height()));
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

    // A key goes where the keyboard's focus is: it is pressed once the window is the active one
    // (a window that has just appeared, or whose question has just closed, may not be yet).
    void Key(const QString &name, const QKeySequence &key, int tries)
    {
        bool blocked = false;
        QWidget *w = Control(name, &blocked);
        if (!w || !w->isWindow() || !w->windowHandle() || key.isEmpty()) {
            Reply(blocked ? "blocked " + name : "missing " + name);
            return;
        }
        if (QApplication::activeWindow() != w) {
            if (tries > 600)
                Reply("inactive " + name);
            else
                QTimer::singleShot(50, this, [this, name, key, tries] { Key(name, key, tries + 1); });
            return;
        }
        Reply("key " + name);
        // Through the window system's path, as a keyboard's key comes: the window's shortcuts
        // see it.
        QTest::keyClick(w->windowHandle(), key[0].key(), key[0].keyboardModifiers());
    }

    void Logon(const QString &user, const QString &password)
    {
        QWidget *main = ShownWindow("Vexa3Main");
        auto *users = main ? main->findChild<QComboBox *>("DBLookupComboboxEh1") : nullptr;
        auto *edit = main ? main->findChild<QLineEdit *>("sEdit1") : nullptr;
        QWidget *buttons = main ? main->findChild<QWidget *>("sPanelButtons") : nullptr;
        if (!users || !edit || !buttons) {
            Reply("logon failed: no log-on panel");
            return;
        }
        users->setCurrentIndex(users->findText(user));
        edit->setFocus();
        QTest::keyClicks(edit, password);
        QTest::keyClick(edit, Qt::Key_Return);
        // The window's buttons appear for a user who is logged on.
        Reply(buttons->isVisible() ? "logon ok" : "logon failed");
    }

    // Whether what the verb waits for holds now.
    static bool Holds(const QString &verb, const QString &name)
    {
        if (verb == "wait")
            return ShownWindow(name) != nullptr;
        if (verb == "gone")
            return ShownWindow(name) == nullptr;
        if (verb == "ready") {
            bool blocked = false;
            QWidget *w = Control(name, &blocked);
            return w && w->isEnabled();
        }
        // A window manager draws the close box of a window once the window is mapped on the
        // screen, and the user sees the window only once it is exposed there.
        QWidget *w = ShownWindow(name);
        return w && w->windowHandle() && w->windowHandle()->isExposed();
    }

    void Wait(const QString &verb, const QString &name, int tries)
    {
        if (Holds(verb, name)) {
            if (verb == "winid")
                Reply("winid " + QString::number(ShownWindow(name)->winId()));
            else
                Reply((verb == "wait" ? "shown " : verb == "gone" ? "gone " : "ready ") + name);
            return;
        }
        if (tries > 600) {
            Reply((verb == "gone" ? "still shown " : "missing ") + name);
            return;
        }
        QTimer::singleShot(50, this, [this, verb, name, tries] { Wait(verb, name, tries + 1); });
    }

    std::unique_ptr<QSocketNotifier> notifier_;
    std::string input_;
};
} // namespace

class TExitRigPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "exit_rig.json")
public:
    QObject *create(const QString &key, const QString &) override
    {
        return key.compare("exitrig", Qt::CaseInsensitive) == 0 ? new TDriver : nullptr;
    }
};

#include "exit_rig.moc"
