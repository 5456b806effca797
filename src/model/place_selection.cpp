// Place selection: every candidate place gets a cost, the cheapest wins, ties go
// to the first in floor, row, place order.
//
// Taken literally, the searches recompute the floor and row counts for every
// candidate. Nothing but `Cost` changes during a search, so one survey pass
// takes all counts, clears the costs and walks each row on the way; the costs
// of the rows' candidates then follow from the counts. The chosen place and
// every written cost are the same; a test compares this against a literal
// reference implementation.

#include "model/warehouse.h"

#include <algorithm>
#include <cstdlib>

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

template <WAREHOUSE::WalkKind kind> const WAREHOUSE::SearchStats &WAREHOUSE::Survey()
{
    SearchStats &s = stats_;
    s.totalFree = 0;
    const int sx = Size.x, sy = Size.y, sz = Size.z;
    s.floors.assign(sz, FloorStats());
    s.rows.resize(static_cast<size_t>(sx) * sz); // every row is written below
    const bool op = setup_->UseOperative;
    const int opEnd = op ? 2 : 0;
    const bool nonOperative = kind == WalkKind::NonOperative || kind == WalkKind::NonOperativeFreeFront;
    const int start = kind == WalkKind::NonOperativeFreeFront ? 2 : 0;
    const int n = static_cast<int>(places_.size());
    for (int z = 0; z < sz; ++z) {
        for (int x = 0; x < sx; ++x) {
            int opCargo = 0, freeNonOp = 0, freeOp = 0;
            const int base = IndexOf(x, 0, z);
            const int end = std::min(base + sy, n);
            const int len = std::max(0, end - base);
            PALETA *row = len > 0 ? places_.data() + base : nullptr;
            // Counts: two tight loops, the operative places first. Both values are
            // read for every place and combined without a branch: a half-full rack
            // would mispredict every other place, and each miss stalls the reads of
            // a rack larger than the cache.
            const int lim = std::min(opEnd, len);
            for (int y = 0; y < lim; ++y) {
                PALETA &p = row[y];
                if (p.Cost != 0) // almost always 0: a read, and no line written back
                    p.Cost = 0;
                const int number = p.Cargo.Number;
                const int placeKind = p.Kind;
                opCargo += number != 0;
                freeOp += static_cast<int>(number == 0) & static_cast<int>(placeKind != PALETA::KindUnused);
            }
            int y0 = lim;
            for (; y0 + 1 < len; y0 += 2) {
                PALETA &a = row[y0];
                PALETA &b = row[y0 + 1];
                if (a.Cost != 0) // almost always 0: a read, and no line written back
                    a.Cost = 0;
                if (b.Cost != 0)
                    b.Cost = 0;
                if (a.Kind != PALETA::KindUnused)
                    freeNonOp += a.Cargo.Number == 0;
                if (b.Kind != PALETA::KindUnused)
                    freeNonOp += b.Cargo.Number == 0;
            }
            for (; y0 < len; ++y0) {
                PALETA &p = row[y0];
                if (p.Cost != 0)
                    p.Cost = 0;
                if (p.Kind != PALETA::KindUnused)
                    freeNonOp += p.Cargo.Number == 0;
            }
            // The row walk: from `start` up to and including the first place
            // that stops it; a Problem among the visited spoils the row. A walk
            // that nothing stops ends at the last place; a row cut short by a
            // missing place gives none.
            int candidate = -1;
            int y = start;
            for (; y < len; ++y) {
                const PALETA &p = row[y];
                if (p.Problem)
                    break;
                const bool unused = p.Kind == PALETA::KindUnused;
                const bool cargo = p.Cargo.Number != 0;
                const bool opPos = y < opEnd;
                bool stops;
                switch (kind) {
                case WalkKind::Plain:
                    stops = unused || cargo;
                    break;
                case WalkKind::Operative:
                    stops = unused || !opPos || cargo;
                    break;
                default: // the non-operative walks pass pallets in the operative zone
                    stops = unused || (!opPos && cargo);
                    break;
                }
                if (stops) {
                    candidate = y - 1 >= start ? y - 1 : -1;
                    break;
                }
            }
            if (y == len && len == sy && sy - 1 >= start)
                candidate = sy - 1;
            if (nonOperative && candidate >= 0 && candidate < opEnd)
                candidate = -1;
            s.rows[z * sx + x] = {opCargo, freeNonOp, freeOp, candidate};
            FloorStats &floor = s.floors[z];
            floor.freeNonOp += freeNonOp;
            floor.freeOp += freeOp;
            floor.opOccupied += opCargo;
        }
        s.totalFree += s.floors[z].freeNonOp;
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
    if (!RowExists(x, z) || start >= Size.y)
        return -1;
    const int sy = Size.y;
    const int base = IndexOf(x, 0, z);
    if (base >= static_cast<int>(places_.size()))
        return -1;
    // Places missing at the end of a short list end the walk without a candidate.
    const int end = std::min(sy, static_cast<int>(places_.size()) - base);
    const PALETA *row = places_.data() + base;
    const int opEnd = setup_->UseOperative ? 2 : 0; // places 0 .. opEnd-1 are operative
    int stop = -1;
    for (int y = start; y < sy; ++y) {
        if (y >= end)
            return -1;
        const PALETA &p = row[y];
        if (p.Problem)
            return -1;
        const bool unused = p.Kind == PALETA::KindUnused;
        const bool cargo = p.Cargo.Number != 0;
        const bool opPos = y < opEnd;
        bool stops;
        switch (kind) {
        case WalkKind::Plain:
            stops = unused || cargo;
            break;
        case WalkKind::Operative:
            stops = unused || !opPos || cargo;
            break;
        default: // the non-operative walks pass pallets in the operative zone
            stops = unused || (!opPos && cargo);
            break;
        }
        if (stops) {
            stop = y;
            break;
        }
    }
    const int candidate = stop < 0 ? sy - 1 : stop - 1;
    if (candidate < start)
        return -1;
    if ((kind == WalkKind::NonOperative || kind == WalkKind::NonOperativeFreeFront) && candidate < opEnd)
        return -1;
    return candidate;
}

template <WAREHOUSE::WalkKind kind> WHPOS WAREHOUSE::ChooseByWalk(const WHPOS &from, const WHPOS &excluded)
{
    std::lock_guard g(lock_);
    if (Size.x < 1 || Size.y < 1 || Size.z < 1)
        return WHPOS(); // not built
    const SearchStats &s = Survey<kind>();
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
            if (!(fetched || 3 * sz >= s.totalFree || s.floors[z].freeNonOp > 3))
                continue;
            break;
        case WalkKind::Operative:
            if (!fetched && fromSpecial && s.floors[z].opOccupied >= 18)
                continue;
            if (fromSpecial && s.floors[z].freeOp <= 4)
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
            const RowStats &row = s.rows[z * sx + x];
            // The free-front search takes only rows whose places 0 and 1 hold no pallet.
            if (kind == WalkKind::NonOperativeFreeFront && row.opCargo != 0)
                continue;
            const int y = row.candidate;
            if (y < 0)
                continue;
            PALETA &p = places_[IndexOf(x, y, z)];
            const int depth = 3 * sy * (sy - y);
            const int travel = dz == 0 ? std::abs(f.x - x) : (curFloorCrit / 2 + 1) * (f.x + x);
            int cost;
            if (kind == WalkKind::Operative) {
                const int extra =
                    fetched ? 10 * row.freeNonOp + (row.freeOp == 2 ? 50 : 0) : 2 * row.freeNonOp;
                cost = depth + travel + (dz > 0 ? dz + 199 : 0) + floorCost + extra;
            } else {
                const int floorChange = dz == 0 ? 0 : (fetched ? dz + 59 : dz * 6);
                const int weight = p.Cargo.Weight > 200 ? z * weightCrit : 0;
                const int k = p.Kind;
                const int kindCost = k == PALETA::KindSeldom ? 100 : k == PALETA::KindNormal ? 30 : 0;
                cost = floorChange + depth + travel + floorCost + weight + kindCost;
                if (kind == WalkKind::Plain)
                    cost += s.floors[z].freeNonOp <= sy - 1 ? 200 : 0;
                else
                    cost += 30 * row.opCargo;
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
    return ChooseByWalk<WalkKind::Plain>(from, excluded);
}

WHPOS WAREHOUSE::ChooseNonOperativePlace(const WHPOS &from, const WHPOS &excluded)
{
    return ChooseByWalk<WalkKind::NonOperative>(from, excluded);
}

WHPOS WAREHOUSE::ChooseOperativePlace(const WHPOS &from, const WHPOS &excluded)
{
    return ChooseByWalk<WalkKind::Operative>(from, excluded);
}

WHPOS WAREHOUSE::ChooseNonOperativePlaceFreeFront(const WHPOS &from, const WHPOS &excluded)
{
    if (!setup_->UseOperative)
        return ChoosePlacePlain(from, excluded);
    return ChooseByWalk<WalkKind::NonOperativeFreeFront>(from, excluded);
}

WHPOS WAREHOUSE::ChooseFreeWayPlace(const WHPOS &from, const WHPOS &excluded)
{
    std::lock_guard g(lock_);
    if (Size.x < 1 || Size.y < 1 || Size.z < 1)
        return WHPOS(); // not built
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

    // Candidates first: without one the operative search clears the costs itself.
    const int sy = Size.y;
    const int z = from.z;
    struct Candidate {
        PALETA *place;
        int cost;
    };
    Candidate found[MaxSizeX];
    int count = 0;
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
        found[count++] = {At(x, y, z), 3 * sy * (sy - y) + std::abs(from.x - x)};
    }
    if (count > 0) {
        ClearCosts();
        PALETA *best = nullptr;
        for (int i = 0; i < count; ++i) {
            PALETA &p = *found[i].place;
            p.Cost = found[i].cost;
            if (p.Cost != 0 && (!best || p.Cost < best->Cost))
                best = &p;
        }
        if (best)
            return best->Pos;
        return WHPOS(); // every candidate cost 0: LowestCostPlace finds none
    }
    return ChooseOperativePlace(from, excluded);
}
