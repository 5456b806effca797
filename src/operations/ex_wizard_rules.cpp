/*
 * Limit checks and text checks for one work-table row, with no state kept between calls.
 * PlacementRoom feeds the proposal, the limit test and the refusal text, so placement is judged by
 * one figure throughout. QuantityRefusal repeats the comparisons of QuantityOverLimit to put them
 * in words, so a limit changed in one has to change in the other. BarcodeRefusal instead asks
 * BarcodeMatches and adds the wording.
 */
#include "operations/ex_wizard_rules.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <climits>

const char *const OperPicking = "Комплектация";
const char *const OperPlacement = "Размещение";

int PlacementRoom(const EX_WIZARD_ROW &row)
{
    // The inner max keeps a negative OperDone from enlarging the room. FreeSpace 10 with OperDone
    // 4 leaves 6; 3 with 5 leaves 0.
    return std::max(0, row.FreeSpace - std::max(0, row.OperDone));
}

int ProposedQuantity(const EX_WIZARD_ROW &row)
{
    int q = row.AskQuantity;
    if (IsPicking(row)) {
        if (row.SectionQuantity < q)
            q = row.SectionQuantity;
    } else if (PlacementRoom(row) < q) {
        q = PlacementRoom(row);
    }
    return std::max(0, q);
}

bool IsQuantityNumber(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const size_t last = text.find_last_not_of(" \t");
    for (size_t i = first; i <= last; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

int QuantityFromText(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v stays far inside long long however many digits follow.
        if (v > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(v);
}

bool QuantityOverLimit(const EX_WIZARD_ROW &row, int entered)
{
    if (entered > row.AskQuantity)
        return true;
    if (IsPicking(row))
        return entered > row.SectionQuantity;
    return entered > PlacementRoom(row);
}

std::string QuantityRefusal(const EX_WIZARD_ROW &row, const std::string &text)
{
    // Must come first: QuantityFromText reads "12x" as 12 and "abc" as 0, and either could pass
    // the limits below.
    if (!IsQuantityNumber(text))
        return "Количество \"" + text + "\" не является числом";
    const int entered = QuantityFromText(text);
    if (entered > row.AskQuantity)
        return "Требуется не более " + std::to_string(row.AskQuantity);
    if (IsPicking(row) && entered > row.SectionQuantity)
        return "В секции числится только " + std::to_string(row.SectionQuantity);
    if (!IsPicking(row) && entered > PlacementRoom(row))
        return "Свободного места в секции только на " + std::to_string(PlacementRoom(row));
    return {};
}

bool BarcodeMatches(const std::string &entered, const std::string &displayed)
{
    // The displayed barcode is a number; its own leading zeros are padding too.
    QString bar = QString::fromStdString(displayed).trimmed();
    // Stops at one character, so a barcode of "000" becomes "0" and not an empty text, which would
    // match nothing.
    while (bar.size() > 1 && bar.front() == u'0')
        bar.remove(0, 1);
    const QString code = QString::fromStdString(entered).trimmed();
    if (bar.isEmpty() || code.isEmpty() || !code.endsWith(bar, Qt::CaseInsensitive))
        return false;
    // For barcode 123, "A000123" leaves "A000", then "A", and is accepted; "4500123" leaves "45"
    // and is refused as a longer number.
    QString prefix = code.left(code.size() - bar.size());
    while (!prefix.isEmpty() && prefix.back() == u'0')
        prefix.chop(1);
    return prefix.isEmpty() || !prefix.back().isDigit();
}

bool StartTimeStale(const QDateTime &start, const QDateTime &now)
{
    return !start.isValid() || start.date() != now.date();
}

std::string BarcodeRefusal(const std::string &entered, const std::string &displayed)
{
    if (BarcodeMatches(entered, displayed))
        return {};
    return "Штрих-код " + entered + " не совпадает со штрих-кодом НП " + displayed;
}
