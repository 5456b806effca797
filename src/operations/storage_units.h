#pragma once

// The storage units page's rules that need no window: the type of a unit with
// its rebuilt boxes and sections, a new unit and a new section, the weight and
// quantity limits of sections, boxes and units, an item put into a section, and
// when the pallet-number buttons show. They work on the data module's datasets;
// the questions and refusals go through the given callbacks.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class TDataModule1;

// A storage unit carries at most this much, its empty container and pallet included (kg).
constexpr double UnitMaxWeight = 1000.0;

// What a section's limits are measured against: the section, its box and its unit.
struct TSectionLoad {
    int Quantity = 0;     // sections_details_quantity
    int MaxQuantity = 0;  // sections_details_max_quantity
    double Weight = 0;    // sections_weight
    double MaxWeight = 0; // sections_max_weight
    double BoxWeight = 0; // boxes_weight
    double BoxMaxWeight = 0;
    double UnitWeight = 0;  // exes_unit_weight: the empty container with its pallet
    double GoodsWeight = 0; // exes_weight
};

enum class TGuardedColumn { SectionMaxQuantity, SectionMaxWeight, BoxMaxWeight, SectionQuantity };

// The message refusing a value typed into a guarded column, or "" when it may be stored.
std::string LimitRefusal(TGuardedColumn column, const TSectionLoad &load, double value);
// Whether one more item fits into the section, its box and its unit, the item's
// weight taken from what the section holds (true when it holds nothing yet).
bool OneMoreItemFits(const TSectionLoad &load);

extern const char *const TypeChangeQuestion;
extern const char *const TypeChangeCaption;
extern const char *const TypeChangeRefused;
extern const char *const SectionTakenText;
extern const char *const SectionReplaceQuestion;
extern const char *const SectionFullText;
extern const char *const NoUnitForPalletText;

struct TStorageUnitsUi {
    std::function<bool(const std::string &text, const std::string &caption)> Ask;
    std::function<void(const std::string &text, const std::string &caption)> Error;
};

class TStorageUnits
{
public:
    TStorageUnits(TDataModule1 &dm, TStorageUnitsUi ui);

    // The load of the current section, box and unit.
    TSectionLoad CurrentLoad() const;

    // Before the type list opens: a typed unit asks first, and a unit holding stock
    // refuses. False: the list stays closed and nothing changes.
    bool ConfirmTypeChange();
    // The type now in the unit's exes_type is applied in one transaction: the unit's
    // box count and container weight, every old section and then every old box
    // deleted, the type's boxes made with one section each. Refused (and the type
    // put back) while any section of the unit holds stock.
    bool ApplyType();
    // A row just added to Exes gets the chosen type (and, without the operative
    // zone, the category "Зона хранения") and its boxes and sections.
    bool SetUpNewUnit(bool useOperative);
    // A new section in the current box.
    bool NewSection();
    // Puts the item current in the item list (Q_Dir_det_3) into the current section.
    bool AssignItem();
    // Whether the pallet-number buttons show for the current unit.
    bool CargoButtonsWanted() const;
    // Moves Exes to the unit on that pallet; false (and no move) when none is.
    bool LocateUnitByPallet(int cargoNumber);
    // Rebuilds the item list (Q_Dir_det_3) for a filter text.
    bool ApplyItemFilter(const QString &filter);

private:
    bool HoldsStock(int64_t exesId, bool &held);
    void Refused(const std::string &text, const std::string &caption);

    TDataModule1 &dm_;
    TStorageUnitsUi ui_;
};
