// The carrier set-up window offscreen: loading from and saving to the settings file, the
// create-all wizard, dragging a flag, snapping it to the exact-stop sensor, undo, the
// missing-flag count, profile rename and delete.
#include "base/skin_colour.h"
#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/prompt.h"
#include "devicesetup/carrier/nflag_dialogs.h"
#include "devicesetup/carrier/nos_table.h"
#include "devicesetup/carrier/nositel_setup.h"
#include "devicesetup/carrier/nu_editor.h"
#include "nositel_window_fixture.h"
#include "model/warehouse.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "devicesetup/painted_texts.h"
#include "devicesetup/window_rows.h"
#include "base/shape.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace nositeltest;

namespace
{
void Drag(TFlagFrame *flag, int dx)
{
    // The flag picture picks a flag up; a press on the name would select it.
    const QPoint grab = flag->findChild<QWidget *>("Image1")->geometry().center();
    QTest::mousePress(flag, Qt::LeftButton, Qt::NoModifier, grab);
    QTest::mouseMove(flag, grab + QPoint(dx, 0));
    QTest::mouseRelease(flag, Qt::LeftButton, Qt::NoModifier, grab + QPoint(dx, 0));
}
} // namespace

TEST(CarrierSetupWindow, WizardDragSnapUndoAndSave)
{
    Fixture f;
    f.prompt.PushResult(QDialog::Rejected); // no flags: "try the database?" - no
    auto w = Open(f);
    ASSERT_EQ(f.prompt.History().size(), 1u);
    EXPECT_EQ(w->NFlags.Count(), 0);
    EXPECT_EQ(w->StatusMissing->text(), QString::fromUtf8("Осталось создать флагов : 12"));

    f.prompt.PushResult(QDialog::Accepted); // the wizard as pre-filled
    w->CreateAllFlags();
    ASSERT_EQ(w->NFlags.Count(), 12);
    EXPECT_EQ(w->NProfiles.Count(), 1);
    EXPECT_EQ(w->NFlags.Get(0)->Pos, 56);
    EXPECT_EQ(w->NFlags.Get(1)->Pos, 120);
    EXPECT_EQ(w->NFlags.Get(3)->Pos, 340);
    EXPECT_EQ(w->StatusMissing->text(), QString::fromUtf8("Созданы все флаги..."));

    // A second run asks before it replaces them; no keeps them all.
    f.prompt.PushResult(QDialog::Accepted);
    f.prompt.PushResult(QDialog::Rejected);
    w->CreateAllFlags();
    EXPECT_EQ(w->NFlags.Count(), 12);
    EXPECT_EQ(f.prompt.Pending(), 0);

    // Drag the row-2 flag (340) by 150 to 490, snap to the sensor at 512 (22 away).
    TFrameNFlag *flag = w->NFlags.Get(3);
    Drag(flag, 150);
    EXPECT_EQ(flag->Pos, 490);
    EXPECT_EQ(flag->x(), 490 + TFrameNFlag::LeftOffset);
    w->SetExactStopDistance(512);
    QTest::mouseClick(w->StaticTexTO, Qt::LeftButton);
    EXPECT_EQ(flag->Pos, 512);
    EXPECT_EQ(w->NFlags.Get(4)->Pos, 480); // 32 away: stays
    // Undo puts the dragged flag back where the drag began.
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(flag->Pos, 340);
    QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(flag->Pos, 512);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier); // nothing left to undo
    EXPECT_EQ(flag->Pos, 512);
    Drag(flag, -72);
    EXPECT_EQ(flag->Pos, 440);

    // What the window shows is what the settings file holds after closing.
    std::vector<std::pair<int, int>> shown;
    for (int i = 0; i < w->NFlags.Count(); ++i)
        shown.emplace_back(w->NFlags.Get(i)->StopX, w->NFlags.Get(i)->Pos);
    w->reject();
    w.reset();
    auto again = Open(f);
    ASSERT_EQ(again->NFlags.Count(), static_cast<int>(shown.size()));
    for (int i = 0; i < again->NFlags.Count(); ++i) {
        EXPECT_EQ(again->NFlags.Get(i)->StopX, shown[i].first);
        EXPECT_EQ(again->NFlags.Get(i)->Pos, shown[i].second);
        EXPECT_EQ(f.ini->ReadInteger("NosFlag" + std::to_string(i), "Pos", -1), shown[i].second);
    }
    EXPECT_EQ(f.ini->ReadInteger("NosFlag", "NosFlagCount", -1), static_cast<int>(shown.size()));
}

