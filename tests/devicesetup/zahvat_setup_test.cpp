// The gripper set-up window: loading and saving its flags, the flag dialog from the ruler,
// undo and redo, copies, the profile boxes and a bad import file.
#include "base/ini_file.h"
#include "base/prompt.h"
#include "control/device_states.h"
#include "control/form_log.h"
#include "devicesetup/gripper/zahvat_sensors.h"
#include "devicesetup/gripper/zahvat_setup.h"
#include "devicesetup/gripper/zflag_dialogs.h"
#include "devicesetup/paint_box.h"
#include "model/setup_params.h"
#include "model/warehouse.h"
#include "support/temp_dir.h"
#include "support/user_input.h"
#include "devicesetup/window_rows.h"
#include "devicesetup/label_whole.h"
#include "support/wait_scale.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <fstream>
#include <functional>
#include <QStatusBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace
{
struct World {
    vexa3::test::TempDir dir;
    SETUP_PARAMS setup;
    WAREHOUSE wh{&setup};
    std::unique_ptr<TFastIniFile> ini;
    TScriptedPrompt prompt;
    World()
    {
        EXPECT_TRUE(wh.Build(2, 3, 1));
        for (int y = 0; y < 3; ++y)
            wh.SetStopY(y, 0, 11 + y);
        wh.LoadingStopY = 20;
        setup.UseLoading2 = false;
        setup.UseRaspak = false;
        setup.PaletaSize.y = 110;
        setup.CargoHeight = 100;
        setup.DistY1 = 150;
        setup.DistYOnNositel = 25;
        setup.DistYLoading = 600;
        ini = std::make_unique<TFastIniFile>(dir.path() + "Vexa.ini");
    }
    std::unique_ptr<TZahvatSetup> Open()
    {
        auto w = std::make_unique<TZahvatSetup>(nullptr, wh, ini.get(), nullptr);
        w->show();
        QCoreApplication::processEvents(); // the queued load
        return w;
    }
};

// Answers the flag dialog with a stop and a position.
TScriptedPrompt::Reply FlagAnswer(QString stop, QString pos, std::function<void(TFormEditZFlag &)> check = {})
{
    return [=](QDialog &d) {
        auto &f = static_cast<TFormEditZFlag &>(d);
        if (check)
            check(f);
        f.EditStop->setText(stop);
        f.EditPos->setText(pos);
        return int(QDialog::Accepted);
    };
}
} // namespace

TEST(GripperSetupWindow, FlagsFromTheRulerUndoRedoAndSaving)
{
    World w;
    w.prompt.PushResult(QDialog::Rejected); // no flags: the offer of the database is refused
    auto win = w.Open();
    ASSERT_TRUE(win->FlagsLoaded);
    ASSERT_EQ(w.prompt.History().size(), 1u);
    EXPECT_EQ(win->StatusMissing->text(), QString::fromUtf8("Осталось создать флагов : 5"));

    // A press on the ruler at 250 proposes 250 and the first missing stop.
    w.prompt.Push(FlagAnswer("0", "300", [](TFormEditZFlag &f) {
        EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Добавить флаг остановки"));
        EXPECT_EQ(f.EditPos->text(), "250");
        EXPECT_EQ(f.EditStop->text(), "0");
        EXPECT_EQ(f.ListBoxFlags->count(), 5);
    }));
    QTest::mouseClick(win->PaintBox1, Qt::LeftButton, Qt::NoModifier, QPoint(250, 10));
    ASSERT_EQ(win->ZFlags.Count(), 1);
    TFrameZFlag *f = win->ZFlags.Get(0);
    EXPECT_EQ(f->Pos, 300);
    EXPECT_EQ(win->StatusMissing->text(), QString::fromUtf8("Осталось создать флагов : 4"));

    // 300 -> 320, undo, redo, redo again.
    w.prompt.Push(FlagAnswer("0", "320"));
    win->EditFlag(f);
    EXPECT_EQ(f->Pos, 320);
    QTest::keyClick(win.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f->Pos, 300);
    QTest::keyClick(win.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f->Pos, 320);
    QTest::keyClick(win.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f->Pos, 300);

    // A copy takes both profiles of its source.
    f->PutProfile.Left.Temp.F = 42.5;
    f->GetProfile.Right.Slow.Temp = 3300;
    w.prompt.PushText("6");
    win->CopyFlag(f);
    ASSERT_EQ(win->ZFlags.Count(), 2);
    TFrameZFlag *copy = win->ZFlags.Get(1);
    EXPECT_EQ(copy->Stop, 6);
    EXPECT_EQ(copy->Pos, 300);
    EXPECT_EQ(copy->PutProfile.Left.Temp.F, 42.5);
    EXPECT_EQ(copy->GetProfile.Right.Slow.Temp, 3300);

    win->close();
    win.reset();
    EXPECT_EQ(w.ini->ReadInteger("ZahFlag", "ZahFlagCount", 0), 2);
    EXPECT_EQ(w.ini->ReadInteger("ZSetup", "Dist1", 0), 100);
    auto again = w.Open();
    ASSERT_EQ(again->ZFlags.Count(), 2);
    EXPECT_EQ(again->ZFlags.Get(1)->PutProfile.Left.Temp.F, 42.5);
}

