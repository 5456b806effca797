// The set-up bar on its own: which buttons show, what the hardware buttons ask
// first, where each window is owned, the rights switch, the skin chooser's list.
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "mainwindow/form_skin_select.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/skin_manager.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using vexa3::test::TempDir;

namespace
{

// Writes one skin file with default text that a test can replace. The QFile closes as it leaves
// scope, so the bytes are on disk on return. A failed open ends just this helper, since
// ASSERT_TRUE returns from the function it stands in; the test is marked failed but its body goes
// on.
void Touch(const QString &path, const QByteArray &text = "[Skin]\r\nStyle=Fusion\r\n")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Builds one bar on a page that is never shown, with a host whose callbacks append to calls. A
// test compares the whole vector, so a missing call, an extra one or a wrong order all fail.
class SetupBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        skins.ApplyToApplication = false;
        TSetupBarHost host;
        // The callback reads hardware at the moment it is asked, so a test can flip the flag
        // between two clicks on the same bar.
        host.CanControlHardware = [this] {
            calls.push_back("hardware?");
            return hardware;
        };
        host.ShowWarehouseView = [this] { calls.push_back("view"); };
        host.SaveSettingsFile = [this] { calls.push_back("save"); };
        host.Skins = &skins;
        // This folder is never created. The bar's skin chooser therefore finds no fallback, and a
        // test that wants skins has to point the manager at a folder itself.
        host.SkinFallbacks = {dir.path() + "no-fallback"};
        bar = new TFrameSetup(&page, std::move(host));
    }
    // Openers are registered by button name outside the bar and outlive it. Those made by Recorder
    // hold a pointer to this fixture, so they are taken out here before the fixture dies;
    // otherwise the next test would start with buttons showing and openers that write into a
    // destroyed object.
    void TearDown() override
    {
        for (const char *b : {"sBitBtnLift", "sBitBtnNositel", "sBitBtnHist", "sBitBtnAlg"})
            SetSetupWindowOpener(b, {});
        SetWarehouseSetupWindow({});
    }
    // An opener that records its button and owner.
    TSetupWindowOpener Recorder(const std::string &name)
    {
        return [this, name](QWidget *owner) {
            calls.push_back(name);
            owners.push_back(owner);
        };
    }

    TempDir dir;
    TSkinManager skins;
    // Declared after skins, so it is destroyed first and takes its child, the bar, with it. The
    // bar's host keeps a pointer to skins, which must still be alive at that point.
    QWidget page;
    TFrameSetup *bar = nullptr;
    bool hardware = true;
    std::vector<std::string> calls;
    std::vector<QWidget *> owners;
};

TEST_F(SetupBar, TwelveButtonsInThreeRowsOfFour)
{
    // The array fixes the reading order: the first index is the row and the second the column,
    // matching ys and xs below.
    const QToolButton *grid[3][4] = {
        {bar->sBitBtnMainSetup, bar->sBitBtnDb, bar->sBitBtnSkin, bar->sBitBtnAbout},
        {bar->sBitBtnLift, bar->sBitBtnNositel, bar->sBitBtnZahvat, bar->sBitBtnRaspak},
        {bar->sBitBtnPult, bar->sBitBtnRevision, bar->sBitBtnHist, bar->sBitBtnAlg}};
    // The positions are listed and not computed because the steps are uneven: columns advance by
    // 192, 192 and 188 pixels, rows by 197 and 196. With buttons 161 wide, the gaps across are 31,
    // 31 and 27.
    const int xs[4] = {40, 232, 424, 612}, ys[3] = {40, 237, 433};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid[r][c]->geometry(), QRect(xs[c], ys[r], 161, 165)) << grid[r][c]->objectName().toStdString();
    EXPECT_EQ(bar->sBitBtnPult->text(), QString::fromUtf8("Пульт\r\nаварийного\r\nуправления"));
}

