/*
 * Builds the item page (list, card and video history) and serves further lists and cards to other
 * pages. These work on the same datasets of the data module, so a card shows the current record of
 * Details wherever it stands. Typing puts Details into edit; Enter, leaving a field or touching a
 * list stores it, with most of the database work passed to logic_. Actions that belong to other
 * parts of the program come in through hooks, which may be set after the page is built and which
 * decide whether the placement and print buttons are visible.
 */
#include "mainwindow/page_nomenclature.h"

#include "mainwindow/main_window.h"
#include "mainwindow/page_controls.h"
#include "mainwindow/page_storage_units.h"
#include "model/setup_params.h"
#include "operations/db_module.h"
#include "operations/db_navigator.h"

#include <QFileDialog>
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

// Linux file dialogs: "*" is every file ("*.*" would miss names without a dot).
const char *const DocumentFilter = "Все файлы (*);;Документы (*.doc *.docx *.odt *.pdf);;"
                                   "Чертежи (*.dwg *.dxf *.cdr *.wmf *.emf)";

// The window must already have its nomenclature sheet, with a vertical layout, and its navigators.
// The callbacks given to logic_ look up the window's services at the moment of the call, so those
// may be filled in or replaced later; a missing ShellOpen counts as a failed opening.
TNomenclaturePage::TNomenclaturePage(TVexa3Main &window, TDataModule1 &dm)
    : QObject(&window), w_(window), dm_(dm),
      logic_(dm, TNomenclatureUi{
                     [this](const std::string &t, const std::string &c) {
                         if (w_.Services.ErrorBox)
                             w_.Services.ErrorBox(&w_, t, c);
                     },
                     [this](const QUrl &u) { return w_.Services.ShellOpen && w_.Services.ShellOpen(u); }})
{
    setObjectName("NomenclaturePage");
    // SelectFile asks through this member, so another chooser can take the dialog's place. An
    // empty answer means that nothing was chosen.
    ChooseFile = [this](const QString &title, const QString &current, const QString &filter) {
        return QFileDialog::getOpenFileName(&w_, title, current, filter);
    };
    QWidget *sheet = w_.sTabSheet3;
    auto *outer = static_cast<QVBoxLayout *>(sheet->layout());
    // Index 9 holds navigator 10. With fewer navigators the pointer is null and the page is built
    // without one.
    DBNavigatoor10 = w_.Navigators.size() > 9 ? w_.Navigators[9] : nullptr;

    auto *bar = new QHBoxLayout;
    if (DBNavigatoor10) {
        // The navigator already sits in the sheet's layout; it is taken out before it joins the
        // button bar, as a widget belongs in one layout only.
        outer->removeWidget(DBNavigatoor10);
        bar->addWidget(DBNavigatoor10);
        NavigatorHints(DBNavigatoor10, "Добавить НП", "Удалить НП", "Подтвердить изменение НП",
                       "Обновить данные по НП");
        // Buttons 5, 6 and 7 add, delete and confirm. They are handled here because the list has
        // to be filtered or refreshed after the change to the item.
        DBNavigatoor10->SetHandler(5, [this] { DBNavigatoor10sBitBtn5Click(); });
        DBNavigatoor10->SetHandler(6, [this] { DBNavigatoor10sBitBtn6Click(); });
        DBNavigatoor10->SetHandler(7, [this] { DBNavigatoor10sBitBtn7Click(); });
    }
    sButton1 = PageButton(sheet, "sButton1", "Размещение НП на складе");
    bar->addWidget(sButton1);
    bar->addStretch(1);
    outer->addLayout(bar);
    connect(sButton1, &QPushButton::clicked, this, &TNomenclaturePage::sButton1Click);

    auto *split = new QSplitter(sheet);
    split->setObjectName("SplitterDetails");
    outer->addWidget(split, 1);
    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    // FilterRow creates sEdit4 and sButton2, so the connection to sEdit4 has to come after it.
    lv->addLayout(FilterRow(left, "sEdit4", sEdit4, "sButton2", sButton2));
    connect(sEdit4, &QLineEdit::textChanged, this, &TNomenclaturePage::sEdit4Change);

    DBGridEh3 = AddList(left, "DBGridEh3");
    lv->addWidget(DBGridEh3, 1);
    split->addWidget(left);

    auto *tabs = Named(new QTabWidget(split), "sPageControl4");
    sPageControl4 = tabs;
    split->addWidget(tabs);
    split->setStretchFactor(1, 1);
    sTabSheet4 = Named(new QWidget, "sTabSheet4");
    tabs->addTab(sTabSheet4, QString::fromUtf8("Карточка НП"));
    TNomenclatureCard card =
        BuildCard(sTabSheet4, {"DBTextDetailsId", "DBTextDetailsBarcode", "DBComboBoxDetailsType",
                               "DBComboBoxDetailsGroup", "DBComboBoxDetailsSource", "DBEditDetailsName",
                               "DBEditDetailsNameFull", "DBEdit15", "DBEditDetailsDoc", "DBEditDetailsDraw",
                               "DBMemoDetailsRemark", "sBitBtDetailSelectDoc", "sBitBtnDocOpen", "sBitBtnDraw",
                               "sBitBtnDrawOpen", "sBitBtnPrintBar", "DBGridEh4"});
    // BuildCard leaves Place to its caller. The button in the bar was connected above, so here it
    // only joins the card, for SetHooks to show or hide.
    card.Place = sButton1;
    cards_.push_back(card);
    // The page's own fields point at the controls of this first card; cards added later are
    // reached through what AddCard returns.
    DBTextDetailsId = card.Id;
    DBTextDetailsBarcode = card.Barcode;
    DBComboBoxDetailsType = card.Type;
    DBComboBoxDetailsGroup = card.Group;
    DBComboBoxDetailsSource = card.Source;
    DBEditDetailsName = card.Name;
    DBEditDetailsNameFull = card.NameFull;
    DBEdit15 = card.Weight;
    DBEditDetailsDoc = card.Doc;
    DBEditDetailsDraw = card.Draw;
    DBMemoDetailsRemark = card.Remark;
    sBitBtDetailSelectDoc = card.SelectDoc;
    sBitBtnDocOpen = card.DocOpen;
    sBitBtnDraw = card.SelectDraw;
    sBitBtnDrawOpen = card.DrawOpen;
    sBitBtnPrintBar = card.PrintBar;
    DBGridEh4 = card.Sections;
    sTabSheet6 = Named(new QWidget, "sTabSheet6");
    tabs->addTab(sTabSheet6, QString::fromUtf8("История НП"));
    auto *hv = new QVBoxLayout(sTabSheet6);
    hv->addWidget(PageHeading(sTabSheet6, "История номенклатурной позиции"));
    DBGridEh18 =
        MakeDataGrid(sTabSheet6, "DBGridEh18", new DataSetModel(dm_.Video, VideoHistoryColumns()), true);
    // The hook is looked up at each double click, so one set after construction works as well.
    connect(DBGridEh18, &QTableView::doubleClicked, this, [this] {
        if (hooks_.VideoSearch)
            hooks_.VideoSearch();
    });
    hv->addWidget(DBGridEh18, 1);
    // With empty hooks this hides the placement and print buttons until real ones are given; the
    // card must be in cards_ by now to be reached.
    SetHooks({});
}

