/*
 * Connects the thread's window slots to the base library's small tool windows, which do not
 * implement the thread's interfaces themselves. ThreadWindows binds a resolver to each of four
 * slots; at every Get without a Set window, the resolver tests the window's global pointer and
 * returns either a static adapter or null. The adapter converts text and colours and passes the
 * call on to the window.
 */
#include "control/window_callbacks.h"

#include "base/color_line.h"
#include "base/progress.h"

#include <QLabel>
#include <QString>

namespace
{

// fromStdString reads the bytes as UTF-8, so the thread's texts must be in that encoding.
QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

// The base library's tool windows seen through the thread's interfaces. Each adapter is
// reached only while its window's global pointer is set, and only in the UI thread.
class FlashProgressAdapter final : public IFlashProgress
{
public:
    void SetClearFlashText(const std::string &text) override
    {
        if (TFormToAdam *f = FormToAdam.data())
            f->SetClearFlashText(Text(text));
    }
    void SetClearFlashColour(int colour) override
    {
        // The colour has blue in the high byte and red in the low one: FlashColourGreen, 0x008000,
        // means green 128 with no red or blue.
        if (TFormToAdam *f = FormToAdam.data())
            f->SetClearFlashColor(WinColorToQColor(static_cast<uint32_t>(colour)));
    }
    void SetButtonCaption(const std::string &text) override
    {
        if (TFormToAdam *f = FormToAdam.data())
            f->SetButtonCaption(Text(text));
    }
    // The repaint may run the window's close: the pointer is looked at again after it.
    void SetProgress(int position, int maximum) override
    {
        if (TFormToAdam *f = FormToAdam.data())
            f->SetProgress(position, maximum);
        if (TFormToAdam *f = FormToAdam.data())
            f->repaint();
    }
    void SetStateText(const std::string &text) override
    {
        if (TFormToAdam *f = FormToAdam.data())
            f->SetStateText(Text(text));
    }
    void SetStateColour(int colour) override
    {
        if (TFormToAdam *f = FormToAdam.data())
            f->SetStateColor(WinColorToQColor(static_cast<uint32_t>(colour)));
    }
};

// Unlike the flash adapter, this one and the two below use the window pointer untested. They rely
// on the resolver having found it set, so get the adapter from the slot anew in each synchronised
// call and do not keep it.
class UpdateProgressAdapter final : public IUpdateProgress
{
public:
    void SetLabel(const std::string &text) override { FormProgressUpdate->Label1->setText(Text(text)); }
    bool SetProgress(int percent) override { return FormProgressUpdate->SetProgress(percent); }
    void SetFinished() override { FormProgressUpdate->SetFinished(); }
};

class VersionAdapter final : public IValueWindow
{
public:
    void SetText(const std::string &text) override { FormVersion->Label1->setText(Text(text)); }
};

class ResetCounterAdapter final : public IValueWindow
{
public:
    void SetText(const std::string &text) override { FormResetCounter->sLabel1->setText(Text(text)); }
};

} // namespace

CAR_THREAD_WINDOWS &ThreadWindows()
{
    static CAR_THREAD_WINDOWS windows;
    static FlashProgressAdapter flash;
    static UpdateProgressAdapter update;
    static VersionAdapter version;
    static ResetCounterAdapter counter;
    // Initialising this static runs the binding exactly once, at the first call, even if several
    // threads arrive together.
    static const bool bound = [] {
        // The adapters are static, so the lambda needs no capture and the returned pointer
        // outlives the window. Bind does not touch the slot's open flag: IsOpen stays false for a
        // window found only this way, and Get has to be asked instead.
        windows.FormToAdam.Bind([]() -> IFlashProgress * { return FormToAdam ? &flash : nullptr; });
        windows.FormProgressUpdate.Bind(
            []() -> IUpdateProgress * { return FormProgressUpdate ? &update : nullptr; });
        windows.FormVersion.Bind([]() -> IValueWindow * { return FormVersion ? &version : nullptr; });
        windows.FormResetCounter.Bind(
            []() -> IValueWindow * { return FormResetCounter ? &counter : nullptr; });
        return true;
    }();
    (void)bound;
    return windows;
}
