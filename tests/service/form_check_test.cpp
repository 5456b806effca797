// The revision window: a take from an empty-looking loading zone numbers it first and runs on
// the simulator, followed through the thread's second listeners, which go with the window; the
// stop keys act only while an operation runs; the import of a `.wh` file is refused while busy
// and for a file of another size or a damaged one, and otherwise replaces every place's cargo.

#include "base/ini_file.h"
#include "base/prompt.h"
#include "cargo_sim_fixture.h"
#include "devicesetup/window_rows.h"
#include "operations/cargo_requests.h"
#include "operations/views/form_wh_editor.h"
#include "operations/views/frame_hist_floor.h"
#include "operations/views/visual_history.h"
#include "service/revision/form_check.h"
#include "revision_rig.h"
#include "support/context_menu_input.h"
#include "support/wait_scale.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace cargotest;
using namespace revisiontest;

namespace
{

class RevisionE2E : public CargoSimTest
{
protected:
    void SetUp() override { SetUpRig("127.0.79."); }
};

int SnapshotFiles(const std::string &folder)
{
    int n = 0;
    QDirIterator it(QString::fromStdString(folder), {"*.his"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

} // namespace

TEST_F(RevisionE2E, TakeFromAnEmptyLookingLoadingZoneNumbersItFirst)
{
    PlannerScope scope(&P());
    const int number = M().NextFreeCargoNumber();
    OnLoadingZone(number);
    auto w = std::make_unique<TFormCheck>(nullptr, HostOf(M(), S(), T(), P()));
    w->show();
    EXPECT_TRUE(w->ListenersInstalled());
    EXPECT_TRUE(w->SelectedPos.IsLoading1()); // the cursor starts on the active loading zone
    w->ButtonGetClick();
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), number);
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    EXPECT_EQ(M().Gripper.Cargo.Number.Load(), number);
    EXPECT_EQ(M().Loading1.Cargo.Number.Load(), 0);
    EXPECT_NE(w->LabelMsg->text(), "---");
    bool moved = false;
    for (int i = 0; i < w->ListBox1->count(); ++i)
        moved = moved || w->ListBox1->item(i)->text().contains(QString::fromUtf8("ИЗМЕНЕНИЕ: "));
    EXPECT_TRUE(moved);
    ExpectAgreement("take");

    // Closed, the window is no listener any more; the thread's next operation runs without it.
    w->reject();
    EXPECT_FALSE(T().Events.OnCheckStatus);
    EXPECT_FALSE(T().Events.OnCheckCargoChanged);
    const int lines = w->ListBox1->count();
    const QString label = w->LabelMsg->text();
    ASSERT_TRUE(P().StartSingleOperation(CARGO_OPERATION(CARGO_OPERATION::PutCargo, WHPOS(0, 0, 0))));
    ASSERT_TRUE(WaitEnded(2));
    EXPECT_EQ(M().GetCargoNumberAt(0, 0, 0), number);
    EXPECT_EQ(w->ListBox1->count(), lines);
    EXPECT_EQ(w->LabelMsg->text(), label);
    ExpectAgreement("put");
}

// "Сообщения" shows the message list; while it is empty it says what it will hold, and an
// operation started from the window is its first line.
TEST_F(RevisionE2E, TheMessageListSaysWhyItIsEmptyUntilAnOperationStarts)
{
    PlannerScope scope(&P());
    auto w = std::make_unique<TFormCheck>(nullptr, HostOf(M(), S(), T(), P()));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    EXPECT_FALSE(w->ListBox1->isVisible());
    QTest::mouseClick(w->ButtonShowListBox1, Qt::LeftButton);
    ASSERT_TRUE(w->ListBox1->isVisible());
    EXPECT_EQ(w->ListBox1->count(), 0);
    EXPECT_TRUE(w->LabelListEmpty->isVisible());
    EXPECT_TRUE(w->LabelListEmpty->text().startsWith(QString::fromUtf8("Сообщений пока нет")));
    QTest::mouseClick(w->ButtonInit, Qt::LeftButton);
    ASSERT_GE(w->ListBox1->count(), 1);
    EXPECT_TRUE(w->ListBox1->item(0)->text().endsWith(QString::fromUtf8(" Начало инициализации")));
    EXPECT_FALSE(w->LabelListEmpty->isVisible());
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(host.ended, std::vector<bool>{true});
    QTest::mouseClick(w->ButtonShowListBox1, Qt::LeftButton);
    EXPECT_FALSE(w->ListBox1->isVisible());
    w->reject();
}

// The controls stand still while the window's status texts come and go: "Не инициализирован"
// going with a double click, "Выполняется операция" and the thread's texts during a take
// from the loading zone started with a click (the machinery at its real speed, so that the
// take lasts for several of the window's ticks); the window keeps its width.
TEST_F(RevisionE2E, TheControlsStandStillAsTheStatusTextsComeAndGo)
{
    PlannerScope scope(&P());
    OnLoadingZone(M().NextFreeCargoNumber());
    M().Initialised = false;
    S().Confirmation = true;
    auto w = std::make_unique<TFormCheck>(nullptr, HostOf(M(), S(), T(), P()));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), vexa3::test::WindowWaitMs));
    ASSERT_TRUE(w->ImageNoInit->isVisible());
    QCoreApplication::processEvents();
    auto places = [&] {
        std::map<std::string, QRect> out;
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isVisible())
                out[b->objectName().toStdString()] = QRect(b->mapTo(w.get(), QPoint(0, 0)), b->size());
        return out;
    };
    const auto before = places();
    const int width = w->width();
    auto expectStill = [&](const char *when) {
        QCoreApplication::processEvents();
        EXPECT_EQ(w->width(), width) << when;
        const auto now = places();
        for (const auto &[name, r] : before) {
            ASSERT_EQ(now.count(name), 1u) << when << ": " << name;
            EXPECT_EQ(now.at(name), r) << when << ": " << name << " moved";
        }
    };
    prompt->PushResult(QDialog::Accepted); // "Отменить автоматическую инициализацию склада?"
    QTest::mouseDClick(w->ImageNoInit, Qt::LeftButton);
    ASSERT_TRUE(ServeUntil([&] { return !w->ImageNoInit->isVisible(); }, 5000));
    expectStill("the warehouse initialised");
    const QString first = w->LabelMsg->text();
    sim->SetSpeed(1);
    QTest::mouseClick(w->ButtonGet, Qt::LeftButton);
    ASSERT_TRUE(ServeUntil([&] { return w->ImageOperationInProgress->isVisible(); }, 5000));
    ASSERT_TRUE(ServeUntil([&] { return w->LabelMsg->text() != first; }, 5000));
    expectStill("an operation running");
    sim->SetSpeed(SimSpeed);
    ASSERT_TRUE(WaitEnded());
    ASSERT_TRUE(ServeUntil([&] { return !w->ImageOperationInProgress->isVisible(); }, 5000));
    expectStill("the operation ended");
    w->reject();
}