QWidget *OnLabelStop(TFrameZFlag &f) { return f.LabelStop; }
QWidget *OnImage1(TFrameZFlag &f) { return f.Image1; }
QWidget *OnLabelPos(TFrameZFlag &f) { return f.LabelPos; }

// Each binding of a gripper flag's frame as the engineer uses it: a press through the
// window at a place on one of its components, and the items of its menu chosen with a
// click. A row is the control, the press, the answers its dialogs get and the effect.
TEST(GripperSetupWindow, FlagFrameMouseAndMenuBindings)
{
    using namespace vexa3::test;
    World w;
    w.prompt.PushResult(QDialog::Rejected); // no flags: the offer of the database is refused
    auto win = w.Open();
    win->resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get(), vexa3::test::WindowWaitMs));
    for (auto [stop, pos] : {std::pair{11, 100}, {12, 300}}) {
        TFrameZFlag *f = win->ZFlags.CreateFlag(win.get());
        f->SetPos(pos);
        f->SetStop(stop);
        f->show();
    }
    win->ArrangeFlags();
    TFrameZFlag *flag = win->ZFlags.Get(1);
    auto asked = [&]() { return w.prompt.History().empty() ? QString() : w.prompt.History().back().objectName; };
    auto shown = [&] { return win->StaticTexts[0]->isVisible() && win->StaticTexts[11]->isVisible(); };

    struct Row {
        const char *what;
        QWidget *(*control)(TFrameZFlag &);
        Qt::MouseButton button;
        const char *menuItem; // chosen in PopupMenu1 after the press, or null
        std::function<void()> answers;
        std::function<void()> effect;
    };
    const std::vector<Row> rows = {
        {"left press on the stop number selects", OnLabelStop, Qt::LeftButton, nullptr, {},
         [&] {
             EXPECT_EQ(win->ZFlags.GetSelected(), flag);
             EXPECT_TRUE(shown());
             EXPECT_TRUE(win->ButtonEditPut->isEnabled());
         }},
        {"right press on the stop number clears it, no menu", OnLabelStop, Qt::RightButton, nullptr, {},
         [&] {
             EXPECT_EQ(win->ZFlags.GetSelected(), nullptr);
             EXPECT_FALSE(shown());
         }},
        {"middle press on the stop number selects", OnLabelStop, Qt::MiddleButton, nullptr, {},
         [&] { EXPECT_EQ(win->ZFlags.GetSelected(), flag); }},
        {"left press on the picture drags", OnImage1, Qt::LeftButton, nullptr, {},
         [&] { EXPECT_EQ(flag->Pos, 300); }},
        {"left press on the position drags", OnLabelPos, Qt::LeftButton, nullptr, {},
         [&] { EXPECT_EQ(flag->Pos, 300); }},
        {"menu on the picture: Изменить...", OnImage1, Qt::RightButton, "Изменить...",
         [&] { w.prompt.PushResult(QDialog::Rejected); }, [&] { EXPECT_EQ(asked(), "FormEditZFlag"); }},
        {"menu on the position: Создать копию...", OnLabelPos, Qt::RightButton, "Создать копию...",
         [&] { w.prompt.PushText("13"); },
         [&] {
             ASSERT_EQ(win->ZFlags.Count(), 3);
             EXPECT_EQ(win->ZFlags.Get(2)->Stop, 13);
             EXPECT_EQ(win->ZFlags.Get(2)->Pos, 300);
         }},
        {"menu on the picture: Удалить", OnImage1, Qt::RightButton, "Удалить",
         [&] { w.prompt.PushResult(QDialog::Accepted); },
         [&] {
             EXPECT_EQ(asked(), "FOkDialog");
             EXPECT_EQ(win->ZFlags.Count(), 2);
             EXPECT_FALSE(win->ZFlags.Contains(flag));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(win->ZFlags.Contains(flag));
        if (row.answers)
            row.answers();
        QWidget *control = row.control(*flag);
        PressOn(control, row.button);
        const bool drags = row.button == Qt::LeftButton && row.control != OnLabelStop;
        EXPECT_EQ(flag->Dragging(), drags);
        ReleaseOn(control, row.button);
        EXPECT_FALSE(flag->Dragging());
        if (row.menuItem != nullptr) {
            ASSERT_TRUE(flag->PopupMenu1->isVisible());
            ASSERT_TRUE(ChooseInMenu(flag->PopupMenu1, QString::fromUtf8(row.menuItem)));
            QCoreApplication::processEvents();
        } else {
            EXPECT_FALSE(flag->PopupMenu1->isVisible());
        }
        row.effect();
    }
}

TEST(GripperSetupWindow, ProfileBoxesGrabAndDrop)
{
    World w;
    w.prompt.PushResult(QDialog::Rejected);
    auto win = w.Open();
    TFrameZFlag *f = win->ZFlags.CreateFlag(win.get());
    f->SetPos(300);
    f->PutProfile.Right.Temp.Pos = 140;
    f->PutProfile.Right.Slow.Pos = 40;
    win->ShowSelectedProfile();
    for (QLabel *l : win->StaticTexts)
        EXPECT_FALSE(l->isVisible());
    for (QLabel *l : win->ChainImages)
        EXPECT_FALSE(l->isVisible());
    win->SelectFlag(f);
    EXPECT_TRUE(win->StaticTexts[0]->isVisible());
    for (QLabel *l : win->ChainImages)
        EXPECT_TRUE(l->isVisible());
    EXPECT_TRUE(win->ButtonEditPut->isEnabled());
    EXPECT_TRUE(win->GrabPoint(0, 262));
    EXPECT_EQ(win->PointDragTarget, &f->PutProfile.Right.Slow.Pos);
    EXPECT_TRUE(win->GrabPoint(0, 158));
    EXPECT_EQ(win->PointDragTarget, &f->PutProfile.Right.Temp.Pos);
    EXPECT_FALSE(win->GrabPoint(0, 165));
    ASSERT_TRUE(win->GrabPoint(0, 262));
    win->DropPoint(280);
    EXPECT_EQ(f->PutProfile.Right.Slow.Pos, 20);
    ASSERT_TRUE(win->GrabPoint(0, 282));
    win->DropPoint(305);
    EXPECT_EQ(f->PutProfile.Right.Slow.Pos, 20);
    // With the mouse on the box.
    QTest::mousePress(win->Boxes[0], Qt::LeftButton, Qt::NoModifier, QPoint(282, 10));
    QTest::mouseRelease(win->Boxes[0], Qt::LeftButton, Qt::NoModifier, QPoint(250, 10));
    EXPECT_EQ(f->PutProfile.Right.Slow.Pos, 50);
    EXPECT_EQ(win->StaticTexts[1]->text().toStdString(), ProfilePointText(f->PutProfile.Right.Temp));

    // The marker stands on the grabbed point, follows the mouse with its readout and goes at
    // the drop.
    const int boxX = win->Boxes[0]->x();
    EXPECT_FALSE(win->ImageMove->isVisible());
    QTest::mousePress(win->Boxes[0], Qt::LeftButton, Qt::NoModifier, QPoint(251, 10));
    ASSERT_EQ(win->PointDragMode, 1);
    EXPECT_TRUE(win->ImageMove->isVisible());
    EXPECT_EQ(win->ImageMove->x(), boxX + 251 - 8);
    EXPECT_EQ(win->ImageMove->y(), win->Boxes[0]->y() + 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(230, 10), win->Boxes[0]->mapToGlobal(QPointF(230, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win->Boxes[0], &move);
    EXPECT_EQ(win->ImageMove->x(), boxX + 230 - 8);
    EXPECT_TRUE(win->StaticTextMove->isVisible());
    EXPECT_EQ(win->StaticTextMove->text(), QString(" 230 "));
    EXPECT_LT(win->StaticTextMove->geometry().bottom(), win->ImageMove->y());
    QTest::mouseRelease(win->Boxes[0], Qt::LeftButton, Qt::NoModifier, QPoint(230, 10));
    EXPECT_EQ(f->PutProfile.Right.Slow.Pos, 70);
    EXPECT_FALSE(win->ImageMove->isVisible());
    EXPECT_FALSE(win->StaticTextMove->isVisible());

    // The Slow point dropped before the Temp point (150 before the flag, Temp at 140) is
    // asked about: "no" puts it back, "yes" keeps it. (Stop 0 never runs this half.)
    f->SetStop(11);
    for (auto [answer, kept] : {std::pair{QDialog::Rejected, 70.0}, {QDialog::Accepted, 150.0}}) {
        const size_t asked = w.prompt.History().size();
        w.prompt.PushResult(answer);
        QTest::mousePress(win->Boxes[0], Qt::LeftButton, Qt::NoModifier, QPoint(231, 10));
        QTest::mouseRelease(win->Boxes[0], Qt::LeftButton, Qt::NoModifier, QPoint(150, 10));
        ASSERT_EQ(w.prompt.History().size(), asked + 1);
        EXPECT_EQ(w.prompt.History().back().text,
                  QString::fromUtf8("Начало основного движения стоит\nза началом торможения...\nСохранить профиль?..."));
        EXPECT_EQ(f->PutProfile.Right.Slow.Pos, kept);
    }
    // The twelve labels name their points, the window its help.
    EXPECT_EQ(win->StaticTexts[0]->toolTip(),
              QString::fromUtf8("Настройки стартовой скорости движения\rот носителя профиля \"Положить груз\""));
    EXPECT_EQ(win->StaticTexts[11]->toolTip(),
              QString::fromUtf8("Настройки скорости торможения\rк носителю профиля \"Взять груз\""));
    EXPECT_EQ(win->property("helpContext").toInt(), 1040);
    EXPECT_EQ(win->Panel1->property("helpContext").toInt(), 1100);
}

// The warehouse strip keeps each text in its row whatever the window's font: the stops
// of a place above its cargo, a loading zone's text inside its box below the cargo,
// which the box meets on the cargo's own bottom line without covering it.
TEST(GripperSetupWindow, TheStripsTextsKeepToTheirRowsWithALargeFont)
{
    World w;
    w.setup.DistYLoading = 150 + 110; // under the second place
    w.prompt.PushResult(QDialog::Rejected);
    auto win = w.Open();
    QFont big = win->font();
    big.setPixelSize(20);
    win->setFont(big);
    win->resize(1000, win->height());
    QCoreApplication::processEvents();
    const QImage strip = win->PaintBoxWh->grab().toImage();
    ASSERT_EQ(strip.height(), 93);
    const int b = 73;                           // the base line: 93 - 20
    const int zoneLeft = 50 + 260, zoneRight = zoneLeft + 110; // the zone's box, right edge exclusive
    const int cargoLeft = 50 + 150 + 110 + 5, cargoRight = cargoLeft + 100;
    // Text is red or green ink; the strip's boxes are grey or black.
    auto ink = [](QRgb c) { return std::abs(qRed(c) - qGreen(c)) > 40; };
    std::vector<QPoint> overCargo, outOfBox;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = zoneLeft; x < zoneRight; ++x) {
            if (!ink(strip.pixel(x, y)))
                continue;
            if (y >= 62 && y < b) // inside the cargo of the second place
                overCargo.push_back({x, y});
            if (y >= b - 1 && !(y > b - 1 && y < 93 - 4 - 1 && x > zoneLeft)) // the zone's text, not in its box
                outOfBox.push_back({x, y});
        }
    EXPECT_TRUE(overCargo.empty()) << "text over the cargo at " << overCargo[0].x() << "," << overCargo[0].y();
    EXPECT_TRUE(outOfBox.empty()) << "the zone's text leaves its box at " << outOfBox[0].x() << ","
                                  << outOfBox[0].y();
    // The zone's box and the cargo share the cargo's bottom line; the line above it is the
    // cargo's inside.
    for (int x = cargoLeft + 1; x < cargoRight - 1; ++x) {
        EXPECT_EQ(strip.pixel(x, b - 1), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(strip.pixel(x, b - 2), qRgb(216, 216, 216)) << x;
    }
    EXPECT_EQ(strip.pixel(cargoLeft, b - 5), qRgb(0, 0, 0)); // the cargo's left edge
}

TEST(GripperSetupWindow, MenusSensorWindowAndExchangeLog)
{
    World w;
    w.prompt.PushResult(QDialog::Rejected);
    auto win = w.Open();
    // Each item in its menu, with its key.
    const struct {
        const char *name, *menu;
        int key;
    } items[] = {
        {"mLt3Calib", "Файл", Qt::Key_F5},    {"mSensors", "Вид", Qt::Key_F6},
        {"mQ", "Вид", Qt::Key_F7},            {"mVelocity", "Вид", Qt::Key_F8},
        {"mResetCount", "Вид", 0},            {"mVer", "Вид", 0},
        {"mDrumGraph", "Вид", 0},             {"mStopOperation", "Действие", 0},
        {"mReadDrumPorog", "Действие", 0},    {"mReadDrumCnt", "Действие", 0},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(item.name);
        QAction *a = win->findChild<QAction *>(item.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), item.key == 0 ? QKeySequence() : QKeySequence(item.key));
        ASSERT_FALSE(a->associatedObjects().isEmpty());
        bool inMenu = false;
        for (QObject *o : a->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(o); m != nullptr && m->title() == QString::fromUtf8(item.menu))
                inMenu = true;
        EXPECT_TRUE(inMenu);
    }

    // The sensor window is made once and shown again after it was hidden.
    QAction *sensors = win->findChild<QAction *>("mSensors");
    sensors->trigger();
    ASSERT_FALSE(FormZahInputs.isNull());
    TFormZahInputs *first = FormZahInputs;
    EXPECT_TRUE(first->isVisible());
    first->hide();
    sensors->trigger();
    EXPECT_EQ(FormZahInputs.data(), first);
    EXPECT_TRUE(first->isVisible());

    // The control panel's pop-up shows the exchange log.
    ASSERT_EQ(win->Panel1->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(win->Panel1->actions().contains(win->pmShowLog));
    win->pmShowLog->trigger();
    ASSERT_NE(FormLog, nullptr);
    EXPECT_TRUE(FormLog->isVisible());
    FormLog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FormLog, nullptr);
}

TEST(GripperSetupWindow, BadImportFileKeepsTheFlags)
{
    World w;
    w.prompt.PushResult(QDialog::Rejected);
    auto win = w.Open();
    TFrameZFlag *f = win->ZFlags.CreateFlag(win.get());
    f->SetStop(3);
    const std::string name = w.dir.path() + "bad.zflag";
    std::ofstream(name) << "[Other]\nA=1\n";
    w.prompt.PushResult(QDialog::Accepted); // yes, replace the flags
    w.prompt.PushResult(QDialog::Accepted); // the error box
    win->ImportFromFile(QString::fromStdString(name));
    ASSERT_EQ(win->ZFlags.Count(), 1);
    EXPECT_EQ(win->ZFlags.Get(0)->Stop, 3);
    ASSERT_GE(w.prompt.History().size(), 3u);
    EXPECT_NE(w.prompt.History().back().text.indexOf(QString::fromUtf8("нет флагов")), -1);

    // A good file replaces them.
    const std::string good = w.dir.path() + "good.zflag";
    TFrameZFlag *g = win->ZFlags.CreateFlag(win.get());
    g->SetStop(4);
    win->ExportToFile(QString::fromStdString(good));
    win->ZFlags.Delete(1);
    w.prompt.PushResult(QDialog::Accepted);
    win->ImportFromFile(QString::fromStdString(good));
    ASSERT_EQ(win->ZFlags.Count(), 2);
    EXPECT_EQ(win->ZFlags.Get(1)->Stop, 4);
}

TEST(GripperSetupWindow, ExtraSettingsGoIntoTheControlThreadsRecordOnOkOnly)
{
    World w;
    GRIPPER_STATE gripper;
    TZahvatSetup win(nullptr, w.wh, w.ini.get(), &gripper);
    w.prompt.Push([](QDialog &d) {
        auto &f = static_cast<TFormZAdd &>(d);
        EXPECT_EQ(f.UpDownZMax->value(), 10000);
        f.UpDownZMin->setValue(100);
        return int(QDialog::Rejected);
    });
    win.OpenExtraSettings();
    EXPECT_EQ(gripper.ZatagMin, 0);
    w.prompt.Push([](QDialog &d) {
        auto &f = static_cast<TFormZAdd &>(d);
        f.UpDownZMin->setValue(100);
        f.UpDownDrumSm->setValue(0);
        return int(QDialog::Accepted);
    });
    win.OpenExtraSettings();
    EXPECT_EQ(gripper.ZatagMin, 100);
    EXPECT_EQ(gripper.DrumPorogValueSm, 0);
    EXPECT_EQ(gripper.ZatagMax, 10000);
    EXPECT_TRUE(FormZAdd.isNull());
}

// The gripper window's create-all wizard, its flag and file menu items and the two profile
// editors, as the engineer uses them: each menu opened with a click and its item clicked,
// each window it opens filled in with keys and closed with its button. A row is the control
// and its effect on the window.
TEST(GripperSetupWindow, WizardFilesAndProfileEditorsAsUsed)
{
    using namespace vexa3::test;
    using namespace devicesetuptest;
    World w;
    w.prompt.PushResult(QDialog::Rejected); // no flags: the offer of the database is refused
    auto win = w.Open();
    win->resize(1200, 700);
    win->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get(), vexa3::test::WindowWaitMs));
    const QString file = QString::fromStdString(w.dir.path() + "flags.zflag");
    win->ChooseExportFile = [&] { return file; };
    win->ChooseImportFile = [&] { return file; };
    auto menu = [&](QStringList path) { return MenuItem(win->MainMenu1, path); };
    auto answer = [&](TScriptedPrompt::Reply reply) { return [&w, reply] { w.prompt.Push(reply); }; };
    auto yes = [&] { w.prompt.PushResult(QDialog::Accepted); };
    auto asked = [&](const char *caption) {
        return [&, caption] {
            return !w.prompt.History().empty() && w.prompt.History().back().caption == QString::fromUtf8(caption);
        };
    };
    // The stops and positions of the flags, in their order.
    auto flags = [&](std::vector<std::pair<int, int>> expected) {
        return [&, expected] {
            if (win->ZFlags.Count() != int(expected.size()))
                return false;
            for (size_t i = 0; i < expected.size(); ++i)
                if (win->ZFlags.Get(int(i))->Stop != expected[i].first || win->ZFlags.Get(int(i))->Pos != expected[i].second)
                    return false;
            return true;
        };
    };
    const std::vector<std::pair<int, int>> planned{{0, 25}, {11, 160}, {12, 270}, {13, 380}, {20, 600}};
    QString editorFlag;
    // The editor answered with its button; the flag number it showed is kept.
    auto editor = [&](const char *button) {
        return answer([&, button](QDialog &d) {
            if (auto *l = d.findChild<QLabel *>("LabelFlag"))
                editorFlag = l->text();
            return Answered({}, button)(d);
        });
    };
    MOTION_PROFILE putBefore;
    RunControlRows(
        {
            // The wizard with the first place's reading typed.
            {"Файл / Создать все флаги...",
             Steps({answer(Answered({{"EditFirst", "160"}}, "ButtonOk")), menu({"Файл", "&Создать все флаги..."})}),
             nullptr, Holds(flags(planned))},
            {"Файл / Файл / Экспорт флагов в файл...", menu({"Файл", "&Файл", "Экспорт флагов в файл..."}), nullptr,
             Holds([&] { return QFileInfo(file).size() > 0; })},
            {"Файл / Удалить все флаги", Steps({yes, menu({"Файл", "&Удалить все флаги"})}), nullptr,
             Holds([&] { return asked("Внимание")() && win->ZFlags.Count() == 0; })},
            {"Файл / Файл / Импорт флагов из файла...", menu({"Файл", "&Файл", "Импорт флагов из файла..."}), nullptr,
             Holds(flags(planned))},
            {"Файл / Создать флаг остановки..., cancelled",
             Steps({answer(Answered({}, "ButtonCancel")), menu({"Файл", "Создать ф&лаг остановки..."})}), nullptr,
             Holds([&] { return asked("Добавить флаг остановки")() && win->ZFlags.Count() == 5; })},
            // A flag picked with a click on its stop number, then its two editors.
            {"flag 12 picked", [&] { ClickOn(win->ZFlags.Get(2)->LabelStop, Qt::LeftButton); }, nullptr,
             Holds([&] {
                 putBefore = win->ZFlags.Get(2)->PutProfile;
                 return win->ZFlags.GetSelected() == win->ZFlags.Get(2) && win->ButtonEditPut->isEnabled();
             })},
            {"button Редактор of ПОЛОЖИТЬ ГРУЗ, cancelled", Steps({editor("ButtonCancel"), ButtonClick(win->ButtonEditPut)}),
             nullptr, Holds([&] {
                 return asked("Профиль движения захватчика \"ПОЛОЖИТЬ ГРУЗ\"")() &&
                        editorFlag == QString::fromUtf8("Флаг: 12");
             })},
            {"button Редактор of ВЗЯТЬ ГРУЗ, OK", Steps({editor("ButtonOk"), ButtonClick(win->ButtonEditGet)}), nullptr,
             Holds([&] {
                 const MOTION_PROFILE &put = win->ZFlags.Get(2)->PutProfile;
                 return asked("Профиль движения захватчика \"ВЗЯТЬ ГРУЗ\"")() &&
                        editorFlag == QString::fromUtf8("Флаг: 12") && put.Right.Slow.Pos == putBefore.Right.Slow.Pos &&
                        win->StaticTexts[0]->isVisible();
             })},
            {"Вид / Показывать панель ошибки", menu({"Вид", "Показывать панель ошибки"}), nullptr,
             Holds([&] { return !win->mShowPanelError->isChecked(); })},
        },
        [] { return true; }, [](const char *) { return 0; });
    EXPECT_EQ(w.prompt.Pending(), 0);
}

