// The demo's first sight of the carrier's and the gripper's set-up windows: opened from the
// set-up bar on the settings run.sh writes, against the simulator as the demo starts it,
// each window shows its stop flags at once, and they are the ones the controllers keep in
// their flash: the carrier's "Сравнить с FLASH флагом" finds every flag equal, and writing
// the gripper's flags leaves every record of its flash as it was.
#include "base/progress.h"
#include "control/car_thread.h"
#include "devicesetup/carrier/nflags.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "e2e_fixture.h"
#include "mainwindow/frame_setup.h"
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

using namespace e2etest;
using mainwindowtest::WaitUntil;

namespace
{

class DemoFlagsTest : public ProgramTest
{
protected:
    // Inside the carrier window's modal loop: each flag compared through its menu.
    void CompareEveryFlag(TNositelSetup &n)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&n, vexa3::test::WindowWaitMs));
        const size_t opened = prompt.History().size();
        WaitUntil([] { return false; }, 300);
        // No offer to import: the window opens on the demo's flags.
        ASSERT_EQ(prompt.History().size(), opened) << prompt.History().back().text.toStdString();
        // The stops the simulator's flash holds for the demo: the lift, the twelve rows
        // and loading zone 1.
        std::vector<int> stops;
        for (int i = 0; i < n.NFlags.Count(); ++i)
            stops.push_back(n.NFlags.Get(i)->StopX);
        EXPECT_EQ(stops, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 90}));
        CompareWithFlash(n);
        // The demo database holds the same set: imported over it, every flag agrees again.
        std::vector<std::tuple<int, int, std::string>> fromIni, fromDb;
        for (int i = 0; i < n.NFlags.Count(); ++i)
            fromIni.emplace_back(n.NFlags.Get(i)->StopX, n.NFlags.Get(i)->Pos, n.NFlags.Get(i)->ProfileName);
        ImportFromDatabase(n.MainMenu1, "Импорт флагов из базы данных...");
        for (int i = 0; i < n.NFlags.Count(); ++i)
            fromDb.emplace_back(n.NFlags.Get(i)->StopX, n.NFlags.Get(i)->Pos, n.NFlags.Get(i)->ProfileName);
        std::sort(fromDb.begin(), fromDb.end());
        EXPECT_EQ(fromDb, fromIni);
        ASSERT_EQ(n.NProfiles.Count(), 1);
        CompareWithFlash(n);
    }

    // Answers yes to the window's question whether its flags may go, through the menu.
    void ImportFromDatabase(QMenuBar *menu, const char *item)
    {
        const size_t asked = prompt.History().size();
        prompt.PushResult(QDialog::Accepted);
        ASSERT_TRUE(vexa3::test::ChooseInMenuBar(
            menu, {menu->actions().front()->text(), QString::fromUtf8("&База данных"), QString::fromUtf8(item)}));
        ASSERT_EQ(prompt.History().size(), asked + 1);
        EXPECT_EQ(prompt.Pending(), 0);
        EXPECT_EQ(prompt.History().back().caption.toStdString(), "Внимание");
    }

    void CompareWithFlash(TNositelSetup &n)
    {
        for (int i = 0; i < n.NFlags.Count(); ++i) {
            TFrameNFlag *flag = n.NFlags.Get(i);
            SCOPED_TRACE("stop " + std::to_string(flag->StopX));
            ASSERT_TRUE(WaitUntil([] { return CarThread->CanRunCommand(); }, 5000));
            n.ScrollMain->ensureWidgetVisible(flag->Image1);
            QApplication::processEvents();
            const size_t asked = prompt.History().size();
            const int reads = sim->CountRequests(ctlsim::Device::Carrier, "READFLASH");
            vexa3::test::PressOn(flag->Image1, Qt::RightButton);
            vexa3::test::ReleaseOn(flag->Image1, Qt::RightButton);
            ASSERT_TRUE(flag->PopupMenu1->isVisible());
            ASSERT_TRUE(
                vexa3::test::ChooseInMenu(flag->PopupMenu1, QString::fromUtf8("Сравнить с FLASH флагом")));
            ASSERT_TRUE(WaitUntil([&] { return prompt.History().size() > asked; }, 10000));
            EXPECT_EQ(sim->CountRequests(ctlsim::Device::Carrier, "READFLASH"), reads + 1);
            EXPECT_EQ(prompt.History().back().caption.toStdString(), "Сравнение флагов");
            EXPECT_EQ(prompt.History().back().text.toStdString(), "Флаг совпадает с флагом во FLASH..");
        }
    }

    // Inside the gripper window's modal loop: all flags written with its button.
    void WriteEveryFlag(TZahvatSetup &z)
    {
        const std::vector<int> stops{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 90, 91, 92};
        std::map<std::string, std::vector<uint8_t>> before;
        for (int stop : stops)
            for (const char *what : {"GET", "PUT"}) {
                const std::string name = "Y" + std::to_string(stop) + what;
                ASSERT_TRUE(sim->FlashRecord(ctlsim::Device::Gripper, name, &before[name])) << name;
            }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&z, vexa3::test::WindowWaitMs));
        const size_t opened = prompt.History().size();
        WaitUntil([] { return false; }, 300);
        ASSERT_EQ(prompt.History().size(), opened) << prompt.History().back().text.toStdString();
        WriteAndCheck(z, before);
        // The demo database holds the same set: imported over it, a write changes nothing.
        std::vector<std::pair<int, int>> fromIni, fromDb;
        for (int i = 0; i < z.ZFlags.Count(); ++i)
            fromIni.emplace_back(z.ZFlags.Get(i)->Stop, z.ZFlags.Get(i)->Pos);
        ImportFromDatabase(z.MainMenu1, "Импорт флагов из базы данных");
        for (int i = 0; i < z.ZFlags.Count(); ++i)
            fromDb.emplace_back(z.ZFlags.Get(i)->Stop, z.ZFlags.Get(i)->Pos);
        std::sort(fromDb.begin(), fromDb.end());
        EXPECT_EQ(fromDb, fromIni);
        WriteAndCheck(z, before);
    }

    void WriteAndCheck(TZahvatSetup &z, const std::map<std::string, std::vector<uint8_t>> &before)
    {
        const size_t asked = prompt.History().size();
        ASSERT_TRUE(WaitUntil([] { return CarThread->CanRunCommand(); }, 5000));
        const int written = sim->CountRequests(ctlsim::Device::Gripper, "RECFLASH");
        QTest::mouseClick(z.BitBtnWrite, Qt::LeftButton);
        // Nothing to ask about on the demo's set: every flag the write checks want is there.
        EXPECT_EQ(prompt.History().size(), asked) << prompt.History().back().text.toStdString();
        ASSERT_TRUE(WaitUntil(
            [&] {
                return sim->CountRequests(ctlsim::Device::Gripper, "RECFLASH") == written + int(before.size());
            },
            30000));
        ASSERT_TRUE(WaitUntil([] { return CarThread->CanRunCommand(); }, 10000));
        // The engineer closes the progress window.
        ASSERT_FALSE(FormToAdam.isNull());
        QTest::mouseClick(FormToAdam->ButtonClose, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([] { return FormToAdam.isNull(); }, 5000));
        for (const auto &[name, bytes] : before) {
            std::vector<uint8_t> now;
            ASSERT_TRUE(sim->FlashRecord(ctlsim::Device::Gripper, name, &now)) << name;
            EXPECT_EQ(now, bytes) << name;
        }
    }

    TVexa3Main &OpenLoggedOn()
    {
        rig.WriteIni(DemoIni());
        TVexa3Main &w = rig.Open();
        EXPECT_TRUE(w.Started());
        w.resize(1280, 820);
        w.show();
        mainwindowtest::LogOn(w, "Администратор", "admin");
        EXPECT_TRUE(WaitUntil([] { return CarThread && !CarThread->LinkFailed && !CarThread->ExchangeFailed; },
                              10000));
        QTest::mouseClick(w.sBitBtnWareHouseSetup, Qt::LeftButton);
        EXPECT_NE(w.SetupBar, nullptr);
        return w;
    }

    // Clicks the set-up bar's button; `inside` runs in the modal loop of the window it
    // opens. False when no window opened.
    bool OpenFromBar(QToolButton *button, const std::function<void(QDialog &)> &inside)
    {
        bool opened = false;
        prompt.Push([&](QDialog &d) {
            opened = true;
            d.show();
            inside(d);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return opened;
    }
};

TEST_F(DemoFlagsTest, EveryCarrierFlagAgreesWithTheFlash)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(OpenFromBar(w.SetupBar->sBitBtnNositel,
                            [&](QDialog &d) { CompareEveryFlag(static_cast<TNositelSetup &>(d)); }));
}

