#pragma once

// The page "Номенклатурные позиции" of the directories: the filtered item list,
// the item's card with the sections where it lies, and its history. The rules
// live in TNomenclature; the page binds the controls and forwards their events.
// The place chooser, the barcode label, the video search and the new order are
// reached through hooks; their buttons stay hidden while a hook is empty.

#include "operations/nomenclature.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class DataWidgetBinder;
class TDataModule1;
class TDBNavigatoor;
class TDbDropDownCombo;
class TPgDataSet;
class TVexa3Main;

// The item's card: the controls of the current item, built on the page's tab and
// again on the page "Движение заготовок"; the page's handlers serve both.
struct TNomenclatureCard {
    QLabel *Id = nullptr, *Barcode = nullptr;
    TDbDropDownCombo *Type = nullptr, *Group = nullptr, *Source = nullptr;
    QLineEdit *Name = nullptr, *NameFull = nullptr, *Weight = nullptr, *Doc = nullptr, *Draw = nullptr;
    QPlainTextEdit *Remark = nullptr;
    QPushButton *SelectDoc = nullptr, *DocOpen = nullptr, *SelectDraw = nullptr, *DrawOpen = nullptr,
                *PrintBar = nullptr, *Place = nullptr;
    QTableView *Sections = nullptr;
};

// The component names of one card's controls, in the order of TNomenclatureCard.
struct TNomenclatureCardNames {
    const char *Id, *Barcode, *Type, *Group, *Source, *Name, *NameFull, *Weight, *Doc, *Draw, *Remark,
        *SelectDoc, *DocOpen, *SelectDraw, *DrawOpen, *PrintBar, *Sections;
};

struct TNomenclatureHooks {
    // The place chooser (TFormSelectLoc), modal: true for OK with the chosen cargo number.
    std::function<bool(bool operative, int &cargoNumber)> SelectLocation;
    // The barcode label of a record (TFBarcode): barcode and text.
    std::function<void(int64_t barcode, const QString &text)> PrintLabel;
    // The video search for the current history row.
    std::function<void()> VideoSearch;
    // A double click in the list: a new order with the item.
    std::function<void()> NewOrderWithItem;
};

class TNomenclaturePage : public QObject
{
    Q_OBJECT
public:
    // Builds the page into the window's sTabSheet3 over the data module's datasets.
    TNomenclaturePage(TVexa3Main &window, TDataModule1 &dm);

    void SetHooks(TNomenclatureHooks hooks);
    // Builds one more card of the current item into `sheet` (its layout is made here),
    // with the placement button `place` (may be null) above it.
    // The item list over the page's filtered list (whole rows, title sort, a double
    // click starts an order); what was typed on a card is stored before it moves.
    QTableView *AddList(QWidget *parent, const char *name);
    TNomenclatureCard AddCard(QWidget *sheet, const TNomenclatureCardNames &names, QPushButton *place);
    TNomenclature &Logic() { return logic_; }
    // The open dialog of "..." (title, current file, filter); empty when cancelled.
    std::function<QString(const QString &title, const QString &current, const QString &filter)> ChooseFile;

    // Handlers.
    void DBNavigatoor10sBitBtn5Click();
    void DBNavigatoor10sBitBtn6Click();
    void DBNavigatoor10sBitBtn7Click();
    void sEdit4Change();
    void DBLookupComboboxEhKeyDown(TDbDropDownCombo *box, const std::string &field, TPgDataSet *list);
    void DBLookupComboboxEhCloseUp();
    void DBEditDetailsNameKeyPress(QWidget *next);
    void SelectFile(const std::string &field, const char *title);
    void sButton1Click();
    void DBGridEh4DblClick();

    // Shows the item (a section's item on the storage-unit page); a filter that hides
    // it is emptied.
    void ShowItem(int64_t detailsId);

    // Controls (given names).
    TDBNavigatoor *DBNavigatoor10;
    QPushButton *sButton1, *sButton2, *sBitBtDetailSelectDoc, *sBitBtnDocOpen, *sBitBtnDraw, *sBitBtnDrawOpen,
        *sBitBtnPrintBar;
    QLineEdit *sEdit4, *DBEditDetailsName, *DBEditDetailsNameFull, *DBEdit15, *DBEditDetailsDoc,
        *DBEditDetailsDraw;
    QTableView *DBGridEh3, *DBGridEh4, *DBGridEh18;
    QWidget *sPageControl4, *sTabSheet4, *sTabSheet6;
    TDbDropDownCombo *DBComboBoxDetailsType, *DBComboBoxDetailsGroup, *DBComboBoxDetailsSource;
    QPlainTextEdit *DBMemoDetailsRemark;
    QLabel *DBTextDetailsId, *DBTextDetailsBarcode;

private:
    TNomenclatureCard BuildCard(QWidget *sheet, const TNomenclatureCardNames &names);
    void PostAndRefresh();
    void ShowHookButtons(const TNomenclatureCard &card);

    TVexa3Main &w_;
    TDataModule1 &dm_;
    TNomenclature logic_;
    TNomenclatureHooks hooks_;
    std::vector<TNomenclatureCard> cards_;
};

extern const char *const DocumentFilter;
