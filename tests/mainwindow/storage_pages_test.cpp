// The storage-unit and nomenclature pages in the main window on a demo database:
// their navigators and hooks, the guarded grid cells, title sorting, typed look-up
// values, the type look-up's question and the placement through the place chooser.

#include "main_window_fixture.h"
#include "mainwindow/page_blank_moves.h"
#include "mainwindow/page_controls.h"
#include "mainwindow/page_nomenclature.h"
#include "mainwindow/page_storage_units.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"
#include "support/wait_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace
{

// Opens the main window on a PostgreSQL demo database and works the storage-unit and nomenclature
// pages through their widgets, hooks and datasets. SetUp opens the window before the test body
// runs. The bodies reach the window and its pages through the rig and the datasets through the
// global DataModule1, and check results in the datasets, in the database by separate SQL, and in
// the errors and questions the rig collected. The two pages are linked: a placement found on one
// moves the current record and the front tab of the other. Dataset positions and the global
// SetupParams are shared state, so the order of the lines within a test matters.
class StoragePagesTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the window would be opened with no database behind it.
        if (IsSkipped() || HasFailure())
            return;
        // The ini file carries the database connection parameters, so it has to exist before
        // Open().
        rig.WriteIni(BaseSetup() + DatabaseSection(Params()));
        rig.Open();
        // A fatal failure in SetUp keeps the test body from running, which is why W(), Units() and
        // Items() dereference their pointers without a check.
        ASSERT_TRUE(rig.window->Started());
        ASSERT_NE(W().StorageUnitsPage, nullptr);
        ASSERT_NE(W().NomenclaturePage, nullptr);
    }
    TVexa3Main &W() { return *rig.window; }
    TStorageUnitsPage &Units() { return *W().StorageUnitsPage; }
    TNomenclaturePage &Items() { return *W().NomenclaturePage; }
    TDataModule1 &Dm() { return *DataModule1; }
    // The view's model index of a dataset field in the current row.
    QModelIndex Cell(QTableView *grid, int column)
    {
        // RecNo() goes in as the row unchanged, so grid rows and record numbers count alike. The
        // casts need a grid whose model is the DataSetModel itself; a proxy model in between would
        // make them undefined behaviour.
        return grid->model()->index(static_cast<DataSetModel *>(grid->model())->DataSet()->RecNo(), column);
    }
    // Typed text as key events carrying it (the test's key table knows Latin letters only).
    static void TypeText(QWidget *w, const QString &text)
    {
        // A line edit inserts the text of the event whatever its key code, so Cyrillic works too.
        // sendEvent delivers at once and takes no ownership, so the event may live on the stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
    // A group typed into the box and stored with Enter: the item's record is posted.
    void TypeGroupAndEnter(TDbDropDownCombo *group, const char *text)
    {
        group->lineEdit()->setFocus();
        // With everything selected the typed text replaces the old group instead of being added to
        // it.
        group->lineEdit()->selectAll();
        TypeText(group->lineEdit(), QString::fromUtf8(text));
        // Typing alone has to put the item's record into editing, and Enter has to end that. The
        // assertion leaves only this helper when it fails; the calling test goes on.
        ASSERT_TRUE(Dm().Details->Editing());
        QTest::keyClick(group->lineEdit(), Qt::Key_Return);
        EXPECT_FALSE(Dm().Details->Editing());
    }
    // What the header reports for a click on a column title.
    void ClickTitle(QTableView *grid, int column) { emit grid->horizontalHeader()->sectionClicked(column); }

    // Owns the window and keeps the errors and questions it raised; its answer is the reply a
    // question gets.
    MainRig rig;
};

