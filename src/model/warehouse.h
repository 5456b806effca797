#pragma once

#include "model/atomic_value.h"
#include "model/operation_stack.h"
#include "model/setup_params.h"
#include "model/whpos.h"

#include <QDateTime>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TFastIniFile;
class WAREHOUSE_HISTORY;
namespace history
{
struct PENDING_SNAPSHOT;
struct MODEL_TRACK;
}
struct CARGO_LOAD_REPORT;

// The pallet on a place. Number 0 is no pallet; on the gripper -1 is a pallet
// whose number is not recorded.
struct CARGO_INFO {
    AtomicValue<int> Number;
    AtomicValue<int> Weight; // kg

    CARGO_INFO() = default;
    CARGO_INFO(int number, int weight) : Number(number), Weight(weight) {}
};

class PALETA;

// A word of a place that its model's history snapshot records: a store that changes it
// tells the place, which then counts as changed for the next snapshot. Reads and writes
// like the atomic word it is (see AtomicValue).
class PlaceWord
{
public:
    PlaceWord(int v = 0) noexcept : v_(v) {}
    // A copy belongs to no place until the place that holds it says so.
    PlaceWord(const PlaceWord &o) noexcept : v_(o.Load()) {}
    PlaceWord &operator=(const PlaceWord &o) noexcept
    {
        Store(o.Load());
        return *this;
    }
    PlaceWord &operator=(int v) noexcept
    {
        Store(v);
        return *this;
    }
    operator int() const noexcept { return Load(); }
    int Load() const noexcept { return v_.Load(); }
    void Store(int v) noexcept { Exchange(v); }
    int Exchange(int v) noexcept;

private:
    friend class PALETA;
    AtomicValue<int> v_;
    PALETA *owner_ = nullptr;
};

// The pallet of a place: CARGO_INFO whose words tell the place of a change.
struct PLACE_CARGO {
    PlaceWord Number;
    PlaceWord Weight;

    PLACE_CARGO() = default;
    explicit PLACE_CARGO(const CARGO_INFO &c) : Number(c.Number), Weight(c.Weight) {}
    PLACE_CARGO &operator=(const CARGO_INFO &c)
    {
        Weight = c.Weight.Load();
        Number = c.Number.Load();
        return *this;
    }
    operator CARGO_INFO() const { return CARGO_INFO(Number, Weight); }
};

// The places of a model changed since its history snapshot last looked at them
// (warehouse_history.cpp); a place is listed once until then.
struct PLACE_CHANGES {
    std::mutex Lock;
    std::vector<PALETA *> Places;
    bool All = true; // a new place list: every place counts as changed
};

// One place of the rack, or one of the four special places.
// The single words are atomics: the control thread changes cargo numbers and
// reads stops while the UI thread draws and plans.
class PALETA
{
public:
    PLACE_CARGO Cargo;
    WHPOS Pos;
    PlaceWord Kind{2}; // 0 not used, 1 seldom, 2 normal, 3 frequent
    AtomicValue<int> StopX;
    AtomicValue<int> StopY;
    int Cost = 0; // scratch value of place selection (UI thread); 0 = not a candidate
    AtomicValue<int> Problem;
    // Called after the cargo number changed through SetCargoNumber/SetCargo.
    std::function<void(PALETA &)> OnChange;

    PALETA() { Own(); }
    explicit PALETA(const WHPOS &pos) : Pos(pos), StopX(pos.x + 1), StopY(pos.y + 1) { Own(); }
    // A copy is on no model's list of changes; an assignment counts as a change.
    PALETA(const PALETA &o);
    PALETA &operator=(const PALETA &o);

    static constexpr int KindUnused = 0;
    static constexpr int KindSeldom = 1;
    static constexpr int KindNormal = 2;
    static constexpr int KindFrequent = 3;

    void SetCargoNumber(int number);
    void SetCargo(int number, int weight);
    // Usable and empty.
    bool IsFree() const { return Kind != KindUnused && Cargo.Number == 0; }
    bool HasCargo() const { return Cargo.Number != 0; }

    bool HasOperativeCargo(const SETUP_PARAMS &setup = SetupParams) const;
    bool IsOperativePlace(const SETUP_PARAMS &setup = SetupParams) const;
    bool NeedsReorder(const SETUP_PARAMS &setup = SetupParams) const;

