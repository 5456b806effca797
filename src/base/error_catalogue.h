#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One entry of the error catalogue. Texts are UTF-8; Details holds lines separated by
// a line feed: the causes heading with numbered causes, the actions heading with
// numbered actions naming the error window's buttons in capitals.
struct ERROR_INFO {
    int Number;
    const char *Header;
    const char *Text;
    const char *Details;
};

// 107 entries in ascending number order, then the closing entry (Number 0, empty texts).
inline constexpr std::size_t ErrorCatalogueSize = 107;
extern const ERROR_INFO ErrorCatalogue[ErrorCatalogueSize + 1];

// The fixed lines of a details text.
inline constexpr const char *kCausesHeading = "Возможные причины ошибки:";
inline constexpr const char *kActionsHeading = "Действия оператора:";
inline constexpr const char *kDangerLine = "ВНИМАНИЕ! ОПАСНАЯ СИТУАЦИЯ! ВОЗМОЖНО ПОВРЕЖДЕНИЕ СКЛАДА ПРИ "
                                           "НЕПРАВИЛЬНЫХ ДЕЙСТВИЯХ! БУДЬТЕ ОСОБЕННО ВНИМАТЕЛЬНЫ !!!";

// The entry with that number, or null (0 and unknown numbers find nothing).
const ERROR_INFO *FindErrorInfo(int number);
// Header, or "Номер ошибки: <n>" for a number the catalogue lacks.
std::string GetErrorHeader(int number);
// Text, or "Номер ошибки: <n> Описание отсутствует..." for a number the catalogue lacks.
std::string GetErrorText(int number);

// Codes whose error window must not take Enter as "continue": a keyboard-wedge scanner
// ends every code with Enter, and continuing these moves the machinery blind.
bool IsDangerError(int number);

// One line of a details text as the details window shows it.
enum class DetailsStyle { Plain, Causes, Actions, Danger };
struct DetailsLine {
    std::string text;
    DetailsStyle style;
    int wordStart; // highlighted button word in characters; 0 = none
    int wordEnd;
};

// Splits a details text into display lines: a line feed ends a line, 511 characters
// end it as well (a longer line goes on as a new one), and the last "ПРОДОЛЖИТЬ" or
// "ОСТАНОВИТЬ" that ends after the tenth character of a line is marked for highlighting.
// Positions count characters, not UTF-8 bytes.
std::vector<DetailsLine> SplitDetails(const std::string &details);
