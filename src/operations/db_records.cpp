/*
 * Holds the SQL that creates the warehouse tables and writes operations, car errors and cargo rows
 * into them. An operation is written in two steps: the start inserts a row and yields its index,
 * and the end updates that row. Each step has a form that returns the result directly and a "Soon"
 * form that queues the statement. In the queued form a shared key links the steps: the start's
 * answer fills in its Id, and the end and error writers read it only when their values are built.
 * Most writers first make sure that their table exists.
 */
#include "operations/db_records.h"

#include "operations/dataset.h"
#include "operations/db_helpers.h"

#include <cstdlib>
#include <memory>
#include <optional>

// Columns such as endtime, cargo and the counters allow NULL because the start insert leaves them
// unset until OperationEndSql fills them.
const char *const CreateOperationsTableSql =
    "CREATE TABLE wms.operations(index serial,starttime timestamp without time zone,endtime timestamp "
    "without "
    "time zone,oper integer,opertext character varying(64) NOT NULL,x integer,y integer,z integer,cargo "
    "integer,err integer,errcnt integer,users_name character varying(64),nostime integer,noscnt "
    "integer,zahvtime integer,zahvcnt integer,lifttime integer,liftcnt integer,acnt integer,CONSTRAINT "
    "operations_pkey PRIMARY KEY (index));";

// operindex carries the index of a wms.operations row but has no foreign key, so an error can be
// stored even when no operation row stands behind it.
const char *const CreateCarErrorsTableSql =
    "CREATE TABLE wms.carerrors(carerrors_id serial,operindex integer,err integer,errtext character "
    "varying(128) NOT NULL,oper integer,opertext character varying(64) NOT NULL,x integer,y integer,z "
    "integer,param integer,mtime timestamp without time zone,CONSTRAINT carerrors_pkey PRIMARY KEY "
    "(carerrors_id));";

// One column list serves both forms of the cargo table, so they cannot drift apart. InsertCargoRow
// names no columns and depends on this order; a column added or moved here must be matched there.
#define CARGO_COLUMNS                                                                                          \
    "index integer NOT NULL,x integer NOT NULL,y integer NOT NULL,z integer NOT NULL,cargonumber integer NOT "  \
    "NULL,cargoweight integer,mtime timestamp without time zone"
const char *const CreateCargoTableSql =
    "CREATE TABLE wms.cargo(" CARGO_COLUMNS ",CONSTRAINT cargo_pkey PRIMARY KEY (index ));";
// The same table without its primary key. Running CreateCargoKeySql afterwards adds the constraint
// under the same name, cargo_pkey, and fails if the rows already hold duplicate or null index
// values.
const char *const CreateCargoColumnsSql = "CREATE TABLE wms.cargo(" CARGO_COLUMNS ");";
#undef CARGO_COLUMNS
const char *const CreateCargoKeySql = "ALTER TABLE wms.cargo ADD CONSTRAINT cargo_pkey PRIMARY KEY (index);";

// EnsureCargoIndex looks for this index by the name cargo_xyz, so rename it in both places.
const char *const CreateCargoIndexSql = "CREATE INDEX cargo_xyz ON wms.cargo (x, y, z);";

const char *const CreateVideoTableSql =
    "CREATE TABLE wms.video(video_index serial NOT NULL,video_orders_num character varying(64),"
    "video_orders_executor_name character varying(64),video_details_id bigint,video_exes_id bigint,"
    "video_details_barcode bigint,video_details_name character varying(128),video_oper character "
    "varying(16),video_pallete_num bigint,video_oper_quantity bigint,video_loading integer,video_mtime "
    "timestamp without time zone,CONSTRAINT video_pkey PRIMARY KEY (video_index));";

const char *const CreatePosTableSql =
    "CREATE TABLE wms.pos(index serial NOT NULL,floor integer NOT NULL,ltx integer NOT NULL,lty integer NOT "
    "NULL,mtime timestamp without time zone,CONSTRAINT pos_pkey PRIMARY KEY (index));";

// Two sides, four points and three values give 24 profile columns. In right_temp_temp the first
// "temp" is the point and the last one is the value, which is why only names with that ending are
// integers.
const char *const CreateProfilesXTableSql =
    "CREATE TABLE wms.profiles_x(name character varying(32) NOT NULL,right_start_pos double "
    "precision,right_start_f double precision,right_start_temp integer,right_temp_pos double "
    "precision,right_temp_f double precision,right_temp_temp integer,right_slow_pos double "
    "precision,right_slow_f double precision,right_slow_temp integer,right_stop_pos double "
    "precision,right_stop_f double precision,right_stop_temp integer,left_start_pos double "
    "precision,left_start_f double precision,left_start_temp integer,left_temp_pos double "
    "precision,left_temp_f double precision,left_temp_temp integer,left_slow_pos double "
    "precision,left_slow_f double precision,left_slow_temp integer,left_stop_pos double "
    "precision,left_stop_f double precision,left_stop_temp integer,mtime timestamp without time "
    "zone,CONSTRAINT px_pkey PRIMARY KEY (name));";