TEST(CarrierSetupWindow, ProposalsRenameAndDeleteProfile)
{
    Fixture f;
    f.prompt.PushResult(QDialog::Rejected);
    auto w = Open(f);
    w->CreateProfile();
    w->CreateProfile();
    ASSERT_EQ(w->NProfiles.Count(), 2);
    const std::string second = w->NProfiles.GetProfile(1)->Profile.Name;

    // A new flag from the menu after one confirmed at 340 is proposed at 480.
    TNositelSetup::LastFlagPos = 340;
    QString proposed;
    f.prompt.Push([&](QDialog &d) {
        proposed = static_cast<TFormEditNFlag &>(d).EditPos->text();
        static_cast<TFormEditNFlag &>(d).ComboBoxProf->setCurrentIndex(1);
        return int(QDialog::Accepted);
    });
    w->EditOrCreateFlag(nullptr, -1);
    EXPECT_EQ(proposed, "480");
    ASSERT_EQ(w->NFlags.Count(), 1);
    EXPECT_EQ(w->NFlags.Get(0)->StopX, 0); // the first missing stop: the lift
    EXPECT_EQ(w->NFlags.Get(0)->ProfileName, second);
    // A press on the ruler at 612 proposes 612.
    f.prompt.Push([&](QDialog &d) {
        proposed = static_cast<TFormEditNFlag &>(d).EditPos->text();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(w->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(612, 5));
    EXPECT_EQ(proposed, "612");
    EXPECT_EQ(w->NFlags.Count(), 1);

    // Rename with blanks around: stored trimmed, the flag follows.
    f.prompt.PushText("  Тихий  ");
    w->RenameProfile(w->NProfiles.GetProfile(1));
    EXPECT_EQ(w->NProfiles.GetProfile(1)->Profile.Name, "Тихий");
    EXPECT_EQ(w->NFlags.Get(0)->ProfileName, "Тихий");
    // To the other profile's name: refused with the error box.
    f.prompt.PushText(QString::fromStdString(w->NProfiles.GetProfile(0)->Profile.Name));
    f.prompt.PushResult(QDialog::Accepted);
    w->RenameProfile(w->NProfiles.GetProfile(1));
    EXPECT_EQ(w->NProfiles.GetProfile(1)->Profile.Name, "Тихий");
    // Deleting the profile moves its flag to the first profile.
    f.prompt.PushResult(QDialog::Accepted);
    w->DeleteProfile(w->NProfiles.GetProfile(1));
    EXPECT_EQ(w->NProfiles.Count(), 1);
    EXPECT_EQ(w->NFlags.Get(0)->ProfileName, w->NProfiles.GetProfile(0)->Profile.Name);
    w->reject();
}

TEST(CarrierSetupWindow, FlagsTableFollowsTheFlags)
{
    Fixture f;
    f.prompt.PushResult(QDialog::Rejected);
    auto w = Open(f);
    f.prompt.PushResult(QDialog::Accepted);
    w->CreateAllFlags();
    w->CreateProfile();
    w->ShowFlagsTable();
    ASSERT_FALSE(FormNosTable.isNull());
    QTableWidget *grid = FormNosTable->StringGrid1;
    EXPECT_EQ(grid->rowCount(), 12);
    EXPECT_EQ(grid->item(3, 1)->text(), "340");
    // Another profile for flag 3: its row takes the new name and colour.
    w->SelectFlag(w->NFlags.Get(3));
    w->AssignProfileToCurrentFlag(w->NProfiles.GetProfile(1));
    w->ArrangeFlags();
    EXPECT_EQ(grid->item(3, 2)->text().toStdString(), w->NProfiles.GetProfile(1)->Profile.Name);
    EXPECT_EQ(grid->item(3, 2)->background().color(), w->NProfiles.GetProfile(1)->Colour);
    // A click on a row makes its flag current; deleting a flag rebuilds the table.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualItemRect(grid->item(5, 0)).center());
    EXPECT_TRUE(w->NFlags.Get(5)->Selected);
    f.prompt.PushResult(QDialog::Accepted);
    w->DeleteFlag(w->NFlags.Get(0));
    EXPECT_EQ(grid->rowCount(), 11);
    EXPECT_EQ(grid->item(0, 0)->text(), "90");
    w->reject();
    w.reset();
    EXPECT_TRUE(FormNosTable.isNull());
}

TEST(CarrierSetupWindow, ProfileEditThatMakesAClashTellsOnce)
{
    Fixture f;
    f.prompt.PushResult(QDialog::Rejected);
    auto w = Open(f);
    f.prompt.PushResult(QDialog::Accepted);
    w->CreateAllFlags(); // rows 140 apart: the default zones keep apart
    EXPECT_TRUE(w->CheckSearchZones(false));
    const size_t asked = f.prompt.History().size();
    // The editor widens the search to 200 cm: rows 1 and 2 now share points on floor 1.
    f.prompt.Push([](QDialog &d) {
        auto &e = static_cast<TNUEditor &>(d);
        e.CurrentHalf().Slow.Pos = 200; // symmetric: OK copies it to the right half
        return int(QDialog::Accepted);
    });
    f.prompt.PushResult(QDialog::Accepted); // the error box
    w->EditProfile(w->NProfiles.GetProfile(0));
    ASSERT_EQ(f.prompt.History().size(), asked + 2);
    EXPECT_EQ(f.prompt.History().back().caption, QString::fromUtf8("Анализ зон поиска флагов"));
    EXPECT_EQ(w->NProfiles.GetProfile(0)->Profile.Left.Slow.Pos, 200); // the edit stays
    w->reject();
}

TEST(CarrierSetupWindow, FlagsTableDrawsGradientsAndKeepsItsColumns)
{
    Fixture f;
    f.prompt.PushResult(QDialog::Rejected);
    auto w = Open(f);
    f.prompt.PushResult(QDialog::Accepted);
    w->CreateAllFlags();
    w->SelectFlag(w->NFlags.Get(2));
    // A skin of its own colour, as the main window's skin manager gives it.
    struct SkinGiven {
        SkinGiven() { SetSkinColourSource(+[] { return QColor(12, 200, 34); }); }
        ~SkinGiven() { SetSkinColourSource(nullptr); }
    } skin;
    w->ShowFlagsTable();
    ASSERT_FALSE(FormNosTable.isNull());
    QTableWidget *grid = FormNosTable->StringGrid1;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormNosTable, vexa3::test::WindowWaitMs));
    FormNosTable->resize(300, 500);
    grid->setColumnWidth(2, 120);
    // The window system gives the window its new size a moment later; then it is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FormNosTable->size() == QSize(300, 500); }, vexa3::test::ScaledMs(5000)))
        << FormNosTable->width() << "x" << FormNosTable->height();
    QTest::qWait(20);
    const QImage body = grid->viewport()->grab().toImage();
    const QColor row = w->NFlags.Get(0)->Colour;
    // A gradient from the row colour: its top line is the colour, lower lines darker.
    const QRect cell0 = grid->visualItemRect(grid->item(0, 1));
    const QColor top = body.pixelColor(cell0.left() + 2, cell0.top());
    EXPECT_EQ(top.rgb(), row.rgb());
    const QColor lower = body.pixelColor(cell0.left() + 2, cell0.top() + 10);
    EXPECT_LT(lower.red() + lower.green() + lower.blue(), top.red() + top.green() + top.blue());
    // The current flag's row is selected: a gradient from blue.
    const QRect cell2 = grid->visualItemRect(grid->item(2, 2));
    EXPECT_EQ(body.pixelColor(cell2.right() - 2, cell2.top()).rgb(), QColor(Qt::blue).rgb());
    // Below the last row the grid shows its own colour, the skin's.
    const QRect last = grid->visualItemRect(grid->item(grid->rowCount() - 1, 0));
    ASSERT_LT(last.bottom() + 10, body.height());
    EXPECT_EQ(body.pixelColor(last.left() + 5, last.bottom() + 6).rgb(), QColor(12, 200, 34).rgb());
    // The header: a gradient from 0xEFEFEF.
    const QImage head = grid->horizontalHeader()->grab().toImage();
    EXPECT_EQ(head.pixelColor(5, 0).rgb(), QColor(0xEF, 0xEF, 0xEF).rgb());
    EXPECT_EQ(head.pixelColor(5, 2).rgb(), QColor(0xE9, 0xE9, 0xE9).rgb());
    // The column widths come back with the next table.
    FormNosTable->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return FormNosTable.isNull(); }, 2000));
    w->ShowFlagsTable();
    EXPECT_EQ(FormNosTable->StringGrid1->columnWidth(2), 120);
    EXPECT_EQ(FormNosTable->StringGrid1->columnWidth(0), 71);
    w->reject();
}

