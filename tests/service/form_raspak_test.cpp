// The unpacker check panel: its lamps and buttons follow the lift's answers, a box operation
// reaches the lift as its PACK command, and nothing starts while a cargo operation runs.

#include "base/progress.h"
#include "base/prompt.h"
#include "base/shape.h"
#include "control/device_states.h"
#include "support/form_log_shown.h"
#include "devicesetup/window_rows.h"
#include "live_rig.h"
#include "support/context_menu_input.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "service/unpacker/form_raspak.h"
#include "support/wait_scale.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using servicetest::LiveRig;

namespace
{
// Checks the unpacker panel TFormRaspak in two settings. Offline gives it no control thread, and
// the tests hand it lift states or settings directly. Live connects it to a control thread running
// against the simulator, where a click on the panel must arrive as a PACK command that the test
// counts. There StartReady has to come first, because it creates the rig whose parts the context
// points to, and the thread, the panel and the simulator's answers advance only while the test
// serves events.
const QColor Lime(0, 255, 0);

// The thread getter returns null, so a panel built from this has nothing to send commands to. The
// report callback writes through the pointer, so the vector must outlive the panel. A test that
// needs the window registry fills in windows itself.
TFormRaspak::Context Offline(WAREHOUSE *model, std::vector<int> *reported)
{
    TFormRaspak::Context c;
    c.thread = [] { return static_cast<TCarThread *>(nullptr); };
    c.windows = nullptr;
    c.model = model;
    c.report = [reported](int code) { reported->push_back(code); };
    return c;
}
// The simulator's unpacker connected, powered and ready, as the thread sees it.
void StartReady(LiveRig &live)
{
    // The signals are set before the thread starts, so its first polls can already find them.
    live.sim.SetUnpackerSignals(true, true, false);
    ASSERT_TRUE(live.Start());
    // Start waits only for a valid lift answer, not for the ready bit, so that bit gets its own
    // wait. A failed ASSERT leaves just this function, which is why the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(live.Serve([&] { return (live.T().Lift.Inputs & LIFT_STATE::InUnpackerReady) != 0; }));
}

// The context points into live.rig, which exists only after LiveRig::Start has run, and live must
// outlive the panel. The tests declare live first, so the panel is destroyed before it.
TFormRaspak::Context Live(LiveRig &live, std::vector<int> *reported)
{
    TFormRaspak::Context c;
    c.thread = [&live] { return &live.T(); };
    c.windows = &live.rig->windows;
    c.model = &live.rig->model;
    c.unpacker = &live.rig->unpacker;
    c.report = [reported](int code) { reported->push_back(code); };
    return c;
}
} // namespace

