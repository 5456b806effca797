/*
 * Reduces a cargo to its number: both overloads hand only that to the base indicator and drop the
 * weight.
 */
#include "operations/views/frame_zah_history.h"

#include "model/warehouse.h"

TFrameZahHistory::TFrameZahHistory(QWidget *owner) : TCargoIndicator(owner, QStringLiteral("Захватчик"))
{
}

void TFrameZahHistory::SetCargo(int number, int /*weight*/)
{
    SetCargoNumber(number);
}

void TFrameZahHistory::SetCargo(const CARGO_INFO &cargo)
{
    SetCargoNumber(cargo.Number);
}