// The arrow keys nudge the current flag wherever the focus is: where the window puts it
// at open, on a button just pressed, on the speed slider (which stays where it was). Each
// key goes to the widget that has the focus, as the keyboard sends it.
TEST(CarrierSetupWindow, ArrowKeysNudgeTheCurrentFlagWhateverHasTheFocus)
{
    using namespace vexa3::test;
    Fixture f;
    auto w = OpenActive(f);
    w->CreateProfile();
    TFrameNFlag *flag = w->NFlags.CreateFlag(w->PanelMain);
    flag->SetPos(300);
    flag->SetStop(1);
    w->ArrangeFlags();
    ClickOn(flag->LabelName, Qt::LeftButton); // the current flag
    ASSERT_EQ(w->NFlags.GetSelected(), flag);
    const int scrolled = w->ScrollMain->horizontalScrollBar()->value();
    const int speed = w->TrackBar1->value();

    struct Row {
        const char *focus;
        std::function<void()> before; // what the engineer did last
        Qt::Key key;
        int pos;
    };
    const std::vector<Row> rows = {
        {"where the window opens it", {}, Qt::Key_Right, 301},
        {"where the window opens it", {}, Qt::Key_Left, 300},
        {"the button just pressed", [&] { ClickOn(w->BitBtnNosStop, Qt::LeftButton); }, Qt::Key_Left, 299},
        {"the slider", [&] { w->TrackBar1->setFocus(Qt::MouseFocusReason); }, Qt::Key_Right, 300},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.focus);
        if (row.before)
            row.before();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, row.key);
        EXPECT_EQ(flag->Pos, row.pos);
        EXPECT_EQ(w->ScrollMain->horizontalScrollBar()->value(), scrolled);
        EXPECT_EQ(w->TrackBar1->value(), speed);
    }
    // Ctrl+Z with the focus on a button takes back the last move of a flag.
    ClickOn(w->BitBtnNosStop, Qt::LeftButton);
    const QPoint from = WindowPlace(flag->Image1);
    PressOn(flag->Image1, Qt::LeftButton);
    QTest::mouseMove(WindowOf(flag), from + QPoint(20, 0));
    QTest::mouseRelease(WindowOf(flag), Qt::LeftButton, {}, from + QPoint(20, 0));
    ASSERT_EQ(flag->Pos, 320);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(flag->Pos, 300);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(flag->Pos, 320);
}

