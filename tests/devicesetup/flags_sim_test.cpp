// Flags and profiles made and saved by the set-up classes drive the machinery: the
// records the control thread's reader builds from the saved sections go into the
// simulated controllers' flash, and a take and a put run on them.
#include "base/ini_file.h"
#include "control/setpoint.h"
#include "devicesetup/carrier/nflags.h"
#include "devicesetup/carrier/nprofiles.h"
#include "devicesetup/gripper/zflags.h"
#include "steps_fixture.h"
#include "support/temp_dir.h"

#include <QWidget>
#include <map>

using namespace stepstest;

namespace
{

std::vector<uint8_t> Bytes(const SETPOINT_RECORD &record)
{
    std::vector<uint8_t> out(SETPOINT_RECORD::Size);
    record.ToBytes(out.data());
    return out;
}

} // namespace

TEST_F(StepsTest, SavedFlagsDriveATakeAndAPut)
{
    vexa3::test::TempDir dir;
    TFastIniFile ini(dir.path() + "Vexa.ini");
    QWidget panel;

    NUPROFILES profiles;
    TFrameNProfile *tile = profiles.AddProfile(&panel);
    for (PROFILE_HALF *half : {&tile->Profile.Right, &tile->Profile.Left}) {
        half->Temp.F = 50;
        half->Slow.F = 20;
    }
    // The carrier's stops where the simulated rack has them; a flag stands 36 cm (the
    // reflector's distance on the lift) beyond the rangefinder's reading.
    const std::map<int, int> carrierStops{{LiftStop, 36}, {1, 500}, {2, 800}, {WayStop, 320}, {LoadingStopX, 1100}};
    NFLAGS carrier;
    for (const auto &[stop, cm] : carrierStops) {
        TFrameNFlag *f = carrier.CreateFlag(&panel);
        f->SetPos(cm + 36);
        f->SetStop(stop);
        f->SetProfileName(tile->Profile.Name);
    }
    const std::map<int, int> gripperStops{{0, 36}, {1, 150}, {2, 250}, {3, 350}, {LoadingStopY, 150}};
    ZFLAGS gripper(&ini, [] { return 36; });
    for (const auto &[stop, cm] : gripperStops) {
        TFrameZFlag *f = gripper.CreateFlag(&panel);
        f->SetPos(cm);
        f->SetStop(stop);
        f->SetDefaultProfiles();
    }
    profiles.SaveToIni(ini);
    carrier.SaveToIni(ini);
    gripper.SaveToIni(ini);

    LT_CALIB calX, calY;
    {
        auto hold = T().RecordsLock();
        calX = T().Nositel.Lt;
        calY = T().Zahvat.Lt;
    }
    for (const auto &[stop, cm] : carrierStops) {
        SETPOINT_RECORD r;
        int flagPos = -1;
        ASSERT_TRUE(LoadCarrierSetpointFromIni(ini, r, flagPos, stop, calX)) << stop;
        EXPECT_EQ(flagPos, cm + 36);
        sim->StoreFlashRecord(ctlsim::Device::Carrier, "X" + std::to_string(stop), Bytes(r));
    }
    for (const auto &[stop, cm] : gripperStops)
        for (bool take : {true, false}) {
            SETPOINT_RECORD r;
            int flagPos = -1;
            ASSERT_TRUE(LoadGripperSetpointFromIni(ini, r, flagPos, stop, take, calY)) << stop;
            sim->StoreFlashRecord(ctlsim::Device::Gripper, "Y" + std::to_string(stop) + (take ? "GET" : "PUT"),
                                  Bytes(r));
        }

    Place(WHPOS(1, 1, 2), 4321);
    EXPECT_EQ(Run(CARGO_OPERATION::TakeCargo, WHPOS(1, 1, 2)), 0) << T().StatusText;
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), 4321);
    EXPECT_NEAR(sim->Carrier().positionCm, 800, 30);
    ExpectTruth("after the take");
    EXPECT_EQ(Run(CARGO_OPERATION::PutCargo, WHPOS(0, 2, 1)), 0) << T().StatusText;
    EXPECT_EQ(M().GetCargoNumberAt(0, 2, 1), 4321);
    EXPECT_NEAR(sim->Carrier().positionCm, 500, 30);
    ExpectTruth("after the put");
    ExpectSafe();
}
