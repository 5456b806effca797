#include "operations/ex_wizard_describe.h"
#include "wizard_fixture.h"

using namespace vexa3::test;

class WizardDescribe : public WizardDbTest
{
protected:
    std::string Describe(const std::string &code) { return DescribeBarcode(&db, &q, code); }
    TPgQuery q{&db, "Q_Temp"};
};

TEST_F(WizardDescribe, ItemsUnitsAndNothing)
{
    // Item 2 lies in two cabinets: the type header stands once, above the first unit's boxes.
    EXPECT_EQ(Describe("4600000000022"),
              "Найдено НП: Гайка М12|НП размещена:|  Шкаф (Крепёж-1)|     Ящик 2|          "
              "Секция 1 = 900 шт.|     Ящик 1|          Секция 1 = 500 шт.");
    // A part of the code is enough, and a label's leading zeros are part of the number.
    EXPECT_EQ(Describe("000000084")
                  .rfind("Найдено НП: Мотор-редуктор 0,37|НП размещена:|  Контейнер (Приводы-1)", 0),
              0u);
    // A storage unit: its sections with items, empty sections left out; the remark when there is one.
    EXPECT_EQ(Describe("2000000000039"),
              "Наименование ЕХ: Электрика-1|Тип ЕХ: Шкаф|Тип хранения ЕХ: Зона хранения|"
              "В ЕХ размещены:|  Ящик 1|      Секция 1 : Датчик M18 = 60 шт.|  Ящик 2|"
              "      Секция 1 : Реле 24В = 200 шт.");
    EXPECT_EQ(
        Describe("2000000000053").rfind("Наименование ЕХ: Крепёж-2|Тип ЕХ: Шкаф|Примеч. ЕХ: резерв|", 0), 0u);
    EXPECT_EQ(Describe("9999999999999"), "Ничего не найдено.");
    // Wildcards typed by the operator are plain characters.
    EXPECT_EQ(Describe("46%15"), "Ничего не найдено.");
}

TEST_F(WizardDescribe, FailedSearch)
{
    ASSERT_TRUE(TestDb().Exec("ALTER TABLE wms.details RENAME TO details_old"));
    EXPECT_EQ(Describe("4600000000015"), "Ошибка поиска скан-кода");
    EXPECT_EQ(DescribeBarcode(nullptr, nullptr, "1"), "Ошибка поиска скан-кода");
}