TEST_F(SetupBar, AButtonShowsOnlyOnceItsWindowIsThere)
{
    // Without the windows of the set-up and service tools only the bar's own show.
    for (QToolButton *b : {bar->sBitBtnMainSetup, bar->sBitBtnLift, bar->sBitBtnNositel, bar->sBitBtnZahvat,
                           bar->sBitBtnRaspak, bar->sBitBtnPult, bar->sBitBtnRevision, bar->sBitBtnHist,
                           bar->sBitBtnAlg})
        EXPECT_FALSE(b->isVisibleTo(bar)) << b->objectName().toStdString();
    // isVisibleTo(bar) asks whether the button would show if the bar did. Plain isVisible() would
    // be false for all twelve, because the page is never shown.
    for (QToolButton *b : {bar->sBitBtnDb, bar->sBitBtnSkin, bar->sBitBtnAbout})
        EXPECT_TRUE(b->isVisibleTo(bar)) << b->objectName().toStdString();
    SetSetupWindowOpener("sBitBtnLift", Recorder("lift"));
    // Registering an opener reaches a bar that already exists; it need not be rebuilt.
    EXPECT_TRUE(bar->sBitBtnLift->isVisibleTo(bar));
    // A bar made later shows it from the start.
    TFrameSetup second(&page, {});
    // This bar has an empty host, so the button's visibility comes from the registered opener and
    // not from the host's callbacks.
    EXPECT_TRUE(second.sBitBtnLift->isVisibleTo(&second));
    // An empty opener takes the registration back, and the existing bar hides the button again.
    SetSetupWindowOpener("sBitBtnLift", {});
    EXPECT_FALSE(bar->sBitBtnLift->isVisibleTo(bar));
}

TEST_F(SetupBar, HardwareButtonsAskFirstAndShowTheWarehouse)
{
    SetSetupWindowOpener("sBitBtnNositel", Recorder("carrier"));
    hardware = false;
    bar->sBitBtnNositel->click();
    // A refusal stops the click at the question: the view is not switched, the window is not
    // opened and nothing is saved.
    EXPECT_EQ(calls, (std::vector<std::string>{"hardware?"}));
    hardware = true;
    calls.clear();
    bar->sBitBtnNositel->click();
    // The carrier's window changes flags kept in the settings file: it is written after.
    EXPECT_EQ(calls, (std::vector<std::string>{"hardware?", "view", "carrier", "save"}));
    // One owner for two clicks, as the refused one never reached the opener. The window belongs to
    // the page, not to the bar.
    EXPECT_EQ(owners, (std::vector<QWidget *>{&page}));
}

TEST_F(SetupBar, TheMachinerysWindowsCountAsOpenOnlyWhileTheyAre)
{
    std::vector<bool> seen;
    // Both buttons share this opener, which samples the flag while the window would be open. The
    // differing results thus come from the button alone.
    const auto look = [&](QWidget *) { seen.push_back(HardwareSetupWindowOpen()); };
    SetSetupWindowOpener("sBitBtnLift", look);
    SetSetupWindowOpener("sBitBtnHist", look);
    EXPECT_FALSE(HardwareSetupWindowOpen());
    bar->sBitBtnLift->click();
    bar->sBitBtnHist->click();
    // The lift's window counts as a machinery window, the history browser does not. The check
    // after it shows that the flag drops once the opener has returned.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(HardwareSetupWindowOpen());
}

TEST_F(SetupBar, TheHistoryBrowserIsOwnedByTheBarAndAsksNothing)
{
    SetSetupWindowOpener("sBitBtnHist", Recorder("history"));
    SetSetupWindowOpener("sBitBtnAlg", Recorder("sandbox"));
    // With the rights refused, a question to the host would appear as "hardware?" in calls and
    // would also keep the openers from running. Their two names alone prove that neither button
    // asks, switches the view or saves.
    hardware = false;
    bar->sBitBtnHist->click();
    bar->sBitBtnAlg->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"history", "sandbox"}));
    // The two differ in ownership: the history browser gets the bar, the sandbox gets the page.
    EXPECT_EQ(owners, (std::vector<QWidget *>{bar, &page}));
}

