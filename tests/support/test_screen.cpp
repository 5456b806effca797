#include "support/test_screen.h"

#include "support/wait_scale.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace vexa3::test
{

namespace
{

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Starts `argv` with its output thrown away and `keepFd` (when not -1) left open; the child
// is ended when this process ends, however it ends. 0 when it could not be started.
pid_t Spawn(const std::vector<std::string> &args, int keepFd, const std::vector<std::string> &env = {})
{
    // Everything the child needs is made before the fork: between fork and exec a process
    // with threads may only make plain system calls.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // The given variables replace those of this process with their names.
    const auto given = [&env](const char *e) {
        for (const std::string &g : env)
            if (std::strncmp(e, g.c_str(), g.find('=') + 1) == 0)
                return true;
        return false;
    };
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        if (!given(*e))
            envp.push_back(*e);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid < 0 ? 0 : pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    const int limit = static_cast<int>(sysconf(_SC_OPEN_MAX));
    for (int fd = 3; fd < limit && fd < 4096; ++fd)
        if (fd != keepFd)
            close(fd);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Ends a child: asked first, then killed when it does not go within a while.
void End(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto start = Clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (ElapsedMs(start) > ScaledMs(5000)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid = 0;
}

// What became of a child that ended ("" while it runs).
std::string EndOf(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return {};
    if (WIFEXITED(status))
        return "it ended with status " + std::to_string(WEXITSTATUS(status));
    return "it was ended by signal " + std::to_string(WTERMSIG(status));
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// A window manager manages the screen: it holds the screen's manager selection and names its
// own check window on the root window.
bool Managed(xcb_connection_t *c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(c, "WM_S0")), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    if (!owned)
        return false;
    xcb_get_property_reply_t *check = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool named = check && xcb_get_property_value_length(check) == 4 &&
                       *static_cast<const xcb_window_t *>(xcb_get_property_value(check)) != XCB_WINDOW_NONE;
    std::free(check);
    return named;
}

// The windows the manager has taken (its client list on the root window).
std::vector<xcb_window_t> ClientList(xcb_connection_t *c, xcb_window_t root)
{
    std::vector<xcb_window_t> list;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (r && r->format == 32) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(r));
        list.assign(ids, ids + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return list;
}

bool Listed(const std::vector<xcb_window_t> &list, xcb_window_t w)
{
    return std::find(list.begin(), list.end(), w) != list.end();
}

// The manager takes a window mapped now and lets it go when it is destroyed: it serves the
// screen. It reads the server's events while it starts up (a map asked for then sits in its
// queue unseen until the next event reaches it, and the window would never be framed), so
// while the probe waits for it, a property of the root window is touched now and then: an
// event that wakes it.
bool ServesMaps(xcb_connection_t *c, int bound, const std::function<bool()> &alive, std::string *seen)
{
    const xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t root = s->root, probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    xcb_flush(c);
    const xcb_atom_t nudge = Atom(c, "VEXA3_TEST_SCREEN_NUDGE");
    const auto start = Clock::now();
    const auto waitFor = [&](const std::function<bool()> &done) {
        for (uint32_t n = 0; !done(); ++n) {
            if (!alive() || ElapsedMs(start) > bound)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (n % 10 == 9) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, nudge, XCB_ATOM_CARDINAL, 32, 1, &n);
                xcb_flush(c);
            }
        }
        return true;
    };
    const bool taken = waitFor([&] { return Listed(ClientList(c, root), probe); });
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    const bool released = taken && waitFor([&] { return !Listed(ClientList(c, root), probe); });
    xcb_delete_property(c, root, nudge);
    xcb_flush(c);
    if (!released)
        *seen = taken ? "it did not let a destroyed window go" : "it did not take a window mapped";
    return released;
}

} // namespace

std::string WindowManagerConfig()
{
    const char *source = std::getenv("VEXA3_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/support/openbox-rc.xml";
}

TTestScreen::~TTestScreen()
{
    Stop();
}

bool TTestScreen::Start(bool windowManager)
{
    Stop();
    Error.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        Error = std::string("no pipe for the X server: ") + std::strerror(errno);
        return false;
    }
    // The pipe's write end stays open across exec: the server writes its display number there
    // once it takes connections.
    fcntl(fds[1], F_SETFD, 0);
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                     "-noreset"},
                    fds[1]);
    close(fds[1]);
    if (server_ == 0) {
        close(fds[0]);
        Error = "Xvfb could not be started";
        return false;
    }
    std::string number;
    const auto start = Clock::now();
    const int bound = ScaledMs(30000);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int left = bound - ElapsedMs(start);
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        char ch;
        const ssize_t n = read(fds[0], &ch, 1);
        if (n <= 0 || ch == '\n')
            break;
        number += ch;
    }
    close(fds[0]);
    if (number.empty()) {
        const std::string end = EndOf(server_);
        Error = "Xvfb told no display within " + std::to_string(bound) + " ms" + (end.empty() ? "" : ": " + end);
        Stop();
        return false;
    }
    display_ = ":" + number;
    if (windowManager && !StartManager()) {
        Stop();
        return false;
    }
    return true;
}

bool TTestScreen::StartManager()
{
    manager_ = Spawn({"openbox", "--sm-disable", "--config-file", WindowManagerConfig()}, -1,
                     {"DISPLAY=" + display_});
    if (manager_ == 0) {
        Error = "openbox could not be started";
        return false;
    }
    xcb_connection_t *c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        Error = "no connection to the X server " + display_;
        return false;
    }
    const auto start = Clock::now();
    const int bound = ScaledMs(30000);
    bool managed = false;
    std::string end;
    while (!(managed = Managed(c)) && (end = EndOf(manager_)).empty() && ElapsedMs(start) < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string seen;
    const auto running = [&] { return (end = EndOf(manager_)).empty(); };
    const bool serves = managed && ServesMaps(c, bound - ElapsedMs(start), running, &seen);
    xcb_disconnect(c);
    if (managed && !serves) {
        if (!end.empty())
            manager_ = 0;
        Error = "openbox took the screen " + display_ + " but " + (end.empty() ? seen : end) + " within " +
                std::to_string(ElapsedMs(start)) + " ms";
        return false;
    }
    if (!managed) {
        if (!end.empty())
            manager_ = 0;
        Error = "openbox did not take the screen " + display_ + " within " + std::to_string(ElapsedMs(start)) +
                " ms" + (end.empty() ? "" : ": " + end);
        return false;
    }
    return true;
}

void TTestScreen::Stop()
{
    End(manager_);
    End(server_);
    display_.clear();
}

} // namespace vexa3::test