// The carrier window's create-all wizard, flag and file menu items, its profile tiles and
// their editor, and the flags panel's menu, as the engineer uses them: each menu opened with
// a click and its item clicked, each window it opens filled in with keys and closed with its
// button. A row is the control and its effect on the window or on the file it wrote.
TEST(CarrierSetupWindow, WizardFilesProfilesAndPanelMenuAsUsed)
{
    using namespace vexa3::test;
    using namespace devicesetuptest;
    Fixture f;
    auto w = OpenActive(f);
    const std::string file = f.dir.path() + "flags.nflag";
    w->ChooseExportFile = [&] { return QString::fromStdString(file); };
    w->ChooseImportFile = [&] { return QString::fromStdString(file); };
    auto menu = [&](QStringList path) { return MenuItem(w->MainMenu1, path); };
    auto answer = [&](TScriptedPrompt::Reply reply) { return [&f, reply] { f.prompt.Push(reply); }; };
    auto yes = [&] { f.prompt.PushResult(QDialog::Accepted); };
    auto no = [&] { f.prompt.PushResult(QDialog::Rejected); };
    auto asked = [&](const char *caption) {
        return [&, caption] {
            return !f.prompt.History().empty() && f.prompt.History().back().caption == QString::fromUtf8(caption);
        };
    };
    auto tile = [&](int i) { return w->NProfiles.Tiles[size_t(i)]; };
    auto tileMenu = [&](int i, const char *item) {
        return [&, i, item] {
            ClickOn(tile(i), Qt::RightButton);
            ASSERT_TRUE(ChooseInMenu(tile(i)->PopupMenu1, QString::fromUtf8(item)));
            QCoreApplication::processEvents();
        };
    };
    auto panelMenu = [&](QStringList path) {
        return [&, path] {
            ClickOn(w->PanelMain, Qt::RightButton, {}, QPoint(20, 300));
            QMenu *m = w->PopupMenuMain;
            for (const QString &item : path) {
                ASSERT_TRUE(QTest::qWaitFor([m] { return m->isVisible(); }, 2000)) << item.toStdString();
                QMenu *sub = nullptr;
                for (QAction *a : m->actions())
                    if (a->text() == item)
                        sub = a->menu();
                ASSERT_TRUE(ChooseInMenu(m, item)) << item.toStdString();
                m = sub;
            }
            QCoreApplication::processEvents();
        };
    };
    auto fileFlags = [&] { return TFastIniFile(file).ReadInteger("NosFlag", "NosFlagCount", -1); };
    const auto windowShown = OwnWindowShown(w.get());
    RunControlRows(
        {
            // The wizard with the lift's reading typed: 12 flags, the first at 60, the loading
            // zone's at 120.
            {"Файл / Создать все флаги...",
             Steps({answer(Answered({{"EditOnLift", "60"}}, "ButtonOk")), menu({"&Файл", "&Создать все флаги..."})}),
             nullptr,
             Holds([&] {
                 return w->NFlags.Count() == 12 && w->NFlags.Get(0)->Pos == 60 && w->NFlags.Get(1)->Pos == 120 &&
                        w->NProfiles.Count() == 1;
             })},
            {"Файл / Создать все флаги..., cancelled",
             Steps({answer(Answered({{"EditOnLift", "70"}}, "ButtonCancel")), menu({"&Файл", "&Создать все флаги..."})}),
             nullptr, Holds([&] { return w->NFlags.Count() == 12 && w->NFlags.Get(0)->Pos == 60; })},
            {"Файл / Создать все флаги..., replacing refused",
             Steps({answer(Answered({{"EditOnLift", "70"}}, "ButtonOk")), no, menu({"&Файл", "&Создать все флаги..."})}),
             nullptr,
             Holds([&] { return asked("Внимание")() && w->NFlags.Count() == 12 && w->NFlags.Get(0)->Pos == 60; })},
            {"Файл / Файл / Экспорт флагов в файл...", menu({"&Файл", "&Файл", "Экспорт флагов в файл..."}), nullptr,
             Holds([&] { return fileFlags() == 12; })},
            {"Файл / Удалить все флаги", Steps({yes, menu({"&Файл", "&Удалить все флаги"})}), nullptr,
             Holds([&] { return w->NFlags.Count() == 0; })},
            {"Файл / Файл / Импорт флагов из файла...", menu({"&Файл", "&Файл", "Импорт флагов из файла..."}), nullptr,
             Holds([&] { return w->NFlags.Count() == 12 && w->NFlags.Get(0)->Pos == 60; })},
            {"Файл / Создать флаг остановки..., cancelled",
             Steps({answer(Answered({}, "ButtonCancel")), menu({"&Файл", "Создать флаг &остановки..."})}), nullptr,
             Holds([&] { return asked("Добавить флаг остановки")() && w->NFlags.Count() == 12; })},
            {"Файл / Дополнительные настройки носителя...",
             Steps({answer(Answered({}, "ButtonCancel")), menu({"&Файл", "Дополнительные настройки носителя..."})}),
             nullptr, Holds(asked("Настройка носителя"))},
            // The profile tiles.
            {"profiles panel menu / Создать профиль движения",
             ContextMenuItem(w->PanelProfiles, QString::fromUtf8("Создать &профиль движения"), QPoint(400, 30)), nullptr,
             Holds([&] { return w->NProfiles.Count() == 2; })},
            {"profile menu / Переименовать", Steps({[&] { f.prompt.PushText(QString::fromUtf8("Ряды")); }, tileMenu(1, "Переименовать")}),
             nullptr, Holds([&] { return tile(1)->Label1->text() == QString::fromUtf8("Ряды"); })},
            {"profile double click: the editor, ramp typed",
             Steps({answer(Answered({{"EditStartTemp", "0,70"}}, "ButtonOk")),
                    [&] { QTest::mouseDClick(WindowOf(tile(1)), Qt::LeftButton, {}, WindowPlace(tile(1))); }}),
             nullptr, Holds([&] { return tile(1)->Profile.Left.Start.Temp == 700; })},
            {"profile menu / Изменить, cancelled",
             Steps({answer(Answered({{"EditStartTemp", "0,90"}}, "ButtonCancel")), tileMenu(1, "Изменить")}), nullptr,
             Holds([&] { return tile(1)->Profile.Left.Start.Temp == 700; })},
            {"flag picked, profile menu / Назначить текущему флагу остановки",
             Steps({[&] { ClickOn(w->NFlags.Get(2)->LabelName, Qt::LeftButton); },
                    tileMenu(1, "Назначить текущему флагу остановки")}),
             nullptr, Holds([&] { return w->NFlags.Get(2)->ProfileName == "Ряды"; })},
            {"flags panel menu / Изменить текущий флаг...",
             Steps({answer(Answered({}, "ButtonCancel")), panelMenu({QString::fromUtf8("Изменить текущий флаг...")})}),
             nullptr, Holds(asked("Изменить флаг остановки"))},
            {"flags panel menu / Текущий флаг / the fourth",
             [&] {
                 ASSERT_GE(w->pmFlags->actions().size(), 4);
                 panelMenu({QString::fromUtf8("Текущий флаг"), w->pmFlags->actions()[3]->text()})();
             },
             nullptr,
             Holds([&] { return w->NFlags.GetSelected() == w->NFlags.Get(3); })},
            {"profile menu / Удалить", Steps({yes, tileMenu(1, "Удалить")}), nullptr, Holds([&] {
                 return w->NProfiles.Count() == 1 && w->NFlags.Get(2)->ProfileName == tile(0)->Profile.Name;
             })},
            {"flags panel menu / Таблица флагов...", panelMenu({QString::fromUtf8("Таблица флагов...    F11")}), nullptr,
             windowShown},
        },
        [] { return true; }, [](const char *) { return 0; });
    EXPECT_EQ(f.prompt.Pending(), 0);
}

