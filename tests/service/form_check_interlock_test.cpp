// The revision window's single moves against the interlock, clicked as the engineer clicks
// them on the simulator: where a rule forbids a move the step sends nothing that moves, the
// device stays where it stood, the window says which rule whole under its buttons, and no error
// window opens; where the rules allow it the move goes as it always did.

#include "base/prompt.h"
#include "cargo_sim_fixture.h"
#include "devicesetup/label_whole.h"
#include "operations/cargo_requests.h"
#include "operations/views/frame_hist_floor.h"
#include "operations/views/visual_history.h"
#include "service/revision/form_check.h"
#include "revision_rig.h"
#include "support/user_input.h"
#include "support/wait_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace cargotest;
using namespace revisiontest;

namespace
{

const char *const CarrierLiftAway =
    "Подъёмник не состыкован с этажом носителя: движение носителя в зоне подъёмника запрещено...";
const char *const GripperLiftAway = "Подъёмник не состыкован с этажом: движение захватчика запрещено...";

class RevisionInterlock : public CargoSimTest
{
protected:
    void SetUp() override { SetUpRig("127.0.167."); }

    std::unique_ptr<TFormCheck> Open()
    {
        auto w = std::make_unique<TFormCheck>(nullptr, HostOf(M(), S(), T(), P()));
        w->resize(1100, 700);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
        return w;
    }
    void Pick(TFormCheck &w, const WHPOS &pos)
    {
        TFrameHistFloor *floor = w.View->Frame(pos.z);
        ASSERT_NE(floor, nullptr);
        vexa3::test::ClickOn(floor->PaintBox1, Qt::LeftButton, {}, CellMiddle(*floor, pos, S().LeftVersion));
        WHPOS got;
        ASSERT_TRUE(w.GetSelectedPosition(got));
        ASSERT_EQ(got, pos);
    }
    // Requests of the device the simulator took since its frames were cleared that start with
    // prefix (the address and the command word, e.g. "&1:GO").
    int Sent(const std::string &prefix) const
    {
        int n = 0;
        for (const ctlsim::FrameRecord &f : sim->Frames())
            if (f.dir == ctlsim::FrameRecord::Dir::In && f.text.rfind(prefix, 0) == 0)
                ++n;
        return n;
    }
};

struct Situation {
    const char *name;
    double carrierCm;
    int carrierFloor;
    int liftFloor; // -1: between two floors
    double gripperCm;
};

} // namespace

// Each single move in a situation the rules forbid, and the same move where they allow it.
TEST_F(RevisionInterlock, ASingleMoveGoesOnlyWhereTheRulesLetIt)
{
    PlannerScope scope(&P());
    S().Confirmation = false;
    const WHPOS place(0, 0, 0); // row 1, place 1, floor 1: carrier stop 1 (500 cm), gripper stop 1
    const ctlsim::PlaceKey placeKey{0, 1, 1};
    const struct {
        Situation at;
        const char *button; // "take" or "back"
        const char *refusal; // null: the move goes
        const char *moves;   // the request that would have moved the device refused
    } cases[] = {
        {{"the carrier clear on floor 1, the lift at floor 3", 300, 0, 2, 36}, "take", CarrierLiftAway, "&1:GO"},
        {{"the carrier clear on floor 1, the lift at floor 1", 300, 0, 0, 36}, "take", nullptr, nullptr},
        {{"the gripper out on the platform, the lift between floors", 36, 0, -1, 150}, "back", GripperLiftAway,
         "&2:BACK"},
        {{"the gripper out on the platform, the lift at floor 1", 36, 0, 0, 150}, "back", nullptr, nullptr},
    };
    int ended = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at.name);
        M().Initialised = true;
        for (const auto &[where, number] : sim->Pallets())
            sim->RemovePallet(where);
        M().ClearCargo();
        M().Gripper.SetCargo(0, 0);
        sim->SetGripperPallet(0);
        Place(place, 71);
        if (c.at.liftFloor >= 0)
            sim->SetLiftFloor(c.at.liftFloor);
        else
            sim->SetLiftHeight(150);
        sim->SetActuatorsOut(false);
        sim->SetCarrier(c.at.carrierCm, c.at.carrierFloor);
        sim->SetGripperPosition(c.at.gripperCm);
        sim->ClearFrames();
        sim->ClearViolations();
        const size_t asked = prompt->History().size();

        auto w = Open();
        QPushButton *button = std::string(c.button) == "take" ? w->ButtonGet : w->ButtonBack;
        if (button == w->ButtonGet)
            Pick(*w, place);
        const QPoint stopAt = w->ButtonStop->mapTo(w.get(), w->ButtonStop->rect().center());
        vexa3::test::ClickOn(button, Qt::LeftButton);
        ++ended;
        ASSERT_TRUE(WaitEnded(ended)) << "the move asked for never ended; the window says "
                                      << w->LabelMsg->text().toStdString();
        ASSERT_EQ(host.ended.size(), size_t(ended));
        EXPECT_EQ(prompt->History().size(), asked) << "a window opened";
        vexa3::test::ExpectNoOracleFlags(*sim);
        if (c.refusal) {
            EXPECT_FALSE(host.ended.back());
            ASSERT_TRUE(ServeUntil([&] { return w->LabelRefusal->isVisible(); }, 5000));
            EXPECT_EQ(w->LabelRefusal->text(), QString::fromUtf8(c.refusal));
            EXPECT_TRUE(devicesetuptest::ShownWhole(w->LabelRefusal));
            EXPECT_EQ(w->ButtonStop->mapTo(w.get(), w->ButtonStop->rect().center()), stopAt);
            EXPECT_EQ(Sent(c.moves), 0);
            EXPECT_EQ(sim->Carrier().positionCm, c.at.carrierCm);
            EXPECT_EQ(sim->Gripper().positionCm, c.at.gripperCm);
            EXPECT_EQ(sim->PalletAt(placeKey), 71);
            // The engineer's next press in the window takes the note away, and nothing moves.
            vexa3::test::ClickOn(w->ButtonShowListBox1, Qt::LeftButton);
            EXPECT_FALSE(w->LabelRefusal->isVisible());
        } else {
            EXPECT_TRUE(host.ended.back());
            EXPECT_FALSE(w->LabelRefusal->isVisible());
            if (button == w->ButtonGet) {
                EXPECT_EQ(sim->GripperPallet(), 71);
                EXPECT_EQ(sim->PalletAt(placeKey), 0);
            } else {
                EXPECT_TRUE(sim->Gripper().home);
                EXPECT_LT(sim->Gripper().positionCm, 40);
            }
        }
        w->reject();
    }
}
