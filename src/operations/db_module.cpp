/*
 * Builds the module's tables and queries on the single connection Database1, opens them in a fixed
 * sequence and keeps dependent ones in step as rows change. The constructor creates each dataset
 * together with a data source, links masters to details, connects the change handlers and then
 * opens everything through SetConnected. From there, control runs by signals: a change in one
 * source refreshes the detail lists, rewrites the Video or Q_Sections query for the current row,
 * or emits a signal for the user card and storage panels. An opening that fails partway is undone
 * as a whole, so Open() returns true only with the whole opening list open.
 */
#include "operations/db_module.h"

#include "operations/db_helpers.h"
#include "operations/db_records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

// The constructor does not set this pointer; the destructor clears it, but only when it still
// points to the module being destroyed.
TDataModule1 *DataModule1 = nullptr;

// Both sums are grouped in subqueries before the join, so rows do not multiply. A detail with 2
// queue rows and 3 section rows would otherwise give 6 joined rows, and each sum would come out
// too large. The left joins keep details with no queue or section rows; their rezerv or sclad is
// null, not 0.
const char *const QDirDet2Sql =
    "select d.*, r.rezerv, s.sclad from wms.details d "
    "left join (select queue_details_id, sum(queue_details_quantity) as rezerv from wms.queue "
    "where queue_details_quantity > queue_details_quantity_done group by queue_details_id) r "
    "on r.queue_details_id = d.details_id "
    "left join (select sections_details_id, sum(sections_details_quantity) as sclad from wms.sections "
    "group by sections_details_id) s on s.sections_details_id = d.details_id "
    "order by d.details_id;";

// The same list without the queue join, so it has sclad but no rezerv column.
const char *const QDirDet3Sql =
    "select d.*, s.sclad from wms.details d "
    "left join (select sections_details_id, sum(sections_details_quantity) as sclad from wms.sections "
    "group by sections_details_id) s on s.sections_details_id = d.details_id "
    "order by d.details_id;";

// Has no final semicolon and no order by, because DetailsAfterScroll appends a where clause to
// this text. The left joins keep sections whose box or exe is not found, with nulls in those
// columns.
const char *const QSectionsSql =
    "select sections_id, boxes_id, exes_id, exes_pallete_num, exes_short_name, boxes_num, sections_num, "
    "sections_details_quantity from wms.sections left join wms.boxes on sections_box_id = boxes_id "
    "left join wms.exes on sections_exe_id = exes_id";

const char *const QSections2Sql =
    "select exes_pallete_num, exes_short_name, boxes_num, sections_num, sections_details_quantity "
    "from wms.sections left join wms.boxes on sections_box_id = boxes_id "
    "left join wms.exes on sections_exe_id = exes_id order by sections_details_quantity desc;";

DbConnectParams ParamsFromSettings(const DB_SETTINGS &s, const std::string &sslMode)
{
    DbConnectParams p;
    p.Host = s.Host;
    p.Port = s.Port;
    p.UserName = s.UserName;
    p.Password = s.UserPassword;
    p.DatabaseName = s.DatabaseName;
    p.ConnectionTimeout = s.ConnectionTimeout;
    p.CommandTimeout = s.CommandTimeout;
    // The mode given to the constructor wins, then the one in the settings, then DbDefaultSslMode.
    p.SslMode = !sslMode.empty() ? sslMode : !s.SslMode.empty() ? s.SslMode : DbDefaultSslMode;
    return p;
}

