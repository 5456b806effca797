/*
 * Picks the folder the program keeps its data in and owns the one open settings file.
 * GetDataFolder tries the candidate places in order and returns the first that will do; the form
 * with explicit places takes them as input instead of asking the system. DataFolder must be
 * assigned before OpenSettingsFile, which builds its path from it, and SettingsIni only points at
 * the object the owner below holds.
 */
#include "base/data_folder.h"

#include "base/ini_file.h"
#include "platform/folders.h"

#include <cstdlib>
#include <memory>

std::string DataFolder;
TFastIniFile *SettingsIni = nullptr;

namespace
{

// The settings file object, owned here. Destroyed with the other globals when the process
// ends without the close (exit() from inside a library): SettingsIni is cleared first, so
// a later destructor that saves into it (the control thread's) finds no file, never a freed one.
struct TSettingsOwner {
    std::unique_ptr<TFastIniFile> file;
    ~TSettingsOwner()
    {
        if (SettingsIni == file.get())
            SettingsIni = nullptr;
    }
};

std::unique_ptr<TFastIniFile> &SettingsOwner()
{
    // Built on the first call, so it is ready whatever order the globals are constructed in.
    static TSettingsOwner owner;
    return owner.file;
}

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string BaseName(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

DataFolderPlaces CurrentDataFolderPlaces()
{
    DataFolderPlaces places;
    if (const char *env = std::getenv("VEXA3_DATA_DIR"); env && *env)
        places.overrideFolder = env;
    places.machineRoot = MachineDataRoot();
    places.exeFolder = ExecutableFolder();
    places.exeBaseName = GetExeBaseName();
    places.userRoot = UserDataRoot();
    return places;
}

std::string GetDataFolder(std::string_view name)
{
    return GetDataFolder(name, CurrentDataFolderPlaces());
}

std::string GetDataFolder(std::string_view name, const DataFolderPlaces &places)
{
    // No writability test here: a folder that was set is returned even if it cannot be created.
    if (!places.overrideFolder.empty()) {
        const std::string folder = WithSlash(places.overrideFolder);
        MakeFolders(folder);
        return folder;
    }
    const std::string leaf = name.empty() ? places.exeBaseName : std::string(name);
    if (!places.machineRoot.empty()) {
        const std::string folder = WithSlash(places.machineRoot) + leaf + "/";
        if (MakeFolders(folder) && IsWritableFolder(folder))
            return folder;
    }
    if (!places.exeFolder.empty() && IsWritableFolder(places.exeFolder))
        return WithSlash(places.exeFolder);
    const std::string folder = WithSlash(places.userRoot) + leaf + "/";
    MakeFolders(folder);
    return folder;
}

std::string GetExeBaseName()
{
    std::string name = BaseName(ExecutablePath());
    const auto dot = name.rfind('.');
    // "Vexa3.bin" gives "Vexa3", while a name whose only dot is its first character, such as
    // ".vexa", stays whole.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string GetSettingsFileName()
{
    return DataFolder + GetExeBaseName() + ".ini";
}

void OpenSettingsFile(std::string_view name)
{
    // Closed first, so that changes saved on closing are written before an object for the same
    // path is made.
    CloseSettingsFile();
    const std::string path = name.empty() ? GetSettingsFileName() : DataFolder + std::string(name);
    SettingsOwner() = std::make_unique<TFastIniFile>(path);
    SettingsIni = SettingsOwner().get();
}

void CloseSettingsFile()
{
    SettingsIni = nullptr;
    SettingsOwner().reset();
}
