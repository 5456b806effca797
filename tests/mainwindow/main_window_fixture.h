#pragma once
// A main window on a data folder of its own and a database of its own: the
// settings file is written by the test, every box and question is recorded,
// and nothing is launched or played.
#include "mainwindow/main_window.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace mainwindowtest
{

struct Box {
    std::string Text, Caption;
};

// [Database] keys pointing at the test database (the password in clear, as an
// older settings file holds it).
std::string DatabaseSection(const DbConnectParams &p);
// [Database] keys of a server that is not there.
std::string NoServerSection();

class MainRig
{
public:
    MainRig();
    ~MainRig();

    // Writes <data folder>/Vexa.ini (ASCII text; CR LF added).
    void WriteIni(const std::string &text);
    std::string ReadIni() const;
    std::string Folder() const { return dir.path(); }

    // Creates the window (its constructor runs the whole start).
    TVexa3Main &Open();
    // The window's close by its frame; true when it closed.
    bool CloseByFrame();
    void Destroy();

    TMainWindowServices Services();

    vexa3::test::TempDir dir;
    vexa3::test::TempDir share; // the installed program's resources
    std::unique_ptr<TVexa3Main> window;
    std::vector<Box> errors, infos, questions;
    bool answer = true; // what the yes/no box answers
    int quits = 0;
    int dbDialogs = 0;
    std::function<bool(DB_SETTINGS &)> dbDialog;
    vexa3::test::DbReportRecorder reports;
};

// The settings every window test starts from: a small rack of 2 rows x 3 places
// x 2 floors, without machinery.
std::string BaseSetup(bool enableHardware = false);

// Processes events until pred holds or ms passed.
bool WaitUntil(const std::function<bool()> &pred, int ms);
// Logs on as the operator would: the user chosen in the list, the password typed.
void LogOn(TVexa3Main &w, const char *user, const char *password);

} // namespace mainwindowtest
