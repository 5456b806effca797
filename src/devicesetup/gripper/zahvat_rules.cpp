/*
 * Works out which stops need a gripper flag, what position is proposed for one, and the full list
 * the create-all wizard makes. RequiredZStops walks the warehouse, and MissingZStops filters that
 * list through the caller's hasStop. The warehouse is only read and nothing is kept between calls,
 * so a changed set-up shows in the next result.
 */
#include "devicesetup/gripper/zahvat_rules.h"

#include "devicesetup/flag_strip.h"
#include "model/setup_params.h"
#include "model/warehouse.h"

#include <algorithm>

std::vector<int> RequiredZStops(const WAREHOUSE &warehouse)
{
    const SETUP_PARAMS &setup = warehouse.Setup();
    std::vector<int> stops;
    ListAddUnique(stops, 0);
    ListAddUnique(stops, warehouse.LoadingStopY);
    if (setup.UseLoading2)
        ListAddUnique(stops, warehouse.Loading2StopY);
    if (setup.UseRaspak)
        ListAddUnique(stops, warehouse.RaspakStopY);
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int y = 0; y < warehouse.Size.y; ++y)
            ListAddUnique(stops, warehouse.GetStopY(y, z));
    return stops;
}

std::vector<int> MissingZStops(const WAREHOUSE &warehouse, const std::function<bool(int)> &hasStop)
{
    std::vector<int> missing;
    for (int s : RequiredZStops(warehouse))
        if (!hasStop(s))
            missing.push_back(s);
    return missing;
}

int DefaultZPosForStop(const WAREHOUSE &warehouse, int stop)
{
    const SETUP_PARAMS &setup = warehouse.Setup();
    // The first match wins: a place that shares the loading stop gets the loading distance, not
    // its own.
    if (stop == 0)
        return setup.DistYOnNositel;
    if (stop == warehouse.LoadingStopY)
        return setup.DistYLoading;
    if (stop == warehouse.Loading2StopY)
        return setup.DistYLoading2;
    if (stop == warehouse.RaspakStopY)
        return setup.DistYRaspakArea;
    // With PaletaSize.y of 100 and DistY1 of 30, a stop first found at y = 2 gives 230.
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int y = 0; y < warehouse.Size.y; ++y)
            if (warehouse.GetStopY(y, z) == stop)
                return y * setup.PaletaSize.y + setup.DistY1;
    return setup.DistY1;
}

int ProposedZFirst(const WAREHOUSE &warehouse)
{
    const SETUP_PARAMS &setup = warehouse.Setup();
    // For a place of 120, a cargo of 100 and DistY1 of 30 this is 20 / 2 + 30 = 40.
    return (setup.PaletaSize.y - setup.CargoHeight) / 2 + setup.DistY1;
}

std::vector<PLANNED_FLAG> PlanAllZFlags(const WAREHOUSE &warehouse, const ZWIZARD_INPUT &in)
{
    const SETUP_PARAMS &setup = warehouse.Setup();
    std::vector<PLANNED_FLAG> plan{{0, in.OnNositel}};
    auto has = [&plan](int s) {
        return std::any_of(plan.begin(), plan.end(), [s](const PLANNED_FLAG &f) { return f.Stop == s; });
    };
    for (int z = 0; z < warehouse.Size.z; ++z)
        for (int y = 0; y < warehouse.Size.y; ++y) {
            const int s = warehouse.GetStopY(y, z);
            // The first place with a stop fixes its position: with Step 100 and First 40, y = 2
            // gives 240.
            if (!has(s))
                plan.push_back({s, y * in.Step + in.First});
        }
    // The special places go in even when a place already has their stop.
    plan.push_back({warehouse.LoadingStopY, in.Loading1});
    if (setup.UseLoading2)
        plan.push_back({warehouse.Loading2StopY, in.Loading2});
    if (setup.UseRaspak)
        plan.push_back({warehouse.RaspakStopY, in.Raspak});
    return plan;
}