    // Plan coordinates in centimetres.
    int GetViewX(const SETUP_PARAMS &setup = SetupParams) const;
    int GetViewY(const SETUP_PARAMS &setup = SetupParams) const;
    int GetViewLeft(const SETUP_PARAMS &setup = SetupParams) const;
    int GetViewRight(const SETUP_PARAMS &setup = SetupParams) const;
    int GetViewTop(const SETUP_PARAMS &setup = SetupParams) const;
    int GetViewBottom(const SETUP_PARAMS &setup = SetupParams) const;
    // The place is on floor z and the point lies strictly inside its rectangle.
    bool HitTest(int px, int py, int z, const SETUP_PARAMS &setup = SetupParams) const;

    // The list this place goes on when a recorded word changes; none: no list.
    void TrackChanges(PLACE_CHANGES *changes);
    // True when the place changed since the last call (or since it was listed).
    bool TakeChanged() { return changed_.Exchange(false); }
    // Puts the place on its list of changes.
    void Touched();

private:
    void Own()
    {
        Cargo.Number.owner_ = this;
        Cargo.Weight.owner_ = this;
        Kind.owner_ = this;
    }
    std::atomic<PLACE_CHANGES *> changes_{nullptr};
    AtomicValue<bool> changed_;
};

inline int PlaceWord::Exchange(int v) noexcept
{
    const int old = v_.Exchange(v);
    if (old != v && owner_)
        owner_->Touched();
    return old;
}

// Operative zone rules of a settings record: numbers 1..54 and places 0 and 1
// of every row while UseOperative is on.
constexpr int MaxOperativeCargo = 54;
bool IsOperativeCargo(int number, const SETUP_PARAMS &setup = SetupParams);
bool IsOperativePosition(int x, int y, const SETUP_PARAMS &setup = SetupParams);

// The in-memory warehouse. One recursive lock guards the place list, the stack
// and the error list; every member that touches them takes it, and Lock()
// holds it across a sequence of calls. Pointers to places stay valid until the
// place list is rebuilt (Build, AddPlace, DeletePlace, DeleteAllPlaces), which
// happens only while the machinery is idle.
class WAREHOUSE
{
public:
    explicit WAREHOUSE(const SETUP_PARAMS *setup = &SetupParams);
    WAREHOUSE(const WAREHOUSE &other);
    WAREHOUSE &operator=(const WAREHOUSE &other);

