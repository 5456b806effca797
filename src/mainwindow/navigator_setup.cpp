#include "mainwindow/navigator_setup.h"

#include "operations/db_navigator.h"

#include <QToolButton>

namespace
{

// ---- Whose grid is on screen: one switch per navigator. A page turns its own on
// when it places the grid the navigator serves.

// 1: orders (the orders page, "Наряды").
constexpr bool kOrdersGrid = true;

// 2: order lines of the orders journal (the orders page, "Наряды").
constexpr bool kOrderLinesJournalGrid = true;

// 3: order lines of the order being made (the orders page, "Создать новую операцию").
constexpr bool kOrderLinesGrid = true;

// 4: the queue lines (the orders page).
constexpr bool kQueueLinesGrid = true;

// 5: user groups (the groups frame brings its grid).
constexpr bool kGroupsGrid = true;

// 6: restrictions of a group (the groups frame brings its grid).
constexpr bool kGroupRestrictionsGrid = true;

// 7: users (the user card brings its grid).
constexpr bool kUsersGrid = true;

// 8: storage units (the storage units page).
constexpr bool kStorageUnitsGrid = true;

// 9: sections (the storage units page, "Структура ЕХ").
constexpr bool kSectionsGrid = true;

// 10: nomenclature items (the nomenclature page).
constexpr bool kNomenclatureGrid = true;

// ---- The instances' hints (add, delete, confirm, refresh; empty: none given),
// hidden buttons, and the field that names a record in the delete question.
struct Setup {
    bool gridOnScreen;
    const char *hints[4];
    bool hideAdd;
    bool hideConfirm;
    const char *nameField;
};

const Setup kSetups[10] = {
    {kOrdersGrid, {"", "", "", ""}, true, false, "orders_num"},
    {kOrderLinesJournalGrid, {"Добавить НП в наряд", "", "", ""}, true, false, "order_list_details_name"},
    {kOrderLinesGrid,
     {"", "Убрать задание из наряда", "Подтвердить задание в наряде", ""},
     true,
     false,
     "order_list_details_name"},
    {kQueueLinesGrid,
     {"", "Удалить задание из очереди комплектации", "", ""},
     true,
     true,
     "queue_details_name"},
    {kGroupsGrid, {"", "", "", ""}, false, false, "users_group_name"},
    {kGroupRestrictionsGrid,
     {"Добавить запрещенный раздел", "Удалить запрещенный раздел",
      "Подтвердить изменение запрещенного раздела", "Обновить данные по запрещенному разделу"},
     false,
     false,
     "users_group_taboo_compcaption"},
    {kUsersGrid,
     {"Добавить пользователя", "Удалить пользователя", "Изменить данные пользователя",
      "Обновить данные по пользователям"},
     false,
     false,
     "users_name"},
    {kStorageUnitsGrid,
     {"Добавить единицу хранения", "Удалить единицу хранения", "Подтвердить изменение  единицы хранения",
      "Обновить данные по  единицам хранения"},
     false,
     false,
     "exes_short_name"},
    {kSectionsGrid,
     {"Добавить секцию", "Удалить секцию", "Подтвердить изменение секции", "Обновить данные по секциям"},
     false,
     false,
     "sections_num"},
    {kNomenclatureGrid,
     {"Добавить НП", "Удалить НП", "Подтвердить изменение НП", "Обновить данные по НП"},
     false,
     false,
     "details_name"},
};

} // namespace

bool NavigatorGridOnScreen(int n)
{
    return n >= 1 && n <= 10 && kSetups[n - 1].gridOnScreen;
}

void ApplyNavigatorSetup(TDBNavigatoor &navigator, int n)
{
    if (n < 1 || n > 10)
        return;
    const Setup &s = kSetups[n - 1];
    for (int b = 0; b < 4; ++b)
        if (*s.hints[b])
            navigator.Button(5 + b)->setToolTip(QString::fromUtf8(s.hints[b]));
    if (s.hideAdd)
        navigator.Button(5)->hide();
    if (s.hideConfirm)
        navigator.Button(7)->hide();
    navigator.SetNameField(s.nameField);
    if (!s.gridOnScreen) {
        navigator.SetDataSource(nullptr);
        navigator.hide();
    }
}
