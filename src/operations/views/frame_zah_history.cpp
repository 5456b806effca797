#include "operations/views/frame_zah_history.h"

TFrameZahHistory::TFrameZahHistory(QWidget *owner) : TCargoIndicator(owner, QStringLiteral("Захватчик"))
{
}

void TFrameZahHistory::SetCargo(int number, int /*weight*/)
{
    SetCargoNumber(number);
}
