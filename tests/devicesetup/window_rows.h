#pragma once
// A set-up window's controls tried from a table: each row does what the engineer does (a
// menu item clicked, a key to the focused widget, a button clicked) and checks its effect
// on the window or on the requests that reached the device.
#include "base/prompt.h"
#include "support/drive_telegrams.h"
#include "support/user_input.h"
#include "support/wait_scale.h"
#include "support/x_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace devicesetuptest
{

// How long a row waits for what it looks for: each wait ends as soon as it is seen, and a
// loaded machine may take seconds to serve a menu, a request or a window.
constexpr int kWaitMs = 30000;

struct ControlRow {
    const char *what;
    std::function<void()> act;
    const char *counted; // the device command whose requests are counted before the act, or null
    std::function<bool(int before)> effect;
};

using RequestCount = std::function<int(const char *command)>;

// The acts one after another, up to the first fatal failure.
inline std::function<void()> Steps(std::vector<std::function<void()>> steps)
{
    return [steps] {
        for (const auto &step : steps) {
            step();
            if (::testing::Test::HasFatalFailure())
                return;
        }
    };
}

// The window's state holds right after the act.
inline std::function<bool(int)> Holds(std::function<bool()> done)
{
    return [done](int) { return done(); };
}

// The answer to a modal window as the engineer gives it: the window shown, each named box
// clicked into, emptied and typed with keys, then the named button clicked.
inline TScriptedPrompt::Reply Answered(std::vector<std::pair<const char *, QString>> typed,
                                       const char *button)
{
    return [typed, button](QDialog &d) {
        d.setResult(QDialog::Rejected);
        d.show();
        // The person makes the window the active one before typing into it (the window
        // manager may have given the focus to another window meanwhile).
        if (!vexa3::test::MakeActive(&d, vexa3::test::WindowWaitMs))
            return int(QDialog::Rejected);
        for (const auto &[name, text] : typed) {
            auto *edit = d.findChild<QLineEdit *>(name);
            EXPECT_NE(edit, nullptr) << name;
            if (edit == nullptr) {
                d.hide();
                return int(QDialog::Rejected);
            }
            vexa3::test::ClickOn(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        auto *ok = d.findChild<QAbstractButton *>(button);
        EXPECT_NE(ok, nullptr) << button;
        // A click begins with no button held: one still held from a menu worked before (its
        // release reached the menu) would take this click to the widget the menu came from.
        for (const Qt::MouseButton held : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (QGuiApplication::mouseButtons() & held)
                QTest::mouseRelease(d.windowHandle(), held, {}, QPoint(1, 1));
        if (ok != nullptr)
            vexa3::test::ClickOn(ok, Qt::LeftButton);
        QCoreApplication::processEvents();
        const int result = d.result();
        d.hide();
        return result;
    };
}

inline std::function<void()> MenuItem(QMenuBar *bar, QStringList path)
{
    return [bar, path] { ASSERT_TRUE(vexa3::test::ChooseInMenuBar(bar, path)); };
}

// The key goes to the focused control, or to the window when none has the focus; the
// window is made active first (a click on its title, as the engineer does), as it is again
// once a window a row opened is closed.
inline std::function<void()> KeyToFocus(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    return [window, key, mods] {
        if (!window->isActiveWindow())
            ASSERT_TRUE(vexa3::test::MakeActive(window, vexa3::test::WindowWaitMs));
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window, key, mods);
    };
}

// A right press on the place of the widget and the item of that text chosen in the pop-up
// menu it opens (a menu of the widget's actions runs its own event loop: the item is
// clicked from within it).
inline std::function<void()> ContextMenuItem(QWidget *widget, QString text, QPoint local = QPoint(-1, -1))
{
    return [widget, text, local] {
        bool chosen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu != nullptr && !chosen)
                chosen = vexa3::test::ChooseInMenu(menu, text);
        });
        poll.start(10);
        vexa3::test::PressOn(widget, Qt::RightButton, {}, local);
        ASSERT_TRUE(QTest::qWaitFor([&] { return chosen; }, vexa3::test::ScaledMs(kWaitMs)));
        poll.stop();
        vexa3::test::ReleaseOn(widget, Qt::RightButton, {}, local);
        QCoreApplication::processEvents();
    };
}