// SetHooks replaces a page's whole set of hooks, and the page shows or hides the matching buttons
// at once. The test goes from the window's own hooks to none and then to a partial set.
TEST_F(StoragePagesTest, NavigatorsSitOnTheirPagesAndHookButtonsShowOnlyWithTheirHooks)
{
    EXPECT_TRUE(W().sTabSheet2->isAncestorOf(W().Navigators[7]));
    EXPECT_TRUE(W().sTabSheet1->isAncestorOf(W().Navigators[8]));
    EXPECT_TRUE(W().sTabSheet3->isAncestorOf(W().Navigators[9]));
    EXPECT_EQ(W().Navigators[7]->DataSet(), Dm().Exes);
    // In the navigators button 5 adds a record, 7 confirms the changes and 8 refreshes the data.
    EXPECT_EQ(W().Navigators[7]->Button(5)->toolTip(), QString::fromUtf8("Добавить единицу хранения"));
    EXPECT_EQ(W().Navigators[8]->Button(8)->toolTip(), QString::fromUtf8("Обновить данные по секциям"));
    EXPECT_EQ(W().Navigators[9]->Button(7)->toolTip(), QString::fromUtf8("Подтвердить изменение НП"));
    EXPECT_EQ(W().sPageControl2->widget(0), Units().sTabSheet5);

    // The main window wires every hook; without them the buttons wait.
    EXPECT_FALSE(Units().sBitBtn10->isHidden());
    Units().SetHooks({});
    Items().SetHooks({});
    // isHidden() reads the button's own state, so it also tells something on a tab that is not in
    // front, where isVisible() is false for every button.
    EXPECT_TRUE(Units().sBitBtn10->isHidden());
    EXPECT_TRUE(Items().sButton1->isHidden());
    EXPECT_TRUE(Items().sBitBtnPrintBar->isHidden());
    // Unit 6 has a type, a category and no pallet: the buttons wait for their actions.
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "6"));
    EXPECT_TRUE(Units().sBitBtnGetCargoNumber->isHidden());

    std::vector<std::pair<int64_t, QString>> labels;
    int assigned = 0;
    TStorageUnitsHooks h;
    // The hooks refer to the locals above, so they may be called only while this body runs.
    h.PrintLabel = [&](int64_t b, const QString &t) { labels.push_back({b, t}); };
    h.GetCargoNumber = [&] { ++assigned; };
    Units().SetHooks(h);
    // The members are filled by position: the place chooser first, then the label printer, the
    // last two left empty.
    Items().SetHooks({[](bool, int &) { return false; }, h.PrintLabel, {}, {}});
    EXPECT_FALSE(Units().sBitBtn10->isHidden());
    EXPECT_FALSE(Items().sButton1->isHidden());
    EXPECT_FALSE(Units().sBitBtnGetCargoNumber->isHidden());
    // The unit qualifies for both pallet-number buttons, but only GetCargoNumber was set, so the
    // loading one stays hidden.
    EXPECT_TRUE(Units().sBitBtnGetCargoNumberLoading->isHidden());
    Units().sBitBtn10->click();
    Units().sBitBtnGetCargoNumber->click();
    ASSERT_EQ(labels.size(), 1u);
    // The number has thirteen digits and does not fit 32 bits, hence the int64_t in the hook. The
    // text beside it is the unit's short name.
    EXPECT_EQ(labels[0].first, 2000000000060);
    EXPECT_EQ(labels[0].second, QString::fromUtf8("Пустой-1"));
    EXPECT_EQ(assigned, 1);
    // A unit on a pallet hides them.
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "3"));
    // SetHooks was not called again: the move to another record is enough for the page to decide
    // about the buttons anew.
    EXPECT_TRUE(Units().sBitBtnGetCargoNumber->isHidden());
}