TEST_F(SetupBar, OnlyTheHardwareButtonsFollowTheRights)
{
    // sBitBtnAlg is among the buttons switched off here, although its click does not ask about the
    // hardware. The two rules are separate, so a change to one list must not be copied to the
    // other.
    bar->EnableHardwareButtons(false);
    for (QToolButton *b : {bar->sBitBtnMainSetup, bar->sBitBtnDb, bar->sBitBtnLift, bar->sBitBtnNositel,
                           bar->sBitBtnZahvat, bar->sBitBtnRaspak, bar->sBitBtnAlg})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton *b :
         {bar->sBitBtnSkin, bar->sBitBtnAbout, bar->sBitBtnPult, bar->sBitBtnRevision, bar->sBitBtnHist})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    bar->EnableHardwareButtons(true);
    EXPECT_TRUE(bar->sBitBtnLift->isEnabled());
}

TEST_F(SetupBar, TheSkinListCutsNamesAndSelectsTheCurrentSkin)
{
    Touch(dir.qpath() + "MacMetal.skin");
    Touch(dir.qpath() + "Graphite.skin");
    Touch(dir.qpath() + "Dark.v2.skin");
    // This name has 34 characters before the extension, 26 letters and 8 digits. The list keeps
    // 31, so it ends in 01234. Dark.v2 is cut at its first dot and appears as Dark.
    Touch(dir.qpath() + "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567.skin");
    Touch(dir.qpath() + "readme.txt");
    // A folder whose name ends in .skin must stay out of the list, as must the text file above.
    QDir(dir.qpath()).mkdir("Folder.skin");
    skins.SetSkinDirectory(dir.path());
    skins.SetSkinName("Graphite");
    TFormSkinSelect form(skins, {});
    QStringList items;
    for (int i = 0; i < form.ListBoxSkins->count(); ++i)
        items << form.ListBoxSkins->item(i)->text();
    // The expected order is alphabetical, while the files were made in another order.
    EXPECT_EQ(items, (QStringList{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "Dark", "Graphite", "MacMetal"}));
    EXPECT_EQ(form.SelectedSkin(), "Graphite");
    // The current skin is compared case-sensitively.
    skins.SetSkinName("graphite");
    TFormSkinSelect again(skins, {});
    EXPECT_EQ(again.SelectedSkin(), "");
}

TEST_F(SetupBar, WithoutAnySkinFolderTheListIsEmptyAndOkChangesNothing)
{
    skins.SetSkinDirectory(dir.path() + "missing");
    skins.SetSkinName("MacMetal");
    TScriptedPrompt prompt;
    // The scripted answer stands in for the user pressing OK with no row selected, so acceptance
    // alone must not clear the skin's name.
    prompt.PushResult(QDialog::Accepted);
    bar->sBitBtnSkin->click();
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].objectName, "FormSkinSelect");
    EXPECT_EQ(skins.SkinName(), "MacMetal");
    // The manager adds the closing slash to the folder it is given, and keeps a folder that does
    // not exist when no fallback is found either.
    EXPECT_EQ(skins.SkinDirectory(), dir.path() + "missing/");
    EXPECT_EQ(FormSkinSelect, nullptr);
}

