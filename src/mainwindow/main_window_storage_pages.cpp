// The storage-unit and nomenclature pages, and what they call of the other windows:
// the barcode label, the place chooser, the pallet-number actions, the video
// search and a new order from an item.
#include "mainwindow/form_select_loc.h"
#include "mainwindow/main_window.h"
#include "mainwindow/page_blank_moves.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_orders.h"
#include "mainwindow/page_storage_units.h"
#include "operations/dataset.h"
#include "operations/db_module.h"
#include "operations/form_barcode.h"

void TVexa3Main::MakeStoragePages()
{
    if (!DataModule1 || StorageUnitsPage)
        return;
    StorageUnitsPage = new TStorageUnitsPage(*this, *DataModule1);
    NomenclaturePage = new TNomenclaturePage(*this, *DataModule1);
    BlankMovesPage = new TBlankMovesPage(DvZag, *NomenclaturePage);
    auto label = [this](int64_t barcode, const QString &text) { ShowBarcodeLabel(this, barcode, text); };

    TStorageUnitsHooks units;
    units.PrintLabel = label;
    units.GetCargoNumber = [this] { sBitBtnGetCargoNumberClick(); };
    units.GetCargoNumberLoading = [this] { sBitBtnGetCargoNumberLoadingClick(); };
    units.VideoSearch = [this] { Video_Search(); };
    StorageUnitsPage->SetHooks(std::move(units));

    TNomenclatureHooks items;
    items.SelectLocation = [this](bool operative, int &cargo) { return SelectLocation(this, operative, cargo); };
    items.PrintLabel = label;
    items.VideoSearch = [this] { Video_Search(); };
    items.NewOrderWithItem = [this] {
        TPgDataSet *list = DataModule1 ? DataModule1->Q_Dir_Det_4 : nullptr;
        if (PageOrders && list && list->RecNo() >= 0)
            PageOrders->NewOrderWithItem(list->FieldByName("details_barcode").AsInt64());
    };
    NomenclaturePage->SetHooks(std::move(items));
}
