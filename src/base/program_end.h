#pragma once
// The program ends with nobody to answer it: a stop signal (the session ends, the service
// manager stops the program) or the loss of its display. From then on ExecModal refuses
// every window at once, as Escape would, and windows that ask before they close close
// without asking. Without a display no event loop may run at all.
enum class TProgramEnd { Running, Unattended, NoDisplay };
void SetProgramEnd(TProgramEnd end);
TProgramEnd ProgramEnd();
inline bool EndingUnattended()
{
    return ProgramEnd() != TProgramEnd::Running;
}
// Modal loops of ExecModal running now (nested ones counted).
int ModalLoopDepth();
