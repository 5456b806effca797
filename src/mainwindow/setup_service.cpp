#include "mainwindow/setup_service.h"

#include "base/prompt.h"
#include "mainwindow/frame_setup.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_queue.h"
#include "mainwindow/skin_manager.h"
#include "service/pult/form_pult.h"
#include "service/revision/form_check.h"
#include "service/sandbox/form_put_manager.h"
#include "service/unpacker/form_raspak.h"

#include <QPointer>
#include <memory>

namespace
{
// A modal window of the bar: created with the bar's owner, kept in its global pointer while
// it is shown, freed when it closes.
template <class W, class Make> void RunModal(QPointer<W> &global, Make make)
{
    std::unique_ptr<W> window = make();
    global = window.get();
    ExecModal(*window);
    window.reset();
    global = nullptr;
}
} // namespace

void RegisterServiceWindows(TVexa3Main *main)
{
    QPointer<TVexa3Main> host(main);
    // The bar counts these windows as the machinery's: the order queue takes no step while
    // one is open.
    SetSetupWindowOpener("sBitBtnRevision", [host](QWidget *owner) {
        RunModal(FormCheck, [&] {
            TFormCheckHost h;
            h.EditPlaceCargo = [host](PALETA *place, int mode) {
                if (host)
                    host->EditPlaceCargo(place, mode);
            };
            h.LoadingZoneChanged = [host](bool zone2) {
                if (host)
                    host->SetLoadingItemIndex(zone2 ? 1 : 0);
            };
            return std::make_unique<TFormCheck>(owner, std::move(h));
        });
    });
    SetSetupWindowOpener("sBitBtnAlg", [](QWidget *owner) { OpenPutManager(owner); });
    SetSetupWindowOpener("sBitBtnRaspak", [](QWidget *owner) {
        RunModal(FormRaspak, [&] {
            TFormRaspak::Context c;
            if (TSkinManager *skins = GetSkinManager())
                c.lampOff = skins->GlobalColour();
            return std::make_unique<TFormRaspak>(owner, std::move(c));
        });
    });
    SetSetupWindowOpener("sBitBtnPult", [](QWidget *owner) {
        RunModal(FormPult, [&] { return std::make_unique<TFormPult>(owner); });
    });
}
