#pragma once

#include <memory>
#include <string>

// What the sound thread needs of the machine's audio: start one sound file playing on
// its own, refused while the previous sound still plays (so announcements never cut
// each other off), and a way to silence it.
class TSoundDevice
{
public:
    virtual ~TSoundDevice() = default;
    // Starts the file playing asynchronously; false while another sound still plays.
    // A file that cannot be played is accepted and skipped silently (no default sound).
    virtual bool PlayAsync(const std::string &path) = 0;
    virtual void Stop() = 0;
};

// A device that plays nothing and refuses nothing: the stand-in on machines without
// an audio output, so announcements degrade to silence without delaying anything.
class TSilentSoundDevice : public TSoundDevice
{
public:
    bool PlayAsync(const std::string &) override { return true; }
    void Stop() override {}
};

// Length of a PCM WAV file in milliseconds from its header; -1 when it is not one.
int WavDurationMs(const std::string &path);
