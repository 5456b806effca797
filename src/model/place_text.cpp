/*
 * Turns a position's zero-based coordinates into text counted from one, testing the named special
 * places first, so an ordinary x 0, y 1, z 2 reads as floor 3, row 1, place 2.
 */
#include "model/place_text.h"

std::string FloorText(const WHPOS &pos)
{
    return std::to_string(pos.z + 1);
}

std::string RowText(const WHPOS &pos)
{
    return std::to_string(pos.x + 1);
}

std::string PlaceNumberText(const WHPOS &pos)
{
    return std::to_string(pos.y + 1);
}

std::string PlaceText(const WHPOS &pos)
{
    if (pos.IsLoading1())
        return " погрузка 1";
    if (pos.IsUnpacker())
        return " распаковщик";
    if (pos.IsGripper())
        return " захватчик";
    if (pos.IsLoading2())
        return " погрузка 2";
    return " этаж " + FloorText(pos) + " ряд " + RowText(pos) + " место " + PlaceNumberText(pos);
}
