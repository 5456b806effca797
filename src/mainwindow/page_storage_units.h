#pragma once

// The page "Единицы хранения" of the directories: the list of storage units, the
// unit's card, its boxes and sections with the item list beside them, and its
// history. The rules live in TStorageUnits; the page binds the controls and
// forwards their events. Windows of other parts (the barcode label and search,
// the pallet-number actions, the video search) are reached through hooks; their
// buttons stay hidden while a hook is empty.

#include "operations/storage_units.h"

#include <QObject>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TDataModule1;
class TDBNavigatoor;
class TDbDropDownCombo;
class TVexa3Main;
class DbLookupComboBox;
class DataWidgetBinder;

struct TStorageUnitsHooks {
    // The barcode label of a record (TFBarcode): barcode and text.
    std::function<void(int64_t barcode, const QString &text)> PrintLabel;
    // "Присвоить номер палеты и разместить на складе" and "... оставить на погрузке ...".
    std::function<void()> GetCargoNumber;
    std::function<void()> GetCargoNumberLoading;
    // The video search for the current history row.
    std::function<void()> VideoSearch;
};

class TStorageUnitsPage : public QObject
{
    Q_OBJECT
public:
    // Builds the page into the window's sTabSheet2 over the data module's datasets.
    TStorageUnitsPage(TVexa3Main &window, TDataModule1 &dm);

    void SetHooks(TStorageUnitsHooks hooks);
    const TStorageUnitsHooks &Hooks() const { return hooks_; }
    TStorageUnits &Logic() { return logic_; }

    // Handlers.
    bool DBComboBoxTypeExDropDown();
    void DBComboBoxTypeExCloseUp();
    void DBComboBoxStatesNameExCloseUp();
    void DBEditNameExKeyPress(QWidget *next);
    void DBNavigatoor8sBitBtn5Click();
    void DBNavigatoor8sBitBtn6Click();
    void DBNavigatoor8sBitBtn7Click();
    void DBNavigatoor9sBitBtn5Click();
    void Id_Det_Change();
    void sEdit5Change();
    void DBGridEh5DblClick();
    void UpdateCargoButtons();

    // Shows the page with the unit, box and section current (a placement row of
    // the nomenclature page).
    void ShowUnit(int64_t exesId, int64_t boxId, int64_t sectionId);
    // After the place chooser: the item list narrowed to the item's barcode, the
    // structure tab shown, and the unit on that pallet made current. False (said
    // to the operator) when no unit carries the pallet.
    bool ShowPlacement(const QString &barcode, int cargoNumber);

    // Controls (given names).
    QTableView *DBGridEh2, *DBGridEh5, *DBGridEh6, *DBGridEh17, *DBGridEh19;
    TDBNavigatoor *DBNavigatoor8, *DBNavigatoor9;
    QWidget *sTabSheet5, *sTabSheet11;
    TDbDropDownCombo *DBComboBoxTypeEx;
    TDbDropDownCombo *DBComboBoxStatesNameEx;
    QLineEdit *DBEditNameEx, *DBEditPalleteNum, *sEdit5;
    QPlainTextEdit *DBMemoFullNameEx, *DBMemoRemarkEx;
    QLabel *DBTextExesId, *DBTextBoxesQuantity, *DBTextUnitWeight, *DBTextWeight, *DBTextBarcode;
    QPushButton *sBitBtn10, *sBitBtnGetCargoNumber, *sBitBtnGetCargoNumberLoading, *sButton3, *sBitBtn3;

private:
    void BuildCard();
    void BuildStructure();
    void BuildHistory();
    void ShowCard();
    bool Ask(const std::string &text, const std::string &caption);
    void Error(const std::string &text, const std::string &caption);

    TVexa3Main &w_;
    TDataModule1 &dm_;
    TStorageUnits logic_;
    TStorageUnitsHooks hooks_;
    DataWidgetBinder *binder_ = nullptr;
};
