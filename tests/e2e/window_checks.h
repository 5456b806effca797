#pragma once
// The checks of the window-fit net, on a screen of 1366 x 768 with a window manager's title
// bars: a window's frame lies on the screen, its caption and every text of it shows whole, no
// two controls overlap, a disabled control looks disabled, an owned window stays above its
// owner, and no control moves when a status text appears. Texts are measured with each
// control's own font, so the checks hold for any installed font.
#include "e2e_fixture.h"
#include "base/prompt.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>

class QLabel;
class QTabWidget;
class QWidget;

namespace windowfit
{

constexpr int ScreenWidth = 1366, ScreenHeight = 768;
extern const QRect Screen;

// A control's name for a message: its object name (or class) and its text.
std::string NameOf(QWidget *c);
std::string RectText(const QRect &r);
// Shown in `top`, and not a window of its own.
bool Shown(QWidget *c, QWidget *top);

// The window manager has framed the window and the program has done placing it: the frame
// and the client area the server has are the ones Qt has. False, with what was seen, when
// that does not come within the bound.
bool Placed(QWidget *w, std::string *seen = nullptr);
// The window's frame as the screen shows it: the window manager's (with its title bar), or
// Qt's offscreen.
QRect FrameOnScreen(QWidget *w);
// The title bar shows the caption whole, or the window shows it inside, whole.
void CheckCaption(QWidget *w, const std::string &what);
// The window's frame, with the window manager's title bar, lies on the screen; its caption
// stands whole.
void CheckFrame(QWidget *w, const std::string &what);

// Every label, button, column title, cell, list item and number shows its text whole.
void CheckTexts(QWidget *w, const std::string &what);
// No two shown siblings lie over one another.
void CheckOverlaps(QWidget *w, const std::string &what);
// Every floor frame of a floor view can be brought into sight.
void CheckFloors(QWidget *w, const std::string &what);
// A disabled control is drawn unlike itself enabled.
void CheckDisabledLook(QWidget *w, const std::string &what);
// The menus of the window's menu bar, opened by clicks: a disabled item looks disabled.
void CheckMenus(QWidget *w, const std::string &what);
// A window that belongs to another stays above it after a click on the owner.
void CheckAboveOwner(QWidget *owned, const std::string &what);

// The titles of the windows checked so far.
extern std::set<std::string> Checked;
// What a window shows now: its texts, overlaps, floors, disabled looks.
void CheckContents(QWidget *w, const std::string &what);
// Each tab of `tabs` clicked in turn as the user does, its contents checked.
void CheckTabs(QWidget *w, QTabWidget *tabs, const std::string &what);
// Every check of a window, on every tab of its tab controls.
void CheckWindow(QWidget *w, const std::string &what);

// Where every shown widget of a window stands on the screen (the window itself among them).
using Places = std::map<QWidget *, QRect>;
Places PlacesOf(QWidget *w);
// `act` (real events on the window) brings up `text`: it is waited for, and so is whatever
// else the act brings about in the window (pending(), if given, says what of it is not yet
// there, empty once all is: the status line showing the command's result, a count that
// started); then no shown control of the window has moved or
// changed its size, the window neither (the text's label stays inside the room the window
// kept it before); and the window, in the state the text shows, passes the frame and
// contents checks. The panels of a status line are no controls: they share the line out by
// their texts (each text whole), which the contents checks judge.
void CheckStatusText(QWidget *w, QLabel *text, const std::function<void()> &act, const std::string &what,
                     const std::function<std::string()> &pending = {});

// With $VEXA3_SHOTS_DIR set: the window, or the whole screen, pictured there under `name`.
void Picture(QWidget *w, const QString &name);
void PictureScreen(QWidget *main, const QString &name);

// Answers every modal window with `answer` while it is installed.
class TInspectPrompt : public TPrompt
{
public:
    explicit TInspectPrompt(std::function<int(QDialog &)> answer) : answer_(std::move(answer)), previous_(SetPrompt(this))
    {
    }
    ~TInspectPrompt() override { SetPrompt(previous_); }
    int Answer(QDialog &dialog) override { return answer_(dialog); }

private:
    std::function<int(QDialog &)> answer_;
    TPrompt *previous_;
};


// Maximised by the window manager, as the user maximises it.
void ShowMaximised(QWidget &w);

class WindowFitTest : public e2etest::ProgramTest
{
protected:
    // The skins shipped with the program, beside it as the installed program has them.
    void InstallSkins()
    {
        const QString skins = qEnvironmentVariable("VEXA3_SOURCE_DIR") + "/app/Skins/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Folder()) + "Skins"));
        for (const QString &name : QDir(skins).entryList({"*.skin"}, QDir::Files))
            QFile::copy(skins + name, QString::fromStdString(rig.Folder()) + "Skins/" + name);
    }

    // The demo, every page shown, the main window maximised as a window manager leaves
    // it under its title bar, the administrator logged on.
    TVexa3Main &OpenLoggedOn(const char *user = "Администратор", const char *password = "admin")
    {
        rig.WriteIni(DemoIni());
        InstallSkins();
        TVexa3Main &w = rig.Open();
        EXPECT_TRUE(w.Started());
        SetupParams.MoveZag = true; // every page shown
        w.ApplyFeatureVisibility();
        ShowMaximised(w);
        mainwindowtest::LogOn(w, user, password);
        EXPECT_EQ(w.CurrentUserName, user);
        return w;
    }
};

} // namespace windowfit
