// The warehouse settings window offscreen: what it shows and hands back, what "ОК"
// refuses, the connection pages, the terminal button, the .cfg buttons and the
// floor-grid page working on a model of the test's own.
#include "base/prompt.h"
#include "devicesetup/window_rows.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "operations/terminal.h"
#include "operations/views/frame_loading_editor.h"
#include "operations/views/frame_set_paleta.h"
#include "service/settings/config_exchange.h"
#include "service/settings/wh_setup.h"
#include "support/context_menu_input.h"
#include "support/temp_dir.h"
#include "termsim/terminal_sim.h"
#include "support/wait_scale.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace
{

// The text goes in one key at a time, so the edit's handlers see the unfinished values too: typing
// "12" passes through an empty edit and "1". A test that expects a model value to stay put relies
// on the handler ignoring the empty text as well.
void Type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Clicks the tabs of every page the control lies on, the outer one first.
void ShowPageOf(QWidget *control)
{
    // The tab widgets around the control, each with the index of the page the control lies on. The
    // walk goes from the inside out, so a new pair is inserted at the front to give the clicks the
    // opposite order.
    std::vector<std::pair<QTabWidget *, int>> tabs;
    for (QWidget *p = control; p != nullptr && !p->isWindow(); p = p->parentWidget()) {
        // QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by its
        // parent being a stack whose own parent is a tab widget. A plain QStackedWidget fails the
        // second cast and is passed over.
        auto *stack = qobject_cast<QStackedWidget *>(p->parentWidget());
        auto *tw = stack != nullptr ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tw != nullptr && tw->indexOf(p) >= 0)
            tabs.insert(tabs.begin(), {tw, tw->indexOf(p)});
    }
    // An inner tab bar can only take a click once the page it stands on is in front, so the outer
    // tabs have to come first.
    for (const auto &[tw, i] : tabs)
        QTest::mouseClick(tw->tabBar(), Qt::LeftButton, {}, tw->tabBar()->tabRect(i).center());
    // ASSERT in a helper returns from the helper alone. The failure is recorded, but the calling
    // test goes on with its next line.
    ASSERT_TRUE(control->isVisible());
}

// Holds one window over a model of 3 rows (x), 4 places in a row (y) and 2 floors (z). SetUp
// builds the window but does not show it, so a test can still change the settings, the model or
// the terminal before Open. Questions the window asks go to the scripted prompt, where answers are
// queued beforehand and the texts are read back from History.
class WhSetupWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setup.SetDefaults();
        setup.Size = WHPOS(3, 4, 2);
        // The same size as setup.Size. The expected cell counts and indexes, such as 12 cells and
        // row 1 starting at cell 4, follow from these numbers.
        model.Build(3, 4, 2);
        w = std::make_unique<TWhSetup>(nullptr, model);
        // The window asks through this call whether a cargo operation is running, so a test
        // switches the state by setting the busy field, with effect on windows that are already
        // open.
        w->Busy = [this] { return busy; };
        // Changes that act without "ОК", such as the applied terminal address, are written here
        // and not into setup, so a test can tell the two apart.
        w->SettingsInForce = &inForce;
        // The last field is the COM number. The adapter has 0 there, so it can be told only by its
        // device path. The order of the two entries is the order of the rows in ListView.
        SerialPortEntry com1{"ttyS0", "/dev/ttyS0", 1}, usb{"ttyUSB0", "/dev/ttyUSB0", 0};
        w->SetSerialPorts({com1, usb});
    }

    void Open(const SETUP_PARAMS &s)
    {
        // The settings go in before the window is shown, because the first SetSettings also builds
        // the floor grid from the model.
        w->SetSettings(s);
        w->show();
    }

    SETUP_PARAMS Got()
    {
        // A fresh record is filled, so whatever comes back was supplied by the window, including
        // values no control shows, such as a serial port that is not in the list. The window stays
        // open and can be asked again after further typing.
        SETUP_PARAMS p;
        w->GetSettings(p);
        return p;
    }

    // A window built for the version (the grid is built once, by the first SetSettings).
    std::unique_ptr<TWhSetup> Built(bool leftVersion)
    {
        auto win = std::make_unique<TWhSetup>(nullptr, model);
        win->Busy = [this] { return busy; };
        // The version is changed in a copy, so the fixture's own setup stays the same for the next
        // window built from it.
        SETUP_PARAMS s(setup);
        s.LeftVersion = leftVersion;
        win->SetSettings(s);
        win->show();
        return win;
    }

    SETUP_PARAMS setup, inForce;
    WAREHOUSE model{&setup};
    bool busy = false;
    // Declared after setup, inForce, model and busy, so it is destroyed before them. The window
    // works on the model and on inForce through references and pointers, and its Busy call reads
    // the fixture.
    std::unique_ptr<TWhSetup> w;
    TScriptedPrompt prompt;
};

TEST_F(WhSetupWindow, ReflectorDistancesAndPalletSizes)
{
    setup.DistYOnNositel = 36;
    setup.DistY1 = 140;
    Open(setup);
    // The page shows the distance from the reflector, which is the stored distance plus the
    // reflector's offset on the carrier: 140 + 36 = 176.
    EXPECT_EQ(w->EditDistY1_Reflect->text(), "176");
    Type(w->EditDistYOnNositel, "40");
    Type(w->EditCargoWidth, "80");
    Type(w->EditCargoHeight, "120");
    const SETUP_PARAMS p = Got();
    // The shown 176 stays when the offset is retyped, and the stored distance gives way: 176 - 40
    // = 136.
    EXPECT_EQ(p.DistY1, 136);
    EXPECT_EQ(p.DistYOnNositel, 40);
    // 80 was typed as the width and 120 as the height, and they come back exchanged. The pair 130
    // by 85 in the damaged file test comes back as it is, so the larger size is the one handed
    // back as the width.
    EXPECT_EQ(p.CargoWidth, 120);
    EXPECT_EQ(p.CargoHeight, 80);
    // The raspak distance is taken as typed, although its group says "от отражателя".
    Type(w->EditDistYRaspakArea, "300");
    EXPECT_EQ(Got().DistYRaspakArea, 300);
}