namespace
{
struct Offline {
    HeadlessPlanner h;
    PlannerScope scope{h.planner.get()};
    TScriptedPrompt prompt;
    std::vector<std::string> changed;
    std::unique_ptr<TFormCheck> w;
    QString file;
    Offline()
    {
        TFormCheckHost host;
        host.Model = &h.M();
        host.Setup = &h.S();
        host.Thread = [this] { return &h.T(); };
        host.CargoChanged = [this](PALETA *p, const CARGO_OPERATION &) {
            changed.push_back(std::to_string(p->Cargo.Number.Load()));
        };
        host.ChooseFile = [this](bool) { return file; };
        w = std::make_unique<TFormCheck>(nullptr, host);
    }
    std::string Path(const char *name) const { return h.folder.dir.path() + name; }
    // A `.wh` file of that model's cargo.
    void Write(WAREHOUSE &m, const std::string &path)
    {
        TFastIniFile f(path, true);
        m.SaveCargo(f);
        ASSERT_TRUE(f.Save());
        f.SetModified(false);
    }
};
} // namespace

TEST(RevisionWindow, StopKeysActOnlyWhileAnOperationRuns)
{
    Offline o;
    QTest::keyClick(o.w->EditCargo, Qt::Key_A);
    EXPECT_FALSE(o.h.T().StopRequest);
    ASSERT_TRUE(o.h.M().Stack.Push(CARGO_OPERATION(CARGO_OPERATION::GripperInit)));
    QTest::keyClick(o.w->EditCargo, Qt::Key_7);
    EXPECT_TRUE(o.h.T().StopRequest);
    EXPECT_EQ(o.w->EditCargo->text(), "a"); // the stop key went no further
}

