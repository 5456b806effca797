// The live view's menus as the operator works them: a right click on the loading zone and its
// cargo items, a right click beside the places and every item of the view menu, and the
// control strip's menu. A row is one item and its effect on the model, the view or a box.
#include "base/prompt.h"
#include "devicesetup/window_rows.h"
#include "main_window_fixture.h"
#include "mainwindow/frame_floor.h"
#include "mainwindow/visual_warehouse.h"
#include "model/warehouse.h"
#include "support/context_menu_input.h"
#include "support/form_log_shown.h"
#include "support/wait_scale.h"

#include <QAction>
#include <QFrame>
#include <QTest>
#include <gtest/gtest.h>

using namespace mainwindowtest;
using vexa3::test::PgContent;
using vexa3::test::PgDatabaseTest;

namespace
{

class PlaceMenuRows : public PgDatabaseTest
{
protected:
    PgContent Content() const override { return PgContent::Schema; }
    MainRig rig;
};

// The ground floor's frame of the view.
TFrameFloor *GroundFloor(TVisualWareHouse &view)
{
    for (int i = 0; i < view.FrameCount(); ++i)
        if (view.Frame(i) != nullptr && view.Frame(i)->Floor() == 0)
            return view.Frame(i);
    return nullptr;
}

} // namespace

TEST_F(PlaceMenuRows, EveryItemAsTheOperatorChoosesIt)
{
    rig.WriteIni(DatabaseSection(Params()) + BaseSetup(true));
    TVexa3Main &w = rig.Open();
    ASSERT_TRUE(w.Started());
    w.resize(1200, 800);
    w.show();
    w.ShowWarehouseView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, vexa3::test::WindowWaitMs));
    ASSERT_NE(w.VisualWareHouse, nullptr);
    TVisualWareHouse &view = *w.VisualWareHouse;
    ASSERT_NE(GroundFloor(view), nullptr);
    // The layouts make new frames: the ground floor's is looked up at each click.
    const auto ground = [&view] { return GroundFloor(view)->PaintBox1; };
    // The view menu opens beside the places of any floor shown ("Этаж тележки" shows only
    // the carrier's, which need not be known yet).
    const auto anyFloor = [&view] {
        TFrameFloor *f = GroundFloor(view);
        return (f != nullptr ? f : view.Frame(0))->PaintBox1;
    };
    PALETA &zone = WareHouse.Loading1;
    const QPoint zoneAt(ScaleDown(zone.GetViewX()), ScaleDown(zone.GetViewY()));
    const QPoint beside(3, 3); // no place there
    TScriptedPrompt prompt;

    using devicesetuptest::ControlRow;
    const auto onZone = [&](const char *item) {
        return [&, item] {
            ASSERT_TRUE(vexa3::test::RightClickChoose(ground(), QString::fromUtf8(item), zoneAt));
        };
    };
    const auto viewMenu = [&](QStringList path) {
        return [&, path] { ASSERT_NE(view.Frame(0), nullptr);
            ASSERT_TRUE(vexa3::test::RightClickChoose(anyFloor(), path, beside)); };
    };
    const auto zoneHolds = [&](int number) { return [&, number](int) { return zone.Cargo.Number == number; }; };
    const auto layout = [&](int type, QAction *ticked) {
        return [&, type, ticked](int) { return view.Type == type && ticked->isChecked(); };
    };
    const auto option = [](bool &value, bool want) { return [&value, want](int) { return value == want; }; };
    const std::vector<ControlRow> rows = {
        // Nothing anywhere: the first free number.
        {"Есть груз", onZone("Есть груз"), nullptr,
         [&](int) {
             return zone.Cargo.Number == 1 && !rig.questions.empty() &&
                    rig.questions.back().Text.find("Действительно добавить груз №1") == 0;
         }},
        {"Нет груза", onZone("Нет груза"), nullptr, zoneHolds(0)},
        {"Есть груз номер...",
         [&] {
             prompt.PushText("7");
             onZone("Есть груз номер...")();
         },
         nullptr, zoneHolds(7)},
        {"Просмотр / Все этажи (два в ряду)", viewMenu({"Просмотр", "Все этажи (два в ряду)"}), nullptr,
         layout(2, w.pmFloorAll2)},
        {"Просмотр / Этаж тележки", viewMenu({"Просмотр", "Этаж тележки"}), nullptr, layout(1, w.pmFloorCur)},
        {"Просмотр / Все этажи (один ряд)", viewMenu({"Просмотр", "Все этажи (один ряд)"}), nullptr,
         layout(0, w.pmFloorAll)},
        {"Цветовая схема / Схема 3", viewMenu({"Цветовая схема", "Схема 3"}), nullptr, [&](int) { return view.Schema == 2 && w.pmVisualSchema[2]->isChecked(); }},
        {"Цветовая схема / Схема 1", viewMenu({"Цветовая схема", "Схема 1"}), nullptr,
         [&](int) { return view.Schema == 0 && w.pmVisualSchema[0]->isChecked(); }},
        {"Показывать флаги остановок", viewMenu({"Показывать флаги остановок"}), nullptr, option(view.ShowFlags, false)},
        {"Градиентная заливка", viewMenu({"Градиентная заливка"}), nullptr, option(view.Gradient, false)},
        {"Рамка", viewMenu({"Рамка"}), nullptr, option(view.Ramka, false)},
        {"Плавное движение тележки", viewMenu({"Плавное движение тележки"}), nullptr, option(view.Aproximate, true)},
        {"Рамка again", viewMenu({"Рамка"}), nullptr, option(view.Ramka, true)},
        {"Показать протокол обмена",
         [&] { ASSERT_TRUE(vexa3::test::RightClickChoose(w.sPanelWareHouseCtrl, QString::fromUtf8("Показать протокол обмена"))); },
         nullptr, [](int) { return vexa3::test::FormLogShownThenClosed(); }},
        {"Вернуть на склад",
         [&] {
             zone.SetCargoNumber(0);
             ASSERT_TRUE(vexa3::test::RightClickChoose(w.sPanelWareHouseCtrl, QString::fromUtf8("Вернуть на склад")));
         },
         nullptr,
         [&](int) {
             return !rig.errors.empty() &&
                    rig.errors.back().Text == "Невозможно положить на склад...\nОтсутствует палета в зоне погрузки..";
         }},
    };
    devicesetuptest::RunControlRows(rows, [] { return true; }, [](const char *) { return 0; });
}
