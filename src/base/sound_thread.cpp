/*
 * Plays queued sounds and pauses one after another on a thread of its own, so callers return
 * without waiting. Add puts an item in the queue; Execute takes it out, waits for a pause item or
 * resolves a file name, and offers the file to the device every 10 ms until it is accepted. The
 * queue is guarded by lock_, and signal_ wakes the thread for new items and for the end. The
 * global functions own the single player and turn an error number into a series of items.
 */
#include "base/sound_thread.h"

#include "platform/folders.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#ifndef VEXA3_SHARE_DIR
#define VEXA3_SHARE_DIR "/usr/local/share/vexa3"
#endif

SoundThread *SoundPlayer = nullptr;

namespace
{

// Owns the player; SoundPlayer is a plain pointer to the same object, set and cleared together
// with it.
std::unique_ptr<SoundThread> g_thread;
std::function<SoundSettings()> g_settings;

int64_t NowMs()
{
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Qt Multimedia's sound effect needs an event loop in its own thread; this device runs
// one and reports "still playing" through an atomic flag the sound thread polls. The
// flag also falls back after the file's own length, so a lost end signal can never
// stall the announcements.
class TQtSoundDevice : public TSoundDevice
{
public:
    explicit TQtSoundDevice(const QAudioDevice &output)
    {
        thread_.setObjectName("vexa3-sound-output");
        thread_.start();
        context_.moveToThread(&thread_);
        // The effect must be created in the thread that serves it. Blocking until that is done
        // guarantees that effect_ is set before the first PlayAsync or Stop.
        QMetaObject::invokeMethod(
            &context_,
            [this, output] {
                effect_ = new QSoundEffect(output, &context_);
                QObject::connect(effect_, &QSoundEffect::playingChanged, &context_, [this] {
                    // While the file is loading, not playing is no sign of the end, so the flag
                    // stays up.
                    if (!effect_->isPlaying() && effect_->status() != QSoundEffect::Loading)
                        busy_ = false;
                });
                QObject::connect(effect_, &QSoundEffect::statusChanged, &context_, [this] {
                    if (effect_->status() == QSoundEffect::Error)
                        busy_ = false;
                });
            },
            Qt::BlockingQueuedConnection);
    }

    ~TQtSoundDevice() override
    {
        // The effect is stopped and deleted in its own thread while the event loop still runs. The
        // context is also moved out from there, since an object can only be pushed away by the
        // thread it belongs to; only then may the loop quit.
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (effect_)
                    effect_->stop();
                delete effect_;
                effect_ = nullptr;
                context_.moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                                                   : nullptr);
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    bool PlayAsync(const std::string &path) override
    {
        const int64_t now = NowMs();
        // Either the end signal or the deadline frees the device. A 2000 ms file started at 5000
        // gets the deadline 8000, so a call at 8000 is accepted even if no signal came.
        if (busy_ && now < deadline_)
            return false;
        const int duration = WavDurationMs(path);
        if (duration < 0) {
            busy_ = false;
            return true; // not a sound we can play: skipped, no default sound
        }
        // Set before the request is queued: set afterwards, it could overwrite an error already
        // reported by the output thread and hold the device until the deadline.
        busy_ = true;
        deadline_ = now + duration + 1000;
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(&context_, [this, url] {
            effect_->setSource(url);
            effect_->play();
        });
        return true;
    }

    void Stop() override
    {
        QMetaObject::invokeMethod(&context_, [this] { effect_->stop(); });
        busy_ = false;
    }

private:
    QThread thread_;
    QObject context_;
    QSoundEffect *effect_ = nullptr;
    std::atomic<bool> busy_{false};
    std::atomic<int64_t> deadline_{0};
};

} // namespace

// ---------------------------------------------------------------- SoundThread

SoundThread::SoundThread(std::unique_ptr<TSoundDevice> device, std::string root)
    : device_(device ? std::move(device) : std::make_unique<TSilentSoundDevice>()), root_(std::move(root))
{
    // Names are appended directly to the root, so it needs a closing slash; an empty root leaves
    // them relative to the working directory.
    if (!root_.empty() && root_.back() != '/')
        root_ += '/';
    // Started last, because Execute uses the device and the root at once.
    thread_ = std::thread([this] { Execute(); });
}

SoundThread::~SoundThread()
{
    Terminate();
}

void SoundThread::Terminate()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Changed under the lock so that the thread cannot test the flag, miss the notification
        // and then go to sleep. A second call is harmless, as the thread is joinable only once.
        terminated_ = true;
    }
    signal_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SoundThread::Add(const std::string &item)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(item);
    }
    signal_.notify_one();
}

void SoundThread::ClearQueue()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.clear();
    }
    device_->Stop();
}

int SoundThread::Pending()
{
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(queue_.size());
}

// With the root "/a/", the name "Wave\Er5.wav" becomes "/a/Wave/Er5.wav"; a name starting with a
// slash or backslash is taken as absolute.
std::string SoundThread::ResolvePath(const std::string &name) const
{
    std::string path = name;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    if (!path.empty() && path.front() == '/')
        return path;
    return root_ + path;
}