// Makes another grid, with a model of its own, over the one item query, so filter, sorting and
// current record are shared between the lists. The caller puts the grid into a layout.
QTableView *TNomenclaturePage::AddList(QWidget *parent, const char *name)
{
    auto *list = new DataSetModel(dm_.Q_Dir_Det_4, {{"details_id", "№", true},
                                                    {"details_barcode", "Штрих-код", true},
                                                    {"details_short_name", "Наименование", true},
                                                    {"details_type", "Тип", true},
                                                    {"details_state", "Кат. хранения", true},
                                                    {"details_group", "Группа", true}});
    QTableView *grid = MakeDataGrid(parent, name, list, true);
    PostOnEnterAndExit(grid, dm_.Q_Dir_Det_4);
    SortByTitleClick(grid, list);
    // The card's record follows the list: what was typed on it is stored before the list moves.
    class StoreCardFirst : public QObject
    {
    public:
        // The card's dataset is Details, not the query behind the list, so posting the list would
        // not store what was typed on the card.
        StoreCardFirst(QObject *parent, TPgDataSet *card) : QObject(parent), card_(card) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The filter runs before the view handles the press or key, so the post happens while
            // the card still stands on the old item.
            if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) && card_ &&
                card_->Editing() && !card_->Post())
                ShowPostFailure(card_);
            return false;
        }

    private:
        QPointer<TPgDataSet> card_;
    };
    auto *storeFirst = new StoreCardFirst(grid, dm_.Details);
    // Mouse presses arrive at the viewport and keys at the grid itself, hence the filter on both.
    grid->viewport()->installEventFilter(storeFirst);
    grid->installEventFilter(storeFirst);
    connect(grid, &QTableView::doubleClicked, this, [this] {
        if (hooks_.NewOrderWithItem)
            hooks_.NewOrderWithItem();
    });
    return grid;
}

