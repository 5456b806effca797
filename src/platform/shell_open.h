#pragma once

#include <QUrl>
#include <functional>

// Opens a file or address with the desktop's program for it. Tests install a
// handler of their own so that nothing is launched.
using ShellOpenHandler = std::function<bool(const QUrl &)>;

bool ShellOpen(const QUrl &url);
// Installs `handler` (an empty one restores the desktop's) and returns the previous one.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
