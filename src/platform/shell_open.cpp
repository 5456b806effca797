/*
 * Sends every open request to the installed handler, or to the desktop when none is set.
 */
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <mutex>

namespace
{

std::mutex &HandlerMutex()
{
    static std::mutex m;
    return m;
}

ShellOpenHandler &Handler()
{
    static ShellOpenHandler h;
    return h;
}

} // namespace

bool ShellOpen(const QUrl &url)
{
    // The handler is copied under the lock and called after its release, so a handler may itself
    // call SetShellOpenHandler without deadlock.
    ShellOpenHandler h;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        h = Handler();
    }
    if (h)
        return h(url);
    return QDesktopServices::openUrl(url);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    std::lock_guard<std::mutex> lock(HandlerMutex());
    ShellOpenHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