// Under the profile boxes the sensor panel stands right over the control panel (the hidden
// error panel takes no room), and a window made as tall as a 1366 x 768 screen allows opens
// no band over them.
TEST(GripperSetupWindow, ThePanelsStackUpFromTheControlPanelWithNoBandOverThem)
{
    World world;
    auto w = world.Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    ASSERT_TRUE(w->PanelSensors->isVisible());
    ASSERT_FALSE(w->PanelError->isVisible());
    EXPECT_EQ(w->PanelSensors->geometry().bottom() + 1, w->Panel1->geometry().top());
    // The empty band between the lowest control over the panels and the first panel.
    auto band = [&] {
        int lowest = 0;
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() && c->y() < w->PanelSensors->y() && c != w->PanelSensors && c != w->Panel1 &&
                c != w->PanelError && !qobject_cast<QStatusBar *>(c))
                lowest = std::max(lowest, c->geometry().bottom() + 1);
        return w->PanelSensors->y() - lowest;
    };
    const int designBand = band();
    // No more than the room the point readouts (shown with a selected flag) take under the
    // lowest box: 23 + 18 px with a few to spare.
    EXPECT_LE(designBand, 30) << "an empty band over the panels";
    w->resize(w->width(), 768 - 32);
    QCoreApplication::processEvents();
    EXPECT_LE(band(), designBand);
    EXPECT_EQ(w->PanelSensors->geometry().bottom() + 1, w->Panel1->geometry().top());
}

