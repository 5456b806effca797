#pragma once

// The rules of the picking and placement wizard that need neither a window nor
// the database: what a work-table row proposes, which typed quantities break a
// limit, when a scanned code is the item's barcode, and when the quantity step's
// start time is too old for the video row.

#include <QDateTime>
#include <cstdint>
#include <string>

// The values of one work-table row (wms.A1) the wizard works with.
struct EX_WIZARD_ROW {
    int QueueId = 0;
    int SectionsId = 0;
    int ExesId = 0;
    int PalletNumber = 0;
    int DetailsId = 0;
    int64_t Barcode = 0;
    std::string BarcodeText; // as the row holds it
    std::string OrdersNum;
    std::string ExecutorName;
    std::string DetailsName;
    std::string BoxNum;
    std::string SectionNum;
    std::string Oper;        // "Комплектация" or "Размещение"
    int SectionQuantity = 0; // sections_details_quantity, after what was carried so far
    int AskQuantity = 0;     // ask_quantity, what the queue line still asks for
    int FreeSpace = 0;       // free_space: the section's room, less what the other rows placed
    int OperDone = 0;        // oper_done: what this row has carried already (0 without the column)
};

extern const char *const OperPicking;   // "Комплектация"
extern const char *const OperPlacement; // "Размещение"

// Picking takes quantities out of the section; every other operation puts them in.
inline bool IsPicking(const EX_WIZARD_ROW &row)
{
    return row.Oper == OperPicking;
}

// The room the section still has for this row: its free space less what this row
// itself has put in before (a row reopened after a stop). Never below 0.
int PlacementRoom(const EX_WIZARD_ROW &row);

// The quantity the quantity step starts with: what is asked, but no more than the
// section holds (picking) or can still take (placement); never below 0.
int ProposedQuantity(const EX_WIZARD_ROW &row);

// A typed quantity: blanks skipped, then the leading decimal digits; 0 when there
// are none (a sign is no digit). Values beyond the int range give INT_MAX.
int QuantityFromText(const std::string &text);
// True when the text is a whole number of digits (blanks around it allowed): anything
// else would be booked as 0 without the operator meaning it.
bool IsQuantityNumber(const std::string &text);

// The quantity edit turns red: picking more than the section holds or than asked,
// or placing more than asked or than the section's room. Zero is accepted.
bool QuantityOverLimit(const EX_WIZARD_ROW &row, int entered);

// Why the operator's quantity is not taken, in his words; empty when it is. The
// limits in the order QuantityOverLimit checks them, a text that is no number first.
std::string QuantityRefusal(const EX_WIZARD_ROW &row, const std::string &text);

// A scanned or typed code confirms the displayed barcode when it ends with the
// barcode (letters compared without regard to case). Zeros in front of the barcode
// are padding (the system's labels print 13 digits with leading zeros); whatever
// stands before them is a scanner's prefix and may not end with a digit, which
// would make the code a different, longer number. The screen and the terminal use
// this one rule.
bool BarcodeMatches(const std::string &entered, const std::string &displayed);
// Why a complete code is not taken; empty when it confirms the barcode.
std::string BarcodeRefusal(const std::string &entered, const std::string &displayed);

// The quantity step's start time cannot stamp the video row when it was never set
// or lies on an earlier day than "next" (a wizard left open over midnight).
bool StartTimeStale(const QDateTime &start, const QDateTime &now);
