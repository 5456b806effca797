/*
 * Builds the storage unit page inside a sheet the main window already owns: a unit list on the
 * left, tabs for card, structure and history on the right. The shared state is the current row of
 * the data module's datasets, which the grids, the card's fields and the logic object all read, so
 * moving a row changes what the next action works on. Edits reach a dataset through bound fields,
 * lookup combos or guarded grid models, and the handlers then post them or pass the action to the
 * logic object, which answers the operator through Ask and Error. The Build methods create the
 * widgets that the navigators, the hooks and UpdateCargoButtons use later, so they must run before
 * those are connected.
 */
#include "mainwindow/page_storage_units.h"

#include "base/text_numbers.h"
#include "mainwindow/main_window.h"
#include "mainwindow/page_controls.h"
#include "mainwindow/page_nomenclature.h"
#include "model/setup_params.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Moves a dataset to the row whose field holds the id.
bool LocateId(TPgDataSet *ds, const char *field, int64_t id)
{
    // The open check comes first, so no search is made in a closed dataset. False means either
    // that the dataset is closed or that no row was found, and ShowUnit treats both alike.
    return ds->Active() && ds->Locate(field, std::to_string(id));
}

} // namespace

// The two callbacks given to the logic capture this page, so the logic must not outlive it; as a
// member it does not. Since w_ is declared before logic_, the reference that Ask and Error use is
// already set when the logic is constructed.
TStorageUnitsPage::TStorageUnitsPage(TVexa3Main &window, TDataModule1 &dm)
    : QObject(&window), w_(window), dm_(dm),
      logic_(dm, TStorageUnitsUi{[this](const std::string &t, const std::string &c) { return Ask(t, c); },
                                 [this](const std::string &t, const std::string &c) { Error(t, c); }})
{
    setObjectName("StorageUnitsPage");
    QWidget *sheet = w_.sTabSheet2;
    // The sheet must already have a vertical box layout when the page is constructed: the cast is
    // not checked at run time. BuildStructure expects the same of its own sheet.
    auto *outer = static_cast<QVBoxLayout *>(sheet->layout());
    // The window's list counts from zero, so navigator 8 sits at index 7 and navigator 9 at index
    // 8. With 8 entries the first is found and the second is null; the page is then built without
    // it, which is why each use below tests the pointer.
    DBNavigatoor8 = w_.Navigators.size() > 7 ? w_.Navigators[7] : nullptr;
    DBNavigatoor9 = w_.Navigators.size() > 8 ? w_.Navigators[8] : nullptr;
    // The window made the labels, the tab control and the navigator; the page lays them out.
    for (QWidget *wd :
         {static_cast<QWidget *>(w_.LabelFreeOperative), static_cast<QWidget *>(w_.LabelFreeNonOperative),
          static_cast<QWidget *>(w_.sPageControl2), static_cast<QWidget *>(DBNavigatoor8)})
        if (wd)
            outer->removeWidget(wd);
    auto *bar = new QHBoxLayout;
    bar->addWidget(w_.LabelFreeOperative);
    bar->addWidget(w_.LabelFreeNonOperative);
    bar->addStretch(1);
    if (DBNavigatoor8)
        bar->addWidget(DBNavigatoor8);
    outer->addLayout(bar);
    auto *split = new QSplitter(sheet);
    split->setObjectName("SplitterExes");
    outer->addWidget(split, 1);

    auto *list = new DataSetModel(dm_.Exes, {{"exes_id", "№ ЕХ", true},
                                             {"exes_pallete_num", "№ пал.", true},
                                             {"exes_type", "Тип ЕХ", true},
                                             {"exes_short_name", "Наименование ЕХ", true}});
    DBGridEh2 = MakeDataGrid(split, "DBGridEh2", list, true);
    PostOnEnterAndExit(DBGridEh2, dm_.Exes);
    SortByTitleClick(DBGridEh2, list);
    connect(DBGridEh2, &QTableView::clicked, this, [this] { UpdateCargoButtons(); });
    split->addWidget(DBGridEh2);
    // The tab control moves from the window's layout into the splitter as its second pane, index
    // 1. The stretch factor below names that index, so a pane inserted before it would take the
    // factor instead.
    w_.sPageControl2->setParent(split);
    split->addWidget(w_.sPageControl2);
    split->setStretchFactor(1, 1);

    // The order decides the tabs: the card is inserted at index 0 and the history is appended,
    // leaving the window's own tabs between them. BuildStructure also creates DBGridEh5, which
    // navigator 9 is attached to further down.
    BuildCard();
    BuildStructure();
    BuildHistory();

    if (DBNavigatoor8) {
        NavigatorHints(DBNavigatoor8, "Добавить единицу хранения", "Удалить единицу хранения",
                       "Подтвердить изменение  единицы хранения", "Обновить данные по  единицам хранения");
        DBNavigatoor8->SetGrid(DBGridEh2);
        // Adding, deleting and posting units go through the page's own handlers, which call the
        // navigator's row operation and then bring the card to the front.
        DBNavigatoor8->SetHandler(5, [this] { DBNavigatoor8sBitBtn5Click(); });
        DBNavigatoor8->SetHandler(6, [this] { DBNavigatoor8sBitBtn6Click(); });
        DBNavigatoor8->SetHandler(7, [this] { DBNavigatoor8sBitBtn7Click(); });
    }
    if (DBNavigatoor9) {
        NavigatorHints(DBNavigatoor9, "Добавить секцию", "Удалить секцию", "Подтвердить изменение секции",
                       "Обновить данные по секциям");
        // Adding a section goes to the logic object rather than to the navigator's AddRow.
        DBNavigatoor9->SetHandler(5, [this] { DBNavigatoor9sBitBtn5Click(); });
        DBNavigatoor9->SetGrid(DBGridEh5);
    }
    // The pallet-number buttons follow the current unit whatever moved it.
    connect(dm_.Exes, &TPgDataSet::DataChanged, this, &TStorageUnitsPage::UpdateCargoButtons);
    // Starts with every hook empty, which hides the label and pallet number buttons until the
    // caller supplies the actions. It must follow BuildCard, because it touches those buttons.
    SetHooks({});
}

