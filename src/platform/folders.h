#pragma once

#include <string>

// What the system asks of the operating system about folders. Every folder
// returned ends with "/".

// The running program's file, resolved through /proc/self/exe.
std::string ExecutablePath();
std::string ExecutableFolder();
// The machine-wide application data root, "/var/lib/".
std::string MachineDataRoot();
// The user's data root: $XDG_DATA_HOME, else ~/.local/share/.
std::string UserDataRoot();

bool FolderExists(const std::string &path);
// Creates the folder and the missing folders above it; true when it exists afterwards.
bool MakeFolders(const std::string &path);
// Whether a file can really be created in the folder (a probe file is made and
// removed), which also tells the truth for root on a read-only mount.
bool IsWritableFolder(const std::string &path);