// The check sits in the model's setData: a refused value gives false and one error message, and
// leaves both the cell and the dataset's state as they were.
TEST_F(StoragePagesTest, AGuardedCellRefusesAndKeepsItsValue)
{
    // Four items of 10 kg (40 kg) in a section of at most 45 kg: unit 4, box 3, item 8.
    ASSERT_TRUE(TestDb().Exec("update wms.details set details_weight = 10 where details_id = 8"));
    // The count limit is raised to 10 so that only the weight can refuse: 5 items pass the count,
    // but 5 x 10 = 50 kg is over 45.
    ASSERT_TRUE(
        TestDb().Exec("update wms.sections set sections_max_weight = 45, sections_details_max_quantity = 10 "
                      "where sections_details_id = 8"));
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "4"));
    // Boxes follow the current unit and sections the current box, so the unit has to be located
    // first. boxes_int_num runs one behind the box's title: 2 is box 3.
    ASSERT_TRUE(Dm().Boxes->Locate("boxes_int_num", "2"));
    ASSERT_EQ(Dm().Sections->FieldByName("sections_weight").AsString(), "40");
    QTableView *grid = Units().DBGridEh5;
    const QModelIndex quantity = Cell(grid, 5);

    EXPECT_FALSE(grid->model()->setData(quantity, "5", Qt::EditRole));
    ASSERT_EQ(rig.errors.size(), 1u);
    // The same text serves both limits of a section, its count and, as here, its weight.
    EXPECT_EQ(rig.errors[0].Text, "Превышено максимальное число\n НП в секции!\n\nПерераспределите НП...");
    EXPECT_EQ(rig.errors[0].Caption, "Ошибка");
    EXPECT_EQ(quantity.data().toString(), "4");
    EXPECT_FALSE(Dm().Sections->Editing());

    // Three fit; Enter in the grid stores them.
    EXPECT_TRUE(grid->model()->setData(quantity, "3", Qt::EditRole));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(Dm().Sections->Editing());
    // Read from the database and not from the grid: the weight there has followed the quantity, 3
    // x 10 = 30.
    EXPECT_EQ(
        TestDb().Value("select sections_details_quantity || ',' || sections_weight from wms.sections where "
                       "sections_details_id = 8"),
        "3,30");

    // The box's maximum: equal to its weight is taken, below it is not.
    QTableView *boxes = Units().DBGridEh6;
    // The section now weighs 30 kg, so 29,5 is too little and 30 just enough. Were the box still
    // taken at its former 40 kg, 30 would be refused as well.
    EXPECT_FALSE(boxes->model()->setData(Cell(boxes, 1), "29,5", Qt::EditRole));
    EXPECT_EQ(rig.errors.back().Text,
              "В ящике содержится больший вес НП!\n\nВведено некорректное значение...");
    EXPECT_TRUE(boxes->model()->setData(Cell(boxes, 1), "30", Qt::EditRole));
    EXPECT_TRUE(Dm().Boxes->Post());
    // Still the two refusals: neither the accepted values nor the posts reported anything.
    EXPECT_EQ(rig.errors.size(), 2u);
}

// The first click on a title sorts ascending and each further click on it turns the order round;
// there is no third, unsorted state.
TEST_F(StoragePagesTest, TitleClicksSortAscendingThenDescending)
{
    QTableView *grid = Items().DBGridEh3;
    TPgQuery *list = Dm().Q_Dir_Det_4;
    // Both lambdas read a row by its number, so they look at the list's ends without moving the
    // current record.
    auto first = [&] {
        return list->Field(list->FieldIndex("details_short_name"), 0).AsQString().toStdString();
    };
    auto last = [&] {
        return list->Field(list->FieldIndex("details_short_name"), list->RecordCount() - 1)
            .AsQString()
            .toStdString();
    };
    ClickTitle(grid, 2);
    EXPECT_EQ(list->SortField(), "details_short_name");
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(first(), "Болт М12х60");
    EXPECT_EQ(last(), "Ремень SPZ-1250");
    ClickTitle(grid, 2);
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(first(), "Ремень SPZ-1250");
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    ClickTitle(grid, 2);
    EXPECT_TRUE(list->SortAscending());

    // The filter "12" keeps three items.
    QTest::keyClicks(Items().sEdit4, "12");
    // The filter works as the text is typed, without Enter; the button below clears it and brings
    // back all eight items.
    EXPECT_EQ(list->RecordCount(), 3);
    QTest::mouseClick(Items().sButton2, Qt::LeftButton);
    EXPECT_EQ(list->RecordCount(), 8);
}

