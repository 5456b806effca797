// Place selection: every candidate place gets a cost, the cheapest wins, ties go
// to the first in floor, row, place order.
//
// The described searches recompute the floor and row counts for every
// candidate. Nothing but `Cost` changes during a search, so one survey pass
// takes all counts first (and clears the costs on the way); each row walk then
// reads them. The chosen place and every written cost are the same; a test
// compares this against a literal reference implementation.

#include <algorithm>
#include <cstdlib>

#include "model/warehouse.h"

struct WAREHOUSE::SearchStats {
    int totalFree = 0;                  // GetFreeCount
    std::vector<int> floorFree;         // GetFloorFreeCount
    std::vector<int> floorFreeOp;       // GetFloorFreeOperativeCount
    std::vector<int> floorOpOccupied;   // CountOperativeOccupied
    std::vector<int> rowOpCargo;        // CountRowOperativeCargo, by z * SizeX + x
    std::vector<int> rowFreeNonOp;      // CountRowFreeNonOperative
    std::vector<int> rowFreeOp;         // CountRowFreeOperative
};

void WAREHOUSE::ClearCosts()
{
    std::lock_guard g(lock_);
    for (PALETA &p : places_)
        p.Cost = 0;
}

WHPOS WAREHOUSE::LowestCostPlace() const
{
    std::lock_guard g(lock_);
    const PALETA *best = nullptr;
    for (const PALETA &p : places_)
        if (p.Cost != 0 && (!best || p.Cost < best->Cost))
            best = &p;
    return best ? best->Pos : WHPOS();
}

WAREHOUSE::SearchStats WAREHOUSE::Survey()
{
    SearchStats s;
    const int sx = Size.x, sy = Size.y, sz = Size.z;
    s.floorFree.assign(sz, 0);
    s.floorFreeOp.assign(sz, 0);
    s.floorOpOccupied.assign(sz, 0);
    s.rowOpCargo.assign(static_cast<size_t>(sx) * sz, 0);
    s.rowFreeNonOp.assign(static_cast<size_t>(sx) * sz, 0);
    s.rowFreeOp.assign(static_cast<size_t>(sx) * sz, 0);
    const bool op = setup_->UseOperative;
    const int n = static_cast<int>(places_.size());
    for (int z = 0; z < sz; ++z) {
        for (int x = 0; x < sx; ++x) {
            int opCargo = 0, freeNonOp = 0, freeOp = 0;
            const int base = IndexOf(x, 0, z);
            const int end = std::min(base + sy, n);
            for (int i = base; i < end; ++i) {
                PALETA &p = places_[i];
                p.Cost = 0;
                const int number = p.Cargo.Number;
                const bool isFree = number == 0 && p.Kind != PALETA::KindUnused;
                if (op && i - base < 2) {
                    opCargo += number != 0;
                    freeOp += isFree;
                } else {
                    freeNonOp += isFree;
                }
            }
            const int r = z * sx + x;
            s.rowOpCargo[r] = opCargo;
            s.rowFreeNonOp[r] = freeNonOp;
            s.rowFreeOp[r] = freeOp;
            s.floorFree[z] += freeNonOp;
            s.floorFreeOp[z] += freeOp;
            s.floorOpOccupied[z] += opCargo;
        }
        s.totalFree += s.floorFree[z];
    }
    // Places beyond the grid (a hand-made list) still get their cost cleared.
    for (int i = sx * sy * sz; i < n; ++i)
        places_[i].Cost = 0;
    return s;
}

// The candidate of one row, or -1. The walk visits places from `start` up to and
// including the first that stops it; a Problem among them spoils the row. The
// candidate is the place before the stop, or the last place when nothing stops
// the walk, and must be one the walk visited.
int WAREHOUSE::RowCandidate(int x, int z, int start, WalkKind kind) const
{
    const bool op = setup_->UseOperative;
    int stop = -1;
    for (int y = start; y < Size.y; ++y) {
        const PALETA *p = At(x, y, z);
        if (!p)
            return -1;
        if (p->Problem)
            return -1;
        const bool opPos = op && y < 2;
        const bool cargo = p->Cargo.Number != 0;
        bool stops = p->Kind == PALETA::KindUnused;
        switch (kind) {
        case WalkKind::Plain:
            stops = stops || cargo;
            break;
        case WalkKind::NonOperative:
        case WalkKind::NonOperativeFreeFront:
            stops = stops || (!opPos && cargo);
            break;
        case WalkKind::Operative:
            stops = stops || !opPos || cargo;
            break;
        }
        if (stops) {
            stop = y;
            break;
        }
    }
    const int candidate = stop < 0 ? Size.y - 1 : stop - 1;
    if (candidate < start)
        return -1;
    if ((kind == WalkKind::NonOperative || kind == WalkKind::NonOperativeFreeFront) && op && candidate < 2)
        return -1;
    return candidate;
}

