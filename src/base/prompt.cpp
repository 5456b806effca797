/*
 * Sends each modal dialog either to its own event loop or to the installed prompt. The prompt
 * pointer, end state and loop depth are shared by the whole process. A scripted prompt installs
 * itself when constructed and restores its predecessor when destroyed, so nested ones must go in
 * reverse order.
 */
#include "base/prompt.h"

#include "base/program_end.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QVariant>

namespace
{
TPrompt *g_prompt = nullptr;
TProgramEnd g_end = TProgramEnd::Running;
int g_depth = 0;
} // namespace

void SetProgramEnd(TProgramEnd end)
{
    g_end = end;
}

TProgramEnd ProgramEnd()
{
    return g_end;
}

int ModalLoopDepth()
{
    return g_depth;
}

TPrompt *SetPrompt(TPrompt *prompt)
{
    TPrompt *old = g_prompt;
    g_prompt = prompt;
    return old;
}

TPrompt *CurrentPrompt()
{
    return g_prompt;
}

int ExecModal(QDialog &dialog)
{
    // Comes before the prompt, so a window refused at program end neither uses up nor records a
    // scripted answer.
    if (g_end != TProgramEnd::Running)
        return QDialog::Rejected;
    if (g_prompt)
        return g_prompt->Answer(dialog);
    // Counts real loops only; nested dialogs give 2, and the destructor also covers exceptions.
    struct Depth {
        Depth() { ++g_depth; }
        ~Depth() { --g_depth; }
    } depth;
    return dialog.exec();
}

QString PromptTextOf(const QDialog &dialog)
{
    return dialog.property("promptText").toString();
}

TScriptedPrompt::TScriptedPrompt() : previous_(SetPrompt(this)) {}

TScriptedPrompt::~TScriptedPrompt()
{
    SetPrompt(previous_);
}

void TScriptedPrompt::Push(Reply reply)
{
    queue_.push_back(std::move(reply));
}

void TScriptedPrompt::PushResult(int result)
{
    Push([result](QDialog &) { return result; });
}

void TScriptedPrompt::PushText(QString text)
{
    Push([text](QDialog &d) {
        if (auto *edit = d.findChild<QLineEdit *>("Edit1"))
            edit->setText(text);
        return int(QDialog::Accepted);
    });
}

void TScriptedPrompt::PushClick(QString buttonName)
{
    Push([buttonName](QDialog &d) {
        // A missing button, or one that leaves the result alone, thus counts as refusal.
        d.setResult(QDialog::Rejected);
        if (auto *button = d.findChild<QAbstractButton *>(buttonName))
            button->click();
        return d.result();
    });
}

int TScriptedPrompt::Answer(QDialog &dialog)
{
    history_.push_back({dialog.objectName(), dialog.windowTitle(), PromptTextOf(dialog)});
    if (queue_.empty())
        return QDialog::Rejected;
    // Leaves the queue before running, so a reply that opens another window gets the next answer.
    Reply reply = std::move(queue_.front());
    queue_.pop_front();
    return reply(dialog);
}