// Creates the controls under the given names, lays them out and binds them to Details. The sheet
// must not have a layout yet, because one is made for it here. The result holds plain pointers to
// widgets owned by the sheet; Place is not set and the card is not added to cards_, both being the
// caller's work.
TNomenclatureCard TNomenclaturePage::BuildCard(QWidget *sheet, const TNomenclatureCardNames &n)
{
    TNomenclatureCard c;
    auto *v = new QVBoxLayout(sheet);
    v->addWidget(PageHeading(sheet, "Карточка номенклатурной позиции (НП)"));
    auto *form = new QFormLayout;
    v->addLayout(form);
    auto row = [&](const char *caption, QWidget *w) { form->addRow(QString::fromUtf8(caption), w); };
    // Puts an edit and its two buttons into one box, since a form row takes a single widget; the
    // edit gets the spare width.
    auto withButtons = [&](QWidget *edit, QPushButton *a, QPushButton *b) {
        auto *box = new QWidget(sheet);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        edit->setParent(box);
        a->setParent(box);
        b->setParent(box);
        h->addWidget(edit, 1);
        h->addWidget(a);
        h->addWidget(b);
        return box;
    };

    c.Id = Named(new QLabel(sheet), n.Id);
    c.Barcode = Named(new QLabel(sheet), n.Barcode);
    c.Type = Named(new TDbDropDownCombo(sheet), n.Type);
    c.Group = Named(new TDbDropDownCombo(sheet), n.Group);
    c.Name = Named(new QLineEdit(sheet), n.Name);
    c.NameFull = Named(new QLineEdit(sheet), n.NameFull);
    c.Weight = Named(new QLineEdit(sheet), n.Weight);
    c.Source = Named(new TDbDropDownCombo(sheet), n.Source);
    c.Remark = Named(new QPlainTextEdit(sheet), n.Remark);
    // Two lines of the remark: the card leaves the grid of the places below a few rows.
    c.Remark->setMaximumHeight(2 * c.Remark->fontMetrics().lineSpacing() + 12);
    c.Doc = Named(new QLineEdit(sheet), n.Doc);
    c.Draw = Named(new QLineEdit(sheet), n.Draw);
    // The paths are not typed: they change through SelectFile, which stores the chosen file.
    c.Doc->setReadOnly(true);
    c.Draw->setReadOnly(true);
    c.SelectDoc = PageButton(sheet, n.SelectDoc, "...");
    c.DocOpen = PageButton(sheet, n.DocOpen, "Открыть");
    c.SelectDraw = PageButton(sheet, n.SelectDraw, "...");
    c.DrawOpen = PageButton(sheet, n.DrawOpen, "Открыть");
    c.PrintBar = PageButton(sheet, n.PrintBar, "Печать");
    row("Номер НП", c.Id);
    {
        // The barcode's label is printed from beside it: the row the button would take of its
        // own is left to the grid of the places below.
        auto *box = new QWidget(sheet);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        c.Barcode->setParent(box);
        c.PrintBar->setParent(box);
        h->addWidget(c.Barcode, 1);
        h->addWidget(c.PrintBar);
        row("Штрих-код НП", box);
    }
    row("Тип НП", c.Type);
    row("Группа НП", c.Group);
    row("Краткое\nнаименование НП", c.Name);
    row("Полное\nнаименование НП", c.NameFull);
    row("Вес НП, [кг]", c.Weight);
    row("Категория хранения", c.Source);
    row("Примечание по НП", c.Remark);
    row("Документация", withButtons(c.Doc, c.SelectDoc, c.DocOpen));
    row("Чертежи", withButtons(c.Draw, c.SelectDraw, c.DrawOpen));
    v->addWidget(new QLabel(QString::fromUtf8("Данная НП размещена на складе:"), sheet));
    c.Sections = MakeDataGrid(
        sheet, n.Sections,
        new DataSetModel(dm_.Q_Sections, {{"exes_pallete_num", "№ палеты", true},
                                          {"exes_short_name", "Наименование ЕХ", true},
                                          {"boxes_num", "Ящик", true},
                                          {"sections_num", "Секция", true},
                                          {"sections_details_quantity", "Количество НП в секции", true}}),
        true);
    // The cast relies on MakeDataGrid having bound the DataSetModel passed to it just above.
    SortByTitleClick(c.Sections, static_cast<DataSetModel *>(c.Sections->model()));
    connect(c.Sections, &QTableView::doubleClicked, this, &TNomenclaturePage::DBGridEh4DblClick);
    v->addWidget(c.Sections, 1);

    // Plain fields are bound here; type, group and storage category are bound further down,
    // because they also need a dataset for their list.
    auto *binder = new DataWidgetBinder(dm_.Details, this);
    binder->Bind(c.Id, "details_id");
    binder->Bind(c.Barcode, "details_barcode");
    binder->Bind(c.Name, "details_short_name");
    binder->Bind(c.NameFull, "details_name");
    binder->Bind(c.Weight, "details_weight");
    binder->Bind(c.Remark, "details_rem");
    binder->Bind(c.Doc, "details_doc");
    binder->Bind(c.Draw, "details_chart");

    // Type and group: the values already used, or a new one typed and stored with Enter.
    struct Typed {
        TDbDropDownCombo *Box;
        const char *Field;
        TPgDataSet *List;
    };
    for (const Typed &t :
         {Typed{c.Type, "details_type", dm_.Q_Details}, Typed{c.Group, "details_group", dm_.Q_Details_G}}) {
        t.Box->setEditable(true);
        t.Box->setInsertPolicy(QComboBox::NoInsert);
        // The same field name serves the item and the list, so what is stored is the text itself
        // and not a key.
        t.Box->Bind(dm_.Details, t.Field, t.List, t.Field);
        // The lambdas need copies: `t` refers to an element of a temporary list that is gone after
        // the loop.
        TPgDataSet *list = t.List;
        TDbDropDownCombo *box = t.Box;
        // Reloading just before opening brings in values stored since the last time. The box shows
        // as many lines as there are records, at least one: 12 records give 12 lines, an empty
        // list gives 1. It never refuses to open.
        box->BeforeDropDown = [box, list] {
            if (list->Active())
                list->Refresh();
            box->setMaxVisibleItems(std::max(1, list->RecordCount()));
            return true;
        };
        connect(box, &DbLookupComboBox::ValueChosen, this, &TNomenclaturePage::DBLookupComboboxEhCloseUp);
        // Typing into the box edits the item, as typing into any of its fields does.
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] {
            // textEdited is sent for the user's typing and not for text set by the program, so
            // showing another record starts no edit. Without a current record there is nothing to
            // edit.
            if (dm_.Details->Active() && dm_.Details->RecNo() >= 0)
                dm_.Details->Edit();
        });
        const std::string field = t.Field;
        OnEnterKey(box->lineEdit(),
                   [this, box, field, list] { DBLookupComboboxEhKeyDown(box, field, list); });
        // Left with a text of its own, the box stores it as Enter does.
        auto leave = [this, box, field, list] {
            TPgTable *d = dm_.Details;
            // Both tests are needed: the record may be in edit because of another field, and then
            // an unchanged text here must not be stored as if it were new.
            if (d->Editing() && box->currentText() != d->FieldByName(field).AsQString())
                DBLookupComboboxEhKeyDown(box, field, list);
        };
        StoreOnLeave(box, leave);
        StoreOnLeave(box->lineEdit(), leave);
    }
    // The category is picked from the list of states and bound by its name; the choice is posted
    // at once.
    c.Source->Bind(dm_.Details, "details_state", dm_.Exes_States, "exes_states_name");
    connect(c.Source, &DbLookupComboBox::ValueChosen, this, &TNomenclaturePage::PostAndRefresh);

    // Enter leads from the short name to the full name and on to the storage category. The target
    // is copied into the lambda because `c` is local to this method.
    OnEnterKey(c.Name, [this, next = c.NameFull] { DBEditDetailsNameKeyPress(next); });
    OnEnterKey(c.NameFull, [this, next = c.Source] { DBEditDetailsNameKeyPress(next); });
    // After the weight the focus stays where it is.
    OnEnterKey(c.Weight, [this] { DBEditDetailsNameKeyPress(nullptr); });
    // Enter never breaks a line in the note; it stores the card.
    OnEnterKey(c.Remark, [this] { PostAndRefresh(); });
    OnEnterKey(c.Source, [this] { PostAndRefresh(); });
    // Left with a changed value, a field stores it as its Enter does.
    for (QWidget *field : {static_cast<QWidget *>(c.Name), static_cast<QWidget *>(c.NameFull),
                           static_cast<QWidget *>(c.Weight)})
        StoreOnLeave(field, [this] { DBEditDetailsNameKeyPress(nullptr); });
    // PostAndRefresh reloads the list even with nothing to store, so the edit state is checked
    // here; DBEditDetailsNameKeyPress makes that check itself.
    StoreOnLeave(c.Remark, [this] {
        if (dm_.Details->Editing())
            PostAndRefresh();
    });

    connect(c.SelectDoc, &QPushButton::clicked, this,
            [this] { SelectFile("details_doc", "Выбор документа для номенклатурной позиции"); });
    connect(c.SelectDraw, &QPushButton::clicked, this,
            [this] { SelectFile("details_chart", "Выбор чертежа для номенклатурной позиции"); });
    connect(c.DocOpen, &QPushButton::clicked, this, [this] { logic_.OpenFile("details_doc"); });
    connect(c.DrawOpen, &QPushButton::clicked, this, [this] { logic_.OpenFile("details_chart"); });
    // Needs both the hook and a current item, as the label is made from that item's barcode and
    // full name.
    connect(c.PrintBar, &QPushButton::clicked, this, [this] {
        if (hooks_.PrintLabel && dm_.Details->Active() && dm_.Details->RecNo() >= 0)
            hooks_.PrintLabel(dm_.Details->FieldByName("details_barcode").AsInt64(),
                              dm_.Details->FieldByName("details_name").AsQString());
    });
    return c;
}