void TStorageUnitsPage::BuildCard()
{
    sTabSheet5 = new QWidget;
    sTabSheet5->setObjectName("sTabSheet5");
    w_.sPageControl2->insertTab(0, sTabSheet5, QString::fromUtf8("Карточка ЕХ"));
    w_.sPageControl2->setCurrentIndex(0);
    auto *v = new QVBoxLayout(sTabSheet5);
    v->addWidget(PageHeading(sTabSheet5, "Карточка единицы хранения"));
    auto *form = new QFormLayout;
    v->addLayout(form);
    auto row = [&](const char *caption, QWidget *w) { form->addRow(QString::fromUtf8(caption), w); };

    DBTextExesId = Named(new QLabel(sTabSheet5), "DBTextExesId");
    DBComboBoxTypeEx = Named(new TDbDropDownCombo(sTabSheet5), "DBComboBoxTypeEx");
    DBEditNameEx = Named(new QLineEdit(sTabSheet5), "DBEditNameEx");
    DBMemoFullNameEx = Named(new QPlainTextEdit(sTabSheet5), "DBMemoFullNameEx");
    DBTextBoxesQuantity = Named(new QLabel(sTabSheet5), "DBTextBoxesQuantity");
    DBTextUnitWeight = Named(new QLabel(sTabSheet5), "DBTextUnitWeight");
    DBTextWeight = Named(new QLabel(sTabSheet5), "DBTextWeight");
    DBComboBoxStatesNameEx = Named(new TDbDropDownCombo(sTabSheet5), "DBComboBoxStatesNameEx");
    DBMemoRemarkEx = Named(new QPlainTextEdit(sTabSheet5), "DBMemoRemarkEx");
    DBTextBarcode = Named(new QLabel(sTabSheet5), "DBTextBarcode");
    DBEditPalleteNum = Named(new QLineEdit(sTabSheet5), "DBEditPalleteNum");
    DBMemoFullNameEx->setMaximumHeight(60);
    DBMemoRemarkEx->setMaximumHeight(60);
    row("Номер ЕХ", DBTextExesId);
    row("Тип ЕХ", DBComboBoxTypeEx);
    row("Краткое\nнаименование ЕХ", DBEditNameEx);
    row("Полное\nнаименование ЕХ", DBMemoFullNameEx);
    row("Количество ящиков\nхранения", DBTextBoxesQuantity);
    row("Вес пустого контейнера\nвместе с палетой, [кг]", DBTextUnitWeight);
    row("Вес груза в ЕХ, [кг]", DBTextWeight);
    row("Кат. хранения ЕХ", DBComboBoxStatesNameEx);
    row("Примечание по ЕХ", DBMemoRemarkEx);
    row("Штрих-код ЕХ", DBTextBarcode);
    row("Номер палеты", DBEditPalleteNum);

    auto *buttons = new QHBoxLayout;
    sBitBtn10 = PageButton(sTabSheet5, "sBitBtn10", "Печать");
    sBitBtnGetCargoNumber =
        PageButton(sTabSheet5, "sBitBtnGetCargoNumber", "Присвоить номер палеты и разместить на складе");
    sBitBtnGetCargoNumberLoading = PageButton(sTabSheet5, "sBitBtnGetCargoNumberLoading",
                                              "Присвоить номер палеты и оставить на погрузке для размещения");
    for (QPushButton *b : {sBitBtn10, sBitBtnGetCargoNumber, sBitBtnGetCargoNumberLoading})
        buttons->addWidget(b);
    buttons->addStretch(1);
    v->addLayout(buttons);
    v->addStretch(1);

    // Plain fields share this one binder on the current unit, which has the page as its parent.
    // The type and state combos bind themselves instead, because each needs a second dataset to
    // take its names from.
    binder_ = new DataWidgetBinder(dm_.Exes, this);
    binder_->Bind(DBTextExesId, "exes_id");
    binder_->Bind(DBEditNameEx, "exes_short_name");
    binder_->Bind(DBMemoFullNameEx, "exes_name");
    binder_->Bind(DBTextBoxesQuantity, "exes_boxes_quantity");
    binder_->Bind(DBTextUnitWeight, "exes_unit_weight");
    binder_->Bind(DBTextWeight, "exes_weight");
    binder_->Bind(DBMemoRemarkEx, "exes_rem");
    binder_->Bind(DBTextBarcode, "exes_barcode");
    binder_->Bind(DBEditPalleteNum, "exes_pallete_num");
    DBComboBoxTypeEx->Bind(dm_.Exes, "exes_type", dm_.Exes_Types, "exes_types_name");
    // The question about changing the type is asked before the list opens, and the answer is
    // returned to the combo. The chosen value is applied later, in DBComboBoxTypeExCloseUp.
    DBComboBoxTypeEx->BeforeDropDown = [this] { return DBComboBoxTypeExDropDown(); };
    connect(DBComboBoxTypeEx, &DbLookupComboBox::ValueChosen, this,
            &TStorageUnitsPage::DBComboBoxTypeExCloseUp);
    DBComboBoxStatesNameEx->Bind(dm_.Exes, "exes_state", dm_.Exes_States, "exes_states_name");
    connect(DBComboBoxStatesNameEx, &DbLookupComboBox::ValueChosen, this,
            &TStorageUnitsPage::DBComboBoxStatesNameExCloseUp);

    // Enter stores the card and moves along it; it never breaks a line in a memo.
    OnEnterKey(DBComboBoxTypeEx, [this] { DBEditNameExKeyPress(DBEditNameEx); });
    OnEnterKey(DBEditNameEx, [this] { DBEditNameExKeyPress(DBMemoFullNameEx); });
    OnEnterKey(DBMemoFullNameEx, [this] { DBEditNameExKeyPress(DBComboBoxStatesNameEx); });
    OnEnterKey(DBComboBoxStatesNameEx, [this] { DBEditNameExKeyPress(DBMemoRemarkEx); });
    // The chain of fields ends here: a null target stores the unit and leaves the focus where it
    // is. The pallet number field stands outside the chain and does the same.
    OnEnterKey(DBMemoRemarkEx, [this] { DBEditNameExKeyPress(nullptr); });
    OnEnterKey(DBEditPalleteNum, [this] { DBEditNameExKeyPress(nullptr); });
    // Left with a changed value, a field stores it as its Enter does.
    for (QWidget *field : {static_cast<QWidget *>(DBEditNameEx), static_cast<QWidget *>(DBMemoFullNameEx),
                           static_cast<QWidget *>(DBMemoRemarkEx), static_cast<QWidget *>(DBEditPalleteNum)})
        StoreOnLeave(field, [this] { DBEditNameExKeyPress(nullptr); });

    // The hook is tested at the moment of the click, so a later SetHooks takes effect without
    // reconnecting. The row test keeps the fields from being read when the dataset is closed or
    // has no current row.
    connect(sBitBtn10, &QPushButton::clicked, this, [this] {
        if (hooks_.PrintLabel && dm_.Exes->Active() && dm_.Exes->RecNo() >= 0)
            hooks_.PrintLabel(dm_.Exes->FieldByName("exes_barcode").AsInt64(),
                              dm_.Exes->FieldByName("exes_short_name").AsQString());
    });
    connect(sBitBtnGetCargoNumber, &QPushButton::clicked, this, [this] {
        if (hooks_.GetCargoNumber)
            hooks_.GetCargoNumber();
    });
    connect(sBitBtnGetCargoNumberLoading, &QPushButton::clicked, this, [this] {
        if (hooks_.GetCargoNumberLoading)
            hooks_.GetCargoNumberLoading();
    });
}

