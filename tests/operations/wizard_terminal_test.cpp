// The wizard mirrored on the operator terminal, against the terminal simulator over loopback.

#include "operations/ex_wizard.h"
#include "termsim/terminal_sim.h"
#include "wizard_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <chrono>
#include <thread>

using namespace vexa3::test;
using termsim::TerminalSim;

// Runs the wizard with a terminal link against a simulated terminal and checks that both sides
// stay in step. The wizard unit sends its barcode or quantity screen to the simulator, and the
// simulator's replies come back through the terminal object into the unit, which moves a step on,
// refuses with a reason or hands the quantity to the recording queue. Nothing arrives by itself
// here: a test has to pump the terminal until the expected line or state appears. Received lines
// are counted cumulatively by prefix, so tests carry running totals.
class WizardTerminal : public WizardDbTest
{
protected:
    void SetUp() override
    {
        WizardDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked again before the database is used.
        if (IsSkipped() || HasFailure())
            return;
        // The simulator must be listening first, because its port number goes into the address
        // below.
        ASSERT_TRUE(sim.Start()) << sim.LastError();
        EX_WIZARD_LINKS l = Links();
        l.Terminal = &term;
        unit = std::make_unique<TExWizardUnit>(nullptr, l);
        term.SetWizardLink(unit.get());
        term.SetDescriber([this](const std::string &code) { return DescribeBarcode(&db, &scratch, code); });
        term.SetAddress("127.0.0.1:" + std::to_string(sim.Port()));
        // Both ends are checked, so no test sends a line before the simulator has its side of the
        // connection.
        ASSERT_TRUE(Pump([&] { return term.IsConnected() && sim.Connected(); }));
    }
    void TearDown() override
    {
        // The terminal holds a raw pointer to the unit, so the link is cleared before the unit is
        // destroyed.
        term.SetWizardLink(nullptr);
        unit.reset();
        sim.Stop();
        WizardDbTest::TearDown();
    }