WHPOS WAREHOUSE::ChooseByWalk(const WHPOS &from, const WHPOS &excluded, WalkKind kind)
{
    std::lock_guard g(lock_);
    const SearchStats s = Survey();
    const SETUP_PARAMS &set = *setup_;
    const int sx = Size.x, sy = Size.y, sz = Size.z;
    const bool fetched = FetchSource.z >= 0;
    const bool fromSpecial = from.x < 0;
    const WHPOS f = (from.x < 0 || from.z < 0) ? WHPOS(0, 0, 0) : from;
    const int curFloorCrit = set.CurFloorCrit, floorCrit = set.FloorCrit, weightCrit = set.WeightCrit;

    if (kind == WalkKind::Plain && !fetched && s.totalFree <= sy - 1)
        return WHPOS();

    PALETA *best = nullptr;
    for (int z = 0; z < sz; ++z) {
        switch (kind) {
        case WalkKind::Plain:
            break;
        case WalkKind::NonOperative:
        case WalkKind::NonOperativeFreeFront:
            if (!(fetched || 3 * sz >= s.totalFree || s.floorFree[z] > 3))
                continue;
            break;
        case WalkKind::Operative:
            if (!fetched && fromSpecial && s.floorOpOccupied[z] >= 18)
                continue;
            if (fromSpecial && s.floorFreeOp[z] <= 4)
                continue;
            break;
        }
        const int dz = std::abs(f.z - z);
        const int floorCost = (sz + floorCrit) * z;
        for (int x = 0; x < sx; ++x) {
            if (x == excluded.x && z == excluded.z)
                continue;
            if (x == FetchSource.x && z == FetchSource.z)
                continue;
            int start = 0;
            if (kind == WalkKind::NonOperativeFreeFront) {
                const PALETA *p0 = At(x, 0, z);
                const PALETA *p1 = At(x, 1, z);
                if ((p0 && p0->HasCargo()) || (p1 && p1->HasCargo()))
                    continue;
                start = 2;
            }
            const int y = RowCandidate(x, z, start, kind);
            if (y < 0)
                continue;
            PALETA &p = *At(x, y, z);
            const int r = z * sx + x;
            const int depth = 3 * sy * (sy - y);
            const int travel = dz == 0 ? std::abs(f.x - x) : (curFloorCrit / 2 + 1) * (f.x + x);
            int cost;
            if (kind == WalkKind::Operative) {
                const int rowFreeNonOp = s.rowFreeNonOp[r];
                const int extra = fetched ? 10 * rowFreeNonOp + (s.rowFreeOp[r] == 2 ? 50 : 0) : 2 * rowFreeNonOp;
                cost = depth + travel + (dz > 0 ? dz + 199 : 0) + floorCost + extra;
            } else {
                const int floorChange = dz == 0 ? 0 : (fetched ? dz + 59 : dz * 6);
                const int weight = p.Cargo.Weight > 200 ? z * weightCrit : 0;
                const int k = p.Kind;
                const int kindCost = k == PALETA::KindSeldom ? 100 : k == PALETA::KindNormal ? 30 : 0;
                cost = floorChange + depth + travel + floorCost + weight + kindCost;
                if (kind == WalkKind::Plain)
                    cost += s.floorFree[z] <= sy - 1 ? 200 : 0;
                else
                    cost += 30 * s.rowOpCargo[r];
            }
            p.Cost = cost;
            if (cost != 0 && (!best || cost < best->Cost))
                best = &p;
        }
    }
    return best ? best->Pos : WHPOS();
}

WHPOS WAREHOUSE::ChoosePutPlace(const WHPOS &from, const WHPOS &excluded, bool operative)
{
    if (!setup_->UseOperative)
        return ChoosePlacePlain(from, excluded);
    return operative ? ChooseOperativePlace(from, excluded) : ChooseNonOperativePlace(from, excluded);
}

WHPOS WAREHOUSE::ChoosePlacePlain(const WHPOS &from, const WHPOS &excluded)
{
    return ChooseByWalk(from, excluded, WalkKind::Plain);
}

WHPOS WAREHOUSE::ChooseNonOperativePlace(const WHPOS &from, const WHPOS &excluded)
{
    return ChooseByWalk(from, excluded, WalkKind::NonOperative);
}

WHPOS WAREHOUSE::ChooseOperativePlace(const WHPOS &from, const WHPOS &excluded)
{
    return ChooseByWalk(from, excluded, WalkKind::Operative);
}

WHPOS WAREHOUSE::ChooseNonOperativePlaceFreeFront(const WHPOS &from, const WHPOS &excluded)
{
    if (!setup_->UseOperative)
        return ChoosePlacePlain(from, excluded);
    return ChooseByWalk(from, excluded, WalkKind::NonOperativeFreeFront);
}

WHPOS WAREHOUSE::ChooseFreeWayPlace(const WHPOS &from, const WHPOS &excluded)
{
    std::lock_guard g(lock_);
    const WHPOS fs = FetchSource;
    if (fs.z < 0 || IsOperativePosition(from.x, from.y) || from.x != fs.x || from.z != fs.z)
        return WHPOS();
    int inFront = 0;
    for (int y = 0; y < fs.y; ++y) {
        const PALETA *p = At(fs.x, y, fs.z);
        if (p && p->HasCargo())
            ++inFront;
    }
    if (inFront == 0 || inFront > 4)
        return WHPOS();

    ClearCosts();
    const int sy = Size.y;
    const int z = from.z;
    PALETA *best = nullptr;
    for (int x = 0; x < Size.x; ++x) {
        if ((x == excluded.x && z == excluded.z) || (x == fs.x && z == fs.z))
            continue;
        const PALETA *p0 = At(x, 0, z);
        const PALETA *p1 = At(x, 1, z);
        if ((p0 && p0->HasCargo()) || (p1 && p1->HasCargo()))
            continue;
        const int y = RowCandidate(x, z, 2, WalkKind::Plain);
        if (y < 2)
            continue;
        PALETA &p = *At(x, y, z);
        p.Cost = 3 * sy * (sy - y) + std::abs(from.x - x);
        if (p.Cost != 0 && (!best || p.Cost < best->Cost))
            best = &p;
    }
    if (best)
        return best->Pos;
    return ChooseOperativePlace(from, excluded);
}
