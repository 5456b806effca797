// The program: one running instance per data folder, the main window, the event loop.
#include "mainwindow/program.h"

int main(int argc, char **argv)
{
    return RunProgram(argc, argv);
}