bool SoundThread::FileExists(const std::string &name) const
{
    std::error_code ec;
    // The error_code form gives false for an unreadable path where the other form would throw.
    return std::filesystem::is_regular_file(ResolvePath(name), ec);
}

int SoundThread::PauseMilliseconds(const std::string &item)
{
    if (item.empty() || item.front() != ':')
        return 0;
    const long ms = std::atol(item.c_str() + 1);
    // Rounded down to whole steps of Sleep10: ":255" gives 250, or 25 steps, while ":7", a
    // negative number and plain text give 0.
    return ms <= 0 ? 0 : static_cast<int>(ms / 10 * 10);
}

bool SoundThread::Sleep10()
{
    // The end request cuts the sleep short.
    std::unique_lock<std::mutex> hold(lock_);
    // A notification from Add does not end the sleep, because the condition looks at the end flag
    // alone; WaitForItem finds the new item later by testing the queue.
    signal_.wait_for(hold, std::chrono::milliseconds(10), [this] { return terminated_.load(); });
    return !terminated_;
}

void SoundThread::WaitForItem()
{
    std::unique_lock<std::mutex> hold(lock_);
    signal_.wait(hold, [this] { return terminated_.load() || !queue_.empty(); });
}

void SoundThread::Execute()
{
    while (!terminated_) {
        // With nothing queued the thread sleeps until something is; then, as always, 10 ms
        // before it takes the item.
        WaitForItem();
        if (!Sleep10())
            break;
        std::string item;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Tested again because ClearQueue may have emptied the queue during the 10 ms sleep.
            if (!queue_.empty()) {
                item = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (item.empty())
            continue;
        if (item.front() == ':') {
            for (int steps = PauseMilliseconds(item) / 10; steps > 0; --steps)
                if (!Sleep10())
                    break;
            continue;
        }
        if (!FileExists(item))
            continue;
        // The device refuses while the previous sound plays, so each sound is heard whole.
        const std::string path = ResolvePath(item);
        // An unplayable file is also answered with true, so it cannot hold this loop.
        while (!device_->PlayAsync(path)) {
            if (!Sleep10()) {
                device_->Stop();
                break;
            }
        }
    }
    ClearQueue();
}

// ---------------------------------------------------------------- globals

std::unique_ptr<TSoundDevice> CreateSystemSoundDevice()
{
    // Without an application object or an audio output the player gets TSilentSoundDevice, so
    // callers need no special case.
    if (!QCoreApplication::instance())
        return std::make_unique<TSilentSoundDevice>();
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    if (outputs.isEmpty())
        return std::make_unique<TSilentSoundDevice>();
    return std::make_unique<TQtSoundDevice>(QMediaDevices::defaultAudioOutput());
}

std::string InstalledShareFolder()
{
    return std::string(VEXA3_SHARE_DIR) + "/";
}

std::string FindWaveRoot()
{
    // The folder of the executable is tried first, so its sounds win over the installed ones.
    for (std::string root : {ExecutableFolder(), InstalledShareFolder()})
        if (!root.empty() && FolderExists(root + "Wave/"))
            return root;
    return {};
}

void CreateSoundThread(std::unique_ptr<TSoundDevice> device, std::string root)
{
    // The former player is joined before a new one starts, so two never play at once.
    DestroySoundThread();
    if (!device)
        device = CreateSystemSoundDevice();
    if (root.empty())
        root = FindWaveRoot();
    g_thread = std::make_unique<SoundThread>(std::move(device), std::move(root));
    SoundPlayer = g_thread.get();
    // The thread and the audio output must be gone before the application object
    // ends; Qt runs post routines from its destructor.
    static bool routineAdded = false;
    // If no application object exists yet, the flag stays false and a later call can still
    // register the routine, once per process.
    if (!routineAdded && QCoreApplication::instance()) {
        qAddPostRoutine(DestroySoundThread);
        routineAdded = true;
    }
}

void DestroySoundThread()
{
    // Cleared before the join, which may take a moment, so that PlayErrorSound no longer finds a
    // player that is ending.
    SoundPlayer = nullptr;
    g_thread.reset();
}

void SetSoundSettingsProvider(std::function<SoundSettings()> provider)
{
    g_settings = std::move(provider);
}

void PlayErrorSound(int number)
{
    if (g_settings)
        PlayErrorSound(number, g_settings());
}

// Queues the parts in spoken order. With every setting on and both files present, error 7 gives
// the prefix, the attention call, the error word, Er7 and Error7; without Er7 the longer Error7 is
// not tried either.
void PlayErrorSound(int number, const SoundSettings &settings)
{
    SoundThread *player = SoundPlayer;
    if (!player || !settings.Sound)
        return;
    if (settings.SoundPrefix)
        player->Add("Wave/VoicePrefixErr.wav");
    if (settings.SoundAttention)
        player->Add("Wave/Внимание.wav");
    player->Add("Wave/Ошибка.wav");
    if (!settings.SoundError)
        return;
    const std::string er = "Wave/Er" + std::to_string(number) + ".wav";
    if (!player->FileExists(er))
        return;
    player->Add(er);
    const std::string more = "Wave/Error" + std::to_string(number) + ".wav";
    if (settings.SoundErrorAdd && player->FileExists(more))
        player->Add(more);
}