TDataModule1::TDataModule1(QObject *owner, DbSettingsSource source, const std::string &sslMode)
    : QObject(owner), SslMode(sslMode), source_(std::move(source))
{
    setObjectName("DataModule1");
    // The connection gets a function instead of fixed values, so it can read the settings as they
    // are at the time it asks. Without a source it gets a default DB_SETTINGS. SslMode stays the
    // module's own and overrides the settings when it is not empty.
    Database1.SetParamsSource(
        [this] { return ParamsFromSettings(source_ ? source_() : DB_SETTINGS{}, SslMode); });

    Users = AddTable("Users", "users");
    Exes = AddTable("Exes", "exes");
    Details = AddTable("Details", "details");
    // A second dataset on the details table. Details follows Q_Dir_Det_4 through the link below,
    // while Tools has no master and keeps its own position.
    Tools = AddTable("Tools", "details");
    Exes_Types = AddTable("Exes_Types", "exes_types");
    Exes_States = AddTable("Exes_States", "exes_states");
    Dir_det = AddTable("Dir_det", "dir_det_details");
    Boxes = AddTable("Boxes", "boxes");
    Sections = AddTable("Sections", "sections");
    Users_Group = AddTable("Users_Group", "users_group");
    // SQL reads this as not (users_group_id = 1), so group 1 is left out here. Q_Users_Group has
    // no such condition and still returns it.
    Users_Group->SetFilter("not users_group_id = 1");
    Users_Group_Taboo = AddTable("Users_Group_Taboo", "users_group_taboo");
    Orders = AddTable("Orders", "orders");
    Order_List = AddTable("Order_List", "order_list");
    Queue = AddTable("Queue", "queue");
    Queue->SetRefreshAfterPost(true);
    Orders_Type = AddTable("Orders_Type", "orders_types");
    Queue_EX = AddTable("Queue_EX", "a1");
    Queue_EX->SetRefreshAfterPost(true);

    // On an empty table max() still returns one row, holding null, so a reader must handle null
    // before counting on from it. This query is not in the opening list.
    Q_NewNum = AddQuery("Q_NewNum", "select max(users_id) as newnum from wms.users;");
    Q_NewEx = AddQuery("Q_NewEx", "select max(exes_id) as newex from wms.exes;");
    Q_Uni = AddQuery("Q_Uni", "select max(users_id) as newnum from wms.users;");
    // Created without text; the SQL must be set before it is opened, which is why it is not in the
    // opening list.
    Q_Dir_det = AddQuery("Q_Dir_det", "");
    Q_Group_Taboo_Del = AddQuery("Q_Group_Taboo_Del", "");
    Q_Users_Group = AddQuery("Q_Users_Group", "select * from wms.users_group;");
    Q_Taboo = AddQuery(
        "Q_Taboo", "select users_group_id, users_group_taboo_compname from wms.users_group as gr, "
                   "wms.users_group_taboo as tb where gr.users_group_id = tb.users_group_taboo_group_id;");
    Find_Details = AddQuery(
        "Find_Details", "select 'Деталь'::text as _type, details_barcode as _barcode, details_short_name as "
                        "_name, details_id as _id from wms.details where details_barcode = 0;");
    Q_Queue = AddQuery("Q_Queue",
                       "select * from wms.order_list join wms.orders on order_list_orders_id = orders_id "
                       "order by order_list_orders_id;");
    Q_Dir_det_2 = AddQuery("Q_Dir_det_2", QDirDet2Sql);
    Q_Dir_det_3 = AddQuery("Q_Dir_det_3", QDirDet3Sql);
    Q_Dir_Det_4 = AddQuery("Q_Dir_Det_4", "select * from wms.details order by wms.details.details_id;");
    Q_Order_List = AddQuery("Q_Order_List", "");
    Q_Orders =
        AddQuery("Q_Orders", "select orders_executor_name from wms.orders group by orders_executor_name "
                             "order by orders_executor_name;");
    // Returns the same rows in the same order as Q_Queue_Ord_4, plus the quantity still to do: 10
    // ordered with 4 done gives 6. The where clause already keeps the difference positive.
    Q_Queue_Ord_1 = AddQuery(
        "Q_Queue_Ord_1", "select *,abs(queue_details_quantity-queue_details_quantity_done) as  "
                         "queue_details_quantity_asc from wms.queue  where "
                         "queue_details_quantity>queue_details_quantity_done order by queue_priority desc, "
                         "queue_dt;");
    // Grouped by order number and priority together, so an order with open rows at two priorities
    // appears twice.
    Q_Queue_Ord_2 = AddQuery(
        "Q_Queue_Ord_2", "select min(queue_orders_num) as orders_num, queue_orders_num from wms.queue where "
                         "queue_details_quantity>queue_details_quantity_done group by queue_orders_num, "
                         "queue_priority order by  queue_priority desc;");
    Q_Queue_Ord_3 =
        AddQuery("Q_Queue_Ord_3", "select max(queue_priority) as max_priority, min(queue_priority) as "
                                  "min_priority from wms.queue;");
    Q_Queue_Ord_4 = AddQuery("Q_Queue_Ord_4", "select * from wms.queue where "
                                              "queue_details_quantity>queue_details_quantity_done order by "
                                              "queue_priority desc, queue_dt;");
    Find_Orders = AddQuery("Find_Orders",
                           "select wms.orders.orders_num from wms.orders  order by wms.orders.orders_num;");
    Q_Temp = AddQuery("Q_Temp", "");
    Q_Details = AddQuery("Q_Details",
                         "select details_type from wms.details group by details_type order by details_type;");
    Q_Details_G =
        AddQuery("Q_Details_G",
                 "select details_group from wms.details group by details_group order by details_group;");
    Q_Sections = AddQuery("Q_Sections", QSectionsSql);
    Q_Sections_2 = AddQuery("Q_Sections_2", QSections2Sql);
    Video = AddQuery("Video", "select * from wms.video;");
    SqlQueryEi = AddQuery("SqlQueryEi", "");

    // Master-detail links (master data source: master field = detail field).
    Details->SetMaster(Q_Dir_Det_4, "details_id", "details_id");
    // Exes, Boxes and Sections form a chain: the current exe selects its boxes, and the current
    // box selects its sections.
    Boxes->SetMaster(Exes, "exes_id", "boxes_exes_id");
    Sections->SetMaster(Boxes, "boxes_id", "sections_box_id");
    Users_Group_Taboo->SetMaster(Users_Group, "users_group_id", "users_group_taboo_group_id");
    Order_List->SetMaster(Orders, "orders_id", "order_list_orders_id");

    // The names must match those built by AddTable and AddQuery, the dataset name plus "_Source",
    // and those calls must come first. For an unknown name SourceByName returns nullptr and the
    // connection is not made.
    for (const char *n : {"Users_Source", "Users_Group_Source", "Users_Group_Taboo_Source",
                          "Q_Users_Group_Source", "Orders_Source", "Find_Details_Source", "Q_Queue_Source",
                          "Q_Orders_Source", "Find_Orders_Source", "Orders_Type_Source", "Q_Details_Source",
                          "Q_Details_G_Source", "Q_Sections_Source", "Q_Sections_2_Source"})
        connect(SourceByName(n), &TPgDataSource::DataChange, this, &TDataModule1::Users_SourceDataChange);
    connect(SourceByName("Exes_Source"), &TPgDataSource::DataChange, this,
            &TDataModule1::Exes_SourceDataChange);
    connect(SourceByName("Q_Dir_Det_4_Source"), &TPgDataSource::DataChange, this,
            &TDataModule1::Q_Dir_Det_4_SourceDataChange);
    // These tables feed the sclad and rezerv sums, so a change in them refreshes the detail lists.
    for (const char *n : {"Sections_Source", "Boxes_Source", "Queue_Source", "Queue_EX_Source"})
        connect(SourceByName(n), &TPgDataSource::DataChange, this, &TDataModule1::ItemListsDataChange);
    connect(Details, &TPgDataSet::AfterScroll, this, &TDataModule1::DetailsAfterScroll);
    connect(Sections, &TPgDataSet::AfterPost, this, &TDataModule1::SectionsAfterPost);

    // SetConnected opens the datasets in this order and closes them in the same order. Exes comes
    // before Boxes and Boxes before Sections, so each finds its master open; the same holds for
    // Orders with Order_List and Users_Group with Users_Group_Taboo. A dataset added here becomes
    // required: if it cannot open, the whole connection is given up.
    openOrder_ = {Users,         Exes,          Details,     Q_Dir_Det_4,       Tools,       Exes_Types,
                  Orders,        Order_List,    Users_Group, Users_Group_Taboo, Exes_States, Q_Queue,
                  Queue,         Q_Dir_det_2,   Q_Dir_det_3, Q_Orders,          Q_Details,   Q_Details_G,
                  Q_Queue_Ord_1, Q_Queue_Ord_2, Find_Orders, Q_Queue_Ord_4,     Boxes,       Sections,
                  Orders_Type,   Q_Sections,    Q_Sections_2};

    SetDefaultDbContext(&Database1, SqlQueryEi);

    // A failed opening does not throw: the module stays usable as an object but has no connection.
    // First() comes after the sort so that the cursor stands on the first user by name.
    if (Open()) {
        if (Users->RecordCount() > 1)
            Users->SortBy("users_name");
        Users->First();
        Orders->Last();
    }
}