    // The terminal timer's work, until pred holds or the deadline passes.
    bool Pump(const std::function<bool()> &pred, int ms = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Each round polls, processes the input and then tests pred, with a 1 ms pause in between
        // that leaves time for the loopback traffic.
        while (std::chrono::steady_clock::now() < deadline) {
            term.Poll();
            term.ProcessInput();
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last check after the deadline, so a condition met during the final pause still
        // counts.
        return pred();
    }
    bool Shows(const char *prefix, int count)
    {
        // The count covers the whole test, earlier screens and earlier connections included, and
        // more lines than asked for also pass. Where a surplus matters the test compares the count
        // exactly.
        return Pump([&] { return sim.CountReceived(prefix) >= count; });
    }
    std::string Bar(const char *key) { return sim.Screens().bar.fields[key]; }
    std::string Np(const char *key) { return sim.Screens().np.fields[key]; }
    bool OnBarcodePanel() { return unit->Window()->Panels->currentWidget() == unit->Window()->sPanelBar; }

    TerminalSim sim;
    TERMINAL term;
    // The describer gets a query of its own, so answering a scan does not disturb the fixture's
    // videoQuery.
    TPgQuery scratch{&db, "Q_Temp"};
    std::unique_ptr<TExWizardUnit> unit;
};

TEST_F(WizardTerminal, BarcodeScreenCodeQuantityScreenQuantityNextRow)
{
    ASSERT_TRUE(MakeWorkTable({{.QueueId = 1, .SectionsId = 1, .SectionQuantity = 400, .Ask = 20},
                               {.QueueId = 2,
                                .SectionsId = 2,
                                .SectionQuantity = 900,
                                .Ask = 30,
                                .Barcode = "4600000000022",
                                .Name = "Гайка М12",
                                .Box = "Ящик 2"}}));
    unit->ShowBarcodeStep();
    ASSERT_TRUE(Shows("NMP=", 1));
    // The name field alone does not tell that the form is up, so its shown state is awaited as
    // well.
    ASSERT_TRUE(Pump([&] { return sim.Screens().bar.shown; }));
    EXPECT_EQ(Bar("NMP"), "Болт М12х60");
    EXPECT_EQ(Bar("LOC"), "Ящик 1");
    EXPECT_EQ(Bar("GET"), "Секция 1");
    EXPECT_EQ(Bar("CNP"), "4600000000015");
    EXPECT_EQ(Bar("COD"), "");

    ASSERT_TRUE(sim.SendCode("4600000000015"));
    ASSERT_TRUE(Shows("QOP=", 1));
    EXPECT_FALSE(OnBarcodePanel());
    // The code sent from the terminal also appears in the workstation's edit.
    EXPECT_EQ(unit->Window()->sEdit1->text(), "4600000000015");
    // The proposal is the smaller of stock and asked quantity: of 400 and 20, 20.
    EXPECT_EQ(Np("QOP"), "20");
    EXPECT_EQ(Np("NAR"), "1/26");
    EXPECT_EQ(Np("OPR"), "Комплектация");
    EXPECT_EQ(Np("QSE"), "400");
    EXPECT_EQ(Np("NED"), "20");

    // 12 is within the limit of 20, so the terminal's answer alone completes the row, without a
    // click on the workstation.
    ASSERT_TRUE(sim.SendQuantity("12"));
    ASSERT_TRUE(Pump([&] { return !queue.Calls.empty(); }));
    EXPECT_EQ(queue.Calls[0].Quantity, 12);
    EXPECT_FALSE(unit->Window()->isVisible());
    EXPECT_EQ(TestDb().Value("select video_oper_quantity from wms.video"), "12");

    // The queue's next row: its barcode screen.
    ASSERT_TRUE(MoveToRow(2));
    unit->ShowBarcodeStep();
    ASSERT_TRUE(Shows("NMP=", 2));
    EXPECT_EQ(Bar("CNP"), "4600000000022");
    EXPECT_EQ(Bar("LOC"), "Ящик 2");
}

TEST_F(WizardTerminal, RefusedQuantityEmptiesTheEditAndSendsTheScreenAgain)
{
    ASSERT_TRUE(MakeWorkTable({{.SectionQuantity = 400, .Ask = 20}}));
    unit->ShowQuantityStep();
    ASSERT_TRUE(Shows("QOP=", 1));
    // Over the limit, and no number at all (which would be booked as 0): the reason on
    // the terminal's information line and under the workstation's edit.
    int screens = 1;
    const struct {
        const char *typed, *why;
    } refused[] = {{"25", "Требуется не более 20"},
                   {"abc", "Количество \"abc\" не является числом"},
                   {" ", "Количество \" \" не является числом"}};
    for (const auto &r : refused) {
        const char *typed = r.typed;
        SCOPED_TRACE(typed);
        ASSERT_TRUE(sim.SendQuantity(typed));
        // The first screen made the count 1, so the three refusals are awaited as 2, 3 and 4.
        ASSERT_TRUE(Shows("QOP=", ++screens));
        ASSERT_TRUE(Pump([&] { return sim.Screens().info == r.why; })) << sim.Screens().info;
        EXPECT_EQ(unit->Window()->LabelRefusalQ->text(), QString::fromUtf8(r.why));
        // The screen sent again carries an empty quantity, not the proposal of 20.
        EXPECT_EQ(Np("QOP"), "");
        EXPECT_EQ(unit->Window()->DBEditQ->text(), "");
        EXPECT_TRUE(queue.Calls.empty());
        EXPECT_TRUE(unit->Window()->isVisible());
    }
}

TEST_F(WizardTerminal, ReconnectionSendsTheCurrentScreenAgain)
{
    ASSERT_TRUE(MakeWorkTable({{}}));
    unit->ShowQuantityStep();
    ASSERT_TRUE(Shows("QOP=", 1));
    sim.DropConnection();
    ASSERT_TRUE(Pump([&] { return sim.Connections() == 2 && sim.CountReceived("QOP=") >= 2; }));
    // The total alone could be reached by a repeat on the old connection, so the connection number
    // of each line shows that the screen went out on the new one.
    const auto lines = sim.Lines();
    bool onSecond = false;
    for (const auto &l : lines)
        onSecond |= l.connection == 2 && l.text.rfind("QOP=", 0) == 0;
    EXPECT_TRUE(onSecond);
    // The scan closes on the terminal: the step again.
    ASSERT_TRUE(sim.SendScanClose());
    EXPECT_TRUE(Shows("QOP=", 3));
}

TEST_F(WizardTerminal, ScannedCodeIsJudgedAlikeOnTheScreenAndOnTheTerminal)
{
    // The prefix ]E0 is passed over, but an extra digit before or after the barcode makes it
    // another code. Leading zeros do not count, so 0000000000042 matches 42 while 0000000000142
    // does not.
    struct Case {
        const char *barcode, *code;
        bool accepted;
    } cases[] = {
        {"4600000000015", "4600000000015", true},
        {"4600000000015", "]E04600000000015", true},
        {"4600000000015", "46000000000150", false},
        {"4600000000015", "14600000000015", false},
        {"4600000000015", "4600000000022", false},
        {"42", "0000000000042", true}, // the system's own 13-digit label
        {"42", "0000000000142", false},
    };
    // Every screen the wizard sends is counted and awaited, so that a screen still on
    // its way is never taken for the answer to the next code.
    int bars = sim.CountReceived("NMP=");
    int nps = sim.CountReceived("QOP=");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.barcode) + " <- " + c.code);
        ASSERT_TRUE(MakeWorkTable({{.Barcode = c.barcode}}));
        // The screen: the whole code at once, as pasted.
        unit->ShowBarcodeStep();
        ASSERT_TRUE(Shows("NMP=", ++bars));
        unit->Window()->sEdit1->setText(QString::fromUtf8(c.code));
        // QLineEdit's setText does not emit textEdited, the signal for user edits, so the handler
        // is called directly with the same text.
        unit->Window()->sEdit1Change(QString::fromUtf8(c.code));
        EXPECT_EQ(!OnBarcodePanel(), c.accepted);
        // A refusal on the workstation adds no terminal screen; one sent anyway would show up as a
        // surplus in the exact counts below.
        if (c.accepted) {
            ASSERT_TRUE(Shows("QOP=", ++nps));
        }
        // The terminal: an accepted code brings the quantity screen, a refused one the
        // barcode screen again.
        unit->ShowBarcodeStep();
        ASSERT_TRUE(Shows("NMP=", ++bars));
        ASSERT_TRUE(sim.SendCode(c.code));
        if (c.accepted)
            ASSERT_TRUE(Shows("QOP=", ++nps));
        else
            ASSERT_TRUE(Shows("NMP=", ++bars));
        // Exact totals, since Shows lets extra lines pass: an accepted case adds two barcode and
        // two quantity screens, a refused one three barcode screens and no quantity screen.
        EXPECT_EQ(sim.CountReceived("QOP="), nps);
        EXPECT_EQ(sim.CountReceived("NMP="), bars);
        EXPECT_EQ(!OnBarcodePanel(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(unit->Window()->sEdit1->text(), "");
            const std::string why =
                std::string("Штрих-код ") + c.code + " не совпадает со штрих-кодом НП " + c.barcode;
            ASSERT_TRUE(Pump([&] { return sim.Screens().info == why; })) << sim.Screens().info;
            EXPECT_EQ(unit->Window()->LabelRefusalBar->text().toStdString(), why);
        }
    }
}