// The flags table rebuilt by a new flag selects again the row the engineer had selected,
// here one whose flag he made current and then not current again.
TEST(CarrierSetupWindow, TheFlagsTableKeepsItsSelectedRowWhenRebuilt)
{
    Fixture f;
    auto w = OpenActive(f);
    f.prompt.PushResult(QDialog::Accepted);
    w->CreateAllFlags();
    w->CreateProfile();
    devicesetuptest::KeyToFocus(w.get(), Qt::Key_F11)();
    ASSERT_FALSE(FormNosTable.isNull());
    QTableWidget *grid = FormNosTable->StringGrid1;
    const int rows = grid->rowCount();
    const QPoint row5 = grid->visualItemRect(grid->item(5, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row5);
    ASSERT_TRUE(w->NFlags.Get(5)->Selected);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, row5);
    ASSERT_EQ(w->NFlags.GetSelected(), nullptr);
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    ASSERT_EQ(grid->selectionModel()->selectedRows().first().row(), 5);
    // A new flag from a press on the ruler: one row more, so the table is built anew.
    f.prompt.PushResult(QDialog::Accepted);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get(), vexa3::test::WindowWaitMs));
    QTest::mouseClick(w->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(600, 5));
    ASSERT_EQ(grid->rowCount(), rows + 1);
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 5);
}