TEST(UnpackerPanel, LampsAndButtonsFollowTheLiftAnswers)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    std::vector<int> reported;
    CAR_THREAD_WINDOWS windows;
    TFormRaspak::Context c = Offline(&model, &reported);
    // With a registry in place the panel enters itself there when built and takes itself out on
    // reject, as the first and last checks show.
    c.windows = &windows;
    TFormRaspak w(nullptr, c);
    EXPECT_EQ(windows.FormRaspak.Get(), &w);
    LIFT_STATE s;
    s.Valid = true;
    // The three bits make 0x1A00, and with them the ready, power and link lamps light up. The
    // alarm lamp must stay at its off colour, and the unload lamp is lit with the outputs at 0x08.
    s.Inputs = 0x0200 | 0x0800 | 0x1000;
    s.Outputs = 0x08;
    w.ShowLiftState(true, s);
    EXPECT_EQ(w.ShapeReady->BrushColor(), Lime);
    EXPECT_EQ(w.ShapePower->BrushColor(), Lime);
    EXPECT_EQ(w.ShapeLink->BrushColor(), Lime);
    EXPECT_EQ(w.ShapeAlarm->BrushColor(), w.LampOffColour);
    EXPECT_EQ(w.ShapeUnload->BrushColor(), Lime);
    EXPECT_TRUE(w.sButtonEx1->isEnabled() && w.sButtonEx2Unload->isEnabled() &&
                w.sButtonEx2Load->isEnabled());
    EXPECT_EQ(w.StatusBar2Panels[1]->text(), QString::fromUtf8("Нет ошибки"));
    EXPECT_EQ(w.StatusBar2Panels[0]->text(), QString::fromUtf8("Распаковщик готов к работе..."));

    // Two things change together: 0x0200 leaves the inputs, which drop from 0x1A00 to 0x1800, and
    // an error number appears. All three operation buttons must go off and the number must show in
    // the status text.
    s.Inputs = 0x0800 | 0x1000;
    s.Error = 5;
    w.ShowLiftState(true, s);
    EXPECT_FALSE(w.sButtonEx1->isEnabled() || w.sButtonEx2Unload->isEnabled() ||
                 w.sButtonEx2Load->isEnabled());
    EXPECT_EQ(w.StatusBar2Panels[1]->text(), QString::fromUtf8("Ошибка распаковщика: 5"));

    // The same state is passed again but marked as unreachable. Error 5 is still in it, yet the
    // panel must show a question mark in place of an old error.
    w.ShowLiftState(false, s);
    EXPECT_EQ(w.StatusBar1Panels[1]->text(), QString::fromUtf8("Подъёмник недоступен..."));
    EXPECT_EQ(w.StatusBar2Panels[1]->text(), "?");
    EXPECT_EQ(w.ShapePower->BrushColor(), Lime); // the lamps keep their last state
    w.reject();
    EXPECT_EQ(windows.FormRaspak.Get(), nullptr);
}

TEST(UnpackerPanel, PollPeriodFollowsTheLinkQualityWindow)
{
    SETUP_PARAMS setup;
    WAREHOUSE model(&setup);
    std::vector<int> reported;
    // This panel is on the heap because the test deletes it halfway, to see the quality window go
    // with it.
    auto *w = new TFormRaspak(nullptr, Offline(&model, &reported));
    w->mQClick();
    ASSERT_TRUE(FormQ);
    EXPECT_EQ(FormQ->GetInterval(), 500);
    FormQ->SetInterval(100);
    // The new period is picked up on the panel's own tick, so the tick is called directly instead
    // of being waited for. Both the stored PollInterval and the running timer must then change
    // from 500 to 100.
    w->Timer1Timer();
    EXPECT_EQ(w->PollInterval, 100);
    EXPECT_EQ(w->Timer1->interval(), 100);
    delete w; // the quality window goes with it
    EXPECT_TRUE(FormQ.isNull());
}

TEST(UnpackerPanel, BoxThreeUnloadReachesTheLiftAndABusyWarehouseRefuses)
{
    LiveRig live("127.0.78.");
    ASSERT_NO_FATAL_FAILURE(StartReady(live));
    std::vector<int> reported;
    const TFormRaspak::Context c = Live(live, &reported);
    TFormRaspak w(nullptr, c);
    w.show();

    // A cargo operation holds the stack: the panel waits for it.
    TScriptedPrompt prompt;
    // A put operation on the stack is enough to make the warehouse busy; nothing has to move.
    ASSERT_TRUE(live.rig->model.Stack.Push(CARGO_OPERATION(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 0))));
    w.sSpeedButtonBox3->click();
    // The refusal has two parts, a false result and exactly one message to the operator. The stack
    // is emptied afterwards so that the same panel can start the operation for real.
    EXPECT_FALSE(w.StartOperation(true, true, w.SelectedBox()));
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].text, QString::fromUtf8("Дождитесь завершения\nгрузовой операции..."));
    live.rig->model.Stack.Reset();

    ASSERT_TRUE(live.Serve([&] { return w.sButtonEx2Unload->isEnabled(); }));
    w.sButtonEx2Unload->click();
    // The number after the equals sign is the box chosen above, which the refused attempt must not
    // have cleared.
    ASSERT_TRUE(live.Serve([&] { return live.Count(3, "&3:PACK:UNLOAD=3") == 1; }));
    EXPECT_TRUE(reported.empty());
    // The panel's poll step shows the thread's last result.
    w.Timer1Timer();
    EXPECT_EQ(w.StatusBar2Panels[2]->text().toStdString(), live.T().GetCommandResult());
}