TEST_F(StoragePagesTest, ATypedGroupIsStoredAndJoinsTheList)
{
    ASSERT_TRUE(Dm().Q_Dir_Det_4->Locate("details_id", "5"));
    TDbDropDownCombo *group = Items().DBComboBoxDetailsGroup;
    // The group has to be unknown beforehand, or finding it in the list later would prove nothing.
    EXPECT_EQ(group->findText(QString::fromUtf8("Муфты")), -1);
    TypeGroupAndEnter(group, "Муфты");
    EXPECT_EQ(TestDb().Value("select details_group from wms.details where details_id = 5"), "Муфты");
    EXPECT_GE(group->findText(QString::fromUtf8("Муфты")), 0);
    EXPECT_EQ(group->currentText(), QString::fromUtf8("Муфты"));
    // The item is edited in Details while the list is a query of its own, so the new group has to
    // reach that query too.
    EXPECT_EQ(Dm().Q_Dir_Det_4->FieldByName("details_group").AsString(), "Муфты");

    // Enter in the short name with an empty full name gives it the short name.
    ASSERT_TRUE(TestDb().Exec("update wms.details set details_name = '' where details_id = 5"));
    // The SQL update went past the dataset; without the refresh the record would still hold the
    // old full name and Enter would have no empty name to fill.
    Dm().Details->Refresh();
    // This box edits the short name, whatever its own name suggests. The added sign makes the
    // copied text differ from the old short name.
    TypeText(Items().DBEditDetailsName, "!");
    QTest::keyClick(Items().DBEditDetailsName, Qt::Key_Return);
    EXPECT_EQ(TestDb().Value("select details_name from wms.details where details_id = 5"),
              "Ремень SPZ-1250!");
}

TEST_F(StoragePagesTest, ATypedUnitAsksBeforeItsTypeListOpens)
{
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "6"));
    rig.answer = false;
    // Called directly in place of a click on the arrow. With the answer "no" the unit has to keep
    // its four boxes.
    Units().DBComboBoxTypeEx->showPopup();
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0].Caption, "Подтвердите изменение типа ЕХ");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.boxes where boxes_exes_id = 6"), "4");
    // A unit holding stock is refused outright.
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "1"));
    Units().DBComboBoxTypeEx->showPopup();
    // The stock is checked before the question is asked: the count stays at one and an error comes
    // instead.
    EXPECT_EQ(rig.questions.size(), 1u);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Text, "В ЕХ находятся НП!\nСмена типа ЕХ невозможна...");
}