TEST_F(WhSetupWindow, TheConnectionIsStoredFromTheVisiblePage)
{
    CONN_SETTINGS c;
    c.Type = CONN_SETTINGS::TypeUdp;
    c.RemotePort = 0;
    c.ComPort = 1;
    c.IpAdrLift = " 10.0.0.1 ";
    c.IpAdrNosit = "10.0.0.2";
    c.IpAdrZahvat = "10.0.0.3";
    setup.SetConn(c);
    Open(setup);
    // Port 0 leaves the edit as it was.
    EXPECT_EQ(w->PageControlType->currentWidget(), w->TabSheetUDP);
    // 5000 is the number the edit held before the settings came in, and it is what the UDP case
    // below hands back as the port.
    EXPECT_EQ(w->EditUdpPort->text(), "5000");
    Type(w->EditQuorinUdpAdr, "10.9.9.9");
    Type(w->EditQuorinUdpPort, "1031");
    Type(w->EditTcpPort, "4100");

    struct Case {
        QWidget *page;
        int type;
        std::string lift, nosit, zahvat;
        int port;
    } cases[] = {
        {w->TabSheetUDP, 1, "10.0.0.1", "10.0.0.2", "10.0.0.3", 5000},
        {w->TabSheetTCP, 2, "10.0.0.1", "", "", 4100},
        {w->TabSheetQuorinUDP, 3, "10.9.9.9", "", "", 1031},
        {w->TabSheetCom, 0, "10.9.9.9", "", "", 1031},
    };
    for (const Case &k : cases) {
        // Nothing but the current page changes between the cases, so a different result can only
        // come from the choice of page.
        w->PageControlType->setCurrentWidget(k.page);
        const CONN_SETTINGS got = Got().GetConn();
        EXPECT_EQ(got.Type, k.type);
        EXPECT_EQ(got.IpAdrLift, k.lift) << k.type;
        EXPECT_EQ(got.IpAdrNosit, k.nosit) << k.type;
        EXPECT_EQ(got.IpAdrZahvat, k.zahvat) << k.type;
        EXPECT_EQ(got.RemotePort, k.port) << k.type;
        EXPECT_EQ(got.ComPort, 1);
    }
    // A USB adapter is kept by its device path.
    w->ListView->setCurrentItem(w->ListView->topLevelItem(1));
    EXPECT_EQ(Got().GetConn().ComDevice, "/dev/ttyUSB0");
}

// The link reads its addresses when it opens: where the engineer types new ones, on every
// inner page of "Подключение", the window tells him when they take effect.
TEST_F(WhSetupWindow, TheConnectionPageSaysWhenNewAddressesTakeEffect)
{
    const QString note = QString::fromUtf8("Новые параметры подключения вступают в силу при следующем открытии "
                                           "связи с контроллерами: после перезапуска программы.");
    Open(setup);
    // One edit from each of the three network pages. The trace names the edit, since a failure
    // inside the loop would not tell which page it was on.
    for (QLineEdit *edit : {w->EditUdpAdrNosit, w->EditTcpAdrLift, w->EditQuorinUdpAdr}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        ShowPageOf(edit);
        Type(edit, "10.1.2.3");
        QLabel *told = nullptr;
        // The whole window is searched, so the visibility check is what ties the label to the page
        // now in front. A copy of the note on a hidden page does not count.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == note)
                told = l;
        ASSERT_NE(told, nullptr);
        // Whole on its page: its lines fit its width, its height holds them.
        EXPECT_GE(told->height(), told->heightForWidth(told->width()));
        // The label's rectangle is moved into the window's coordinates, and the window has to
        // contain it whole. A note cut off at the edge of the window would fail here.
        EXPECT_TRUE(QRect(QPoint(0, 0), w->size()).contains(QRect(told->mapTo(w.get(), QPoint(0, 0)), told->size())));
    }
}

TEST_F(WhSetupWindow, OkRefusesUnusableValuesNamingTheField)
{
    // An edit that spoils one value, and the field name the refusal must begin with. The two port
    // cases lie on either side of the valid range: 0 is below it and 70000 is above 65535.
    struct Case {
        const char *field;
        std::function<void(TWhSetup &)> edit;
    } cases[] = {
        {"Количество этажей", [](TWhSetup &x) { Type(x.EditSizeZ, "0"); }},
        {"Количество рядов на этаже", [](TWhSetup &x) { Type(x.EditSizeX, "-2"); }},
        {"Количество палет в ряду", [](TWhSetup &x) { Type(x.EditSizeY, "abc"); }},
        {"Ширина палетоместа", [](TWhSetup &x) { Type(x.EditPaletaY, "9"); }},
        {"Порт", [](TWhSetup &x) { Type(x.EditUdpPort, "0"); }},
        {"Порт", [](TWhSetup &x) { Type(x.EditUdpPort, "70000"); }},
        {"Масштаб отображения склада",
         [](TWhSetup &x) {
             // An exclusive group does not let its checked button be unchecked, so the group is
             // opened first. That is the way to reach a state with no scale chosen.
             x.ScaleButtons->setExclusive(false);
             x.ScaleButtons->checkedButton()->setChecked(false);
         }},
    };
    for (const Case &c : cases) {
        // A new window for each case, since a bad value left from the case before would be refused
        // too and could hide the field under test. The prompt is shared, which is why the latest
        // entry of its history is read.
        auto win = Built(true);
        win->ScaleButtons->setExclusive(true);
        c.edit(*win);
        prompt.PushResult(QDialog::Accepted);
        win->ButtonOkClick();
        EXPECT_NE(win->result(), QDialog::Accepted) << c.field;
        ASSERT_FALSE(prompt.History().empty());
        EXPECT_TRUE(prompt.History().back().text.startsWith(QString::fromUtf8(c.field) + ":"))
            << prompt.History().back().text.toStdString();
    }
    // The counterpart of the cases: an untouched window must close with "ОК" and ask nothing, so
    // the history keeps its length.
    const size_t asked = prompt.History().size();
    auto win = Built(true);
    win->ButtonOkClick();
    EXPECT_EQ(win->result(), QDialog::Accepted);
    EXPECT_EQ(prompt.History().size(), asked);
}

