/*
 * Tests the queue that plays sound files one after another on its own thread, with a fake device
 * in place of the audio output. The test and the device share a FakeOutput: the sound thread
 * records there what it is asked to play, and the test reads it under the same mutex. An error
 * announcement is a row of files chosen by settings; a sound refused because another is playing is
 * tried again. The last tests read the real wave files and create the system device.
 */
#include "base/error_catalogue.h"
#include "base/sound_thread.h"
#include "support/temp_dir.h"

#include <QDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Records what it is asked to play; each sound "plays" for busyMs, during which the
// next request is refused, as the real output refuses while a sound plays.
struct FakeOutput {
    // Guards the lists and counters, which the sound thread writes while the test reads them.
    std::mutex m;
    std::vector<std::pair<std::string, Clock::time_point>> played;
    int refusals = 0;
    int stops = 0;
    int busyMs = 0;
    // Time until which a started sound counts as playing; it starts at the clock's epoch, so the
    // first request is accepted.
    Clock::time_point busyUntil{};

    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> hold(m);
        std::vector<std::string> out;
        // rfind gives npos when there is no slash, and npos + 1 is 0, so a bare name is kept
        // whole.
        for (auto &p : played)
            out.push_back(p.first.substr(p.first.rfind('/') + 1));
        return out;
    }
};

class FakeDevice : public TSoundDevice
{
public:
    explicit FakeDevice(std::shared_ptr<FakeOutput> out) : out_(std::move(out)) {}
    bool PlayAsync(const std::string &path) override
    {
        std::lock_guard<std::mutex> hold(out_->m);
        const auto now = Clock::now();
        if (now < out_->busyUntil) {
            // Refused requests are counted but not recorded, so played holds the sounds that
            // really started.
            ++out_->refusals;
            return false;
        }
        out_->played.emplace_back(path, now);
        out_->busyUntil = now + std::chrono::milliseconds(out_->busyMs);
        return true;
    }
    void Stop() override
    {
        std::lock_guard<std::mutex> hold(out_->m);
        ++out_->stops;
        // Ends the running sound at once, so a request after Stop would be accepted again.
        out_->busyUntil = Clock::now();
    }

private:
    std::shared_ptr<FakeOutput> out_;
};

// Polls every 2 ms and gives up after the time limit. Conditions that call Names() lock the
// output's mutex, which is not recursive, so the caller must not hold it while waiting.
bool WaitFor(const std::function<bool()> &done, int ms = 5000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SoundThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The files need no valid sound, because the fake device never opens them; they just have
        // to exist. There is no Er215.wav, which one case relies on.
        QDir().mkpath(tmp.qpath() + "Wave");
        for (const char *name : {"VoicePrefixErr.wav", "Внимание.wav", "Ошибка.wav", "Er60.wav",
                                 "Error60.wav", "Error215.wav", "Beep.wav"})
            std::ofstream(tmp.path() + "Wave/" + name) << "x";
        out = std::make_shared<FakeOutput>();
    }
    // Runs after a failed assertion too, so no thread is left for the next test. After a test that
    // already destroyed the thread, this is a second call.
    void TearDown() override { DestroySoundThread(); }

    void Start(int busyMs = 0)
    {
        // Set before the thread exists, so no lock is needed.
        out->busyMs = busyMs;
        CreateSoundThread(std::make_unique<FakeDevice>(out), tmp.path());
    }

    vexa3::test::TempDir tmp;
    std::shared_ptr<FakeOutput> out;
};

} // namespace

