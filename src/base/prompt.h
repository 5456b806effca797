#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QDialog;

// A text argument of the shared dialogs: UTF-8 std::string (the system's text in
// memory), a literal, or a QString from a window, all taken without overload clashes.
struct UiText {
    QString q;
    UiText(const char *text) : q(QString::fromUtf8(text)) {}
    UiText(const std::string &text) : q(QString::fromStdString(text)) {}
    UiText(const QString &text) : q(text) {}
};

// Every modal window of the system is shown through ExecModal. By default it runs the
// dialog's own modal loop; a test (or a headless tool) installs a TPrompt that answers
// the fully built window instead, so nothing ever blocks waiting for a person.
class TPrompt
{
public:
    virtual ~TPrompt() = default;
    // Answers the dialog; the return value is its result (QDialog::Accepted, Rejected
    // or a done() code of the window). The dialog may be inspected and edited first.
    virtual int Answer(QDialog &dialog) = 0;
};

// Installs a prompt (null restores the real modal loop); returns the previous one.
TPrompt *SetPrompt(TPrompt *prompt);
TPrompt *CurrentPrompt();

// Shows the dialog modally, through the installed prompt when there is one. Callers
// that build a modal window themselves (TFormAsk, TFormInFloat, TFormAbout, the
// question windows) show it with this instead of exec().
int ExecModal(QDialog &dialog);

// A prompt that answers from a queue of scripted answers and records what was asked.
// An answer may edit the window (type into its edit) before giving the result; with the
// queue empty, every window is refused (Rejected), as Escape would.
class TScriptedPrompt : public TPrompt
{
public:
    using Reply = std::function<int(QDialog &)>;

    struct Asked {
        QString objectName; // the window's component name ("TFOkDialog", ...)
        QString caption;
        QString text; // the main text of the window (question, message, header)
    };

    TScriptedPrompt();
    ~TScriptedPrompt() override;
    TScriptedPrompt(const TScriptedPrompt &) = delete;
    TScriptedPrompt &operator=(const TScriptedPrompt &) = delete;

    void Push(Reply reply);
    void PushResult(int result);        // answer with a plain result
    void PushText(QString text);        // type the text into the window's edit, then OK
    void PushClick(QString buttonName); // click the named button, result as it sets it

    int Answer(QDialog &dialog) override;

    const std::vector<Asked> &History() const { return history_; }
    int Pending() const { return static_cast<int>(queue_.size()); }

private:
    TPrompt *previous_;
    std::deque<Reply> queue_;
    std::vector<Asked> history_;
};

// The main text a window shows (the label or panel named "...Text"/"LabelInfo"/...), for
// records and tests: the window's dynamic property "promptText" when it is set.
QString PromptTextOf(const QDialog &dialog);
