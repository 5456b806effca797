#pragma once
// The program's life from the application object to the last save: one running instance per
// data folder, the main window, the event loop, and every way out of it (the window's close,
// a stop signal, the loss of the display).
#include <functional>

class TVexa3Main;

// Runs the program; the process's exit code. started, when given, runs once the main
// window of a connected start is shown (a test's driver of the program's windows).
int RunProgram(int argc, char **argv, const std::function<void(TVexa3Main &)> &started = {});
