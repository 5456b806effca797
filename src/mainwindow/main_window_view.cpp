// The live view in the main window: its menus and their ticks, its size on the warehouse
// panel, the view that goes after the carrier, and the 20 ms timer that repaints it.
#include "mainwindow/main_window.h"

#include "mainwindow/frame_floor.h"
#include "mainwindow/visual_place_menu.h"
#include "mainwindow/visual_warehouse.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

// ---------------------------------------------------------------------------
// The live view's menus

void TVexa3Main::UpdateViewMenuTicks()
{
    // The view lives only from StartWarehouse to the end of StopWarehouse; outside that span the
    // ticks stay as they were.
    if (!VisualWareHouse)
        return;
    const TVisualWareHouse &v = *VisualWareHouse;
    pmFloorAll->setChecked(v.Type == TVisualWareHouse::LayoutAll);
    pmFloorAll2->setChecked(v.Type == TVisualWareHouse::LayoutTwo);
    pmFloorCur->setChecked(v.Type == TVisualWareHouse::LayoutCarrier);
    pmVisualShowFlags->setChecked(v.ShowFlags);
    pmVisualGradient->setChecked(v.Gradient);
    pmVisualRamka->setChecked(v.Ramka);
    pmVisualShowOperative->setChecked(v.ShowOperative);
    pmVisualShowOperative->setVisible(SetupParams.UseOperative);
    for (int i = 0; i < 5; ++i)
        pmVisualSchema[i]->setChecked(v.Schema == i);
    pmAproximate->setChecked(v.Aproximate);
}

// Finds the option by comparing the action's pointer. The layout and schema items set a fixed
// value whatever their check mark, while the others copy isChecked(), so the action must have
// switched its mark before this call.
void TVexa3Main::ApplyViewOption(QAction *item)
{
    if (!VisualWareHouse || !item)
        return;
    TVisualWareHouse &v = *VisualWareHouse;
    if (item == pmFloorAll)
        v.SetLayoutType(TVisualWareHouse::LayoutAll);
    else if (item == pmFloorAll2)
        v.SetLayoutType(TVisualWareHouse::LayoutTwo);
    else if (item == pmFloorCur)
        v.SetLayoutType(TVisualWareHouse::LayoutCarrier);
    else if (item == pmVisualShowFlags)
        v.ShowFlags = item->isChecked();
    else if (item == pmVisualGradient)
        v.Gradient = item->isChecked();
    else if (item == pmVisualRamka)
        v.Ramka = item->isChecked();
    else if (item == pmVisualShowOperative)
        v.ShowOperative = item->isChecked();
    else if (item == pmAproximate)
        v.Aproximate = item->isChecked();
    else
        for (int i = 0; i < 5; ++i)
            if (item == pmVisualSchema[i])
                v.Schema = i;
    v.ApplyOptions();
    if (item == pmFloorAll || item == pmFloorAll2 || item == pmFloorCur)
        ResizeView();
    // Ticks are read back from the view, so choosing the layout or schema already in force cannot
    // leave its item unticked.
    UpdateViewMenuTicks();
    WareHouse.NeedRedraw = true;
}

void TVexa3Main::ResizeView()
{
    if (!VisualWareHouse)
        return;
    const QSize room = PanelWareHouse->size();
    // The size hints give the bars' thickness even while the bars are hidden.
    const int bar = ScrollWareHouse->verticalScrollBar()->sizeHint().width();
    const int barHeight = ScrollWareHouse->horizontalScrollBar()->sizeHint().height();
    auto layOut = [&](int width, int height) {
        VisualWareHouse->SetBounds(0, 0, width, height);
        return PanelFloors->childrenRect();
    };
    // Laid out again beside each scroll bar the floors bring: taller than the panel, or
    // wider (a long rack at its smallest scale).
    int width = room.width(), height = room.height();
    QRect extent = layOut(width, height);
    // One bar takes room that can make the other necessary, hence a second pass. In an 800x600
    // room with 16-pixel bars, floors 700 high cut the width to 784; if they then still need 790
    // across, the height drops to 584 and they are laid out a last time.
    for (int pass = 0; pass < 2; ++pass) {
        // QRect's bottom() and right() are the last pixels inside, so the extent is one more.
        const bool tall = extent.bottom() + 1 > height, wide = extent.right() + 1 > width;
        const int w = room.width() - (tall ? bar : 0), h = room.height() - (wide ? barHeight : 0);
        if (w == width && h == height)
            break;
        width = w;
        height = h;
        extent = layOut(width, height);
    }
    // At least the free space, so the floors' panel fills it, and more where the floors overflow,
    // so the rest can be scrolled to.
    PanelFloors->resize(std::max(width, extent.right() + 1), std::max(height, extent.bottom() + 1));
    WareHouse.NeedRedraw = true;
}