// With the unpacker off in the settings the box is never sent (box 0 goes out): the
// box buttons are off and their hint says why.
TEST(UnpackerPanel, WithoutTheUnpackerTheBoxButtonsAreOffAndSayWhy)
{
    WAREHOUSE model;
    std::vector<int> reported;
    // SetupParams is global and other tests in the process read it, so its value is kept and put
    // back at the end. The loop uses EXPECT, which does not leave the test early and skip that.
    const bool kept = SetupParams.UseRaspak.Load();
    for (bool on : {false, true}) {
        SetupParams.UseRaspak = on;
        // A new panel is built on each pass, after the setting has changed.
        TFormRaspak w(nullptr, Offline(&model, &reported));
        for (QToolButton *b : {w.sSpeedButtonBox1, w.sSpeedButtonBox2, w.sSpeedButtonBox3, w.sSpeedButtonBox4}) {
            EXPECT_EQ(b->isEnabled(), on) << on;
            // The hint must be empty exactly when the button works: off needs an explanation, on
            // must have none.
            EXPECT_EQ(b->toolTip().isEmpty(), on) << on;
        }
    }
    SetupParams.UseRaspak = kept;
}

// Every control of the panel as the engineer works it, against the simulator: the box buttons,
// the three operations, the menu, the close button's pop-up menu; then each way to close.
TEST(UnpackerPanel, EveryControlAsTheEngineerWorksIt)
{
    LiveRig live("127.0.143.");
    ASSERT_NO_FATAL_FAILURE(StartReady(live));
    std::vector<int> reported;
    const TFormRaspak::Context c = Live(live, &reported);
    TFormRaspak w(nullptr, c);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    auto *bar = w.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);

    const auto count = [&](const char *command) { return live.Count(3, command); };
    // Passes only if the given button is down and each of the others is up, so a row also shows
    // that choosing a box releases the previous one.
    const auto checked = [](QToolButton *down, std::vector<QToolButton *> up) {
        return [down, up](int) {
            bool ok = down->isChecked();
            for (QToolButton *b : up)
                ok = ok && !b->isChecked();
            return ok;
        };
    };
    using devicesetuptest::ButtonClick;
    const auto boxClick = [](QToolButton *b) { return std::function<void()>([b] { QTest::mouseClick(b, Qt::LeftButton); }); };
    using devicesetuptest::MenuItem;
    using devicesetuptest::OneMore;
    // An operation sends the box picked last, so its row has to follow the row of that box: box 3
    // gives UNLOAD=3, box 4 gives LOAD=4, box 2 gives UNLOAD=2. The passage position sends LOAD=0
    // even though box 2 is still down. Rows without a command pass null and rely on their check
    // alone.
    const std::vector<devicesetuptest::ControlRow> rows = {
        {"Ящик 3", boxClick(w.sSpeedButtonBox3), nullptr,
         checked(w.sSpeedButtonBox3, {w.sSpeedButtonBox1, w.sSpeedButtonBox2, w.sSpeedButtonBox4})},
        {"Выгрузка на стол", ButtonClick(w.sButtonEx2Unload), "&3:PACK:UNLOAD=3", OneMore(count, "&3:PACK:UNLOAD=3")},
        {"Ящик 4", boxClick(w.sSpeedButtonBox4), nullptr,
         checked(w.sSpeedButtonBox4, {w.sSpeedButtonBox1, w.sSpeedButtonBox2, w.sSpeedButtonBox3})},
        {"Загрузка на палету", ButtonClick(w.sButtonEx2Load), "&3:PACK:LOAD=4", OneMore(count, "&3:PACK:LOAD=4")},
        {"Ящик 1", boxClick(w.sSpeedButtonBox1), nullptr,
         checked(w.sSpeedButtonBox1, {w.sSpeedButtonBox2, w.sSpeedButtonBox3, w.sSpeedButtonBox4})},
        {"Ящик 2", boxClick(w.sSpeedButtonBox2), nullptr,
         checked(w.sSpeedButtonBox2, {w.sSpeedButtonBox1, w.sSpeedButtonBox3, w.sSpeedButtonBox4})},
        {"Выгрузка на стол, ящик 2", ButtonClick(w.sButtonEx2Unload), "&3:PACK:UNLOAD=2",
         OneMore(count, "&3:PACK:UNLOAD=2")},
        {"Положение проезда", ButtonClick(w.sButtonEx1), "&3:PACK:LOAD=0", OneMore(count, "&3:PACK:LOAD=0")},
        {"Файл / Качество связи...", MenuItem(bar, {"&Файл", "Качество связи..."}), nullptr,
         [](int) { return !FormQ.isNull() && FormQ->isVisible() && FormQ->GetInterval() == 500; }},
        {"Закрыть: Показать протокол обмена",
         [&] { ASSERT_TRUE(vexa3::test::RightClickChoose(w.ButtonOk, QString::fromUtf8("Показать протокол обмена"))); },
         nullptr, [](int) { return vexa3::test::FormLogShownThenClosed(); }},
    };
    devicesetuptest::RunControlRows(
        rows,
        [&] {
            // Ready means that all sides agree: the simulated unpacker is at rest, the thread has
            // seen its ready bit, the panel has enabled its button, and no command is running or
            // queued. With any of these missing, a click could be refused or ignored.
            return live.sim.Lift().unpackerPhase == 0 && (live.T().Lift.Inputs & LIFT_STATE::InUnpackerReady) != 0 &&
                   w.sButtonEx1->isEnabled() && live.T().CanRunCommand() && live.T().QueuedCommands() == 0;
        },
        count);
    EXPECT_EQ(reported, std::vector<int>{});

    // "Закрыть" and "Файл / Выход" each close the panel.
    QTest::mouseClick(w.ButtonOk, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(live.rig->windows.FormRaspak.Get(), nullptr);
    // The first panel has left the registry, so a second one can be opened on the same context to
    // try the other way of closing.
    TFormRaspak again(nullptr, c);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again, vexa3::test::WindowWaitMs));
    ASSERT_TRUE(vexa3::test::ChooseInMenuBar(again.findChild<QMenuBar *>(), {"&Файл", "Выход"}));
    EXPECT_FALSE(again.isVisible());
}

