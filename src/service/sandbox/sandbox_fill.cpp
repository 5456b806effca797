/*
 * Numbers pallets in the sandbox's copy step by step: Step runs PlaceStep or RowStep, both hand
 * over to NextRow at a row's end, and `i_`, `y_`, `z_` keep the position between calls.
 */
#include "service/sandbox/sandbox_fill.h"

#include "model/warehouse.h"

// Without rows or places `floors_` becomes 0, so Done holds at once and Step touches nothing.
SANDBOX_FILL::SANDBOX_FILL(WAREHOUSE &copy, int rows, int places, int floors, bool useOperative)
    : copy_(copy), rows_(rows), places_(places), floors_(rows > 0 && places > 0 ? floors : 0),
      useOperative_(useOperative), y_(places - 1)
{
}

void SANDBOX_FILL::NextRow()
{
    y_ = places_ - 1;
    if (++i_ < rows_)
        return;
    i_ = 0;
    ++z_;
    operative_ = other_ = 0;
}

bool SANDBOX_FILL::PlaceStep()
{
    // With 5 rows RowAt yields 0, 4, 1, 3, 2 for `i_` 0 to 4.
    PALETA *p = copy_.GetPlace(WHPOS(RowAt(i_, rows_), y_, z_));
    if (!p) {
        NextRow();
        return true;
    }
    // Once a quota is spent the place stays as it is, yet the cursor still moves on.
    if (p->IsOperativePlace(copy_.Setup())) {
        if (operative_ < OperativePerFloor) {
            p->SetCargoNumber(copy_.NextFreeOperativeCargoNumber());
            ++operative_;
        }
    } else if (other_ < OtherPerFloor) {
        p->SetCargoNumber(copy_.NextFreeCargoNumber());
        ++other_;
    }
    if (--y_ < 0)
        NextRow();
    return true;
}

void SANDBOX_FILL::RowStep()
{
    const int x = RowAt(i_, rows_);
    for (int y = places_ - 1; y >= 0; --y) {
        PALETA *p = copy_.GetPlace(WHPOS(x, y, z_));
        if (!p)
            break;
        const int n = copy_.NextFreeCargoNumber();
        if (n == 0)
            break;
        p->SetCargoNumber(n);
    }
    NextRow();
}

bool SANDBOX_FILL::Step()
{
    if (Done())
        return false;
    if (useOperative_)
        PlaceStep();
    else
        RowStep();
    return !Done();
}