TEST(RevisionWindow, PutNumberIgnoresInvalidNumbers)
{
    Offline o;
    o.h.Place(WHPOS(0, 0, 0), 5);
    for (const char *typed : {"0", "100000", "5", "abc"}) {
        o.w->EditCargo->setText(typed);
        o.w->ButtonPutNumClick();
        EXPECT_TRUE(o.h.M().Stack.IsEmpty()) << typed;
    }
    EXPECT_TRUE(o.prompt.History().empty());
}

// "Привезти на погрузку" without a number (none typed, or no digits) says what is
// missing and starts nothing.
TEST(RevisionWindow, BringWithoutANumberSaysWhatIsMissing)
{
    Offline o;
    o.h.Place(WHPOS(0, 0, 0), 5);
    for (const char *typed : {"", "abc"}) {
        o.w->EditCargo->setText(QString::fromUtf8(typed));
        const size_t asked = o.prompt.History().size();
        QTest::mouseClick(o.w->ButtonGetNum, Qt::LeftButton);
        ASSERT_EQ(o.prompt.History().size(), asked + 1) << typed;
        EXPECT_EQ(o.prompt.History().back().objectName, "MessageForm");
        EXPECT_EQ(o.prompt.History().back().caption, QString::fromUtf8("Внимание"));
        EXPECT_EQ(o.prompt.History().back().text,
                  QString::fromUtf8("Не указан номер груза.\nВведите номер в поле \"Номер:\"..."));
        EXPECT_TRUE(o.h.M().Stack.IsEmpty()) << typed;
    }
}

TEST(RevisionWindow, ImportReplacesTheCargoOnlyFromAWholeFileOfTheSameSize)
{
    Offline o;
    const std::string folder = o.h.folder.dir.path();
    // A file of the same size with one pallet elsewhere.
    WAREHOUSE other(o.h.M());
    other.ClearCargo();
    other.GetPlace(WHPOS(1, 2, 2))->SetCargo(77, 10);
    o.Write(other, o.Path("good.wh"));
    // One of another size, and a damaged one (a row missing).
    WAREHOUSE bigger(&o.h.S());
    bigger.Build(3, 3, 3);
    o.Write(bigger, o.Path("bigger.wh"));
    o.Write(other, o.Path("damaged.wh"));
    {
        TFastIniFile f(o.Path("damaged.wh"));
        f.EraseSection("Row0_1");
        ASSERT_TRUE(f.Save());
    }
    o.h.Place(WHPOS(0, 0, 0), 5);

    // Cancelled dialog, refused question: nothing, no snapshot.
    o.file.clear();
    o.w->mImportWhClick();
    o.file = QString::fromStdString(o.Path("good.wh"));
    o.prompt.PushResult(QDialog::Rejected);
    o.w->mImportWhClick();
    EXPECT_EQ(SnapshotFiles(folder), 0);

    for (const char *bad : {"bigger.wh", "damaged.wh"}) {
        o.file = QString::fromStdString(o.Path(bad));
        o.prompt.PushResult(QDialog::Accepted);
        o.w->mImportWhClick();
        EXPECT_EQ(o.h.M().GetCargoNumberAt(0, 0, 0), 5) << bad;
        EXPECT_EQ(SnapshotFiles(folder), 0) << bad;
    }
    EXPECT_TRUE(o.changed.empty());

    // While an operation runs the import is refused before anything is asked.
    ASSERT_TRUE(o.h.M().Stack.Push(CARGO_OPERATION(CARGO_OPERATION::GripperInit)));
    const size_t asked = o.prompt.History().size();
    o.file = QString::fromStdString(o.Path("good.wh"));
    o.w->mImportWhClick();
    ASSERT_EQ(o.prompt.History().size(), asked + 1);
    EXPECT_EQ(o.prompt.History().back().text,
              QString::fromUtf8("Дождитесь завершения\nгрузовой операции..."));
    o.h.M().Stack.Reset();

    o.prompt.PushResult(QDialog::Accepted);
    o.w->mImportWhClick();
    EXPECT_EQ(o.h.M().GetCargoNumberAt(0, 0, 0), 0);
    EXPECT_EQ(o.h.M().GetCargoNumberAt(1, 2, 2), 77);
    EXPECT_EQ(static_cast<int>(o.changed.size()), o.h.M().PlaceCount());
    EXPECT_EQ(SnapshotFiles(folder), 2); // before and after
}