TDataModule1::~TDataModule1()
{
    // The defaults are withdrawn only if they are still this module's, so a module registered
    // later keeps its own.
    if (DefaultDatabase() == &Database1)
        SetDefaultDbContext(nullptr, nullptr);
    if (DataModule1 == this)
        DataModule1 = nullptr;
    // Handlers must not run on a half-destroyed module.
    for (TPgDataSource *s : sources_)
        disconnect(s, nullptr, this, nullptr);
    for (TPgDataSet *d : all_)
        disconnect(d, nullptr, this, nullptr);
}

// The table is taken from schema wms. The dataset and its source get the module as parent, and are
// entered in all_ and sources_, which the name lookups search and the destructor walks to
// disconnect handlers.
TPgTable *TDataModule1::AddTable(const std::string &name, const std::string &table)
{
    auto *t = new TPgTable(&Database1, name, "wms", table, this);
    all_.push_back(t);
    sources_.push_back(new TPgDataSource(name + "_Source", t, this));
    return t;
}

TPgQuery *TDataModule1::AddQuery(const std::string &name, const std::string &sql)
{
    auto *q = new TPgQuery(&Database1, name, this);
    if (!sql.empty())
        q->SQL().Add(sql);
    all_.push_back(q);
    sources_.push_back(new TPgDataSource(name + "_Source", q, this));
    return q;
}