// The warehouse picture over the flags: the panel scrolls to its last row, and no stop's
// text lies over another's, whatever the font.
TEST(CarrierSetupWindow, TheWarehousePictureScrollsToItsLastRowAndItsTextsStandApart)
{
    Fixture f;
    auto w = OpenActive(f);
    const auto texts = devicesetuptest::PaintedTexts(w->PaintBoxWh);
    std::set<std::string> shown;
    for (const auto &t : texts)
        shown.insert(t.text.toStdString());
    for (const char *expected : {"Ряд 1", "Ряд 10", "Этаж 1: 10", "Этаж 3: 10", "Подъёмник: 0", "Погрузка: 90"})
        EXPECT_EQ(shown.count(expected), 1u) << expected;
    EXPECT_EQ(shown.count("Этаж 4: 10"), 0u); // three floor lines at most
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(texts[i].rect.intersects(texts[j].rect))
                << texts[i].text.toStdString() << " over " << texts[j].text.toStdString();
    // The engineer scrolls to the end: the last row's texts are in sight.
    QScrollBar *bar = w->ScrollMain->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    QTest::keyClick(bar, Qt::Key_End);
    QCoreApplication::processEvents();
    const QRect seen = w->ScrollMain->viewport()->rect();
    int last = 0;
    for (const auto &t : texts)
        if (t.text.endsWith(QString::fromUtf8(": 10")) || t.text == QString::fromUtf8("Ряд 10")) {
            ++last;
            const QRectF at = t.rect.translated(w->PaintBoxWh->mapTo(w->ScrollMain->viewport(), QPoint(0, 0)));
            EXPECT_TRUE(QRectF(seen).contains(at)) << t.text.toStdString() << " out of sight";
        }
    EXPECT_EQ(last, 4);
}