// The revision window's controls that start no movement, as the engineer works them: the
// loading zone, the cargo box, the messages and their pop-up menu, the menu, the busy
// refusals and the stop, the no-initialisation picture; then each way to close.
TEST(RevisionWindow, EveryControlThatMovesNothingAsTheEngineerWorksIt)
{
    using devicesetuptest::ControlRow;
    Offline o;
    TFormCheck &w = *o.w;
    o.h.S().UseLoading2 = true;
    o.h.S().Confirmation = true;
    o.h.M().Initialised = false;
    o.file = QString::fromStdString(o.Path("revision.wh"));
    w.resize(1100, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    auto *bar = w.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    const auto click = [](QAbstractButton *b) {
        return [b] {
            const bool radio = qobject_cast<QRadioButton *>(b) != nullptr || qobject_cast<QCheckBox *>(b) != nullptr;
            QTest::mouseClick(b, Qt::LeftButton, {}, radio ? QPoint(8, b->height() / 2) : b->rect().center());
        };
    };
    const auto selected = [&w](WHPOS want) {
        return [&w, want](int) {
            WHPOS p;
            return w.GetSelectedPosition(p) && p == want;
        };
    };
    const auto busy = [&o](std::function<void()> act) {
        return [&o, act] {
            ASSERT_TRUE(o.h.M().Stack.Push(CARGO_OPERATION(CARGO_OPERATION::GripperInit)));
            act();
            o.h.M().Stack.Reset();
        };
    };
    const std::vector<ControlRow> rows = {
        {"Зона погрузки", click(w.ButtonLoading), nullptr, selected(WHPOS(-1, -1, 0))},
        {"Погрузка 2", click(w.RadioLoading2), nullptr,
         [&](int) { return o.h.M().UseLoadingPaleta2 && selected(WHPOS(-1, -4, 0))(0); }},
        {"Погрузка 1", click(w.RadioLoading1), nullptr,
         [&](int) { return !o.h.M().UseLoadingPaleta2 && selected(WHPOS(-1, -1, 0))(0); }},
        {"Новый", click(w.ButtonGetFree), nullptr,
         [&](int) { return w.EditCargo->text() == QString::number(o.h.M().NextFreeCargoNumber()); }},
        {"Оперативный", click(w.CheckBoxOperative), nullptr, [&](int) { return w.CheckBoxOperative->isChecked(); }},
        {"Новый, оперативный", click(w.ButtonGetFree), nullptr,
         [&](int) { return w.EditCargo->text() == QString::number(o.h.M().NextFreeOperativeCargoNumber()); }},
        {"Сообщения", click(w.ButtonShowListBox1), nullptr, [&](int) { return w.ListBox1->isVisible(); }},
        {"Очистить",
         [&] {
             w.AddMessage("x");
             ASSERT_TRUE(vexa3::test::RightClickChoose(w.ListBox1->viewport(), QString::fromUtf8("Очистить"), QPoint(10, 10)));
         },
         nullptr, [&](int) { return w.ListBox1->count() == 0; }},
        {"Сообщения again", click(w.ButtonShowListBox1), nullptr, [&](int) { return !w.ListBox1->isVisible(); }},
        {"Файл / Экспорт склада...", devicesetuptest::MenuItem(bar, {"Файл", "Экспорт склада..."}), nullptr,
         [&](int) { return QFileInfo::exists(o.file); }},
        {"Файл / Редактор склада...", devicesetuptest::MenuItem(bar, {"Файл", "Редактор склада..."}), nullptr,
         [](int) {
             const bool shown = FormWhEditor && FormWhEditor->isVisible();
             delete FormWhEditor.data();
             return shown;
         }},
        {"Инициализация while busy", busy(click(w.ButtonInit)), nullptr,
         [&](int) {
             return !o.prompt.History().empty() &&
                    o.prompt.History().back().text == QString::fromUtf8("Дождитесь завершения\nгрузовой операции...");
         }},
        {"Остановить while busy", busy(click(w.ButtonStop)), nullptr, [&](int) { return o.h.T().StopRequest.Load(); }},
        {"double click on the no-initialisation picture",
         [&] {
             o.h.T().StopRequest = false;
             ASSERT_TRUE(QTest::qWaitFor([&] { return w.ImageNoInit->isVisible(); }, 5000));
             o.prompt.PushResult(QDialog::Accepted);
             QTest::mouseClick(w.ImageNoInit, Qt::LeftButton);
             QTest::mouseDClick(w.ImageNoInit, Qt::LeftButton);
         },
         nullptr, [&](int) { return o.h.M().Initialised.Load(); }},
        {"Закрыть", click(w.ButtonOk), nullptr, [&](int) { return !w.isVisible(); }},
    };
    devicesetuptest::RunControlRows(rows, [] { return true; }, [](const char *) { return 0; });
}

// The revision window's controls that move the machinery, as the engineer works them on the
// simulator: a place picked with a click in the floor view, then a take, a put, the gripper's
// return, a pallet brought to the loading zone and stored by its number, the reorder, and the
// import of a `.wh` file through the menu. Each row's effect is where the simulator holds the
// pallets afterwards; nothing its oracle flags may happen.
TEST_F(RevisionE2E, EveryControlThatMovesTheMachineryAsTheEngineerWorksIt)
{
    using ctlsim::PlaceKey;
    using devicesetuptest::ControlRow;
    PlannerScope scope(&P());
    S().UseOperative = true;
    S().Confirmation = false;
    M().Initialised = true;
    OnLoadingZone(55);
    QString chosen;
    TFormCheckHost h = HostOf(M(), S(), T(), P());
    h.ChooseFile = [&chosen](bool) { return chosen; };
    TFormCheck w(nullptr, h);
    w.resize(1100, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    auto *bar = w.findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    const PlaceKey zone{0, LoadingStopX, LoadingStopY};

    size_t ended = 0;
    // The operation the row started ended well, and the window left the focus on "Остановить".
    const auto endedWell = [&] {
        ++ended;
        return WaitEnded(ended) && host.ended.size() == ended && host.ended.back() &&
               QApplication::focusWidget() == w.ButtonStop;
    };
    const auto click = [](QWidget *b) { return [b] { vexa3::test::ClickOn(b, Qt::LeftButton); }; };
    const auto pick = [&](WHPOS pos) {
        return [&, pos] {
            TFrameHistFloor *floor = w.View->Frame(pos.z);
            ASSERT_NE(floor, nullptr);
            ASSERT_EQ(floor->Floor(), pos.z);
            vexa3::test::ClickOn(floor->PaintBox1, Qt::LeftButton, {},
                                 CellMiddle(*floor, pos, S().LeftVersion));
            WHPOS got;
            ASSERT_TRUE(w.GetSelectedPosition(got));
            ASSERT_EQ(got, pos);
        };
    };
    const auto type = [&](const char *text) {
        return [&, text] {
            vexa3::test::ClickOn(w.EditCargo, Qt::LeftButton);
            QTest::keyClick(w.EditCargo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w.EditCargo, QString::fromUtf8(text));
        };
    };
    const auto on = [&](int number, PlaceKey where) { return sim->PalletAt(where) == number; };
    const auto gripperHolds = [&](int number) { return sim->GripperPallet() == number; };
    // The number stands on a place of the grid whose gripper stop is stopY.
    const auto storedAt = [&](int number, int stopY) {
        PlaceKey where;
        bool onGripper = true;
        return sim->FindPallet(number, &where, &onGripper) && !onGripper && where != zone &&
               where.stopY == stopY;
    };

    // A `.wh` file with pallet 77 at row 1, place 1, floor 2 and nothing else; the simulator
    // holds it there too, as the revision found it.
    const std::string file = folder.dir.path() + "revision.wh";
    {
        WAREHOUSE other(M());
        other.ClearCargo();
        other.GetPlace(WHPOS(1, 1, 2))->SetCargo(77, 0);
        TFastIniFile f(file, true);
        other.SaveCargo(f);
        ASSERT_TRUE(f.Save());
        f.SetModified(false);
    }

    const std::vector<ControlRow> rows = {
        {"Зона погрузки, Взять груз: the pallet standing there gets 55 and is taken",
         devicesetuptest::Steps({click(w.ButtonLoading), click(w.ButtonGet)}), nullptr,
         [&](int) { return endedWell() && gripperHolds(55) && on(0, zone); }},
        {"a click on row 1, place 3, floor 2, Положить груз",
         devicesetuptest::Steps({pick(WHPOS(0, 2, 1)), click(w.ButtonPut)}), nullptr,
         [&](int) {
             return endedWell() && gripperHolds(0) && on(55, PlaceKey{1, 1, 3});
         }},
        {"the same place, Взять груз", devicesetuptest::Steps({pick(WHPOS(0, 2, 1)), click(w.ButtonGet)}),
         nullptr,
         [&](int) {
             return endedWell() && gripperHolds(55) && on(0, PlaceKey{1, 1, 3});
         }},
        {"row 2, place 3, floor 1, Положить груз",
         devicesetuptest::Steps({pick(WHPOS(1, 2, 0)), click(w.ButtonPut)}), nullptr,
         [&](int) {
             return endedWell() && gripperHolds(0) && on(55, PlaceKey{0, 2, 3});
         }},
        {"Возврат захватчика: the gripper left out comes home",
         devicesetuptest::Steps({[&] { sim->SetGripperPosition(120); }, click(w.ButtonBack)}), nullptr,
         [&](int) { return endedWell() && sim->Gripper().home && sim->Gripper().positionCm < 40; }},
        {"55, Привезти на погрузку", devicesetuptest::Steps({type("55"), click(w.ButtonGetNum)}), nullptr,
         [&](int) {
             return endedWell() && on(55, zone) && on(0, PlaceKey{0, 2, 3});
         }},
        {"55, Положить на склад: stored behind the operative zone",
         devicesetuptest::Steps({type("55"), click(w.ButtonPutNum)}), nullptr,
         [&](int) { return endedWell() && on(0, zone) && storedAt(55, 3); }},
        {"Упорядочить: an ordinary pallet in the operative zone goes behind it",
         devicesetuptest::Steps({[&] { Place(WHPOS(1, 0, 0), 60); }, click(w.sButtonReorder)}), nullptr,
         [&](int) {
             return endedWell() && on(0, PlaceKey{0, 2, 1}) && storedAt(60, 3);
         }},
    };
    devicesetuptest::RunControlRows(
        rows, [&] { return T().Ready && !P().OperationRunning(); }, [](const char *) { return 0; });
    ExpectAgreement("after the operations");

    // The import: the file chosen, the question answered with a click on its OK; every row
    // of wms.cargo follows, and the model agrees with the simulator once the simulator holds
    // what the file says.
    for (const auto &[where, number] : sim->Pallets())
        sim->RemovePallet(where);
    sim->PutPallet(PlaceKey{2, 2, 2}, 77);
    chosen = QString::fromStdString(file);
    prompt->PushClick("sBitBtnOk");
    devicesetuptest::MenuItem(bar, {"Файл", "Импорт склада..."})();
    EXPECT_EQ(prompt->Pending(), 0);
    EXPECT_EQ(Sql("select string_agg(x || ',' || y || ',' || z || '=' || cargonumber, ';') from wms.cargo "
                  "where index >= 0 and cargonumber <> 0"),
              "1,1,2=77");
    EXPECT_EQ(M().GetCargoNumberAt(1, 1, 2), 77);
    ExpectAgreement("after the import");
    w.reject();
}