// Matches the exact name, case included, and returns nullptr when there is none, so callers must
// check a name that is not fixed.
TPgDataSet *TDataModule1::DataSetByName(const std::string &name) const
{
    for (TPgDataSet *d : all_)
        if (d->Name() == name)
            return d;
    return nullptr;
}

TPgDataSource *TDataModule1::SourceByName(const std::string &name) const
{
    for (TPgDataSource *s : sources_)
        if (s->Name() == name)
            return s;
    return nullptr;
}

// The order is fixed and Order_List_Source stands in it twice, so the result has ten entries for
// nine sources. Code that looks up a position by source finds the first of the two.
std::vector<TPgDataSource *> TDataModule1::NavigatorSources() const
{
    std::vector<TPgDataSource *> v;
    for (const char *n :
         {"Orders_Source", "Order_List_Source", "Order_List_Source", "Q_Queue_Source", "Users_Group_Source",
          "Users_Group_Taboo_Source", "Users_Source", "Exes_Source", "Sections_Source", "Details_Source"})
        v.push_back(SourceByName(n));
    return v;
}

// Gives text such as "stock (localhost:5432)" for messages; user name and password are left out.
std::string TDataModule1::HostPort() const
{
    const DbConnectParams p = Database1.CurrentParams();
    return p.DatabaseName + " (" + p.Host + ":" + UIntToStr(static_cast<unsigned>(p.Port)) + ")";
}

bool TDataModule1::Open()
{
    return SetConnected(true);
}

// Disconnecting also serves as the undo of a half-finished opening, so it runs over datasets that
// were never opened. Datasets are closed before the connection they use.
bool TDataModule1::SetConnected(bool connect)
{
    if (!connect) {
        ReportDatabase.Close();
        for (TPgDataSet *d : openOrder_)
            d->Close();
        PosTableReady = false;
        Database1.Close();
        return true;
    }

    // DbOpen reports its own failure, so nothing more is shown here. The box has no owner window
    // because the constructor already gets here.
    if (!DbOpen(&Database1, DB_NO_WINDOW))
        return false;

    DbFailure failure;
    bool ok = true;
    // Read after Database1 has opened, so reports use the same server and login; only ReadOnly
    // differs.
    DbConnectParams rp = Database1.Params();
    rp.ReadOnly = true;
    ReportDatabase.SetParams(rp);
    if (!ReportDatabase.Open()) {
        // The failure is copied at once, since it is reported after the loop. With ok false the
        // loop below opens no dataset.
        failure = ReportDatabase.LastFailure();
        ok = false;
    }
    for (size_t i = 0; ok && i < openOrder_.size(); ++i) {
        if (!openOrder_[i]->Open()) {
            failure = openOrder_[i]->LastFailure();
            ok = false;
        }
    }
    if (!ok) {
        DbError(DB_NO_WINDOW, "Ошибка подключения к таблицам базы данных ..." + HostPort(), &failure);
        // A module with half of its datasets open is no working program: the
        // caller sees no connection and offers the settings.
        SetConnected(false);
        return false;
    }
    // The result is not used: without wms.pos the connection still counts as open, and
    // PosTableReady tells whether the table can be used.
    EnsurePosTable(true);
    return true;
}

// PosTableReady is cleared first and set only at the end, so each early return leaves it false.
// Called with false, it just clears the flag.
bool TDataModule1::EnsurePosTable(bool connect)
{
    PosTableReady = false;
    if (!connect)
        return true;
    if (!DbTableExists(&Database1, "wms.pos")) {
        // SqlQueryEi is also the default scratch query of the helpers, so whatever text it held is
        // replaced before each statement.
        SqlQueryEi->SQL().Clear();
        SqlQueryEi->SQL().Add(CreatePosTableSql);
        if (!DbExecSql(SqlQueryEi, "Не удалось создать таблицу положения тележек  wms.pos в базе данных...",
                       DbMainWindow())) {
            SqlQueryEi->Close();
            return false;
        }
        // The starting row, index 0, is inserted only right after the table is created; an
        // existing table keeps its stored positions.
        SqlQueryEi->SQL().Clear();
        SqlQueryEi->SQL().Add(
            "INSERT INTO wms.pos (index,floor,ltx,lty,mtime) VALUES (0,:floor,:ltx,:lty,:mtime);");
        SqlQueryEi->ParamByName("floor").SetAsString("-1");
        SqlQueryEi->ParamByName("ltx").SetAsString("0");
        SqlQueryEi->ParamByName("lty").SetAsString("0");
        SqlQueryEi->ParamByName("mtime").SetAsDateTime(QDateTime::currentDateTime());
        if (!DbExecSql(SqlQueryEi, "Не удалось добавить данные в таблицу положения тележек  wms.pos ...",
                       DbMainWindow())) {
            SqlQueryEi->Close();
            return false;
        }
        SqlQueryEi->Close();
    }
    PosTableReady = true;
    return true;
}