// The four sensor lamps under the flags each carry their name beside them, whole.
TEST(CarrierSetupWindow, EachSensorLampHasItsNameBesideIt)
{
    Fixture f;
    auto w = OpenActive(f);
    const std::pair<TShape *, const char *> lamps[] = {
        {w->ShapeSensorTO, "Датчик точной остановки"},
        {w->ShapeZahvat, "Датчик нахождения захватчика на носителе"},
        {w->ShapeLiftOnFloor, "Датчик наличия платформы подъёмника"},
        {w->ShapeLtIsOK, "Дальномер в порядке"},
    };
    std::vector<QRect> taken;
    for (const auto &[lamp, name] : lamps) {
        SCOPED_TRACE(name);
        // The nearest label right of the lamp, level with it.
        QLabel *caption = nullptr;
        for (QLabel *l : w->PanelSensors->findChildren<QLabel *>()) {
            if (!l->isVisible() || l->x() < lamp->geometry().right() ||
                std::abs(l->geometry().center().y() - lamp->geometry().center().y()) > lamp->height() / 2)
                continue;
            if (caption == nullptr || l->x() < caption->x())
                caption = l;
        }
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromUtf8(name));
        EXPECT_GE(caption->contentsRect().width(), caption->fontMetrics().horizontalAdvance(caption->text()));
        EXPECT_TRUE(w->PanelSensors->rect().contains(caption->geometry()));
        for (const QRect &r : taken) {
            EXPECT_FALSE(r.intersects(caption->geometry()));
            EXPECT_FALSE(r.intersects(lamp->geometry()));
        }
        taken.push_back(lamp->geometry());
        taken.push_back(caption->geometry());
    }
}

