#pragma once
// The screen of a workstation for one test program: an X server of its own (Xvfb, 1366 x 768
// at 24 bits, on a free display number the server tells) with a window manager on it
// (openbox, with the tests' own configuration), so that frames, title bars, stacking and
// focus are a real window manager's. Both end with the object, and with the test program
// when it dies.
#include <string>
#include <sys/types.h>

namespace vexa3::test
{

class TTestScreen
{
public:
    TTestScreen() = default;
    ~TTestScreen();
    TTestScreen(const TTestScreen &) = delete;
    TTestScreen &operator=(const TTestScreen &) = delete;

    // Starts the X server and, with `windowManager`, the window manager, and returns once the
    // manager manages the screen and frames a window mapped on it; false with the reason in
    // Error (nothing left running).
    bool Start(bool windowManager = true);
    void Stop();
    // The display's name, ":N"; empty while none runs.
    const std::string &Display() const { return display_; }
    // The X server's process (0 while none runs).
    pid_t ServerProcess() const { return server_; }

    std::string Error;

private:
    bool StartManager();

    pid_t server_ = 0, manager_ = 0;
    std::string display_;
};

// The window manager's configuration the tests run under (in the source tree).
std::string WindowManagerConfig();

} // namespace vexa3::test