// Uses the current user's picture if the path names an existing file, not a folder; otherwise the
// default picture beside the program. An empty string means neither exists.
QString TDataModule1::CurrentUserPicture() const
{
    if (Users->Active() && Users->RecNo() >= 0) {
        const QString f = Users->FieldByName("users_image_file").AsQString();
        if (!f.isEmpty() && QFileInfo(f).isFile())
            return f;
    }
    const QString fallback = QCoreApplication::applicationDirPath() + "/Users_Images//user_image_0.png";
    return QFileInfo(fallback).isFile() ? fallback : QString();
}

// Fourteen sources share this handler, most of them unrelated to Users, so the signal often
// repeats the same path.
void TDataModule1::Users_SourceDataChange()
{
    emit UserCardChanged(CurrentUserPicture());
}

// Only open lists are refreshed. While the module is opening, sources change before these queries
// have had their turn, and the check leaves those alone.
void TDataModule1::RefreshItemLists()
{
    for (TPgDataSet *d : {static_cast<TPgDataSet *>(Q_Dir_det_2), static_cast<TPgDataSet *>(Q_Dir_det_3),
                          static_cast<TPgDataSet *>(Q_Dir_Det_4)})
        if (d->Active())
            d->Refresh();
}

void TDataModule1::RequeryVideo(const std::string &column, TPgDataSet *from, const std::string &field)
{
    // Video is shared by two handlers and shows the history of whichever changed last, the exe or
    // the detail. It is closed before its text is replaced.
    Video->Close();
    Video->SQL().Clear();
    // The column is one of two fixed names; the value is bound.
    Video->SQL().Add("select * from wms.video where " + column + " = :id order by video_mtime;");
    TPgField f = from->FieldByName(field);
    // A null id is bound as null; in SQL "= null" matches no row, so the history comes out empty.
    if (f.IsNull())
        Video->ParamByName("id").SetNull();
    else
        Video->ParamByName("id").SetAsInteger(f.AsInt64());
    // Before the first warehouse start the video table does not exist yet; an
    // empty history is all the page can show then, so the failure is not reported.
    Video->Open();
}

void TDataModule1::Exes_SourceDataChange()
{
    // Runs before the video query on purpose of order: refreshing Q_Dir_Det_4 can set off its own
    // handler, which points Video at a detail. Requerying afterwards leaves Video on the exe.
    RefreshItemLists();
    if (Starting() || !Database1.Connected())
        return;
    RequeryVideo("video_exes_id", Exes, "exes_id");
}

void TDataModule1::Q_Dir_Det_4_SourceDataChange()
{
    if (Starting() || !Database1.Connected())
        return;
    RequeryVideo("video_details_id", Q_Dir_Det_4, "details_id");
}

void TDataModule1::ItemListsDataChange()
{
    RefreshItemLists();
}

// Rebuilds Q_Sections for the detail now current: on detail 42 it lists only sections with
// sections_details_id = 42. The text replaces the unfiltered one given in the constructor, and a
// null id gives no rows.
void TDataModule1::DetailsAfterScroll()
{
    if (!Database1.Connected())
        return;
    Q_Sections->Close();
    Q_Sections->SQL().Clear();
    Q_Sections->SQL().Add(std::string(QSectionsSql) + " where sections_details_id = :details_id");
    TPgField f = Details->FieldByName("details_id");
    if (f.IsNull())
        Q_Sections->ParamByName("details_id").SetNull();
    else
        Q_Sections->ParamByName("details_id").SetAsInteger(f.AsInt64());
    Q_Sections->Open();
}

// Sections is refreshed before its masters Exes and Boxes. The signal goes out last, and even when
// nothing was open to refresh, so that panels read the refreshed data.
void TDataModule1::SectionsAfterPost()
{
    if (Exes->Active()) {
        Sections->Refresh();
        Exes->Refresh();
    }
    if (Boxes->Active())
        Boxes->Refresh();
    emit StoragePanelsChanged();
}