namespace
{
// The engineer's clicks on the arrow of the scroll bar that brings `target` nearer until it
// stands whole in the scroll area's view; false when no bar leads there or the bar stops
// short of it.
bool ScrollIntoView(QScrollArea *area, const QWidget *target)
{
    QWidget *view = area->viewport();
    for (int click = 0; click < 500; ++click) {
        QCoreApplication::processEvents();
        const QRect at(target->mapTo(view, QPoint(0, 0)), target->size());
        if (view->rect().contains(at))
            return true;
        const bool across = at.left() < 0 || at.right() > view->rect().right();
        QScrollBar *bar = across ? area->horizontalScrollBar() : area->verticalScrollBar();
        const bool forward = across ? at.right() > view->rect().right() : at.bottom() > view->rect().bottom();
        if (!bar->isVisible())
            return false;
        QStyleOptionSlider o;
        o.initFrom(bar);
        o.orientation = bar->orientation();
        o.minimum = bar->minimum();
        o.maximum = bar->maximum();
        o.sliderPosition = bar->sliderPosition();
        o.sliderValue = bar->value();
        o.singleStep = bar->singleStep();
        o.pageStep = bar->pageStep();
        o.subControls = QStyle::SC_All;
        const QRect arrow = bar->style()->subControlRect(
            QStyle::CC_ScrollBar, &o, forward ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine, bar);
        const int before = bar->value();
        vexa3::test::ClickOn(bar, Qt::LeftButton, {}, arrow.center());
        if (bar->value() == before)
            return false;
    }
    return false;
}
} // namespace

// Flags of stops that stand closer than a flag's width go down in rows under the ruler. In
// the window as it opens on the workstation's screen the engineer scrolls to each of them,
// far along the rail and in the lowest row alike, and clicks it to make it the current flag.
TEST(CarrierSetupWindow, TheEngineerScrollsToEveryFlagAndClicksIt)
{
    using namespace vexa3::test;
    Fixture f;
    f.prompt.PushResult(QDialog::Rejected);
    auto w = Open(f);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->CreateProfile();
    // Six stops on one spot near the end of the rail, as copies of one flag stand at first.
    std::vector<TFrameNFlag *> flags;
    for (int stop = 1; stop <= 6; ++stop) {
        TFrameNFlag *flag = w->NFlags.CreateFlag(w->PanelMain);
        flag->SetPos(1500);
        flag->SetStop(stop);
        flags.push_back(flag);
    }
    w->ArrangeFlags();
    std::set<int> rows;
    for (TFrameNFlag *flag : flags)
        rows.insert(flag->y());
    ASSERT_EQ(rows.size(), flags.size()) << "each flag in a row of its own";
    for (TFrameNFlag *flag : flags) {
        SCOPED_TRACE("stop " + std::to_string(flag->StopX) + " at " + std::to_string(flag->x()) + "," +
                     std::to_string(flag->y()) + " of a panel of " + std::to_string(w->PanelMain->width()) + "x" +
                     std::to_string(w->PanelMain->height()));
        ASSERT_TRUE(ScrollIntoView(w->ScrollMain, flag)) << "the flag cannot be scrolled into view";
        ClickOn(flag->LabelName, Qt::LeftButton);
        EXPECT_EQ(w->NFlags.GetSelected(), flag);
    }
}