inline std::function<void()> ButtonClick(QPushButton *button)
{
    return [button] { QTest::mouseClick(button, Qt::LeftButton); };
}

// The command reached the device once more.
inline std::function<bool(int)> OneMore(RequestCount count, const char *command)
{
    return [count, command](int before) {
        if (QTest::qWaitFor([&] { return count(command) == before + 1; }, vexa3::test::ScaledMs(kWaitMs)))
            return true;
        // None means the window or the thread refused it; two or more, a resend.
        ADD_FAILURE() << command << " reached the device " << count(command) - before << " more times";
        return false;
    };
}

// A hand drive's telegrams as its device took them, in their order (DriveTelegrams).
using DriveLog = std::function<std::vector<vexa3::test::DRIVE_TELEGRAM>()>;

// The telegrams from the before'th on, and what they were.
inline std::vector<vexa3::test::DRIVE_TELEGRAM> TelegramsSince(const DriveLog &log, int before)
{
    std::vector<vexa3::test::DRIVE_TELEGRAM> all = log();
    all.erase(all.begin(), all.begin() + std::min<size_t>(static_cast<size_t>(std::max(before, 0)), all.size()));
    return all;
}

inline std::string TelegramsText(const std::vector<vexa3::test::DRIVE_TELEGRAM> &telegrams)
{
    std::ostringstream out;
    for (const vexa3::test::DRIVE_TELEGRAM &t : telegrams)
        out << (out.tellp() > 0 ? ", " : "")
            << (t.Run() ? "run " + std::to_string(t.Speed) : t.Stop() ? std::string("stop") : "control " + std::to_string(t.Control));
    return telegrams.empty() ? std::string("none") : out.str();
}

// A hand drive's run started by the act: exactly one run telegram reached the drive since,
// the way the control points (towards the lift or home: a speed below zero), and every other
// one is a stop (the run's own end, or a stop before it still being repeated until the drive
// was seen standing). ended: the run is waited for to end by a stop too, as a run towards an
// end position ends there by itself.
inline std::function<bool(int)> RunsOnce(DriveLog log, bool towards, bool ended)
{
    return [log, towards, ended](int before) {
        using vexa3::test::DRIVE_TELEGRAM;
        std::vector<DRIVE_TELEGRAM> sent;
        const bool seen = QTest::qWaitFor(
            [&] {
                sent = TelegramsSince(log, before);
                const auto run = std::find_if(sent.begin(), sent.end(), [](const DRIVE_TELEGRAM &t) { return t.Run(); });
                return run != sent.end() &&
                       (!ended || std::any_of(run, sent.end(), [](const DRIVE_TELEGRAM &t) { return t.Stop(); }));
            },
            vexa3::test::ScaledMs(kWaitMs));
        const auto runs = std::count_if(sent.begin(), sent.end(), [](const DRIVE_TELEGRAM &t) { return t.Run(); });
        const bool rest = std::all_of(sent.begin(), sent.end(), [](const DRIVE_TELEGRAM &t) { return t.Run() || t.Stop(); });
        const bool way = std::all_of(sent.begin(), sent.end(), [&](const DRIVE_TELEGRAM &t) {
            return !t.Run() || (towards ? t.Speed < 0 : t.Speed > 0);
        });
        if (seen && runs == 1 && rest && way)
            return true;
        ADD_FAILURE() << "the drive took " << TelegramsText(sent) << " (one run " << (towards ? "below" : "above")
                      << " zero" << (ended ? " and a stop after it" : "") << " expected, any other a stop)";
        return false;
    };
}

