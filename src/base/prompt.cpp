#include "base/prompt.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QVariant>

namespace
{
TPrompt *g_prompt = nullptr;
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
    if (g_prompt)
        return g_prompt->Answer(dialog);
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
    Reply reply = std::move(queue_.front());
    queue_.pop_front();
    return reply(dialog);
}