TEST_F(WhSetupWindow, ASerialPortNotOnThisComputerKeepsTheRecordsPort)
{
    CONN_SETTINGS c = setup.GetConn();
    c.Type = CONN_SETTINGS::TypeSerial;
    c.ComPort = 9;
    setup.SetConn(c);
    Open(setup);
    // COM9 is not among the ports given in SetUp, so nothing is chosen in the list, and that reads
    // as -1.
    EXPECT_EQ(w->GetComPort(), -1);
    prompt.PushResult(QDialog::Accepted);
    w->ButtonOkClick();
    // Unlike the refused fields, a missing port only brings a message: the window names COM9 and
    // still closes as accepted.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_TRUE(prompt.History()[0].text.contains("COM9")) << prompt.History()[0].text.toStdString();
    EXPECT_EQ(Got().GetConn().ComPort, 9);
}

TEST_F(WhSetupWindow, ApplyingTheTerminalAddressActsAtOnce)
{
    TERMINAL terminal;
    w->Terminal = &terminal;
    Open(setup);
    Type(w->EditTerminalIp, "10.1.1.5");
    w->ButtonTerminalReopenClick();
    // Cancel drops what was typed in the window, but the applied address must outlive it, both in
    // the settings in force and in the terminal object. An address typed without a port gets the
    // default one.
    w->ButtonCancelClick();
    EXPECT_EQ(inForce.TerminalIp, "10.1.1.5");
    EXPECT_EQ(terminal.Address(), "10.1.1.5");
    EXPECT_EQ(terminal.Port(), TERMINAL::DefaultPort);
}

TEST_F(WhSetupWindow, TheTerminalIsPolledOnlyOnItsPage)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, and the address below is built from the number it
    // chose. The test never accepts the connection itself: a listening socket is enough for the
    // client to connect.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TERMINAL terminal;
    terminal.SetAddress("127.0.0.1:" + std::to_string(server.serverPort()));
    w->Terminal = &terminal;
    Open(setup);
    // Another page is in front, so the tick must leave the terminal alone: it stays Idle although
    // a server is ready to take the connection.
    w->Timer1Timer();
    EXPECT_EQ(terminal.GetState(), TERMINAL::Idle);
    EXPECT_FALSE(w->ButtonCheckTerminal->isEnabled());
    w->PageControl1->setCurrentWidget(w->TabSheetTerminal);
    QElapsedTimer clock;
    clock.start();
    // The ticks are called by hand with no event loop between them, so it is the polling in the
    // handler that moves the connection on. The limit of 5 seconds keeps a failure from hanging
    // the test.
    while (!w->ButtonCheckTerminal->isEnabled() && clock.elapsed() < 5000)
        w->Timer1Timer();
    EXPECT_TRUE(w->ButtonCheckTerminal->isEnabled());
    w->Timer1Timer(); // the lamp shows the state before the tick's second poll
    EXPECT_EQ(w->ShapeTerminal->palette().color(QPalette::Window), QColor(0, 255, 0));
}

// "Проверка" puts the question on the terminal; the terminal's answer closes the box, and
// the page says what the terminal answered.
TEST_F(WhSetupWindow, TheTerminalsAnswerToTheCheckIsShownOnItsPage)
{
    struct Row {
        const char *terminalSays;
        const char *shown;
    };
    for (const Row row : {Row{"YES", "Терминал ответил \"Да\": связь с терминалом работает"},
                          Row{"NO", "Терминал ответил \"Нет\": связь с терминалом работает"}}) {
        SCOPED_TRACE(row.terminalSays);
        termsim::TerminalSim sim;
        ASSERT_TRUE(sim.Start());
        // The simulator answers the yes/no form with this row's word, as if the person at the
        // terminal had pressed that key.
        sim.AddRule({"FORMYESNO=SHOW", row.terminalSays});
        TERMINAL terminal;
        terminal.SetAddress("127.0.0.1:" + std::to_string(sim.Port()));
        w->Terminal = &terminal;
        Open(setup);
        // The main window serves the terminal's lines on its own timer meanwhile.
        QTimer mainWindowTerminal;
        QObject::connect(&mainWindowTerminal, &QTimer::timeout, [&] { terminal.Tick(); });
        // Every 100 ms, and declared after the terminal, so the timer is gone before the object
        // its handler uses.
        mainWindowTerminal.start(100);
        w->PageControl1->setCurrentWidget(w->TabSheetTerminal);
        // Both conditions are needed: the state can change in the main window's tick, while the
        // button is enabled only by the settings window's own timer.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return terminal.GetState() == TERMINAL::Connected && w->ButtonCheckTerminal->isEnabled(); },
            10000));
        // The box runs its own modal loop, in which the window's timer serves the terminal.
        bool asked = false;
        // The queued answer is a function that runs the real box, so the box has to be closed by
        // the terminal's reply and not by a result prepared here. The flag shows that the box came
        // up.
        prompt.Push([&](QDialog &d) {
            asked = true;
            // The dialog is the timer's context object, so the pending reject is dropped if the
            // box has gone before the 15 seconds are over.
            QTimer::singleShot(15000, &d, &QDialog::reject); // no answer: the row fails, the test goes on
            return d.exec();
        });
        QTest::mouseClick(w->ButtonCheckTerminal, Qt::LeftButton);
        EXPECT_TRUE(asked);
        EXPECT_EQ(w->LabelTerminalCheck->text().toStdString(), row.shown);
        // The window is the fixture's and lives on into the next row, while this terminal ends
        // with the loop body.
        w->Terminal = nullptr;
    }
}