TEST_F(WizardTerminal, ScanIsAnsweredFromTheDatabase)
{
    // No work table or wizard step is needed: the describer set in SetUp looks the code up in the
    // demo warehouse.
    ASSERT_TRUE(sim.SendScan("4600000000015"));
    ASSERT_TRUE(Pump([&] { return !sim.Screens().scn.empty(); }));
    EXPECT_EQ(sim.Screens().scn,
              "Найдено НП: Болт М12х60|НП размещена:|  Шкаф (Крепёж-1)|     Ящик 1|          "
              "Секция 1 = 400 шт.|     Ящик 3|          Секция 1 = 150 шт.");
}

TEST_F(WizardTerminal, UnreadableRowSendsNothing)
{
    ASSERT_TRUE(MakeWorkTable({{}}));
    unit->ShowBarcodeStep();
    ASSERT_TRUE(Shows("NMP=", 1));
    workTable.Close();
    // Drops earlier reports, so the first log entry checked below comes from the closed dataset.
    rec.Clear();
    unit->SendToTerminal();
    ASSERT_FALSE(rec.Logs.empty());
    EXPECT_NE(rec.Logs[0].find("Ошибка при выполнении SQL запроса"), std::string::npos) << rec.Logs[0];
    // Here running out of time is the expected result: 200 ms of pumping must bring no second
    // barcode screen.
    EXPECT_FALSE(Pump([&] { return sim.CountReceived("NMP=") >= 2; }, 200));
}

// A wrong code from the terminal is answered there with its reason, and the reason stays on
// the terminal's information line while the periodic state text comes due; the operator's
// next line lets the state text back.
TEST_F(WizardTerminal, ARefusalStaysOnTheTerminalUntilTheOperatorsNextLine)
{
    const std::string state = "Выполняется работа с номенклатурной позицией...";
    term.SetInfoSource([&] { return state; });
    ASSERT_TRUE(MakeWorkTable({{.Barcode = "4600000000015"}}));
    unit->ShowBarcodeStep();
    ASSERT_TRUE(Shows("NMP=", 1));
    ASSERT_TRUE(sim.SendCode("4600000000022"));
    const std::string why = "Штрих-код 4600000000022 не совпадает со штрих-кодом НП 4600000000015";
    ASSERT_TRUE(Pump([&] { return sim.Screens().info == why; })) << sim.Screens().info;
    // Two periods of the information line (the timer's 11 ticks each).
    const int infos = sim.CountReceived("INF=");
    // Pump does not call Tick, so the periods are advanced by hand: 22 ticks bring two information
    // lines.
    for (int i = 0; i < 2 * TERMINAL::InfoTicks; ++i)
        term.Tick();
    // Waiting for both periodic lines makes sure the text checked next was received after the
    // periods ran out, not left over from the refusal itself.
    ASSERT_TRUE(Shows("INF=", infos + 2));
    EXPECT_EQ(sim.Screens().info, why);
    // The operator's next line: the right code.
    ASSERT_TRUE(sim.SendCode("4600000000015"));
    ASSERT_TRUE(Pump([&] { return !OnBarcodePanel(); }));
    // A new base count after the accepted code, so the one period that follows has to bring a
    // fresh line, now with the state text.
    const int after = sim.CountReceived("INF=");
    for (int i = 0; i < TERMINAL::InfoTicks; ++i)
        term.Tick();
    ASSERT_TRUE(Shows("INF=", after + 1));
    EXPECT_EQ(sim.Screens().info, state);
}