TEST_F(StoragePagesTest, PlacementThroughTheChooserFindsTheUnitOnThePallet)
{
    std::vector<bool> asked;
    // The hook reads this variable at each call, so the test changes the chooser's reply between
    // clicks: 56 is a pallet with a unit, 99 one without, and 0 makes the hook return false, as on
    // cancel.
    int offer = 56;
    TNomenclatureHooks h;
    h.SelectLocation = [&](bool operative, int &cargo) {
        asked.push_back(operative);
        cargo = offer;
        return offer != 0;
    };
    Items().SetHooks(h);
    ASSERT_TRUE(Dm().Q_Dir_Det_4->Locate("details_id", "5"));
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "6"));
    Items().sButton1->click();
    ASSERT_EQ(asked, std::vector<bool>{false});
    // Unit 6 was current before the click, so arriving at unit 4 shows that the pallet's number
    // was looked up.
    EXPECT_EQ(Dm().Exes->FieldByName("exes_id").AsString(), "4");
    // The item's barcode lands in the filter of the units page, which leaves just that item in its
    // list.
    EXPECT_EQ(Units().sEdit5->text(), "4600000000053");
    EXPECT_EQ(Dm().Q_Dir_det_3->RecordCount(), 1);
    EXPECT_EQ(Dm().Q_Dir_det_3->FieldByName("details_id").AsString(), "5");
    EXPECT_EQ(W().PageControl1->currentWidget(), W().sTabSheet2);
    EXPECT_EQ(W().sPageControl2->currentWidget(), W().sTabSheet1);
    EXPECT_TRUE(rig.errors.empty());

    // No unit on the chosen pallet: said, and the current unit stays.
    offer = 99;
    Items().sButton1->click();
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].Text, "Для паллеты №99\nне найдена единица хранения...");
    EXPECT_EQ(Dm().Exes->FieldByName("exes_id").AsString(), "4");

    // Cancelled: nothing moves.
    offer = 0;
    // Emptied first, so that text written by a cancelled choice would show.
    Units().sEdit5->clear();
    Items().sButton1->click();
    EXPECT_TRUE(Units().sEdit5->text().isEmpty());

    // The item's placement row leads to its unit, box and section.
    ASSERT_TRUE(Dm().Exes->Locate("exes_id", "6"));
    ASSERT_TRUE(Dm().Q_Dir_Det_4->Locate("details_id", "7"));
    ASSERT_EQ(Dm().Q_Sections->RecordCount(), 1);
    // The handler works on the current placement row. The single row asserted above makes it clear
    // which one that is.
    Items().DBGridEh4DblClick();
    EXPECT_EQ(Dm().Exes->FieldByName("exes_id").AsString(), "3");
    EXPECT_EQ(Dm().Boxes->FieldByName("boxes_int_num").AsString(), "1");
    EXPECT_EQ(Dm().Sections->FieldByName("sections_details_id").AsString(), "7");
    // ... and the section back to its item.
    Items().sEdit4->setText("Болт");
    Units().DBGridEh5DblClick();
    // "Болт" hides item 7 from the list, so the handler has to drop the filter before it can make
    // the item current.
    EXPECT_TRUE(Items().sEdit4->text().isEmpty());
    EXPECT_EQ(Dm().Q_Dir_Det_4->FieldByName("details_id").AsString(), "7");
    EXPECT_EQ(Dm().Details->FieldByName("details_id").AsString(), "7");
    EXPECT_EQ(W().PageControl1->currentWidget(), W().sTabSheet3);
}