// A stop of a hand drive: at least one stop telegram reached the drive since the act and no
// run, and the device stands (stands(), read on the device itself).
inline std::function<bool(int)> StopsTheDrive(DriveLog log, std::function<bool()> stands)
{
    return [log, stands](int before) {
        using vexa3::test::DRIVE_TELEGRAM;
        std::vector<DRIVE_TELEGRAM> sent;
        const bool seen = QTest::qWaitFor(
            [&] {
                sent = TelegramsSince(log, before);
                return !sent.empty() && stands();
            },
            vexa3::test::ScaledMs(kWaitMs));
        if (seen && std::all_of(sent.begin(), sent.end(), [](const DRIVE_TELEGRAM &t) { return t.Stop(); }))
            return true;
        ADD_FAILURE() << "the drive took " << TelegramsText(sent) << (stands() ? "" : " and runs")
                      << " (stops only expected, and the drive standing)";
        return false;
    };
}

// A window of the owner's own is shown; every such window is closed for the next row.
inline std::function<bool(int)> OwnWindowShown(QWidget *owner)
{
    return [owner](int) {
        bool shown = false;
        for (QWidget *w : owner->findChildren<QWidget *>())
            if (w->isWindow() && w->isVisible() && qobject_cast<QMenu *>(w) == nullptr) {
                shown = true;
                w->close();
            }
        QCoreApplication::processEvents();
        return shown;
    };
}

// A window of the owner's own with that caption is shown; every such window is closed for
// the next row.
inline bool OwnWindowShownAs(QWidget *owner, const char *caption)
{
    bool found = false;
    for (QWidget *w : owner->findChildren<QWidget *>())
        found = found || (w->isWindow() && w->isVisible() && w->windowTitle() == QString::fromUtf8(caption));
    return OwnWindowShown(owner)(0) && found;
}

// A set-up window's database menu items in use: the flags exported into the table, all
// deleted, and imported back. table() and flags() give the stops and positions ("stop:pos,
// ..." by stop) of the table and of the window; count() the window's flags.
struct DatabaseMenus {
    QMenuBar *bar;
    QStringList exportItem, deleteItem, importItem;
    TScriptedPrompt *prompt;
    std::function<std::string()> table, flags;
    std::function<int()> count;
};

// "stop:pos,..." of a flag list in its order; stopOf gives a flag's stop.
template <class Flags, class StopOf> std::string StopsAndPositions(const Flags &flags, StopOf stopOf)
{
    std::string out;
    for (int i = 0; i < flags.Count(); ++i)
        out += (i > 0 ? "," : "") + std::to_string(stopOf(*flags.Get(i))) + ":" +
               std::to_string(flags.Get(i)->Pos);
    return out;
}

inline std::vector<ControlRow> DatabaseRows(const DatabaseMenus &m, const std::string &expected)
{
    auto yes = [m] { m.prompt->PushResult(QDialog::Accepted); };
    return {
        {"export into the database", Steps({yes, MenuItem(m.bar, m.exportItem)}), nullptr,
         Holds([m, expected] { return m.table() == expected; })},
        {"delete all flags", Steps({yes, MenuItem(m.bar, m.deleteItem)}), nullptr,
         Holds([m] { return m.count() == 0; })},
        {"import from the database", MenuItem(m.bar, m.importItem), nullptr,
         Holds([m, expected] { return m.flags() == expected; })},
    };
}

// Each row once the device is free for a command (free()).
inline void RunControlRows(const std::vector<ControlRow> &rows, const std::function<bool()> &free,
                           const RequestCount &count)
{
    for (const ControlRow &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(QTest::qWaitFor(free, vexa3::test::ScaledMs(kWaitMs)));
        const int before = row.counted != nullptr ? count(row.counted) : 0;
        row.act();
        // What a menu choice does runs once the menu's own loop has given back: as a person
        // sees it, a moment after the click.
        EXPECT_TRUE(QTest::qWaitFor([&] { return row.effect(before); }, vexa3::test::ScaledMs(kWaitMs)));
    }
}

} // namespace devicesetuptest