void TStorageUnitsPage::BuildStructure()
{
    QWidget *sheet = w_.sTabSheet1;
    auto *v = static_cast<QVBoxLayout *>(sheet->layout());
    auto *split = new QSplitter(sheet);
    split->setObjectName("SplitterStructure");
    v->addWidget(split, 1);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    // Returns true to let a grid edit through. LimitRefusal compares the typed number with the
    // load as it is at that moment and gives back a text; an empty text means accepted, any other
    // is shown and the edit refused. The lambda holds just the page pointer, so the copies kept by
    // both grid models stay valid after this method returns.
    auto guard = [this](TGuardedColumn column, const QVariant &value) {
        const std::string refusal =
            LimitRefusal(column, logic_.CurrentLoad(), StrToFloatAnySep(value.toString().toStdString()));
        if (refusal.empty())
            return true;
        Error(refusal, "Ошибка");
        return false;
    };
    auto *boxes = new TGuardedDataSetModel(
        dm_.Boxes, {{"boxes_num", "Ящик"}, {"boxes_max_weight", "MAX вес"}, {"boxes_weight", "Вес", true}});
    // Just the maximum weight of a box is checked; for another field, such as boxes_num, the left
    // side is already true and no limit is looked at.
    boxes->Guard = [guard](const std::string &field, const QVariant &v) {
        return field != "boxes_max_weight" || guard(TGuardedColumn::BoxMaxWeight, v);
    };
    DBGridEh6 = MakeDataGrid(left, "DBGridEh6", boxes, false);
    PostOnEnterAndExit(DBGridEh6, dm_.Boxes);
    lv->addWidget(DBGridEh6, 1);

    auto *sections =
        new TGuardedDataSetModel(dm_.Sections, {{"sections_num", "Секция"},
                                                {"sections_details_name", "Наимен. НП", true},
                                                {"sections_max_weight", "MAX вес"},
                                                {"sections_weight", "Тек. вес", true},
                                                {"sections_details_max_quantity", "MAX число"},
                                                {"sections_details_quantity", "Тек. число дет."}});
    // Each limited column is matched by field name to its own kind of check. A column missing from
    // this list is accepted unchecked, so a new editable limit needs a branch here as well as a
    // column above.
    sections->Guard = [guard](const std::string &field, const QVariant &v) {
        if (field == "sections_details_max_quantity")
            return guard(TGuardedColumn::SectionMaxQuantity, v);
        if (field == "sections_max_weight")
            return guard(TGuardedColumn::SectionMaxWeight, v);
        if (field == "sections_details_quantity")
            return guard(TGuardedColumn::SectionQuantity, v);
        return true;
    };
    DBGridEh5 = MakeDataGrid(left, "DBGridEh5", sections, false);
    PostOnEnterAndExit(DBGridEh5, dm_.Sections);
    connect(DBGridEh5, &QTableView::doubleClicked, this, [this] { DBGridEh5DblClick(); });
    lv->addWidget(DBGridEh5, 1);
    // Both grids are already in the layout at positions 0 and 1, so inserting at 1 puts the
    // navigator between them and pushes the sections grid to 2. Done before the second grid was
    // added, it would end up above nothing but an empty end of the layout.
    if (DBNavigatoor9) {
        v->removeWidget(DBNavigatoor9);
        DBNavigatoor9->setParent(left);
        lv->insertWidget(1, DBNavigatoor9);
    }
    split->addWidget(left);

    sBitBtn3 = PageButton(split, "sBitBtn3", "<<");
    sBitBtn3->setMaximumWidth(48);
    // As tall as the grids beside it: a button of fixed height would hold the whole
    // splitter, and with it the grids, to the least height of its panes.
    sBitBtn3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The button and a double click in the item list run the same handler, so both ways of
    // assigning an item follow the same rules.
    connect(sBitBtn3, &QPushButton::clicked, this, &TStorageUnitsPage::Id_Det_Change);
    split->addWidget(sBitBtn3);

    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QString::fromUtf8("Фильтр"), right));
    sEdit5 = Named(new QLineEdit(right), "sEdit5");
    sButton3 = PageButton(right, "sButton3", "Х");
    filter->addWidget(sEdit5, 1);
    filter->addWidget(sButton3);
    rv->addLayout(filter);
    auto *items = new DataSetModel(dm_.Q_Dir_det_3, {{"details_short_name", "Наименование", true},
                                                     {"details_type", "Тип", true},
                                                     {"sclad", "Кол. на складе", true}});
    DBGridEh17 = MakeDataGrid(right, "DBGridEh17", items, true);
    PostOnEnterAndExit(DBGridEh17, dm_.Q_Dir_det_3);
    connect(DBGridEh17, &QTableView::doubleClicked, this, &TStorageUnitsPage::Id_Det_Change);
    rv->addWidget(DBGridEh17, 1);
    split->addWidget(right);
    // Typing, the clear button and the setText in ShowPlacement all arrive here, so the filter
    // follows the text whoever changes it. Qt sends no signal when the new text equals the old,
    // and the filter is then not applied again.
    connect(sEdit5, &QLineEdit::textChanged, this, &TStorageUnitsPage::sEdit5Change);
    connect(sButton3, &QPushButton::clicked, sEdit5, &QLineEdit::clear);
}

