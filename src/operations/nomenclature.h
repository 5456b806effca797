#pragma once

// The nomenclature page's rules that need no window: the item filter both data
// pages share, a new item, values typed into the type and group boxes, the Enter
// rule of the names, the item's document and drawing files, and the placement's
// zone. The page forwards to it; the boxes and the shell opener are given, so
// tests run it headless.

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

class TDataModule1;
class TPgQuery;
class TPgDataSet;

// The statement of an item list for a filter text: `baseSql` (ending in its
// "order by") unchanged for an empty text; otherwise restricted to the items
// whose 13-digit barcode, name, short name, group, type, document, drawing or
// note contains the text in any letter case, the text bound as :f.
std::string DetailsListSql(const std::string &baseSql, bool filtered);
// Gives the query the list statement for `filter` and opens it; false when the
// query failed (the failure is the query's).
bool OpenDetailsList(TPgQuery *query, const std::string &baseSql, const QString &filter);

// The plain list of the nomenclature page.
extern const char *const DetailsListBaseSql;

struct TNomenclatureUi {
    std::function<void(const std::string &text, const std::string &caption)> Error;
    // Opens a file with the desktop's opener; never through a command line.
    std::function<bool(const QUrl &)> ShellOpen;
};

class TNomenclature
{
public:
    TNomenclature(TDataModule1 &dm, TNomenclatureUi ui);

    // Rebuilds the list for a filter text.
    bool ApplyFilter(const QString &filter);
    // Stores an empty item and returns its id (0 when that failed, reported).
    int64_t AddItem();
    // Moves the list to the item (the card follows); false when the list lacks it.
    bool LocateItem(int64_t detailsId);
    // Re-reads the list and stays on the item that was current.
    void RefreshList();

    // A value typed into the type or group box (field details_type or details_group):
    // stored on the item and the look-up list re-read, so it joins the list. A value
    // the database refuses leaves the field empty. Returns the stored value.
    QString StoreTypedValue(const std::string &field, TPgDataSet *list, const QString &typed);
    // Enter in the short name, full name or weight: an empty full name takes the short
    // name; the item is stored and the list re-read.
    void EnterInName();
    // A chosen document or drawing (details_doc or details_chart).
    bool StoreFile(const std::string &field, const QString &path);
    // Opens the item's document or drawing. An empty field does nothing; a path that is
    // no existing regular file is refused with a message.
    bool OpenFile(const std::string &field);

    // Whether the placement offers operative places: UseOperative and the item's
    // storage category "Оперативная зона".
    bool OperativePlacement(bool useOperative) const;

private:
    bool PostDetails();

    TDataModule1 &dm_;
    TNomenclatureUi ui_;
};

extern const char *const FileMissingText;