TEST_F(DemoFlagsTest, WritingTheGripperFlagsLeavesTheFlashAsItWas)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(OpenFromBar(w.SetupBar->sBitBtnZahvat,
                            [&](QDialog &d) { WriteEveryFlag(static_cast<TZahvatSetup &>(d)); }));
}

// Each window of the machinery has a result line of its own: what a command of the carrier's
// window left there is not what the gripper's window shows after it.
TEST_F(DemoFlagsTest, TheGripperWindowShowsNoResultOfTheCarrierWindow)
{
    TVexa3Main &w = OpenLoggedOn();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(OpenFromBar(w.SetupBar->sBitBtnNositel, [&](QDialog &d) {
        auto &n = static_cast<TNositelSetup &>(d);
        EXPECT_TRUE(WaitUntil([] { return CarThread->CanRunCommand(); }, 5000));
        QTest::mouseClick(n.BitBtnNosStop, Qt::LeftButton);
        EXPECT_TRUE(WaitUntil(
            [&] { return n.StatusResult->text() == QString::fromUtf8("Послана команда управления мотором..."); },
            5000))
            << n.StatusResult->text().toStdString();
    }));
    EXPECT_TRUE(OpenFromBar(w.SetupBar->sBitBtnZahvat, [&](QDialog &d) {
        // Several poll ticks of its own.
        WaitUntil([] { return false; }, 1000);
        EXPECT_EQ(static_cast<TZahvatSetup &>(d).StatusResult->text().toStdString(), "");
    }));
}

} // namespace