void TStorageUnitsPage::BuildHistory()
{
    sTabSheet11 = new QWidget;
    sTabSheet11->setObjectName("sTabSheet11");
    w_.sPageControl2->addTab(sTabSheet11, QString::fromUtf8("История ЕХ"));
    auto *v = new QVBoxLayout(sTabSheet11);
    v->addWidget(PageHeading(sTabSheet11, "История операций единицы хранения"));
    DBGridEh19 =
        MakeDataGrid(sTabSheet11, "DBGridEh19", new DataSetModel(dm_.Video, VideoHistoryColumns()), true);
    // The history has no button for the video search; without the hook a double click does
    // nothing.
    connect(DBGridEh19, &QTableView::doubleClicked, this, [this] {
        if (hooks_.VideoSearch)
            hooks_.VideoSearch();
    });
    v->addWidget(DBGridEh19, 1);
}

// Replaces the whole set, so an action left out of the new set is switched off even if it was
// there before. The hooks are stored first because UpdateCargoButtons reads them. The label button
// depends on its hook alone, while the pallet number buttons also depend on the current unit.
void TStorageUnitsPage::SetHooks(TStorageUnitsHooks hooks)
{
    hooks_ = std::move(hooks);
    sBitBtn10->setVisible(static_cast<bool>(hooks_.PrintLabel));
    UpdateCargoButtons();
}