// A box operation the lift never answers: the thread's refusal, the longest text the last
// status panel shows, stands whole in it at the panel's design size.
TEST(UnpackerPanel, TheLastStatusPanelShowsAFailedOperationWhole)
{
    LiveRig live("127.0.81.");
    ASSERT_NO_FATAL_FAILURE(StartReady(live));
    std::vector<int> reported;
    TFormRaspak w(nullptr, Live(live, &reported));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    ASSERT_TRUE(live.Serve([&] { return w.sButtonEx2Unload->isEnabled(); }));
    // The link is cut only after the button has become enabled, since enabling it depends on the
    // lift's answers.
    live.sim.SetLinkUp(false);
    QTest::mouseClick(w.sButtonEx2Unload, Qt::LeftButton);
    const QString failed = QString::fromUtf8("Не удалось запустить операцию распаковщика...");
    // The refusal comes only once the thread has given up on an answer, so this wait gets 30
    // seconds instead of the usual 10.
    ASSERT_TRUE(live.Serve([&] { return w.StatusBar2Panels[2]->text() == failed; }, 30000))
        << w.StatusBar2Panels[2]->text().toStdString();
    for (QLabel *panel : {w.StatusBar1Panels[0], w.StatusBar1Panels[1], w.StatusBar1Panels[2], w.StatusBar2Panels[0],
                          w.StatusBar2Panels[1], w.StatusBar2Panels[2]}) {
        SCOPED_TRACE(panel->text().toStdString());
        // Two separate conditions: the text must fit inside its label, and the label's right edge
        // must lie within the window. A wide label reaching past the edge would meet the first and
        // still be cut off.
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
        EXPECT_LE(panel->mapTo(&w, QPoint(panel->width(), 0)).x(), w.width());
    }
    // The link is restored before LiveRig's destructor stops the thread and checks the simulator's
    // flags.
    live.sim.SetLinkUp(true);
}