void TVexa3Main::FollowCarrier()
{
    // The floor being driven keeps its carrier in sight: when the carrier moves out of what
    // the panel shows, the view scrolls after it.
    if (!VisualWareHouse || !PanelWareHouse->isVisible())
        return;
    for (int i = 0; i < VisualWareHouse->FrameCount(); ++i) {
        TFrameFloor *f = VisualWareHouse->Frame(i);
        const QRect area = f ? f->CarrierArea() : QRect();
        // An area already followed is skipped, so a carrier at rest does not undo the user's own
        // scrolling.
        if (area.isEmpty() || area == followed_)
            continue;
        followed_ = area;
        const QRect at = area.translated(f->pos()) & QRect(f->pos(), f->size());
        // Scrolling moves the floors' panel to negative positions: at (0, -300) the visible part
        // starts at y = 300. Both rectangles are thus in the panel's coordinates.
        const QRect shown(-PanelFloors->pos(), ScrollWareHouse->viewport()->size());
        // The margins are half the carrier's size plus 8 pixels, which brings in the whole carrier
        // and not just its centre.
        if (!shown.contains(at))
            ScrollWareHouse->ensureVisible(at.center().x(), at.center().y(), at.width() / 2 + 8,
                                           at.height() / 2 + 8);
        return;
    }
}

// The first match in frame order wins, and the result is null without a view or a match.
QWidget *TVexa3Main::WorkedFloorView() const
{
    if (!VisualWareHouse)
        return nullptr;
    for (int i = 0; i < VisualWareHouse->FrameCount(); ++i)
        if (TFrameFloor *f = VisualWareHouse->Frame(i); f && (f->FollowCarrier() || f->Floor() == 0))
            return f;
    return nullptr;
}

void TVexa3Main::CellPopup(PALETA *place, int x, int y, bool popup)
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const PLACE_MENU m = PlaceMenuFor(place, x, y, origin.x(), origin.y(), WareHouse, SetupParams, Unpacker);
    if (m.menu == PLACE_MENU::Nothing)
        return;
    if (m.menu == PLACE_MENU::ViewMenu) {
        UpdateViewMenuTicks();
        if (popup)
            PopupMenuVisualSetup->popup(QCursor::pos());
        return;
    }
    // Kept before the menu opens, because popup() returns at once and the choice comes later. The
    // view menu's branch leaves the earlier place untouched.
    ContextPlace = place;
    pmGetPaleta->setVisible(m.pmGetPaleta);
    pmPack->setVisible(m.pmPack);
    pmUnpack->setVisible(m.pmUnpack);
    pmContainer->setVisible(m.pmContainer);
    pmPaletaToOperative->setVisible(m.pmPaletaToOperative);
    pmPaletaToNonOperative->setVisible(m.pmPaletaToNonOperative);
    pmPalNoCargo->setVisible(m.cargoItems);
    pmPalHaveCargo->setVisible(m.cargoItems);
    pmPalHaveCargoNum->setVisible(m.cargoItems);
    // Under Wayland the window does not know where it is: open at the pointer.
    if (popup)
        PopupMenuPal->popup(QCursor::pos());
}

void TVexa3Main::Timer2Timer()
{
    VISUAL_TICK t;
    t.destroying = destroying_ || closed_;
    t.panelVisible = PanelWareHouse->isVisible();
    // The view pointer may be null here; the carrier is followed only on ticks that report true.
    if (refresh_.Tick(VisualWareHouse.get(), t))
        FollowCarrier();
}