// Without a dialog service the answer is false, so a question that cannot be asked counts as not
// confirmed.
bool TStorageUnitsPage::Ask(const std::string &text, const std::string &caption)
{
    return w_.Services.OkDialog && w_.Services.OkDialog(&w_, text, caption);
}

// Without a message service the text is dropped, but the caller's refusal still stands: the limit
// guard, for example, returns false either way.
void TStorageUnitsPage::Error(const std::string &text, const std::string &caption)
{
    if (w_.Services.ErrorBox)
        w_.Services.ErrorBox(&w_, text, caption);
}

void TStorageUnitsPage::ShowCard()
{
    w_.sPageControl2->setCurrentWidget(sTabSheet5);
}

bool TStorageUnitsPage::DBComboBoxTypeExDropDown()
{
    return logic_.ConfirmTypeChange();
}

void TStorageUnitsPage::DBComboBoxTypeExCloseUp()
{
    // The type is applied before the buttons are updated, so their visibility is judged on the
    // unit after the change.
    logic_.ApplyType();
    UpdateCargoButtons();
}

void TStorageUnitsPage::DBComboBoxStatesNameExCloseUp()
{
    TPgTable *e = dm_.Exes;
    // The chosen state is stored at once, without waiting for Enter or for the row to be left. A
    // unit that is not being edited has nothing to post, and a failed post is reported to the
    // operator.
    if (e->Editing() && !e->Post())
        ShowPostFailure(e);
    UpdateCargoButtons();
}

// Shared by Enter and by leaving a changed field. An unedited unit is not posted, so passing
// through the card with Enter just moves the focus. The post comes before the focus moves, because
// that move can itself trigger the store of the field being left.
void TStorageUnitsPage::DBEditNameExKeyPress(QWidget *next)
{
    TPgTable *e = dm_.Exes;
    if (e->Editing()) {
        // A new unit already has its id: the row comes back from the database whole.
        if (!e->Post())
            ShowPostFailure(e);
        // This second dataset is reread after the post, and just when it is open, so that a closed
        // one is not opened from here.
        if (dm_.Q_Dir_Det_4->Active())
            dm_.Q_Dir_Det_4->Refresh();
    }
    if (next)
        next->setFocus();
}