TEST_F(WhSetupWindow, OrderNameExample)
{
    Open(setup);
    // The counter supplies the number and the template its place: with 7 and "%N" the example
    // reads just "7".
    w->SetOrderCounterText("7");
    w->SetOrderTemplateText("");
    w->sSpeedButton_N->click();
    EXPECT_EQ(w->OrderTemplateText(), "%N");
    EXPECT_EQ(w->LabelOrderExample->text(), QString::fromUtf8("Пример названия наряда: 7"));
    w->sButtonClearOrderTemplate->click();
    EXPECT_EQ(w->OrderTemplateText(), "");
}

TEST_F(WhSetupWindow, ACfgImportShowsTheFileButKeepsThisWorkstationsSwitch)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "other.cfg";
    SETUP_PARAMS other(setup);
    // Differs from this workstation, where the switch is set to false below. The two distances are
    // taken from the file, but the checkbox must stay off.
    other.EnableHardware = true;
    other.DistanceX = 321;
    other.CargoWidth = 111;
    std::string error;
    ASSERT_TRUE(ExportSettingsFile(other, path, error));
    setup.EnableHardware = false;
    Open(setup);
    // Takes the place of the file dialog, so the import runs straight through with a known path.
    w->ChooseImportFile = [&](QWidget *) { return QString::fromStdString(path); };
    w->SpeedButtonImportClick();
    EXPECT_EQ(w->EditDistanceX->text(), "321");
    EXPECT_EQ(w->EditCargoWidth->text(), "111");
    EXPECT_FALSE(w->CheckBoxEnableHardware->isChecked());
    // A file exported from the window carries what it shows, not what is in force.
    Type(w->EditDistanceX, "222");
    w->ChooseExportFile = [&](QWidget *) { return QString::fromStdString(dir.path() + "mine.cfg"); };
    w->SpeedButtonExportClick();
    SETUP_PARAMS back;
    ASSERT_TRUE(ImportSettingsFile(dir.path() + "mine.cfg", setup, back, error)) << error;
    // 222 was only typed. The file imported before it held 321, so neither that value nor the one
    // in setup may end up in the export.
    EXPECT_EQ(back.DistanceX, 222);
}

// A damaged pallet size in a .cfg (a key older files lack) is named, and the size in force
// stays: after "ОК" the pallet is what it was.
TEST_F(WhSetupWindow, ACfgWithADamagedPalletSizeNamesItAndKeepsTheSizeInForce)
{
    vexa3::test::TempDir dir;
    const std::string path = dir.path() + "other.cfg";
    SETUP_PARAMS other(setup);
    other.DistanceX = 321;
    std::string error;
    ASSERT_TRUE(ExportSettingsFile(other, path, error));
    std::string bytes;
    {
        // Opened without the Text flag, so the "\r\n" line ends stay in the bytes. The search for
        // '\r' below depends on them.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll().toStdString();
    }
    for (const char *key : {"CargoWidth=", "CargoHeight="}) {
        const size_t at = bytes.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        // Replaces the value from the key up to the line end. key[5] is 'W' in "CargoWidth=" and
        // 'H' in "CargoHeight=", so the width becomes "zz", no number at all, and the height a
        // digit followed by a control character.
        bytes.replace(at, bytes.find('\r', at) - at, std::string(key) + (key[5] == 'W' ? "zz" : "7\x01"));
    }
    {
        // The block closes the file before the import reads it, so the changed bytes are on disk
        // by then.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // Set after the export, so 130 and 85 are in force but were not written to the file as such.
    // Seeing them later proves that the sizes in force were kept.
    setup.CargoWidth = 130;
    setup.CargoHeight = 85;
    Open(setup);
    prompt.PushResult(QDialog::Accepted);
    w->ChooseImportFile = [&](QWidget *) { return QString::fromStdString(path); };
    QTest::mouseClick(w->SpeedButtonImport, Qt::LeftButton);
    // Both damaged keys are told in one message. The control character appears there spelled out
    // as \x01, and the sound DistanceX of the same file is still taken.
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].caption, QString::fromUtf8("Внимание"));
    EXPECT_EQ(prompt.History()[0].text.toStdString(),
              "Файл " + path +
                  ":\nневерное значение параметра CargoWidth в разделе [Setup] (zz): оставлено 130"
                  "\nневерное значение параметра CargoHeight в разделе [Setup] (7\\x01): оставлено 85");
    EXPECT_EQ(w->EditDistanceX->text(), "321");
    EXPECT_EQ(w->EditCargoWidth->text(), "130");
    EXPECT_EQ(w->EditCargoHeight->text(), "85");
    EXPECT_EQ(Got().CargoWidth, 130);
    EXPECT_EQ(Got().CargoHeight, 85);
}