// Adds a card to a page other than this one. An existing layout on the sheet must be a box layout;
// `place` may be null for a card without a placement button.
TNomenclatureCard TNomenclaturePage::AddCard(QWidget *sheet, const TNomenclatureCardNames &names,
                                             QPushButton *place)
{
    // BuildCard makes a layout for the widget it gets, while the sheet may already have one, so
    // the card is built in a holder of its own.
    auto *holder = new QWidget(sheet);
    TNomenclatureCard c = BuildCard(holder, names);
    auto *v = sheet->layout() ? static_cast<QBoxLayout *>(sheet->layout()) : new QVBoxLayout(sheet);
    if (place) {
        c.Place = place;
        connect(place, &QPushButton::clicked, this, &TNomenclaturePage::sButton1Click);
        v->addWidget(place, 0, Qt::AlignLeft);
    }
    v->addWidget(holder, 1);
    cards_.push_back(c);
    // Hooks may have been set before this card existed, so its buttons are brought into line at
    // once.
    ShowHookButtons(c);
    return c;
}

void TNomenclaturePage::SetHooks(TNomenclatureHooks hooks)
{
    // The hooks are stored first because ShowHookButtons reads them. Empty ones hide the buttons
    // again.
    hooks_ = std::move(hooks);
    for (const TNomenclatureCard &c : cards_)
        ShowHookButtons(c);
}