TEST_F(SetupBar, AChosenSkinIsAppliedAndAFallbackFolderIsTaken)
{
    TempDir fallback;
    Touch(fallback.qpath() + "Graphite.skin", "[Skin]\r\nMainColour=#2b2f36\r\n");
    skins.SetSkinDirectory(dir.path() + "missing");
    int changes = 0;
    QObject::connect(&skins, &TSkinManager::AfterChange, [&] { ++changes; });
    // Constructing the form is enough to move the manager to the first fallback that exists, here
    // the second in the list. The bar's own click below relies on this, since its host has no
    // usable fallback.
    TFormSkinSelect form(skins, {dir.path() + "also-missing", fallback.path()});
    EXPECT_EQ(skins.SkinDirectory(), fallback.path());
    ASSERT_EQ(form.ListBoxSkins->count(), 1);

    TScriptedPrompt prompt;
    // The script runs inside the modal call in the user's place: it selects the single row, then
    // returns the dialog's result.
    prompt.Push([](QDialog &d) {
        auto *list = d.findChild<QListWidget *>("ListBoxSkins");
        list->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    bar->sBitBtnSkin->click();
    EXPECT_EQ(skins.SkinName(), "Graphite");
    EXPECT_EQ(skins.GlobalColour(), QColor(0x2b, 0x2f, 0x36));
    // One signal in all, so neither constructing the form nor its change of folder announced a new
    // skin.
    EXPECT_EQ(changes, 1);
    // Cancel keeps the skin.
    prompt.PushResult(QDialog::Rejected);
    bar->sBitBtnSkin->click();
    EXPECT_EQ(changes, 1);
}

TEST_F(SetupBar, AboutOpensModallyAndIsFreed)
{
    TScriptedPrompt prompt;
    bar->sBitBtnAbout->click();
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].objectName, "FormAbout");
    EXPECT_EQ(FormAbout, nullptr);
}

// A warehouse set-up window that accepts at once.
class AcceptingWhSetup : public IWarehouseSetupWindow
{
public:
    explicit AcceptingWhSetup(std::vector<std::string> &log) : log_(log) {}
    // Logging the destructor lets the test see that the window is freed, and that this happens
    // after it was shown.
    ~AcceptingWhSetup() override { log_.push_back("freed"); }
    void SetSettings(const SETUP_PARAMS &) override { log_.push_back("filled"); }
    void GetSettings(SETUP_PARAMS &) override {}
    void SetOrderCounterText(const std::string &t) override { counter_ = t; }
    std::string OrderCounterText() const override { return counter_; }
    void SetOrderTemplateText(const std::string &) override {}
    std::string OrderTemplateText() const override { return {}; }
    bool ShowModal() override
    {
        // The counter's text goes into the entry, which proves it was set before the window was
        // shown.
        log_.push_back("shown " + counter_);
        return true;
    }

private:
    std::vector<std::string> &log_;
    std::string counter_;
};

TEST_F(SetupBar, MainSettingsRunTheApplySequenceOverTheRegisteredWindow)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    TSetupBarHost host;
    int features = 0;
    // The target points at this test's own set-up and model. Both are declared before the bar, so
    // they outlive it.
    host.WarehouseSetupTarget = [&] {
        WAREHOUSE_SETUP_TARGET t;
        t.Setup = &setup;
        t.Model = &model;
        t.ApplyFeatureVisibility = [&] { ++features; };
        return t;
    };
    TFrameSetup own(&page, std::move(host));
    EXPECT_FALSE(own.sBitBtnMainSetup->isVisibleTo(&own));
    QWidget *owner = nullptr;
    SetWarehouseSetupWindow([&](QWidget *o) {
        owner = o;
        return std::make_unique<AcceptingWhSetup>(calls);
    });
    ASSERT_TRUE(own.sBitBtnMainSetup->isVisibleTo(&own));
    own.sBitBtnMainSetup->click();
    // Without a database the counter shows 0.
    EXPECT_EQ(calls, (std::vector<std::string>{"filled", "shown 0", "freed"}));
    EXPECT_EQ(owner, &page);
    EXPECT_EQ(own.LastSetupResult, WarehouseSetupResult::Applied);
    EXPECT_EQ(features, 1);
}

TEST(GridFontColour, EachByteGrowsByOneAndWrapsInItself)
{
    EXPECT_EQ(GridFontColour(QColor(0, 0, 0)), QColor(1, 1, 1));
    // Red and blue go from 255 to 0 with no carry into a neighbour: green becomes 11, not 12.
    EXPECT_EQ(GridFontColour(QColor(255, 10, 255)), QColor(0, 11, 0));
}

} // namespace