// The primary key on stop allows one row per stop. profilename has the same width as the name in
// wms.profiles_x, but no foreign key ties them together.
const char *const CreateFlagsXTableSql =
    "CREATE TABLE wms.flags_x(stop integer NOT NULL,profilename character varying(32) NOT NULL,pos "
    "integer,mtime timestamp without time zone,CONSTRAINT flagsx_pkey PRIMARY KEY (stop));";

// Builds 2 x 2 x 4 x 3 = 48 names once, on the first call, and returns the same vector afterwards.
// The last loop changes fastest: get_right_start_pos, get_right_start_f, get_right_start_temp,
// then get_right_temp_pos, and so on to put_left_stop_temp. CreateFlagsYTableSql lays out the
// table in this order.
const std::vector<std::string> &FlagsYProfileColumns()
{
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c;
        for (const char *profile : {"get", "put"})
            for (const char *half : {"right", "left"})
                for (const char *point : {"start", "temp", "slow", "stop"})
                    for (const char *value : {"pos", "f", "temp"})
                        c.push_back(std::string(profile) + "_" + half + "_" + point + "_" + value);
        return c;
    }();
    return columns;
}

const std::string &CreateFlagsYTableSql()
{
    static const std::string sql = [] {
        std::string s = "CREATE TABLE wms.flags_y(stop integer NOT NULL,pos integer";
        for (const std::string &c : FlagsYProfileColumns()) {
            // Only the ending decides the type: get_right_temp_pos ends in "_pos" and becomes
            // double precision, get_right_temp_temp becomes integer. The shortest name has 15
            // characters, so the subtraction cannot wrap.
            const bool time = c.compare(c.size() - 5, 5, "_temp") == 0;
            s += "," + c + (time ? " integer" : " double precision");
        }
        s += ",mtime timestamp without time zone,CONSTRAINT y_pkey PRIMARY KEY (stop));";
        return s;
    }();
    return sql;
}

namespace
{

// Picks the database and a work query that belongs to it. A query on another database is not used,
// because the statement would then run on the wrong connection; a private one is created instead
// and lives as long as this object. db can still be null, so callers test it before using the
// query.
struct Scratch {
    TPgDatabase *db;
    TPgQuery *query;
    std::unique_ptr<TPgQuery> own;

    explicit Scratch(const DbContext &ctx)
    {
        db = ctx.Db ? ctx.Db : DefaultDatabase();
        // The default query is considered only when the caller named neither a query nor a
        // database.
        query = ctx.Scratch ? ctx.Scratch : (ctx.Db ? nullptr : DefaultScratchQuery());
        if (!query || query->Database() != db) {
            own = std::make_unique<TPgQuery>(db, "SqlQueryEi");
            query = own.get();
        }
    }
};

} // namespace

// Returns the index of the new row, or -1 if there is no database, the table cannot be ensured or
// the insert fails. WriteOperationEnd refuses negative ids, so a failed start can be passed on to
// it unchanged.
int64_t WriteOperationStart(const DbContext &ctx, const OperationStartRecord &rec)
{
    Scratch s(ctx);
    if (!s.db || !EnsureTable(s.db, s.query, "wms.operations", CreateOperationsTableSql))
        return -1;
    TPgQuery &q = *s.query;
    // The query may be shared and still hold an earlier statement; Add appends, so the text has to
    // be cleared first.
    q.SQL().Clear();
    q.SQL().Add("INSERT INTO wms.operations (starttime,oper,opertext,x,y,z,users_name) VALUES "
                "(:starttime,:oper,:opertext,:x,:y,:z,:users_name) RETURNING index;");
    q.ParamByName("starttime").SetAsDateTime(rec.StartTime);
    q.ParamByName("oper").SetAsInteger(rec.Oper);
    q.ParamByName("opertext").SetAsString(rec.OperText);
    q.ParamByName("x").SetAsInteger(rec.X);
    q.ParamByName("y").SetAsInteger(rec.Y);
    q.ParamByName("z").SetAsInteger(rec.Z);
    q.ParamByName("users_name").SetAsString(rec.UserName);
    int64_t id = -1;
    // RETURNING makes the insert produce a row, so it is opened like a select and not merely
    // executed.
    if (DbOpenQuery(&q, "Не удалось добавить в таблицу операций wms.operations ...", DbMainWindow()) &&
        q.RecordCount() > 0)
        id = q.FieldByName("index").AsInt64();
    q.Close();
    return id;
}