// An empty std::function converts to false, so a button without an action behind it is not shown.
void TNomenclaturePage::ShowHookButtons(const TNomenclatureCard &c)
{
    if (c.Place)
        c.Place->setVisible(static_cast<bool>(hooks_.SelectLocation));
    c.PrintBar->setVisible(static_cast<bool>(hooks_.PrintLabel));
}

void TNomenclaturePage::PostAndRefresh()
{
    TPgTable *d = dm_.Details;
    // A failed post ends here: the record is still in edit, and reloading the list is left until
    // it can be stored.
    if (d->Editing() && !d->Post()) {
        ShowPostFailure(d);
        return;
    }
    // Reached also when nothing was in edit, so the call then only refreshes the list.
    logic_.RefreshList();
}

void TNomenclaturePage::DBNavigatoor10sBitBtn5Click()
{
    // Clearing the edit would send textChanged and filter the list before the item exists;
    // blocked, the filter is applied once, below.
    const QSignalBlocker quiet(sEdit4);
    sEdit4->clear();
    const int64_t id = logic_.AddItem();
    // The empty filter brings the whole list, new item included, so that LocateItem can find it.
    // An id of 0 means there is no item to go to.
    logic_.ApplyFilter(QString());
    if (id)
        logic_.LocateItem(id);
    DBEditDetailsName->setFocus();
}