TEST_F(SoundThreadTest, ErrorAnnouncementByTheFlags)
{
    struct Case {
        // Flags in order, as the cases show: announce at all, VoicePrefixErr, Внимание, Er file,
        // Error file. Ошибка is played whenever the first is set, and the last has an effect only
        // together with the fourth.
        SoundSettings s;
        int code;
        std::vector<std::string> expected;
    } cases[] = {
        {{false, true, true, true, true}, 60, {}},
        {{true, false, false, false, false}, 60, {"Ошибка.wav"}},
        {{true, true, true, false, true}, 60, {"VoicePrefixErr.wav", "Внимание.wav", "Ошибка.wav"}},
        {{true, false, false, true, false}, 60, {"Ошибка.wav", "Er60.wav"}},
        {{true, false, true, true, true}, 60, {"Внимание.wav", "Ошибка.wav", "Er60.wav", "Error60.wav"}},
        // No Er file: neither it nor the Error file, though the Error file exists.
        {{true, false, false, true, true}, 215, {"Ошибка.wav"}},
    };
    Start();
    for (const Case &c : cases) {
        {
            // The lock ends with this block, because the sound thread and Names() need the mutex
            // right after.
            std::lock_guard<std::mutex> hold(out->m);
            out->played.clear();
        }
        PlayErrorSound(c.code, c.s);
        // Both conditions are needed: an empty queue alone could mean that the last sound has been
        // taken out but not yet started.
        ASSERT_TRUE(
            WaitFor([&] { return SoundPlayer->Pending() == 0 && out->Names().size() == c.expected.size(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // nothing more arrives
        EXPECT_EQ(out->Names(), c.expected);
    }
}

TEST_F(SoundThreadTest, NothingWithoutAThreadOrSettings)
{
    PlayErrorSound(60, {true, true, true, true, true}); // no thread yet: nothing, no crash
    Start();
    PlayErrorSound(60); // no settings provider: nothing is announced
    SetSoundSettingsProvider([] { return SoundSettings{true, false, false, false, false}; });
    PlayErrorSound(60);
    ASSERT_TRUE(WaitFor([&] { return out->Names().size() == 1; }));
    // The provider is global and would otherwise stay in force for later tests.
    SetSoundSettingsProvider(nullptr);
    EXPECT_EQ(out->Names()[0], "Ошибка.wav");
}

TEST_F(SoundThreadTest, TwoErrorsPlayWholeAndInOrder)
{
    Start(40);
    const SoundSettings s{true, false, true, true, false};
    PlayErrorSound(60, s);
    PlayErrorSound(60, s);
    ASSERT_TRUE(WaitFor([&] { return out->Names().size() == 6; }));
    EXPECT_EQ(out->Names(), (std::vector<std::string>{"Внимание.wav", "Ошибка.wav", "Er60.wav",
                                                      "Внимание.wav", "Ошибка.wav", "Er60.wav"}));
    std::lock_guard<std::mutex> hold(out->m);
    EXPECT_GT(out->refusals, 0) << "each next sound waited for the previous one";
    // Start times at least 40 ms apart show that no sound began before the previous one had ended.
    for (std::size_t i = 1; i < out->played.size(); ++i)
        EXPECT_GE(out->played[i].second - out->played[i - 1].second, std::chrono::milliseconds(40));
    EXPECT_EQ(out->stops, 0) << "nothing was cut off";
}

TEST_F(SoundThreadTest, PausesAndMissingFiles)
{
    // 25 gives 20 while 500 and 30 stay as they are: the pause is cut down to whole tens of
    // milliseconds. A negative or unreadable number gives 0.
    EXPECT_EQ(SoundThread::PauseMilliseconds(":25"), 20);
    EXPECT_EQ(SoundThread::PauseMilliseconds(":500"), 500);
    EXPECT_EQ(SoundThread::PauseMilliseconds(": 30x"), 30) << "the atol rule";
    EXPECT_EQ(SoundThread::PauseMilliseconds(":-5"), 0);
    EXPECT_EQ(SoundThread::PauseMilliseconds(":abc"), 0);

    Start();
    SoundPlayer->Add("Wave/Beep.wav");
    SoundPlayer->Add(":150");
    SoundPlayer->Add("Wave/missing.wav"); // skipped without waiting for anything
    SoundPlayer->Add("");
    SoundPlayer->Add("Wave\\Beep.wav"); // an old-style separator still finds the file
    ASSERT_TRUE(WaitFor([&] { return out->Names().size() == 2; }));
    std::lock_guard<std::mutex> hold(out->m);
    EXPECT_GE(out->played[1].second - out->played[0].second, std::chrono::milliseconds(150));
}

TEST_F(SoundThreadTest, ClearQueueAndTerminateStopTheSound)
{
    Start(10000); // one endless sound
    SoundPlayer->Add("Wave/Beep.wav");
    SoundPlayer->Add("Wave/Beep.wav");
    SoundPlayer->Add("Wave/Beep.wav");
    // The first sound plays, the second has left the queue and is being refused, the third waits:
    // one played, one pending.
    ASSERT_TRUE(WaitFor([&] { return out->Names().size() == 1 && SoundPlayer->Pending() == 1; }));
    const auto t0 = Clock::now();
    DestroySoundThread(); // the waiting sound gives up, the queue is dropped, the thread joins
    // Far less than the 10 seconds the sound would last, so the join does not wait for its end.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(SoundPlayer, nullptr);
    std::lock_guard<std::mutex> hold(out->m);
    EXPECT_GE(out->stops, 1);
    // Stop frees the fake device, so a retry would succeed here; a single entry proves that the
    // second sound was given up.
    EXPECT_EQ(out->played.size(), 1u);
}

TEST(SoundFiles, ShippedFilesAreValidWaves)
{
    const char *src = std::getenv("VEXA3_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    const std::string wave = std::string(src) + "/Wave/";
    for (const char *name : {"VoicePrefixErr.wav", "Внимание.wav", "Ошибка.wav", "Beep.wav"})
        EXPECT_GT(WavDurationMs(wave + name), 0) << name;
    for (std::size_t i = 0; i < ErrorCatalogueSize; ++i) {
        const std::string er = wave + "Er" + std::to_string(ErrorCatalogue[i].Number) + ".wav";
        // The -1 of a file that is missing or no wave fails the lower bound as well.
        const int ms = WavDurationMs(er);
        EXPECT_GT(ms, 100) << er;
        EXPECT_LT(ms, 3000) << er;
    }
    EXPECT_EQ(WavDurationMs(wave + "generate.py"), -1);
    EXPECT_EQ(WavDurationMs(wave + "absent.wav"), -1);
}

TEST(SoundFiles, SystemDeviceDegradesSilently)
{
    // Whatever this machine has (usually no audio output), making and using the
    // device must neither fail nor block.
    auto device = CreateSystemSoundDevice();
    ASSERT_NE(device, nullptr);
    const char *src = std::getenv("VEXA3_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    // The result is ignored, since a refusal is allowed on a machine without sound.
    device->PlayAsync(std::string(src) + "/Wave/Beep.wav");
    device->Stop();
    // Destroyed here, so that closing the device is part of the test.
    device.reset();
}