// A selected flag's twelve point readouts show their texts whole, the unit of the time among
// them, at the widest values a point takes (100,0 % and seconds with two decimals).
TEST(GripperSetupWindow, ThePointReadoutsOfASelectedFlagShowTheirUnits)
{
    World w;
    w.prompt.PushResult(QDialog::Rejected);
    auto win = w.Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win.get(), vexa3::test::WindowWaitMs));
    TFrameZFlag *f = win->ZFlags.CreateFlag(win.get());
    f->SetPos(300);
    for (MOTION_PROFILE *p : {&f->PutProfile, &f->GetProfile})
        for (PROFILE_HALF *h : {&p->Right, &p->Left})
            for (PROFILE_POINT *point : {&h->Start, &h->Temp, &h->Slow}) {
                point->F = 100.0;
                point->Temp = 2000;
            }
    win->SelectFlag(f);
    QCoreApplication::processEvents();
    for (QLabel *l : win->StaticTexts) {
        EXPECT_EQ(l->text(), QString::fromUtf8(" 100,0 % 2,00 c ")) << l->objectName().toStdString();
        EXPECT_TRUE(devicesetuptest::ShownWhole(l)) << l->objectName().toStdString();
    }
    // Side by side in their box, none over the next.
    for (QLabel *a : win->StaticTexts)
        for (QLabel *b : win->StaticTexts)
            if (a != b)
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " over " << b->objectName().toStdString();
}