// ---- the floor grid

TEST_F(WhSetupWindow, CellPositionsInBothVersions)
{
    auto right = Built(false);
    // One floor only: 3 rows of 4 places. The place (x, y) is at index x * 4 + y, so row 2, place
    // 3 is the last one, 11. Another floor is shown in the same cells.
    ASSERT_EQ(right->Cells.size(), 12u);
    const int t = right->ShapeX->height() + 54;
    for (int x = 0; x < 3; ++x) {
        const TFrameSetPaleta *first = right->Cells[static_cast<size_t>(x * 4)];
        EXPECT_EQ(first->Place()->Pos, WHPOS(x, 0, 0));
        // Rows stand 52 pixels apart starting at 128, and places 36 pixels apart. Row 2 begins at
        // 128 + 104 = 232, the same x as its stop edit below, so a stop stands in line with its
        // row.
        EXPECT_EQ(first->pos(), QPoint(128 + 52 * x, t));
        EXPECT_EQ(right->Cells[static_cast<size_t>(x * 4 + 3)]->y(), t + 3 * 36);
    }
    EXPECT_EQ(right->Cells[0]->objectName(), "FrameSetPaleta1");
    EXPECT_EQ(right->RowStopEdits[2]->geometry(), QRect(232, 58, 48, 22));

    auto left = Built(true);
    const int strip = left->ShapeX->y();
    for (int x = 0; x < 3; ++x) {
        const TFrameSetPaleta *front = left->Cells[static_cast<size_t>(x * 4)];
        EXPECT_EQ(front->x(), 128 + 52 * x);
        // Place 0 is the lowest cell, just above the strip of row stops.
        EXPECT_LT(front->y() + front->height(), strip);
        for (int y = 1; y < 4; ++y)
            EXPECT_LT(left->Cells[static_cast<size_t>(x * 4 + y)]->y(), front->y());
    }
    EXPECT_EQ(left->ComboBoxZ->count(), 2);
    EXPECT_EQ(left->ComboBoxZ->itemText(1), QString::fromUtf8("Этаж 2"));
}

TEST_F(WhSetupWindow, TypedStopsGoIntoTheChosenFloorOnly)
{
    Open(setup);
    w->ComboBoxZ->setCurrentIndex(1);
    // Setting the index in code does not send the activated signal that a user's choice does, so
    // the handler is called directly.
    w->ComboBoxZChange();
    Type(w->RowStopEdits[2], "12");
    // A row's stop is carried to its places as well, here to the last one, while floor 0 keeps its
    // standard 3, which is the row index plus 1.
    EXPECT_EQ(model.GetRowStopX(2, 1), 12);
    EXPECT_EQ(model.GetPlace(WHPOS(2, 3, 1))->StopX, 12);
    EXPECT_EQ(model.GetRowStopX(2, 0), 3);
    Type(w->PlaceStopEdits[1], "0");
    // 0 is not taken as a place stop, so the standard 2 stays. The special stops below do accept
    // 0.
    EXPECT_EQ(model.GetStopY(1, 1), 2);
    // The loading zone's X frame takes 0, and the unpacker goes with it.
    Type(w->FrameLoading1EditorX->Edit1, "0");
    EXPECT_EQ(model.LoadingStopX, 0);
    EXPECT_EQ(model.Loading1.StopX, 0);
    EXPECT_EQ(model.UnpackerPlace.StopX, 0);
    Type(w->FrameRaspakEditorY->Edit1, "77");
    EXPECT_EQ(model.RaspakStopY, 77);
    // The unpacker takes its X from the loading zone and its Y from this frame, so the two
    // coordinates change from different boxes.
    EXPECT_EQ(model.UnpackerPlace.StopY, 77);
    // A number the page shows is never written back.
    w->FrameLiftEditorX->SetValue(55);
    EXPECT_NE(model.LiftStopX, 55);
}

TEST_F(WhSetupWindow, StandardNumberingAsksTwice)
{
    // Done before Open, since the first SetSettings lays out the grid for the size the model has
    // at that moment. setup.Size is set to match.
    model.Build(4, 10, 2);
    setup.Size = WHPOS(4, 10, 2);
    Open(setup);
    Type(w->RowStopEdits[0], "50");
    prompt.PushResult(QDialog::Accepted);
    // Yes to the first question and no to the second: nothing may be renumbered, so the typed 50
    // stays.
    prompt.PushResult(QDialog::Rejected);
    w->sButtonCreateClick();
    EXPECT_EQ(model.GetRowStopX(0, 0), 50);
    prompt.PushResult(QDialog::Accepted);
    prompt.PushResult(QDialog::Accepted);
    w->sButtonCreateClick();
    // Both floors are numbered anew, not just the one shown, with the index plus 1. The special
    // stops get fixed numbers.
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(model.GetRowStopX(x, z), x + 1);
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(model.GetStopY(y, z), y + 1);
    }
    EXPECT_EQ(model.Loading1.StopX, 90);
    EXPECT_EQ(model.Loading1.StopY, 90);
    EXPECT_EQ(model.Loading2.StopX, 92);
    EXPECT_EQ(model.Loading2.StopY, 92);
    EXPECT_EQ(model.UnpackerPlace.StopY, 91);
    EXPECT_EQ(model.LiftStopX, 0);
    // The edits must be filled again from the model, or the page would still show the 50 typed
    // before.
    EXPECT_EQ(w->RowStopEdits[0]->text(), "1");
    EXPECT_EQ(w->FrameLoading2EditorY->GetValue(), 92);
}

