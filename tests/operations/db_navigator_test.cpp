/*
 * Clicks the navigator's buttons with simulated mouse clicks on an open PostgreSQL table and
 * checks the outcome twice: in the dataset's state and rows, and in what the server returns
 * through TestDb(). The fixture chains database, table, data source and navigator, so a click acts
 * on whatever table the current source names. The last two tests leave the buttons alone and check
 * the grid model and the card widgets, which read and edit the same kind of dataset through its
 * current row.
 */
#include "operations/dataset_model.h"
#include "operations/db_navigator.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vexa3::test;

class Navigator : public PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so it
        // has to be looked for here before the tables are opened.
        if (IsSkipped() || HasFailure())
            return;
        db.SetParams(Params());
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(exes.Open());
        nav.SetDataSource(&source);
    }
    // The click is delivered before the call returns, so a test can check the result on its next
    // line.
    void Press(int n) { QTest::mouseClick(nav.Button(n), Qt::LeftButton); }

    DbReportRecorder rec;
    // Declared in order of dependence: the table takes the database, the source takes the table.
    // Destruction runs in reverse, so the navigator goes first and the database outlives its
    // table.
    TPgDatabase db;
    TPgTable exes{&db, "Exes", "wms", "exes"};
    TPgDataSource source{"Exes_Source", &exes};
    TDBNavigatoor nav;
};

TEST_F(Navigator, AddStoresAnEmptyRowAtOnce)
{
    nav.show();
    Press(5);
    EXPECT_EQ(exes.State(), DsState::Browse);
    EXPECT_EQ(exes.RecordCount(), 7);
    EXPECT_EQ(TestDb().Value("select count(*) from wms.exes"), "7");
    // The test enters no key, so a non-null one shows that the add itself brought it into the
    // current row.
    EXPECT_FALSE(exes.FieldByName("exes_id").IsNull());
}

TEST_F(Navigator, DeleteAsksAndNoKeepsTheRow)
{
    nav.show();
    QString asked;
    bool answer = false;
    // The handler reads answer by reference, so the same one says No to the first click and, once
    // the variable is changed, Yes to the second.
    nav.Confirm = [&](QWidget *, const QString &text, const QString &caption) {
        asked = caption + "|" + text;
        return answer;
    };
    // The delete takes the current row, so the row is chosen first.
    exes.Locate("exes_id", "6");
    Press(6);
    EXPECT_EQ(asked, "Подтвердите удаление|Внимание! Действительно удалить запись?");
    EXPECT_EQ(exes.RecordCount(), 6);
    answer = true;
    Press(6);
    EXPECT_EQ(exes.RecordCount(), 5);
    EXPECT_EQ(TestDb().Value("select count(*) from wms.exes where exes_id = 6"), "0");
}

TEST_F(Navigator, FailedAddIsReportedWithTheTableName)
{
    TPgTable orders(&db, "Orders", "wms", "orders");
    ASSERT_TRUE(orders.Open());
    TPgDataSource src("Orders_Source", &orders);
    nav.SetDataSource(&src);
    nav.show();
    Press(5);
    ASSERT_EQ(rec.Boxes.size(), 1u);
    // rfind with position 0 tests for a prefix; the wording after the line break is left open.
    EXPECT_EQ(rec.Boxes[0].Text.rfind("Ошибка добавления записи в таблицу Orders\n", 0), 0u);
    EXPECT_EQ(orders.State(), DsState::Insert); // left as the failed post left it
}

TEST_F(Navigator, MovesAndRefreshAndNothingWithoutSource)
{
    nav.show();
    // Showing the parent leaves hidden any child that was hidden explicitly, so the move buttons
    // are shown one by one.
    for (int i = 1; i <= 4; ++i)
        nav.Button(i)->show();
    // RecNo counts from 0: the last of six rows is 5, the one before it 4, the first 0.
    Press(4);
    EXPECT_EQ(exes.RecNo(), 5);
    Press(2);
    EXPECT_EQ(exes.RecNo(), 4);
    Press(1);
    EXPECT_EQ(exes.RecNo(), 0);
    // This row goes in past the dataset, which learns of it through the refresh: six rows become
    // seven.
    ASSERT_TRUE(TestDb().Exec("insert into wms.exes (exes_name) values ('новая')"));
    Press(8);
    EXPECT_EQ(exes.RecordCount(), 7);

    TDBNavigatoor idle;
    idle.show();
    QTest::mouseClick(idle.Button(5), Qt::LeftButton); // no data source: nothing happens
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(Navigator, GridShowsRussianNumbersAndStoresTypedOnes)
{
    TPgTable details(&db, "Details", "wms", "details");
    ASSERT_TRUE(details.Open());
    DataSetModel model(&details, {{"details_short_name", "Наименование"}, {"details_weight", "Вес"}});
    QTableView view;
    BindTableView(&view, &model);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Вес");
    EXPECT_EQ(model.index(0, 1).data().toString(), "0,08");
    EXPECT_EQ(model.index(7, 1).data().toString(), "14,5");
    // Editing a cell makes its row the current one. The typed decimal comma is understood as a
    // number, and the value reaches the server with Post, as 1.25.
    ASSERT_TRUE(model.setData(model.index(1, 1), "1,25", Qt::EditRole));
    EXPECT_EQ(details.RecNo(), 1);
    ASSERT_TRUE(details.Post());
    EXPECT_EQ(TestDb().Value("select details_weight from wms.details where details_id = 2"), "1.25");
    // A click on a title sorts on the client; the view follows the current row.
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(model.index(0, 0).data().toString(), "Мотор-редуктор 0,37");
    // Sorting can move the current row to another number, so the view is compared with RecNo and
    // not with a fixed row.
    EXPECT_EQ(view.currentIndex().row(), details.RecNo());
}

TEST_F(Navigator, CardWidgetsAndLookupFollowTheCurrentRow)
{
    TPgTable types(&db, "Exes_Types", "wms", "exes_types");
    ASSERT_TRUE(types.Open());
    QLineEdit name;
    QLabel barcode;
    DataWidgetBinder binder(&exes);
    binder.Bind(&name, "exes_short_name");
    binder.Bind(&barcode, "exes_barcode");
    DbLookupComboBox type;
    type.Bind(&exes, "exes_type", &types, "exes_types_name");
    ASSERT_EQ(type.count(), 2);

    exes.Locate("exes_id", "2");
    EXPECT_EQ(name.text(), "Подшипники-1");
    EXPECT_EQ(barcode.text(), "2000000000022");
    EXPECT_EQ(type.currentText(), "Контейнер");

    QTest::keyClicks(&name, "!"); // typing edits the row
    EXPECT_EQ(exes.State(), DsState::Edit);
    EXPECT_EQ(exes.FieldByName("exes_short_name").AsString(), "Подшипники-1!");
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the test emits it by
    // hand to have the choice written to the row.
    type.setCurrentIndex(0);
    emit type.activated(0);
    EXPECT_EQ(exes.FieldByName("exes_type").AsString(), "Шкаф");
    ASSERT_TRUE(exes.Post());
    EXPECT_EQ(TestDb().Value("select exes_type || '/' || exes_short_name from wms.exes where exes_id = 2"),
              "Шкаф/Подшипники-1!");
    exes.Locate("exes_id", "3");
    EXPECT_EQ(name.text(), "Электрика-1");
}
