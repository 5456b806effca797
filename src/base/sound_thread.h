#pragma once

#include "platform/sound_player.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Plays queued sound files one after another on a thread of its own, so that the UI
// thread only queues names and never waits for a sound. An item is a file name
// relative to the resource root ("Wave/Ошибка.wav"), an absolute path, or a pause
// ":<ms>" (waited in whole steps of 10 ms).
class SoundThread
{
public:
    // root: the folder that holds "Wave/", ending with "/".
    SoundThread(std::unique_ptr<TSoundDevice> device, std::string root);
    ~SoundThread(); // stops and joins the thread
    SoundThread(const SoundThread &) = delete;
    SoundThread &operator=(const SoundThread &) = delete;

    void Add(const std::string &item); // any thread
    void ClearQueue();                 // drops every item, then silences the sound playing
    void Terminate();                  // asks the thread to end and waits for it

    // Where a queued name is looked for; whether that file exists.
    std::string ResolvePath(const std::string &name) const;
    bool FileExists(const std::string &name) const;
    int Pending();

    // Milliseconds actually waited for a pause item (":25" waits 20).
    static int PauseMilliseconds(const std::string &item);

private:
    void Execute();
    bool Sleep10(); // false when asked to end
    // Sleeps until an item is queued or the thread is asked to end.
    void WaitForItem();

    std::unique_ptr<TSoundDevice> device_;
    std::string root_;
    std::mutex lock_;
    std::condition_variable signal_; // an item was queued, or the end was asked
    std::deque<std::string> queue_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

// The one running sound thread, null until CreateSoundThread.
extern SoundThread *SoundPlayer;

// The machine's audio output through Qt Multimedia, or silence when there is none.
std::unique_ptr<TSoundDevice> CreateSystemSoundDevice();

// <prefix>/share/vexa3/, where an installed program's resources (Wave/, Skins/, help/) live
// when they are not beside the executable. Ends with "/".
std::string InstalledShareFolder();

// The folder that holds "Wave/": beside the executable, else <prefix>/share/vexa3/;
// empty when neither has it. Ends with "/".
std::string FindWaveRoot();

// Creates the running thread and stores it in SoundPlayer (defaults: the system device
// and FindWaveRoot). A second call replaces the first thread.
void CreateSoundThread(std::unique_ptr<TSoundDevice> device = nullptr, std::string root = {});
// Stops, joins and frees the thread; must run before the application object ends.
void DestroySoundThread();

// The announcement flags of the settings record.
struct SoundSettings {
    bool Sound = false;
    bool SoundPrefix = false;
    bool SoundAttention = false;
    bool SoundError = false;
    bool SoundErrorAdd = false;
};

// The settings layer installs where the current flags come from; without it nothing
// is announced.
void SetSoundSettingsProvider(std::function<SoundSettings()> provider);

// Queues the announcement of an error: prefix, attention, "error", then the number's
// own files when they exist. Nothing without a sound thread or with Sound off.
void PlayErrorSound(int number);
void PlayErrorSound(int number, const SoundSettings &settings);