// The page has no hooks of its own here: its print and place buttons reach those given to the
// nomenclature page.
TEST_F(StoragePagesTest, TheBlankMovesPageServesTheItemCardAsTheNomenclaturePageDoes)
{
    std::vector<std::pair<int64_t, QString>> labels;
    std::vector<bool> asked;
    TNomenclatureHooks h;
    h.PrintLabel = [&](int64_t b, const QString &t) { labels.push_back({b, t}); };
    h.SelectLocation = [&](bool operative, int &cargo) {
        asked.push_back(operative);
        cargo = 56;
        return true;
    };
    Items().SetHooks(h);
    SetupParams.MoveZag = true;
    // Changing SetupParams alone does nothing to an open window; this call applies the setting to
    // the tab and its button.
    W().ApplyFeatureVisibility();
    W().resize(1300, 720);
    W().show();
    // The test clicks with the mouse and asks isVisible(), which is true only when all ancestors
    // are shown too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W(), vexa3::test::WindowWaitMs));
    LogOn(W(), "Администратор", "admin");
    ASSERT_EQ(W().CurrentUserName, "Администратор");
    ASSERT_TRUE(W().sBitBtnDvZag->isVisible());
    QTest::mouseClick(W().sBitBtnDvZag, Qt::LeftButton);
    ASSERT_EQ(W().sPageControl1->currentWidget(), W().DvZag);
    ASSERT_NE(W().BlankMovesPage, nullptr);
    TBlankMovesPage &p = *W().BlankMovesPage;
    for (const char *name : {"DBLookupComboboxEh7", "DBLookupComboboxEh8", "sBitBtn13"}) {
        QWidget *c = W().DvZag->findChild<QWidget *>(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(c->isVisible()) << name;
    }

    // The filter typed here is the list's one filter.
    p.Filter->setFocus();
    QTest::keyClicks(p.Filter, "SPZ");
    EXPECT_EQ(Items().sEdit4->text(), "SPZ");
    ASSERT_EQ(Dm().Q_Dir_Det_4->RecordCount(), 1);
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // list widget.
    QTest::mouseClick(p.List->viewport(), Qt::LeftButton, {},
                      p.List->visualRect(p.List->model()->index(0, 2)).center());
    EXPECT_EQ(p.Card.Id->text(), "5");
    EXPECT_EQ(p.Card.Name->text(), QString::fromUtf8("Ремень SPZ-1250"));

    // A group typed into this page's box is the item's, on both cards.
    TDbDropDownCombo *group = p.Card.Group;
    EXPECT_EQ(group->objectName(), "DBLookupComboboxEh8");
    TypeGroupAndEnter(group, "Муфты");
    EXPECT_EQ(TestDb().Value("select details_group from wms.details where details_id = 5"), "Муфты");
    EXPECT_EQ(Items().DBComboBoxDetailsGroup->currentText(), QString::fromUtf8("Муфты"));

    // "Печать" prints the item's label; the place chooser leads to the unit on the pallet.
    QTest::mouseClick(p.Card.PrintBar, Qt::LeftButton);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].first, 4600000000053);
    // The label carries the full name, while the card's Name above shows the short one.
    EXPECT_EQ(labels[0].second, QString::fromUtf8("Ремень клиновой SPZ-1250"));
    QTest::mouseClick(p.Place, Qt::LeftButton);
    ASSERT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(Units().sEdit5->text(), "4600000000053");
    EXPECT_EQ(Dm().Exes->FieldByName("exes_id").AsString(), "4");
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(W().sPageControl1->currentWidget(), W().DirSheet);
    EXPECT_TRUE(W().sTabSheet1->isVisible());
    // The placement brought the directories to the front, so the page is opened again before its
    // button is clicked.
    QTest::mouseClick(W().sBitBtnDvZag, Qt::LeftButton);
    QTest::mouseClick(p.ClearFilter, Qt::LeftButton);
    EXPECT_TRUE(Items().sEdit4->text().isEmpty());
    EXPECT_GT(Dm().Q_Dir_Det_4->RecordCount(), 1);

    // Without the setting the page and its button are hidden.
    SetupParams.MoveZag = false;
    W().ApplyFeatureVisibility();
    EXPECT_FALSE(W().sPageControl1->isTabVisible(5));
    EXPECT_TRUE(W().sBitBtnDvZag->isHidden());
}

TEST_F(StoragePagesTest, ANewUnitFromTheNavigatorGetsItsBoxes)
{
    // With the operative zone off a new unit gets the state "Зона хранения" by itself; with it on
    // the state stays empty.
    SetupParams.UseOperative = false;
    const int before = Dm().Exes->RecordCount();
    W().Navigators[7]->Button(5)->click();
    ASSERT_EQ(Dm().Exes->RecordCount(), before + 1) << (rig.errors.empty() ? "" : rig.errors[0].Text);
    const std::string id = Dm().Exes->FieldByName("exes_id").AsString();
    EXPECT_EQ(TestDb().Value("select exes_type || ',' || exes_state from wms.exes where exes_id = " + id),
              "Шкаф,Зона хранения");
    EXPECT_EQ(TestDb().Value("select count(*) from wms.boxes where boxes_exes_id = " + id), "6");
    EXPECT_EQ(W().sPageControl2->currentWidget(), Units().sTabSheet5);
    EXPECT_EQ(Units().DBTextBoxesQuantity->text(), "6");
    // A new item from the navigator while a filter hides most: the filter goes, the new item is current.
    Items().sEdit4->setText("Болт");
    W().Navigators[9]->Button(5)->click();
    EXPECT_TRUE(Items().sEdit4->text().isEmpty());
    // Eight demo items and the new one. Its name does not contain "Болт", so under the old filter
    // it could not have become current.
    EXPECT_EQ(Dm().Q_Dir_Det_4->RecordCount(), 9);
    EXPECT_EQ(Dm().Details->FieldByName("details_id").AsString(), "9");
}

} // namespace