TEST_F(WhSetupWindow, KindsOfPlacesAndWholeFloors)
{
    Open(setup);
    // Row 1 in list order: cells 4..7 are its places 0..3.
    w->Cells[5]->pmUnused->trigger();
    EXPECT_EQ(model.GetPlace(WHPOS(1, 0, 0))->Kind, PALETA::KindNormal);
    for (int y = 1; y < 4; ++y)
        EXPECT_EQ(model.GetPlace(WHPOS(1, y, 0))->Kind, PALETA::KindUnused) << y;
    EXPECT_EQ(w->Cells[7]->GetUsage(), PALETA::KindUnused);
    // Written straight into the model to show that enabling the floor resets this kind too, and
    // not only the unused places.
    model.GetPlace(WHPOS(0, 0, 0))->Kind = PALETA::KindFrequent;
    prompt.PushResult(QDialog::Accepted);
    w->pmAllPaletaEnableClick();
    model.ForEachPlace([](const PALETA &p) {
        if (p.Pos.z == 0) {
            EXPECT_EQ(p.Kind, PALETA::KindNormal);
        }
    });
}

TEST_F(WhSetupWindow, WhileBusyThePageIsClosedAndTheDatabaseImportRefused)
{
    Open(setup);
    busy = true;
    // The page follows the busy state at the timer's tick and not at the moment the state changes,
    // so a tick is needed both after closing and before reopening.
    w->Timer1Timer();
    EXPECT_FALSE(w->TabSheetPaleta->isEnabled());
    w->RowStopEdits[0]->setText("44"); // even a handler that is reached changes nothing
    w->EditPosXChange(w->RowStopEdits[0]);
    EXPECT_EQ(model.GetRowStopX(0, 0), 1);
    w->sButtonCreateClick();
    // The numbering must stop before its first question, not merely refuse to act after the
    // answers.
    EXPECT_TRUE(prompt.History().empty());
    SETUP_PARAMS p = Got();
    EXPECT_FALSE(w->LoadFromDatabase(p, w.get()));
    ASSERT_EQ(prompt.History().size(), 1u);
    EXPECT_EQ(prompt.History()[0].text, QString::fromUtf8("Дождитесь завершения\nгрузовой операции..."));
    busy = false;
    w->Timer1Timer();
    EXPECT_TRUE(w->TabSheetPaleta->isEnabled());
}

} // namespace

