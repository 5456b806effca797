#include "mainwindow/barcode_finder.h"

#include "base/prompt.h"
#include "mainwindow/main_window.h"
#include "operations/db_module.h"
#include "operations/form_finder.h"

#include <QTabWidget>
#include <memory>

void ShowBarcodeMatch(TVexa3Main &w, const TBarcodeMatch &m)
{
    if (!DataModule1)
        return;
    TPgDataSet *ds = nullptr;
    const char *key = nullptr;
    QWidget *page = nullptr;
    QTabWidget *tabs = nullptr;
    int mainPage = 3; // the directories
    switch (m.Table) {
    case TBarcodeTable::Details:
        ds = DataModule1->Details, key = "details_id", page = w.sTabSheet3, tabs = w.PageControl1;
        break;
    case TBarcodeTable::Exes:
        ds = DataModule1->Exes, key = "exes_id", page = w.sTabSheet2, tabs = w.PageControl1;
        break;
    case TBarcodeTable::Orders:
        // The orders page lives among the operations here, not among the directories.
        ds = DataModule1->Orders, key = "orders_id", page = w.sTabSheet8, tabs = w.sPageControlOperations;
        mainPage = 0;
        break;
    }
    // A page the user's group may not see stays shut (the user is told so); the
    // record still becomes current.
    w.OpenInnerPage(mainPage, tabs, page);
    const std::string id = std::to_string(m.Id);
    // The item card follows the item list (Details is a detail of Q_Dir_Det_4).
    if (m.Table == TBarcodeTable::Details && DataModule1->Q_Dir_Det_4->Active() &&
        !DataModule1->Q_Dir_Det_4->Locate(key, id) && DataModule1->Q_Dir_Det_4->Refresh())
        DataModule1->Q_Dir_Det_4->Locate(key, id);
    if (ds && ds->Active() && !ds->Locate(key, id) && ds->Refresh())
        ds->Locate(key, id);
}

void OpenBarcodeFinder(TVexa3Main &w)
{
    TPgDatabase *db = DataModule1 ? &DataModule1->Database1 : nullptr;
    auto form = std::make_unique<TFFinder>(&w, db, [&w](const TBarcodeMatch &m) { ShowBarcodeMatch(w, m); });
    ExecModal(*form);
    form.reset();
    FFinder = nullptr;
}