namespace
{

// endtime comes from the server's Now(), so it has no parameter and no entry in
// OperationEndValues.
const char *const OperationEndSql =
    "UPDATE wms.operations SET endtime=Now(),cargo=:cargo,err=:err,errcnt=:errcnt,nostime=:nostime,"
    "noscnt=:noscnt,zahvtime=:zahvtime,zahvcnt=:zahvcnt,lifttime=:lifttime,liftcnt=:liftcnt,"
    "acnt=:acnt WHERE index=:index;";
const char *const OperationEndFailed = "Не удалось обновить данные в таблице операций wms.operations базы данных...";

// In the order the names first appear.
std::vector<DbValue> OperationEndValues(const OperationEndRecord &rec, int64_t id)
{
    // Values are matched by position: ten results from :cargo to :acnt, then :index for the WHERE
    // clause. Changing the SQL means changing this list in step. The index column is a 32-bit
    // serial, so ids taken from it fit the cast.
    return {rec.Cargo,   rec.Err,     rec.ErrCnt,  rec.NosTime, rec.NosCnt, rec.ZahvTime,
            rec.ZahvCnt, rec.LiftTime, rec.LiftCnt, rec.ACnt,    static_cast<int32_t>(id)};
}

const char *const CarErrorSql =
    "INSERT INTO wms.carerrors (operindex,err,errtext,oper,opertext,x,y,z,param,mtime) VALUES "
    "(:operindex,:err,:errtext,:oper,:opertext,:x,:y,:z,:param,:mtime);";
const char *const CarErrorFailed = "Не удалось добавить в таблицу ошибок wms.carerrors ...";

// Gives ten values in the order of CarErrorSql. An invalid MTime is replaced by the clock at the
// moment this runs, which for WriteCarErrorSoon is when its callback is called, so set MTime if
// the time of the event matters.
std::vector<DbValue> CarErrorValues(const CarErrorRecord &rec, int64_t operIndex)
{
    // The column is 32 bits wide: the low half of the record id, as the end update uses it.
    return {DbValue(static_cast<int32_t>(operIndex)),
            DbValue(rec.Err),
            DbValue(rec.ErrText),
            DbValue(rec.Oper),
            DbValue(rec.OperText),
            DbValue(rec.X),
            DbValue(rec.Y),
            DbValue(rec.Z),
            DbValue(rec.Param),
            DbValue(rec.MTime.isValid() ? rec.MTime : QDateTime::currentDateTime())};
}

} // namespace

// Needs the id of a stored start row and does not create the table. With soon set, a database that
// is reconnecting is accepted as well; without it the connection must be up.
bool WriteOperationEnd(const DbContext &ctx, int64_t id, const OperationEndRecord &rec, bool soon)
{
    TPgDatabase *db = ctx.Db ? ctx.Db : DefaultDatabase();
    // A row sent without waiting also waits for a lost connection to be back.
    if (!db || id < 0 || !(db->Connected() || (soon && db->Reconnecting())))
        return false;
    const std::vector<DbValue> values = OperationEndValues(rec, id);
    return soon ? DbExecuteSoon(db, OperationEndSql, OperationEndFailed, DbMainWindow(), values)
                : DbExecute(db, OperationEndSql, OperationEndFailed, DbMainWindow(), values);
}

// Returns the key before the row's index is known. The answer sets key->Id and then calls stored,
// if one was given; if no row comes back, neither happens. A null key means that the statement was
// not sent.
OperationKey WriteOperationStartSoon(const DbContext &ctx, const OperationStartRecord &rec,
                                     std::function<void(int64_t id)> stored)
{
    TPgDatabase *db = ctx.Db ? ctx.Db : DefaultDatabase();
    if (!db || !EnsureTableSoon(db, "wms.operations", CreateOperationsTableSql))
        return nullptr;
    // A row whose answer was lost with the connection goes again: the row the first try
    // stored (the same start, to the millisecond, of the same user) is taken, not made twice.
    const char *const sql =
        "WITH found AS (SELECT index FROM wms.operations WHERE starttime = :starttime AND oper = :oper AND "
        "x = :x AND y = :y AND z = :z AND users_name IS NOT DISTINCT FROM :users_name::varchar), "
        "made AS (INSERT INTO wms.operations (starttime,oper,opertext,x,y,z,users_name) "
        "SELECT :starttime,:oper,:opertext::varchar,:x,:y,:z,:users_name::varchar "
        "WHERE NOT EXISTS (SELECT 1 FROM found) RETURNING index) "
        "SELECT index FROM made UNION ALL SELECT index FROM found LIMIT 1;";
    auto key = std::make_shared<OperationRecordKey>();
    // The values follow the first appearance of each name in the SQL, so the user name comes
    // before the operation text, unlike in the INSERT column list.
    const bool sent = DbSelectStringSoon(
        db, sql, "Не удалось добавить в таблицу операций wms.operations ...", DbMainWindow(),
        [key, stored = std::move(stored)](bool found, const std::string &value) {
            if (!found)
                return;
            key->Id = std::strtoll(value.c_str(), nullptr, 10);
            if (stored)
                stored(key->Id);
        },
        {DbValue(rec.StartTime), DbValue(rec.Oper), DbValue(rec.X), DbValue(rec.Y), DbValue(rec.Z),
         DbValue(rec.UserName), DbValue(rec.OperText)});
    return sent ? key : nullptr;
}