// The window's own controls as the engineer works them, each on its page reached by a click
// on the page's tab: the order name's buttons and counter, the criteria, the version, then
// Enter and Esc.
TEST_F(WhSetupWindow, EveryControlAsTheEngineerWorksIt)
{
    using devicesetuptest::ControlRow;
    TERMINAL terminal;
    w->Terminal = &terminal;
    Open(setup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    // On the button's mark or text, where a stretched radio button takes the click.
    const auto click = [](QAbstractButton *b) {
        // Returns an action to be run later, when its row's turn comes. The button is captured by
        // value, since the parameter is gone by then.
        return [b] {
            ShowPageOf(b);
            const bool radio = qobject_cast<QRadioButton *>(b) != nullptr;
            QTest::mouseClick(b, Qt::LeftButton, {}, radio ? QPoint(8, b->height() / 2) : b->rect().center());
        };
    };
    const auto type = [](QLineEdit *edit, const char *text) {
        return [edit, text] {
            ShowPageOf(edit);
            QTest::mouseClick(edit, Qt::LeftButton);
            // The old text is selected, so the first key replaces it. The mouse click before it
            // gives the edit the focus as a user would.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromUtf8(text));
        };
    };
    const auto endKey = [](QSlider *s, Qt::Key k) {
        return [s, k] {
            // End takes a slider to its maximum, which the labels in the rows below show as 10.
            ShowPageOf(s);
            QTest::keyClick(s, k);
        };
    };
    const auto format = [this](const char *text) {
        return [this, text](int) { return w->EditOrderFormat->text() == QString::fromUtf8(text); };
    };
    // The rows run in order on one window and build on each other. The template grows button by
    // button from "" to "%N%d%m%y%Y", and the order number 12 shows in the example because "%N"
    // was put in just before.
    const std::vector<ControlRow> rows = {
        {"Терминал: Применить",
         [&] {
             type(w->EditTerminalIp, "10.1.1.7")();
             click(w->ButtonTerminalReopen)();
         },
         nullptr,
         [&](int) { return inForce.TerminalIp == "10.1.1.7" && terminal.Address() == "10.1.1.7" && terminal.Port() == 6000; }},
        {"Очистить", click(w->sButtonClearOrderTemplate), nullptr, format("")},
        {"%N", click(w->sSpeedButton_N), nullptr, format("%N")},
        {"Номер наряда 12", type(w->EditOrderCounter, "12"), nullptr,
         [this](int) { return w->LabelOrderExample->text() == QString::fromUtf8("Пример названия наряда: 12"); }},
        {"%d", click(w->sSpeedButton_d), nullptr, format("%N%d")},
        {"%m", click(w->sSpeedButton_m), nullptr, format("%N%d%m")},
        {"%y", click(w->sSpeedButton_y), nullptr, format("%N%d%m%y")},
        {"%Y", click(w->sSpeedButton_y1), nullptr, format("%N%d%m%y%Y")},
        {"Реже использовать верх. этажи: End", endKey(w->TrackBarFloorCrit, Qt::Key_End), nullptr,
         [this](int) { return w->LabelFloorCrit->text() == "10"; }},
        {"Лёгкие грузы выше: End", endKey(w->TrackBarWeightCrit, Qt::Key_End), nullptr,
         [this](int) { return w->LabelWeightCrit->text() == "10"; }},
        {"Стандартный алгоритм", click(w->ButtonStandartCrit), nullptr,
         [this](int) {
             // The two sliders stood at their end from the rows before, so the zeros show a real
             // reset. The last row relies on it when it expects FloorCrit 0 after "ОК".
             return w->TrackBarFloorCrit->value() == 0 && w->TrackBarWeightCrit->value() == 0 &&
                    w->TrackBarCurFloorCrit->value() == 5 && w->CheckBoxUseOperativeAsTmp->isChecked();
         }},
        {"Правое", click(w->RadioButtonRightVersion), nullptr,
         [this](int) { return w->RadioButtonRightVersion->isChecked() && !w->RadioButtonLeftVersion->isChecked(); }},
        {"Левое", click(w->RadioButtonLeftVersion), nullptr,
         [this](int) { return w->RadioButtonLeftVersion->isChecked() && !w->RadioButtonRightVersion->isChecked(); }},
        // The focus on a radio button: Enter presses "ОК" (a focused push button would take it).
        {"Enter: ОК", devicesetuptest::KeyToFocus(w.get(), Qt::Key_Return), nullptr,
         [this](int) { return !w->isVisible() && w->result() == QDialog::Accepted && Got().FloorCrit == 0; }},
    };
    devicesetuptest::RunControlRows(rows, [] { return true; }, [](const char *) { return 0; });

    // Enter has closed the first window, so Esc and "Отмена" each get a window of their own.
    std::unique_ptr<TWhSetup> other = Built(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get(), vexa3::test::WindowWaitMs));
    devicesetuptest::KeyToFocus(other.get(), Qt::Key_Escape)();
    EXPECT_FALSE(other->isVisible());
    // A QDialog's result is Rejected from the start, so this alone proves little. It is the window
    // no longer being visible that shows the key was taken.
    EXPECT_EQ(other->result(), QDialog::Rejected);
    std::unique_ptr<TWhSetup> third = Built(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(third.get(), vexa3::test::WindowWaitMs));
    QTest::mouseClick(third->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(third->isVisible());
    EXPECT_EQ(third->result(), QDialog::Rejected);
}

// The page "Палетоместа" as the engineer works it: the floor chosen in its list, the row and
// place stops and the six special stops typed into their boxes, a place's kind chosen in its
// pop-up menu, the whole floor enabled from the page's own menu, and the standard numbering
// with its two questions. Every change is in the model at once.
TEST_F(WhSetupWindow, TheFloorPageAsTheEngineerWorksIt)
{
    using devicesetuptest::Answered;
    using devicesetuptest::ControlRow;
    // The upper floor gets numbers of its own, 41 and 51. With the standard numbering both floors
    // would show 1, and the change of floor could not be seen in the edits.
    model.SetRowStopX(0, 1, 41);
    model.SetStopY(0, 1, 51);
    Open(setup);
    w->resize(1200, 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    auto *scroll = w->findChild<QScrollArea *>("ScrollBoxPaleta");
    ASSERT_NE(scroll, nullptr);
    // The page shown and scrolled to the control, as the engineer does before using it.
    const auto reach = [&](QWidget *control) {
        ShowPageOf(control);
        scroll->ensureWidgetVisible(control);
        // Lets the scrolling and layout take effect first, as the click that follows goes to the
        // control's position on the screen.
        QCoreApplication::processEvents();
    };
    const auto type = [&](QLineEdit *edit, const char *text) {
        return [&, edit, text] {
            reach(edit);
            vexa3::test::ClickOn(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::fromUtf8(text));
        };
    };
    // The answer has to be queued before the click that raises the question, because the box is
    // modal and the click does not return until it is closed.
    const auto yes = [&] { prompt.Push(Answered({}, "sBitBtnOk")); };
    const auto no = [&] { prompt.Push(Answered({}, "sBitBtnCancel")); };
    // The kinds of a row as digits, place 0 first: normal is 2 and unused is 0, so "2000" is a row
    // with only its front place in use.
    const auto kindsOfRow = [&](int x, int z) {
        std::string kinds;
        for (int y = 0; y < 4; ++y)
            kinds += std::to_string(model.GetPlace(WHPOS(x, y, z))->Kind);
        return kinds;
    };
    const auto frameText = [](TFrameLoadingEditor *f) { return f->Edit1->text().toStdString(); };
    // The rows share one window and one model, and the order matters. The first one switches to
    // floor 2, so the later checks look at z = 1 and use z = 0 to show that the lower floor was
    // left alone.
    const std::vector<ControlRow> rows = {
        {"Выбор этажа: Этаж 2 chosen in the open list",
         [&] {
             reach(w->ComboBoxZ);
             vexa3::test::ClickOn(w->ComboBoxZ, Qt::LeftButton);
             QAbstractItemView *list = w->ComboBoxZ->view();
             ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, 2000));
             // The list takes no release within a double-click time of its opening.
             QTest::qWait(QApplication::doubleClickInterval() + 50);
             const QPoint item = list->visualRect(list->model()->index(1, 0)).center();
             // The pointer is moved onto the item first, so the open list has it under the mouse
             // when the click arrives.
             QTest::mouseMove(list->viewport(), item);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
         },
         nullptr,
         [&](int) {
             return w->RowStopEdits[0]->text() == "41" && w->PlaceStopEdits[0]->text() == "51" &&
                    w->Cells[0]->Place()->Pos == WHPOS(0, 0, 1);
         }},
        {"row 3's stop: 12", type(w->RowStopEdits[2], "12"), nullptr,
         [&](int) {
             return model.GetRowStopX(2, 1) == 12 && model.GetPlace(WHPOS(2, 3, 1))->StopX == 12 &&
                    model.GetRowStopX(2, 0) == 3;
         }},
        {"place 2's stop: 0 is refused", type(w->PlaceStopEdits[1], "0"), nullptr,
         [&](int) { return model.GetStopY(1, 1) == 2; }},
        {"place 2's stop: 25", type(w->PlaceStopEdits[1], "25"), nullptr,
         [&](int) {
             return model.GetStopY(1, 1) == 25 && model.GetPlace(WHPOS(0, 1, 1))->StopY == 25 &&
                    model.GetStopY(1, 0) == 2;
         }},
        {"Подъём. X: 7", type(w->FrameLiftEditorX->Edit1, "7"), nullptr,
         [&](int) { return model.LiftStopX == 7; }},
        {"Погруз. X: 0, the unpacker with it", type(w->FrameLoading1EditorX->Edit1, "0"), nullptr,
         [&](int) {
             // The unpacker's X follows the loading zone, but the next row types the loading Y and
             // expects the unpacker's Y not to follow.
             return model.LoadingStopX == 0 && model.Loading1.StopX == 0 && model.UnpackerPlace.StopX == 0;
         }},
        {"Погруз. Y: 88", type(w->FrameLoading1EditorY->Edit1, "88"), nullptr,
         [&](int) {
             return model.LoadingStopY == 88 && model.Loading1.StopY == 88 && model.UnpackerPlace.StopY != 88;
         }},
        {"Распак. Y: 77", type(w->FrameRaspakEditorY->Edit1, "77"), nullptr,
         [&](int) { return model.RaspakStopY == 77 && model.UnpackerPlace.StopY == 77; }},
        {"Погруз.2 X: 93", type(w->FrameLoading2EditorX->Edit1, "93"), nullptr,
         [&](int) { return model.Loading2StopX == 93 && model.Loading2.StopX == 93; }},
        {"Погруз.2 Y: 94", type(w->FrameLoading2EditorY->Edit1, "94"), nullptr,
         [&](int) { return model.Loading2StopY == 94 && model.Loading2.StopY == 94; }},
        {"row 2, place 2: Не использовать, and every place behind it",
         [&] {
             reach(w->Cells[5]);
             ASSERT_TRUE(vexa3::test::RightClickChoose(w->Cells[5], QString::fromUtf8("Не использовать")));
         },
         nullptr,
         [&](int) {
             return kindsOfRow(1, 1) == "2000" && kindsOfRow(1, 0) == "2222" && w->Cells[7]->GetUsage() == 0;
         }},
        {"Разрешить все палетоместа на этаже, from the page outside the cells",
         [&] {
             yes();
             QWidget *grid = w->FloorGrid;
             // A point 3 pixels in from the lower right corner. The check below makes sure no cell
             // lies there, since a cell would open its own menu instead of the page's.
             const QPoint free(grid->width() - 3, grid->height() - 3);
             ASSERT_EQ(grid->childAt(free), nullptr);
             ASSERT_TRUE(vexa3::test::RightClickChoose(
                 grid, QString::fromUtf8("Разрешить все палетоместа на этаже"), free));
         },
         nullptr,
         [&](int) {
             // An empty queue shows that the question was really asked, and its text must name the
             // floor as the user counts it: index 1 is floor 2.
             return prompt.Pending() == 0 &&
                    prompt.History().back().text.startsWith(
                        QString::fromUtf8("Все палетоместа этажа номер 2\n")) &&
                    kindsOfRow(1, 1) == "2222" && w->Cells[7]->GetUsage() == 2;
         }},
        {"Задать стандартные номера флагов, no to the second question",
         [&] {
             yes();
             no();
             reach(w->sButtonCreate);
             vexa3::test::ClickOn(w->sButtonCreate, Qt::LeftButton);
         },
         nullptr,
         [&](int) { return prompt.Pending() == 0 && model.GetRowStopX(2, 1) == 12 && model.LiftStopX == 7; }},
        {"Задать стандартные номера флагов, yes to both",
         [&] {
             yes();
             yes();
             vexa3::test::ClickOn(w->sButtonCreate, Qt::LeftButton);
         },
         nullptr,
         [&](int) {
             // The values typed in the earlier rows all give way to the standard ones: row 3's
             // stop goes from 12 to 3, place 2's from 25 to 2 and the lift's from 7 to 0. The
             // edits are checked too, as they must show the new numbers without the floor being
             // chosen again.
             return prompt.Pending() == 0 && model.GetRowStopX(2, 1) == 3 && model.GetRowStopX(0, 1) == 1 &&
                    model.GetStopY(1, 1) == 2 && model.GetStopY(0, 1) == 1 && model.LoadingStopX == 90 &&
                    model.LoadingStopY == 90 && model.Loading2StopX == 92 && model.Loading2StopY == 92 &&
                    model.RaspakStopY == 91 && model.LiftStopX == 0 && w->RowStopEdits[2]->text() == "3" &&
                    frameText(w->FrameLoading1EditorX) == "90" && frameText(w->FrameRaspakEditorY) == "91" &&
                    frameText(w->FrameLoading2EditorY) == "92" && frameText(w->FrameLiftEditorX) == "0";
         }},
    };
    devicesetuptest::RunControlRows(
        rows, [] { return true; }, [](const char *) { return 0; });
}
