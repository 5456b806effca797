/*
 * Keeps the rack as a flat list of places, with four special places beside it, and works out
 * stops, counts and cargo numbers from them. While the list has the layout Build made, a place is
 * reached by its index; adding or deleting places by hand clears regular_, and lookups then scan
 * the list. A changed cargo or kind goes through PALETA::Touched onto the model's change list,
 * which has a mutex of its own. The model's lock is recursive because the counting and lookup
 * methods call one another while holding it.
 */
#include "model/warehouse.h"

#include <algorithm>

WAREHOUSE WareHouse;

// ---- PALETA

PALETA::PALETA(const PALETA &o)
    : Cargo(o.Cargo), Pos(o.Pos), Kind(o.Kind), StopX(o.StopX), StopY(o.StopY), Cost(o.Cost), Problem(o.Problem),
      OnChange(o.OnChange)
{
    // The copied words have no owner yet; without this their changes would go unreported. The list
    // pointer is not copied either, so the copy reports to no model until TrackChanges is called.
    Own();
}

// The change list pointer is not assigned: the target goes on reporting to the model it belongs
// to.
PALETA &PALETA::operator=(const PALETA &o)
{
    Cargo = o.Cargo;
    Pos = o.Pos;
    Kind = o.Kind;
    StopX = o.StopX;
    StopY = o.StopY;
    Cost = o.Cost;
    Problem = o.Problem;
    OnChange = o.OnChange;
    Touched(); // the position too may have changed
    return *this;
}

void PALETA::TrackChanges(PLACE_CHANGES *changes)
{
    changed_ = false;
    // The release store pairs with the acquire load in Touched: a thread that sees the new list
    // also sees what was written before it.
    changes_.store(changes, std::memory_order_release);
}

void PALETA::Touched()
{
    PLACE_CHANGES *changes = changes_.load(std::memory_order_acquire);
    // Only the first change after TakeChanged gets past the exchange, so five changes in a row
    // still list the place once.
    if (!changes || changed_.Exchange(true))
        return;
    std::lock_guard hold(changes->Lock);
    changes->Places.push_back(this);
}

void PALETA::SetCargoNumber(int number)
{
    // The exchange yields the old number in the same step, so storing the same number again calls
    // no handler. Writing to Cargo directly bypasses OnChange altogether.
    if (Cargo.Number.Exchange(number) != number && OnChange)
        OnChange(*this);
}

void PALETA::SetCargo(int number, int weight)
{
    // The weight goes first so that the OnChange handler already sees the weight of the new
    // pallet. A change of weight alone does not call it.
    Cargo.Weight = weight;
    SetCargoNumber(number);
}

bool PALETA::HasOperativeCargo(const SETUP_PARAMS &setup) const
{
    return IsOperativeCargo(Cargo.Number, setup);
}

bool PALETA::IsOperativePlace(const SETUP_PARAMS &setup) const
{
    return IsOperativePosition(Pos.x, Pos.y, setup);
}

bool PALETA::NeedsReorder(const SETUP_PARAMS &setup) const
{
    // With the zone on, number 55 at y = 1 has to move and number 54 may stay. A low number
    // standing outside the zone is not reported.
    return HasCargo() && IsOperativePlace(setup) && !HasOperativeCargo(setup);
}

bool IsOperativeCargo(int number, const SETUP_PARAMS &setup)
{
    return setup.UseOperative && number > 0 && number <= MaxOperativeCargo;
}

bool IsOperativePosition(int /*x*/, int y, const SETUP_PARAMS &setup)
{
    return setup.UseOperative && (y == 0 || y == 1);
}

// ---- WAREHOUSE: construction

WAREHOUSE::WAREHOUSE(const SETUP_PARAMS *setup) : setup_(setup ? setup : &SetupParams)
{
    Loading1.Pos = WHPOS::Loading1();
    Loading2.Pos = WHPOS::Loading2();
    Gripper.Pos = WHPOS::Gripper();
    UnpackerPlace.Pos = WHPOS::Unpacker();
    for (PALETA *p : {&Loading1, &Loading2, &Gripper, &UnpackerPlace}) {
        p->Kind = PALETA::KindNormal;
        p->StopX = 0;
        p->StopY = 0;
    }
    Attach();
}