    // The settings record whose switches and criteria this model follows.
    const SETUP_PARAMS &Setup() const { return *setup_; }
    void SetSetup(const SETUP_PARAMS *setup) { setup_ = setup ? setup : &SetupParams; }

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(lock_); }

    AtomicValue<int> LoadingStopX;
    AtomicValue<int> LoadingStopY;
    AtomicValue<int> Loading2StopX;
    AtomicValue<int> Loading2StopY;
    WHPOS Size;
    AtomicValue<int> RaspakStopY;
    AtomicValue<int> LiftStopX;
    PALETA Loading1;
    PALETA Loading2;
    AtomicValue<bool> UseLoadingPaleta2;
    OPERATION_STACK Stack;
    AtomicValue<bool> Initialised;
    PALETA Gripper;
    ERRORLIST Errors;
    AtomicValue<int> LiftSeconds;
    AtomicValue<int> LiftMoves;
    AtomicValue<int> CarrierSeconds;
    AtomicValue<int> CarrierMoves;
    AtomicValue<int> GripperSeconds;
    AtomicValue<int> GripperMoves;
    AtomicValue<int> ActuatorCount;
    WHPOS FetchSource;                // planning field of the UI thread
    CARGO_OPERATION CurrentOperation; // planning field of the UI thread
    AtomicValue<bool> NeedRedraw{true};
    AtomicValue<bool> BlinkOn;
    AtomicValue<int64_t> BlinkTick;
    QDateTime OperationStart;
    QDateTime OperationEnd;
    AtomicValue<int64_t> OperationRecordId{-1};
    PALETA UnpackerPlace;
    AtomicValue<int> LoadingAreaBoxNum;
    AtomicValue<double> VFromLift;
    AtomicValue<bool> NositelUseDrum;

    // The box at the loading zone and when it was recorded, as one change.
    void SetLoadingAreaBox(int number, const QDateTime &when);
    QDateTime GetLoadingAreaBoxNumTime() const;

    // Places. Build clamps each size to 1..its maximum and refuses (false, the
    // model unchanged) a rack of more than MaxPlaces places.
    bool Build(int sizeX, int sizeY, int sizeZ);
    void AddPlace(const PALETA &place);
    void DeletePlace(int index);
    void DeleteAllPlaces();
    int PlaceCount() const;
    PALETA *GetPlaceByIndex(int index);
    const PALETA *GetPlaceByIndex(int index) const;
    PALETA *operator[](int index) { return GetPlaceByIndex(index); }
    PALETA *GetPlace(const WHPOS &pos);
    const PALETA *GetPlace(const WHPOS &pos) const;
    int GetCargoNumberAt(int x, int y, int z) const;
    // Calls f(place) for every grid place in list order under one hold of the lock.
    template <typename F> void ForEachPlace(F &&f)
    {
        std::lock_guard g(lock_);
        for (PALETA &p : places_)
            f(p);
    }
    template <typename F> void ForEachPlace(F &&f) const
    {
        std::lock_guard g(lock_);
        for (const PALETA &p : places_)
            f(p);
    }
    // Calls f(places, count) under one hold of the lock when the place list holds exactly
    // Build's layout, so that place (x, y, z) can only be places[IndexOf(x, y, z)] (whose
    // Pos still has to match, as GetPlace checks); false, and f not called, otherwise.
    int IndexOf(int x, int y, int z) const { return (z * Size.x + x) * Size.y + y; }
    template <typename F> bool WithRegularPlaces(F &&f) const
    {
        std::lock_guard g(lock_);
        if (!regular_)
            return false;
        f(static_cast<const PALETA *>(places_.data()), static_cast<int>(places_.size()));
        return true;
    }
    PALETA *GetLoadingPlace();

    // Stops.
    int GetStopX(const WHPOS &pos) const;
    int GetRowStopX(int x, int z) const;
    void SetRowStopX(int x, int z, int value);
    int GetStopY(int y, int z) const;
    void SetStopY(int y, int z, int value);

    // Kinds, pallets and numbers.
    void NormalizeKinds();
    void ClearCargo();
    void ClearProblems();
    bool FindCargo(int number, WHPOS &pos) const;
    int GetMaxCargoNumber() const;
    int NextFreeCargoNumber() const;
    int NextFreeOperativeCargoNumber() const;
    bool IsOperativeCargo(int number) const { return ::IsOperativeCargo(number, *setup_); }
    bool IsOperativePosition(int x, int y) const { return ::IsOperativePosition(x, y, *setup_); }

    // Counts; a place is free when its kind is not 0 and it holds no pallet.
    int GetFloorFreeCount(int z) const;
    int GetFreeCount() const;
    int GetFloorFreeOperativeCount(int z) const;
    int GetFreeOperativeCount() const;
    bool IsFloorNearlyFull(int z) const;
    int CountOperativeOccupied(int z) const;
    int CountRowOperativeCargo(int x, int z) const;
    int CountRowFreeNonOperative(int x, int z) const;
    int CountRowFreeOperative(int x, int z) const;
    int CountToReorder() const;
    WHPOS FindToReorder() const;
    WHPOS FindBlockingCargo(int x, int y, int z) const;

    // Place selection (place_selection.cpp). Each writes the candidates' costs
    // into the places and returns the cheapest, or (-1, -1, -1).
    WHPOS ChoosePutPlace(const WHPOS &from, const WHPOS &excluded, bool operative);
    WHPOS ChoosePlacePlain(const WHPOS &from, const WHPOS &excluded);
    WHPOS ChooseNonOperativePlace(const WHPOS &from, const WHPOS &excluded);
    WHPOS ChooseOperativePlace(const WHPOS &from, const WHPOS &excluded);
    WHPOS ChooseNonOperativePlaceFreeFront(const WHPOS &from, const WHPOS &excluded);
    WHPOS ChooseFreeWayPlace(const WHPOS &from, const WHPOS &excluded);
    void ClearCosts();
    WHPOS LowestCostPlace() const;

    // View geometry (centimetres).
    int GetLiftViewY() const;
    int GetViewWidth() const;

    // The state in the settings file and in `.wh` files (warehouse_state.cpp).
    bool SaveState(TFastIniFile &file);
    bool LoadState(TFastIniFile &file, CARGO_LOAD_REPORT *report = nullptr);
    bool SaveCargo(TFastIniFile &file);
    bool LoadCargo(TFastIniFile &file, CARGO_LOAD_REPORT *report = nullptr);
    void SaveStopLists(TFastIniFile &file);
    void LoadStopLists(TFastIniFile &file);
    void SavePlaceKinds(TFastIniFile &file);
    void LoadPlaceKinds(TFastIniFile &file);
    void SaveLoadingPallets(TFastIniFile &file);
    void LoadLoadingPallets(TFastIniFile &file);

    // The last snapshot written, and a new snapshot file (warehouse_history.cpp).
    WAREHOUSE_HISTORY &History();
    bool WriteHistory(const std::string &text, const WHPOS &pos, int number, int weight, bool onlyIfChanged);
    // The same in two halves: the snapshot is taken and the log moved aside now, the file
    // is written by StoreHistory (on a writer thread, after whoever waits on it went on).
    // Snapshots not yet written wait in order; "only if changed" compares against the
    // newest of them, and each keeps its own part of the log.
    bool PrepareHistory(const std::string &text, const WHPOS &pos, int number, int weight, bool onlyIfChanged);
    // Writes the pending snapshots oldest first, from any thread (one writer at a time);
    // false when a file could not be written.
    bool StoreHistory();
    bool HistoryPending() const;
    // The failure of the last snapshot file not yet taken ("" when none); each failure
    // is given once, until a snapshot is written again.
    std::string TakeHistoryFailure();