// Can be called before the start has been answered: the lambda keeps its own share of the key and
// a copy of the record, and reads the Id only when the values are asked for.
bool WriteOperationEndSoon(const DbContext &ctx, const OperationKey &key, const OperationEndRecord &rec)
{
    TPgDatabase *db = ctx.Db ? ctx.Db : DefaultDatabase();
    if (!db || !key)
        return false;
    return DbExecuteSoonLate(db, OperationEndSql, OperationEndFailed, DbMainWindow(),
                             [key, rec]() -> std::optional<std::vector<DbValue>> {
                                 // A negative Id means that no start row was stored, so there is
                                 // nothing to update and no values are given.
                                 if (key->Id < 0)
                                     return std::nullopt;
                                 return OperationEndValues(rec, key->Id);
                             });
}

// Unlike the end update, this gives values even when the key's Id is negative, so the error is not
// lost with its operation. A null key is allowed too; rec.OperIndex is then used.
bool WriteCarErrorSoon(const DbContext &ctx, const OperationKey &key, const CarErrorRecord &rec)
{
    TPgDatabase *db = ctx.Db ? ctx.Db : DefaultDatabase();
    if (!db || !EnsureTableSoon(db, "wms.carerrors", CreateCarErrorsTableSql))
        return false;
    return DbExecuteSoonLate(db, CarErrorSql, CarErrorFailed, DbMainWindow(),
                             [key, rec]() -> std::optional<std::vector<DbValue>> {
                                 return CarErrorValues(rec, key ? key->Id : rec.OperIndex);
                             });
}

// There is no key here, so the caller must have put the operation's index into rec.OperIndex.
bool WriteCarError(const DbContext &ctx, const CarErrorRecord &rec)
{
    Scratch s(ctx);
    if (!s.db || !EnsureTable(s.db, s.query, "wms.carerrors", CreateCarErrorsTableSql))
        return false;
    return DbExecute(s.db, CarErrorSql, CarErrorFailed, DbMainWindow(), CarErrorValues(rec, rec.OperIndex));
}

// to_regclass gives NULL for an unknown name instead of raising an error, so the check yields "t"
// or "f". Any result but "t", including a failed check, leads to the CREATE INDEX, which needs
// wms.cargo to exist.
bool EnsureCargoIndex(TPgDatabase *db, QWidget *owner)
{
    std::string present;
    if (DbSelectString(db, "SELECT to_regclass('wms.cargo_xyz') IS NOT NULL;", present, "", nullptr) &&
        present == "t")
        return true;
    return DbExecute(db, CreateCargoIndexSql, "Не удалось создать индекс таблицы грузов wms.cargo в базе данных...",
                     owner);
}

// Expects wms.cargo to exist already, since it does not create it. Where the table has its primary
// key, an index already in use makes the insert fail and the result false.
bool InsertCargoRow(const DbContext &ctx, int index, int x, int y, int z, int cargoNumber, int cargoWeight)
{
    Scratch s(ctx);
    if (!s.db)
        return false;
    TPgQuery &q = *s.query;
    q.SQL().Clear();
    // Without a column list the seven values go in by position, from index to mtime, and the
    // server's Now() fills the last.
    q.SQL().Add("INSERT INTO wms.cargo VALUES (");
    q.SQL().Add(":index,:x,:y,:z,:cargonumber,:cargoweight,Now());");
    q.ParamByName("index").SetAsInteger(index);
    q.ParamByName("x").SetAsInteger(x);
    q.ParamByName("y").SetAsInteger(y);
    q.ParamByName("z").SetAsInteger(z);
    q.ParamByName("cargonumber").SetAsInteger(cargoNumber);
    q.ParamByName("cargoweight").SetAsInteger(cargoWeight);
    const bool ok = DbExecSql(&q, "Не удалось добавить в таблицу грузов wms.cargo ...", DbMainWindow());
    q.Close();
    return ok;
}