WAREHOUSE::WAREHOUSE(const WAREHOUSE &other) : setup_(other.setup_)
{
    Attach();
    CopyFrom(other);
}

WAREHOUSE &WAREHOUSE::operator=(const WAREHOUSE &other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void WAREHOUSE::Attach()
{
    // The stack and the error list share this model's lock, so Lock() covers them together with
    // the places. The address belongs to this object, which is why every constructor attaches it
    // anew.
    Stack.AttachLock(&lock_);
    Errors.AttachLock(&lock_);
}

// The history and the snapshots still waiting to be written are not copied; each instance keeps
// its own.
void WAREHOUSE::CopyFrom(const WAREHOUSE &other)
{
    // Copy under the other's lock first, then install under ours, so two
    // models never hold each other's locks at once.
    WAREHOUSE tmp(nullptr);
    {
        std::lock_guard g(other.lock_);
        tmp.places_ = other.places_;
        tmp.Stack = other.Stack;
        tmp.Errors = other.Errors;
        tmp.loadingAreaBoxNumTime_ = other.loadingAreaBoxNumTime_;
    }
    std::lock_guard g(lock_);
    setup_ = other.setup_;
    places_ = std::move(tmp.places_);
    regular_ = other.regular_;
    // The copied places point at no change list yet, so without this call their later changes
    // would never reach the history.
    TrackPlaces();
    Stack = tmp.Stack;
    Errors = tmp.Errors;
    loadingAreaBoxNumTime_ = tmp.loadingAreaBoxNumTime_;
    LoadingStopX = other.LoadingStopX;
    LoadingStopY = other.LoadingStopY;
    Loading2StopX = other.Loading2StopX;
    Loading2StopY = other.Loading2StopY;
    Size = other.Size;
    RaspakStopY = other.RaspakStopY;
    LiftStopX = other.LiftStopX;
    Loading1 = other.Loading1;
    Loading2 = other.Loading2;
    UseLoadingPaleta2 = other.UseLoadingPaleta2;
    Initialised = other.Initialised;
    Gripper = other.Gripper;
    LiftSeconds = other.LiftSeconds;
    LiftMoves = other.LiftMoves;
    CarrierSeconds = other.CarrierSeconds;
    CarrierMoves = other.CarrierMoves;
    GripperSeconds = other.GripperSeconds;
    GripperMoves = other.GripperMoves;
    ActuatorCount = other.ActuatorCount;
    FetchSource = other.FetchSource;
    CurrentOperation = other.CurrentOperation;
    NeedRedraw = other.NeedRedraw;
    BlinkOn = other.BlinkOn;
    BlinkTick = other.BlinkTick;
    OperationStart = other.OperationStart;
    OperationEnd = other.OperationEnd;
    OperationRecordId = other.OperationRecordId;
    UnpackerPlace = other.UnpackerPlace;
    LoadingAreaBoxNum = other.LoadingAreaBoxNum;
    VFromLift = other.VFromLift;
    NositelUseDrum = other.NositelUseDrum;
}

void WAREHOUSE::SetLoadingAreaBox(int number, const QDateTime &when)
{
    std::lock_guard g(lock_);
    LoadingAreaBoxNum = number;
    loadingAreaBoxNumTime_ = when;
}

QDateTime WAREHOUSE::GetLoadingAreaBoxNumTime() const
{
    std::lock_guard g(lock_);
    return loadingAreaBoxNumTime_;
}

bool WAREHOUSE::Build(int sizeX, int sizeY, int sizeZ)
{
    const int sx = std::clamp(sizeX, 1, MaxSizeX);
    const int sy = std::clamp(sizeY, 1, MaxSizeY);
    const int sz = std::clamp(sizeZ, 1, MaxSizeZ);
    // The product is widened before multiplying so that it cannot overflow int ahead of the
    // comparison.
    if (static_cast<long long>(sx) * sy * sz > MaxPlaces)
        return false;
    // The new list is built before the lock is taken, so other threads wait only for the exchange.
    std::vector<PALETA> places;
    places.reserve(static_cast<size_t>(sx) * sy * sz);
    // IndexOf relies on this nesting of z, x, y. In a 12 x 10 x 3 rack place (2, 3, 1) is number
    // (1 * 12 + 2) * 10 + 3 = 143; another order would make At return wrong places.
    for (int z = 0; z < sz; ++z)
        for (int x = 0; x < sx; ++x)
            for (int y = 0; y < sy; ++y)
                places.emplace_back(WHPOS(x, y, z));
    std::lock_guard g(lock_);
    // The list, Size and regular_ must change under one hold of the lock, because IndexOf computes
    // with Size. The old places go, and their pallets with them.
    places_ = std::move(places);
    Size = WHPOS(sx, sy, sz);
    regular_ = true;
    TrackPlaces();
    return true;
}

void WAREHOUSE::AddPlace(const PALETA &place)
{
    std::lock_guard g(lock_);
    // A full list stays as it is, and the caller gets no sign of it.
    if (places_.size() >= static_cast<size_t>(MaxPlaces))
        return;
    places_.push_back(place);
    regular_ = false;
    // Growing the vector may copy every place to new storage, and copies report to no list, so all
    // of them are attached again.
    TrackPlaces();
}

void WAREHOUSE::DeletePlace(int index)
{
    std::lock_guard g(lock_);
    if (index < 0 || index >= static_cast<int>(places_.size()))
        return;
    // The later places move down by one: their indexes drop, and a pointer kept to one of them now
    // shows its neighbour.
    places_.erase(places_.begin() + index);
    regular_ = false;
    TrackPlaces();
}

void WAREHOUSE::DeleteAllPlaces()
{
    std::lock_guard g(lock_);
    places_.clear();
    regular_ = false;
    TrackPlaces();
}

void WAREHOUSE::TrackPlaces()
{
    // Lock order: callers hold lock_ before this mutex, and ClearCargo reaches it in the same
    // order through Touched. Taking lock_ while holding this one could deadlock.
    std::lock_guard hold(changes_.Lock);
    for (PALETA &p : places_)
        p.TrackChanges(&changes_);
    // The listed pointers may refer to storage that is gone, so they are dropped and All stands in
    // for them.
    changes_.Places.clear();
    changes_.All = true;
}

int WAREHOUSE::PlaceCount() const
{
    std::lock_guard g(lock_);
    return static_cast<int>(places_.size());
}

PALETA *WAREHOUSE::GetPlaceByIndex(int index)
{
    std::lock_guard g(lock_);
    if (index < 0 || index >= static_cast<int>(places_.size()))
        return nullptr;
    return &places_[index];
}

const PALETA *WAREHOUSE::GetPlaceByIndex(int index) const
{
    return const_cast<WAREHOUSE *>(this)->GetPlaceByIndex(index);
}

const PALETA *WAREHOUSE::At(int x, int y, int z) const
{
    // Each coordinate is checked by itself, since an index alone would run into the next row: with
    // Size.y 10, (0, 10, 0) would come out as place (1, 0, 0). The callers here hold lock_, as
    // this method takes none.
    if (x < 0 || y < 0 || z < 0 || x >= Size.x || y >= Size.y || z >= Size.z)
        return nullptr;
    const int i = IndexOf(x, y, z);
    return i < static_cast<int>(places_.size()) ? &places_[i] : nullptr;
}

PALETA *WAREHOUSE::At(int x, int y, int z)
{
    return const_cast<PALETA *>(static_cast<const WAREHOUSE *>(this)->At(x, y, z));
}

PALETA *WAREHOUSE::GetPlace(const WHPOS &pos)
{
    // The special places are members outside the list, so they are answered before the lock is
    // taken.
    if (pos.IsLoading1())
        return &Loading1;
    if (pos.IsUnpacker())
        return &UnpackerPlace;
    if (pos.IsGripper())
        return &Gripper;
    if (pos.IsLoading2())
        return &Loading2;
    std::lock_guard g(lock_);
    if (regular_) {
        PALETA *p = At(pos.x, pos.y, pos.z);
        // Pos is a public field and may have been altered since Build, so the index alone does not
        // prove the match.
        return p && p->Pos == pos ? p : nullptr;
    }
    // If two places share a position, the first in the list wins.
    for (PALETA &p : places_)
        if (p.Pos == pos)
            return &p;
    return nullptr;
}

const PALETA *WAREHOUSE::GetPlace(const WHPOS &pos) const
{
    return const_cast<WAREHOUSE *>(this)->GetPlace(pos);
}

int WAREHOUSE::GetCargoNumberAt(int x, int y, int z) const
{
    const PALETA *p = GetPlace(WHPOS(x, y, z));
    // 0 means either an empty place or no such place; use GetPlace to tell them apart.
    return p ? p->Cargo.Number.Load() : 0;
}

PALETA *WAREHOUSE::GetLoadingPlace()
{
    return setup_->UseLoading2 && UseLoadingPaleta2 ? &Loading2 : &Loading1;
}

// ---- stops

int WAREHOUSE::GetStopX(const WHPOS &pos) const
{
    // The unpacker has no X stop of its own and uses that of the first loading place.
    if (pos.IsLoading1() || pos.IsUnpacker())
        return LoadingStopX;
    if (pos.IsLoading2())
        return Loading2StopX;
    const PALETA *p = GetPlace(pos);
    return p ? p->StopX.Load() : -1;
}

int WAREHOUSE::GetRowStopX(int x, int z) const
{
    // The place at y = 0 speaks for the row, which is why SetRowStopX writes the value to every
    // place of it. Without such a place the answer is -1.
    return GetStopX(WHPOS(x, 0, z));
}

void WAREHOUSE::SetRowStopX(int x, int z, int value)
{
    if (x < 0)
        return;
    std::lock_guard g(lock_);
    // A regular rack holds a row's places side by side: a large one is set up row by row,
    // which a look at every place for each row would make quadratic.
    if (regular_) {
        for (int y = 0; y < Size.y; ++y)
            if (PALETA *p = At(x, y, z); p && p->Pos.x == x && p->Pos.z == z)
                p->StopX = value;
        return;
    }
    for (PALETA &p : places_)
        if (p.Pos.x == x && p.Pos.z == z)
            p.StopX = value;
}

int WAREHOUSE::GetStopY(int y, int z) const
{
    switch (y) {
    case WHPOS::Loading1Y:
        return LoadingStopY;
    case WHPOS::UnpackerY:
        return RaspakStopY;
    case WHPOS::Loading2Y:
        return Loading2StopY;
    default:
        break;
    }
    if (y < 0)
        return -1;
    // The place at x = 0 speaks for all rows at this depth. If it does not exist, the answer is y
    // + 1, the same default the PALETA constructor sets.
    const PALETA *p = GetPlace(WHPOS(0, y, z));
    return p ? p->StopY.Load() : y + 1;
}

void WAREHOUSE::SetStopY(int y, int z, int value)
{
    if (y < 0)
        return;
    std::lock_guard g(lock_);
    if (regular_) {
        // Written for every x, so the value GetStopY reads at x = 0 holds for the others too.
        for (int x = 0; x < Size.x; ++x)
            if (PALETA *p = At(x, y, z); p && p->Pos.y == y && p->Pos.z == z)
                p->StopY = value;
        return;
    }
    for (PALETA &p : places_)
        if (p.Pos.y == y && p.Pos.z == z)
            p.StopY = value;
}

// ---- kinds, pallets, numbers

void WAREHOUSE::NormalizeKinds()
{
    std::lock_guard g(lock_);
    if (regular_) {
        for (int z = 0; z < Size.z; ++z)
            for (int x = 0; x < Size.x; ++x) {
                // Starts afresh for each row and, once set, marks everything behind: kinds 2, 0,
                // 3, 1 become 2, 0, 0, 0.
                bool unused = false;
                for (int y = 0; y < Size.y; ++y) {
                    PALETA *p = At(x, y, z);
                    if (!p)
                        break;
                    if (unused)
                        p->Kind = PALETA::KindUnused;
                    else if (p->Kind == PALETA::KindUnused)
                        unused = true;
                }
            }
        return;
    }
    // A hand-made list: a place is unused when a place in front of it in its row is.
    for (PALETA &p : places_) {
        // A place marked earlier in this pass may serve as q. The outcome does not depend on list
        // order, because whatever stands in front of q stands in front of p too.
        for (const PALETA &q : places_)
            if (q.Pos.x == p.Pos.x && q.Pos.z == p.Pos.z && q.Pos.y < p.Pos.y &&
                q.Kind == PALETA::KindUnused) {
                p.Kind = PALETA::KindUnused;
                break;
            }
    }
}

// OnChange handlers run while lock_ is held. Pallets on the four special places stay.
void WAREHOUSE::ClearCargo()
{
    std::lock_guard g(lock_);
    for (PALETA &p : places_)
        if (p.HasCargo())
            p.SetCargo(0, 0);
}

void WAREHOUSE::ClearProblems()
{
    std::lock_guard g(lock_);
    for (PALETA &p : places_)
        p.Problem = 0;
}

bool WAREHOUSE::FindCargo(int number, WHPOS &pos) const
{
    std::lock_guard g(lock_);
    // Only the rack is searched, not the special places. Number 0 finds the first place without a
    // pallet, and pos is left untouched when nothing matches.
    for (const PALETA &p : places_)
        if (p.Cargo.Number == number) {
            pos = p.Pos;
            return true;
        }
    return false;
}

// The highest cargo number. The given formulas keep a reserve of places free
// for freeing the way: without the operative zone the plain search leaves
// SizeY - 1 places free, so SizeZ*SizeX*SizeY - SizeY + 1 pallets fit; with it,
// (SizeX*SizeY - 6)*SizeZ. With the operative zone the ordinary numbers start
// at 55, so in a small rack the formula leaves fewer ordinary numbers than
// there are places outside the operative zone (5 x 10 x 1 gives 44: none at
// all). There the maximum is raised to 54 + those places, so every ordinary
// place can get a number. The maximum never falls below the formula, so the
// default 12 x 10 x 3 rack keeps 342 and every number a file holds stays valid.
int WAREHOUSE::GetMaxCargoNumber() const
{
    const long long sx = std::max(Size.x, 0), sy = std::max(Size.y, 0), sz = std::max(Size.z, 0);
    if (!setup_->UseOperative)
        return static_cast<int>(std::max(0LL, sz * sx * sy - sy + 1));
    const long long formula = (sx * sy - 6) * sz;
    const long long ordinaryPlaces = std::max(0LL, sy - 2) * sx * sz;
    // For 12 x 10 x 3 both terms agree: (120 - 6) * 3 = 342 and 54 + 8 * 12 * 3 = 342. For 5 x 10
    // x 1 the second wins, 54 + 40 = 94 against 44.
    return static_cast<int>(std::max({formula, MaxOperativeCargo + ordinaryPlaces, 0LL}));
}

namespace
{

// The lowest number in first..last that `taken` does not mark; 0 when none.
int LowestFree(const std::vector<bool> &taken, int first, int last)
{
    for (int n = first; n <= last; ++n)
        if (n >= static_cast<int>(taken.size()) || !taken[n])
            return n;
    return 0;
}

} // namespace

// The number is not reserved: two calls with no pallet recorded in between return the same one, so
// hold Lock() from the choice until the number is stored.
int WAREHOUSE::NextFreeCargoNumber() const
{
    std::lock_guard g(lock_);
    // Without a free ordinary place there is nowhere to put the pallet, so the answer is 0 even if
    // numbers are left.
    if (GetFreeCount() == 0)
        return 0;
    const int first = setup_->UseOperative ? MaxOperativeCargo + 1 : 1;
    const int last = GetMaxCargoNumber();
    if (last < first)
        return 0;
    std::vector<bool> taken(static_cast<size_t>(last) + 1, false);
    auto mark = [&](int n) {
        // Drops the gripper's -1, which would index before the vector, as well as empty places and
        // numbers outside the range sought.
        if (n >= first && n <= last)
            taken[n] = true;
    };
    for (const PALETA &p : places_)
        mark(p.Cargo.Number);
    // A pallet on its way is in none of the rack places, yet its number is still in use.
    for (const PALETA *p : {&Loading1, &Loading2, &UnpackerPlace, &Gripper})
        mark(p->Cargo.Number);
    return LowestFree(taken, first, last);
}

int WAREHOUSE::NextFreeOperativeCargoNumber() const
{
    std::lock_guard g(lock_);
    // With UseOperative off the count is 0, so no operative number is given out then.
    if (GetFreeOperativeCount() == 0)
        return 0;
    // One element more than the highest number, so that 54 is a valid index; element 0 stays
    // unused.
    std::vector<bool> taken(MaxOperativeCargo + 1, false);
    auto mark = [&](int n) {
        if (n >= 1 && n <= MaxOperativeCargo)
            taken[n] = true;
    };
    for (const PALETA &p : places_)
        mark(p.Cargo.Number);
    for (const PALETA *p : {&Loading1, &Loading2, &UnpackerPlace, &Gripper})
        mark(p->Cargo.Number);
    return LowestFree(taken, 1, MaxOperativeCargo);
}

// ---- counts

int WAREHOUSE::GetFloorFreeCount(int z) const
{
    std::lock_guard g(lock_);
    if (z < 0 || z >= Size.z)
        return 0;
    int n = 0;
    if (regular_) {
        const int floorSize = Size.x * Size.y;
        // In Build's layout a floor is one unbroken stretch: floor 1 of a 12 x 10 rack is indexes
        // 120 to 239.
        for (int i = z * floorSize; i < (z + 1) * floorSize; ++i) {
            const PALETA &p = places_[i];
            if (p.IsFree() && !IsOperativePosition(p.Pos.x, p.Pos.y))
                ++n;
        }
        return n;
    }
    for (const PALETA &p : places_)
        if (p.Pos.z == z && p.IsFree() && !IsOperativePosition(p.Pos.x, p.Pos.y))
            ++n;
    return n;
}

int WAREHOUSE::GetFreeCount() const
{
    std::lock_guard g(lock_);
    int n = 0;
    // Only floors within Size are added up, so a hand-added place on a higher floor does not
    // count.
    for (int z = 0; z < Size.z; ++z)
        n += GetFloorFreeCount(z);
    return n;
}

int WAREHOUSE::GetFloorFreeOperativeCount(int z) const
{
    std::lock_guard g(lock_);
    // With the zone switched off its places count as ordinary ones in GetFloorFreeCount, so they
    // must give 0 here.
    if (!setup_->UseOperative || z < 0 || z >= Size.z)
        return 0;
    int n = 0;
    for (const PALETA &p : places_)
        if (p.Pos.z == z && (p.Pos.y == 0 || p.Pos.y == 1) && p.IsFree())
            ++n;
    return n;
}

int WAREHOUSE::GetFreeOperativeCount() const
{
    std::lock_guard g(lock_);
    int n = 0;
    for (int z = 0; z < Size.z; ++z)
        n += GetFloorFreeOperativeCount(z);
    return n;
}

bool WAREHOUSE::IsFloorNearlyFull(int z) const
{
    // With rows of 10 the floor is nearly full at 9 free places, the reserve needed to clear the
    // way to a pallet at the back.
    return GetFloorFreeCount(z) <= Size.y - 1;
}

int WAREHOUSE::CountOperativeOccupied(int z) const
{
    std::lock_guard g(lock_);
    if (!setup_->UseOperative || z < 0 || z >= Size.z)
        return 0;
    int n = 0;
    for (int x = 0; x < Size.x; ++x)
        n += CountRowOperativeCargo(x, z);
    return n;
}

int WAREHOUSE::CountRowOperativeCargo(int x, int z) const
{
    std::lock_guard g(lock_);
    if (!setup_->UseOperative || !RowExists(x, z))
        return 0;
    int n = 0;
    for (int y = 0; y < 2; ++y) {
        const PALETA *p = GetPlace(WHPOS(x, y, z));
        // Any pallet in the zone counts, also one with an ordinary number that ought to be moved
        // out.
        if (p && p->HasCargo())
            ++n;
    }
    return n;
}

int WAREHOUSE::CountRowFreeNonOperative(int x, int z) const
{
    std::lock_guard g(lock_);
    if (!RowExists(x, z))
        return 0;
    int n = 0;
    for (int y = 0; y < Size.y; ++y) {
        const PALETA *p = GetPlace(WHPOS(x, y, z));
        // The position test follows UseOperative: with it off the whole row counts here and
        // CountRowFreeOperative gives 0.
        if (p && p->IsFree() && !IsOperativePosition(x, y))
            ++n;
    }
    return n;
}

int WAREHOUSE::CountRowFreeOperative(int x, int z) const
{
    std::lock_guard g(lock_);
    if (!RowExists(x, z))
        return 0;
    int n = 0;
    for (int y = 0; y < Size.y; ++y) {
        const PALETA *p = GetPlace(WHPOS(x, y, z));
        if (p && p->IsFree() && IsOperativePosition(x, y))
            ++n;
    }
    return n;
}

int WAREHOUSE::CountToReorder() const
{
    std::lock_guard g(lock_);
    int n = 0;
    for (const PALETA &p : places_)
        if (p.NeedsReorder(*setup_))
            ++n;
    return n;
}

WHPOS WAREHOUSE::FindToReorder() const
{
    std::lock_guard g(lock_);
    // The first hit in list order is returned; in Build's layout that is the lowest floor, then
    // the lowest x, then the front place.
    for (const PALETA &p : places_)
        if (p.NeedsReorder(*setup_))
            return p.Pos;
    return WHPOS();
}

WHPOS WAREHOUSE::FindBlockingCargo(int x, int y, int z) const
{
    std::lock_guard g(lock_);
    // Looks from the front up to, but not at, y itself, so the pallet returned is the one to take
    // away first. For y = 0 nothing can be in the way.
    for (int i = 0; i < y; ++i) {
        const PALETA *p = GetPlace(WHPOS(x, i, z));
        if (p && p->HasCargo())
            return p->Pos;
    }
    return WHPOS();
}

// ---- view geometry of the whole plan

int WAREHOUSE::GetLiftViewY() const
{
    const SETUP_PARAMS &s = *setup_;
    if (!s.LeftVersion)
        return 2;
    return Size.y * s.PaletaSize.y + s.DistanceY + s.DistY1 - 133;
}

int WAREHOUSE::GetViewWidth() const
{
    const SETUP_PARAMS &s = *setup_;
    // The width reaches to the right edge of whichever lies further out. Twelve places of 100 with
    // DistanceX 50 need 1250, but a loading place at 1300 makes it 1400.
    int w = std::max(Size.x * s.PaletaSize.x + s.DistanceX, s.PaletaSize.x + s.LoadingPosX);
    if (s.UseLoading2)
        w = std::max(w, s.PaletaSize.x + s.Loading2PosX);
    return w;
}