private:
    // Counts of one search, taken in one pass with the row walks.
    struct RowStats {
        int opCargo;   // CountRowOperativeCargo
        int freeNonOp; // CountRowFreeNonOperative
        int freeOp;    // CountRowFreeOperative
        int candidate; // the row walk's place, -1 for none
    };
    struct FloorStats {
        int freeNonOp = 0;  // GetFloorFreeCount
        int freeOp = 0;     // GetFloorFreeOperativeCount
        int opOccupied = 0; // CountOperativeOccupied
    };
    struct SearchStats {
        int totalFree = 0; // GetFreeCount
        std::vector<FloorStats> floors;
        std::vector<RowStats> rows; // by z * SizeX + x
    };
    enum class WalkKind { Plain, NonOperative, NonOperativeFreeFront, Operative };

    bool RowExists(int x, int z) const { return x >= 0 && z >= 0 && x < Size.x && z < Size.z; }
    const PALETA *At(int x, int y, int z) const;
    PALETA *At(int x, int y, int z);
    void Attach();
    void CopyFrom(const WAREHOUSE &other);
    // After the place list was made anew: its places report to this model's list of
    // changes, and every place counts as changed.
    void TrackPlaces();
    // One instance per walk, so the walk's rules cost no branch per place.
    template <WalkKind kind> const SearchStats &Survey();
    template <WalkKind kind> WHPOS ChooseByWalk(const WHPOS &from, const WHPOS &excluded);
    int RowCandidate(int x, int z, int start, WalkKind kind) const;

    mutable std::recursive_mutex lock_;
    const SETUP_PARAMS *setup_;
    std::vector<PALETA> places_;
    bool regular_ = true; // places_ holds exactly Build's layout
    QDateTime loadingAreaBoxNumTime_;
    // Scratch of the searches, kept to spare an allocation per search (used under the lock).
    SearchStats stats_;
    PLACE_CHANGES changes_;
    std::shared_ptr<WAREHOUSE_HISTORY> history_;   // each instance its own; made on first use
    // Taken, not yet written, oldest first; with history_ and historyTrack_ under historyLock_.
    std::deque<std::shared_ptr<history::PENDING_SNAPSHOT>> pendingHistory_;
    std::shared_ptr<history::MODEL_TRACK> historyTrack_; // made on first use
    std::string historyFailure_;                          // of the last snapshot file; "" once one is written
    bool historyFailureTaken_ = false;
    mutable std::mutex historyLock_;
    std::mutex storeLock_; // one writer of snapshot files at a time
};

extern WAREHOUSE WareHouse;