void TNomenclaturePage::DBNavigatoor10sBitBtn6Click()
{
    DBNavigatoor10->DeleteRow();
    // Runs after the delete and keeps the typed filter, so the user stays in the same selection of
    // items.
    logic_.ApplyFilter(sEdit4->text());
}

void TNomenclaturePage::DBNavigatoor10sBitBtn7Click()
{
    DBNavigatoor10->PostRow();
    // The list is a query of its own beside the item table, so it is refreshed to show the posted
    // values.
    logic_.RefreshList();
}

// Also runs for changes not typed here: the clear button, or text passed on from another page's
// filter edit.
void TNomenclaturePage::sEdit4Change()
{
    logic_.ApplyFilter(sEdit4->text());
}

// Stores a typed type or group through logic_, and the box then shows the text that call returns,
// which need not be what was typed. Enter outside an edit changes nothing.
void TNomenclaturePage::DBLookupComboboxEhKeyDown(TDbDropDownCombo *box, const std::string &field,
                                                  TPgDataSet *list)
{
    if (!dm_.Details->Editing())
        return;
    box->setEditText(logic_.StoreTypedValue(field, list, box->currentText()));
}

void TNomenclaturePage::DBLookupComboboxEhCloseUp()
{
    PostAndRefresh();
}

// Serves Enter and leaving alike. Leaving passes null, since moving the focus then would pull the
// user back from the control just chosen. Outside an edit it returns early, so Enter does not move
// the focus either.
void TNomenclaturePage::DBEditDetailsNameKeyPress(QWidget *next)
{
    if (!dm_.Details->Editing())
        return;
    logic_.EnterInName();
    if (next)
        next->setFocus();
}

void TNomenclaturePage::SelectFile(const std::string &field, const char *title)
{
    TPgTable *d = dm_.Details;
    // A path belongs to a record, so without a current item the dialog is not even opened.
    if (!d->Active() || d->RecNo() < 0 || !ChooseFile)
        return;
    const QString chosen = ChooseFile(QString::fromUtf8(title), d->FieldByName(field).AsQString(),
                                      QString::fromUtf8(DocumentFilter));
    // A cancelled dialog gives an empty string, and the stored path stays.
    if (!chosen.isEmpty())
        logic_.StoreFile(field, chosen);
}

void TNomenclaturePage::sButton1Click()
{
    TPgTable *d = dm_.Details;
    // The hook, a current item and the storage units page are checked before anything is asked,
    // because the placement ends on that page.
    if (!hooks_.SelectLocation || !d->Active() || d->RecNo() < 0 || !w_.StorageUnitsPage)
        return;
    // The hook fills `cargo` and returns false when no place was chosen; then neither the page nor
    // the placement changes.
    int cargo = 0;
    if (!hooks_.SelectLocation(logic_.OperativePlacement(SetupParams.UseOperative), cargo))
        return;
    // Placed from "Движение заготовок": the storage units are on the directories page.
    if (w_.sPageControl1->currentWidget() != w_.DirSheet && w_.sBitBtnSpravoch->isVisible())
        w_.sBitBtnSpravoch->click();
    // Comes after the switch of pages, so the placement appears on a page already in front.
    w_.StorageUnitsPage->ShowPlacement(d->FieldByName("details_barcode").AsQString(), cargo);
}

// Serves the places grid of each card, as they share Q_Sections. The current row's unit, box and
// section ids lead to the exact place.
void TNomenclaturePage::DBGridEh4DblClick()
{
    TPgQuery *q = dm_.Q_Sections;
    if (!q->Active() || q->RecNo() < 0 || !w_.StorageUnitsPage)
        return;
    w_.StorageUnitsPage->ShowUnit(q->FieldByName("exes_id").AsInt64(), q->FieldByName("boxes_id").AsInt64(),
                                  q->FieldByName("sections_id").AsInt64());
}

void TNomenclaturePage::ShowItem(int64_t detailsId)
{
    // The item may be missing only because the filter hides it. Clearing the edit runs
    // sEdit4Change at once, so the second search sees the unfiltered list. With an empty filter a
    // second try would find nothing new and is skipped.
    if (!logic_.LocateItem(detailsId) && !sEdit4->text().isEmpty()) {
        sEdit4->clear();
        logic_.LocateItem(detailsId);
    }
}