void TStorageUnitsPage::DBNavigatoor8sBitBtn5Click()
{
    TPgTable *e = dm_.Exes;
    // The count must be taken before AddRow, as it is the evidence that a row was really added.
    // With 12 units before, 13 afterwards and no edit pending, the new unit is set up; if the
    // count is still 12 or the row is still being edited, the set-up is skipped. The card is shown
    // in either case.
    const int before = e->RecordCount();
    DBNavigatoor8->AddRow();
    if (e->RecordCount() == before + 1 && !e->Editing())
        logic_.SetUpNewUnit(SetupParams.UseOperative);
    UpdateCargoButtons();
    ShowCard();
}

void TStorageUnitsPage::DBNavigatoor8sBitBtn6Click()
{
    DBNavigatoor8->DeleteRow();
    ShowCard();
}

void TStorageUnitsPage::DBNavigatoor8sBitBtn7Click()
{
    DBNavigatoor8->PostRow();
    ShowCard();
}

void TStorageUnitsPage::DBNavigatoor9sBitBtn5Click()
{
    logic_.NewSection();
}

void TStorageUnitsPage::Id_Det_Change()
{
    logic_.AssignItem();
}

void TStorageUnitsPage::sEdit5Change()
{
    logic_.ApplyItemFilter(sEdit5->text());
}

void TStorageUnitsPage::DBGridEh5DblClick()
{
    TPgTable *s = dm_.Sections;
    // A double click is ignored when there is no current section to read or the window has no
    // nomenclature page to show the item on.
    if (!s->Active() || s->RecNo() < 0 || !w_.NomenclaturePage)
        return;
    // The item's id is read before the page is switched, so it belongs to the section that was
    // clicked whatever the switch does to the current rows.
    const int64_t item = s->FieldByName("sections_details_id").AsInt64();
    // When the window does not open the page, the handler stops and the item is not looked up.
    if (!w_.OpenInnerPage(3, w_.PageControl1, w_.sTabSheet3))
        return;
    w_.NomenclaturePage->ShowItem(item);
    w_.update();
}

void TStorageUnitsPage::UpdateCargoButtons()
{
    // A pallet number button needs both the logic's consent for the current unit and its own hook.
    // If the unit qualifies but just GetCargoNumber is set, the first button shows and the second
    // stays hidden.
    const bool wanted = logic_.CargoButtonsWanted();
    sBitBtnGetCargoNumber->setVisible(wanted && static_cast<bool>(hooks_.GetCargoNumber));
    sBitBtnGetCargoNumberLoading->setVisible(wanted && static_cast<bool>(hooks_.GetCargoNumberLoading));
}

void TStorageUnitsPage::ShowUnit(int64_t exesId, int64_t boxId, int64_t sectionId)
{
    if (!w_.OpenInnerPage(3, w_.PageControl1, w_.sTabSheet2))
        return;
    // The search runs from unit to box to section and stops at the first id that is not found, so
    // a box is not sought under the wrong unit. The page stays open then, with the remaining
    // datasets left where they were.
    if (LocateId(dm_.Exes, "exes_id", exesId) && LocateId(dm_.Boxes, "boxes_id", boxId))
        LocateId(dm_.Sections, "sections_id", sectionId);
    w_.update();
}

bool TStorageUnitsPage::ShowPlacement(const QString &barcode, int cargoNumber)
{
    // A page that does not open gives false without a message from this method, unlike the missing
    // pallet below.
    if (!w_.OpenInnerPage(3, w_.PageControl1, w_.sTabSheet2))
        return false;
    // Setting the text applies the item filter through sEdit5Change. It happens before the pallet
    // is sought, so the narrowed list and the structure tab are in view even when no unit is
    // found.
    sEdit5->setText(barcode);
    w_.sPageControl2->setCurrentWidget(w_.sTabSheet1);
    // On success the unit on the pallet is current and the operator can go on to place the item.
    // For pallet 17 without a unit, the message begins with that number and the result is false,
    // so the caller can tell that the current unit is not the wanted one.
    if (logic_.LocateUnitByPallet(cargoNumber))
        return true;
    // The operator would put the item into whatever unit happens to be current.
    Error("Для паллеты №" + std::to_string(cargoNumber) + NoUnitForPalletText, "Внимание");
    return false;
}
