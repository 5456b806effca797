#pragma once

// The connection to the warehouse database over libpq: the stand-in for the
// database component of the data module (`Database1`). Nothing here throws;
// every failure comes back as a result with the server's SQLSTATE and message.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
class QObject;
class QSocketNotifier;
class QTimer;

// A failed database action: SQLSTATE (empty when the client failed before the
// server answered) and the driver's message. `ConnectionLost` marks failures
// after which the connection is no longer usable.
struct DbFailure {
    std::string SqlState;
    std::string Message;
    bool ConnectionLost = false;

    bool Failed() const { return !Message.empty() || !SqlState.empty(); }
    void Clear() { *this = DbFailure{}; }
};

// A value bound to a statement parameter. Texts go as untyped literals, so the
// server converts them to the column's type; numbers, booleans and date-times
// carry their type.
class DbValue
{
public:
    enum class Kind { Null, Int, Double, Text, Bool, DateTime };

    DbValue() = default;
    DbValue(int v) : kind_(Kind::Int), int_(v) {}
    DbValue(unsigned v) : kind_(Kind::Int), int_(v) {}
    DbValue(long v) : kind_(Kind::Int), int_(v) {}
    DbValue(long long v) : kind_(Kind::Int), int_(v) {}
    DbValue(double v) : kind_(Kind::Double), double_(v) {}
    DbValue(bool v) : kind_(Kind::Bool), int_(v ? 1 : 0) {}
    DbValue(const char *v) : kind_(v ? Kind::Text : Kind::Null), text_(v ? v : "") {}
    DbValue(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
    DbValue(const QString &v) : kind_(Kind::Text), text_(v.toStdString()) {}
    DbValue(const QDateTime &v) : kind_(v.isValid() ? Kind::DateTime : Kind::Null), time_(v) {}

    static DbValue Null() { return {}; }

    Kind GetKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    // The text sent to the server; nullopt for NULL.
    std::optional<std::string> WireText() const;
    // The parameter type given to the server (0: let the server infer it).
    unsigned TypeOid() const;

private:
    Kind kind_ = Kind::Null;
    int64_t int_ = 0;
    double double_ = 0;
    std::string text_;
    QDateTime time_;
};

// Connection settings as libpq takes them.
struct DbConnectParams {
    std::string Host;
    int Port = 5432;
    std::string UserName;
    std::string Password;
    std::string DatabaseName;
    int ConnectionTimeout = 5; // seconds
    int CommandTimeout = 5000; // milliseconds: the server's statement_timeout; the client waits a
                               // moment longer before it counts the connection as lost
    std::string SslMode = "prefer";
    bool ReadOnly = false; // a session that refuses every write
};

// A result owned by the caller.
class DbResult
{
public:
    DbResult() = default;
    explicit DbResult(PGresult *res);
    DbResult(DbResult &&) noexcept;
    DbResult &operator=(DbResult &&) noexcept;
    ~DbResult();

    bool HasRows() const; // a statement that returned a result set (maybe empty)
    int Rows() const;
    int Columns() const;
    std::string ColumnName(int col) const;
    unsigned ColumnType(int col) const;
    int ColumnIndex(const std::string &name) const; // -1 when absent
    bool IsNull(int row, int col) const;
    std::string Value(int row, int col) const;
    // The same without a copy: the result's own text, valid as long as the result.
    std::string_view Text(int row, int col) const;
    // Rows changed by INSERT, UPDATE or DELETE.
    int64_t Affected() const;
    PGresult *Raw() const { return res_; }

private:
    PGresult *res_ = nullptr;
};

// Turns ":name" parameters into "$n" (one number per distinct name, in order of
// first appearance). Quoted texts, quoted identifiers, dollar quotes, comments and
// "::" casts are left alone.
struct ConvertedSql {
    std::string Sql;
    std::vector<std::string> Names; // Names[n-1] is the name of $n
};
ConvertedSql ConvertNamedParams(const std::string &sql);

// One connection; `Name` is the component name used in messages.
class TPgDatabase
{
public:
    explicit TPgDatabase(std::string name = "Database1");
    ~TPgDatabase();
    TPgDatabase(const TPgDatabase &) = delete;
    TPgDatabase &operator=(const TPgDatabase &) = delete;

    const std::string &Name() const { return name_; }

    void SetParams(const DbConnectParams &params) { params_ = params; }
    const DbConnectParams &Params() const { return params_; }
    // Asked for the parameters at every connect through the helpers (the data
    // module reads the settings record there); unset, Params() stand.
    void SetParamsSource(std::function<DbConnectParams()> source) { source_ = std::move(source); }
    DbConnectParams CurrentParams() const { return source_ ? source_() : params_; }

    // Connects with the current parameters (closing an open connection first), waiting for
    // the server up to the connection time-out; ends a reconnection in progress.
    bool Open();
    void Close();
    bool Connected() const;
    // From now on a lost connection (no answer within the command time-out, or a broken link)
    // is opened again in the background, from this thread's event loop, with the parameters
    // of the last Open, each try within the connection time-out and a pause between tries.
    // `hook` is told from the event loop when a try failed (once, with that try's failure,
    // however many tries follow) and when the connection is open again after that. Without
    // it (and in a thread without an event loop) a lost connection is closed, and the next
    // Open waits for the server.
    using ReachabilityHook = std::function<void(bool reachable, const DbFailure &failure)>;
    void ReconnectInBackground(ReachabilityHook hook) { reachability_ = std::move(hook); }
    bool ReconnectsInBackground() const { return static_cast<bool>(reachability_); }
    // A lost connection is being opened again: meanwhile a statement fails at once and those
    // given to ExecSoon wait in their order. Open and Close end it.
    bool Reconnecting() const { return lost_; }
    // The pause between two tries of a background reconnection.
    static constexpr int ReconnectPauseMs = 1000;
    // The database the open connection is attached to; empty when closed.
    std::string ConnectedDatabase() const;
    // Raised each time a connection is opened; lets tests see a reconnect.
    int OpenCount() const { return openCount_; }
    // Called after every successful Open (the helpers reopen a lost connection in
    // passing) while `owner` lives: what a session held on the server (an advisory
    // lock) is gone with the old one and must be taken again.
    void OnOpened(std::weak_ptr<void> owner, std::function<void()> hook);

    // Runs one statement. A result that is neither rows nor a command's success
    // gives false with LastFailure() set.
    bool Exec(const std::string &sql, const std::vector<DbValue> &params, DbResult &out);
    bool Exec(const std::string &sql, const std::vector<DbValue> &params = {});
    // Runs one statement whose rows are handed to `rows` one at a time as they come (each a
    // result of one row), so that they are never all held at once. `rows` returning false
    // stops the statement (it is cancelled on the server) and *stopped is set; the rows
    // handed on so far stand. `last` gets the statement's closing result: the columns of a
    // statement that gave no row, none after a stop.
    using RowSink = std::function<bool(const DbResult &row)>;
    bool ExecRows(const std::string &sql, const std::vector<DbValue> &params, const RowSink &rows, DbResult &last,
                  bool *stopped = nullptr);
    // Runs a COPY ... FROM STDIN statement with the rows it takes, in the copy's text format
    // (values split by tabs, a line a row): many rows cost one statement the server parses
    // once. False with LastFailure() set, the rows refused, when any row or the copy failed.
    bool CopyIn(const std::string &sql, std::string_view rows);

    // A statement nobody waits for (a row kept up to date): sent at once when the connection
    // is free, else after those given before it, never into a transaction; its answer is taken
    // from this thread's event loop when it comes. Every statement run with Exec first waits
    // for those given before it, so the server gets all statements in the order they were
    // made. A statement whose connection is lost before its answer came (no answer within the
    // command time-out and a margin, so that the server's own statement time-out comes back as
    // a refusal, or a broken link) stays first and goes again once the connection is open
    // again: such a statement must give the same result when it runs twice. `done` gets the
    // outcome (a refusal, or the end of the connection by Close), in passing, maybe from
    // inside another statement's Exec: it should only record or post what it does.
    using SoonDone = std::function<void(bool ok, const DbFailure &failure)>;
    void ExecSoon(const std::string &sql, const std::vector<DbValue> &params, SoonDone done);
    // The same for a statement whose rows are wanted: `done` gets them too (none on a failure).
    using SoonRowsDone = std::function<void(bool ok, const DbFailure &failure, const DbResult &rows)>;
    void ExecSoon(const std::string &sql, const std::vector<DbValue> &params, SoonRowsDone done);
    // The same for a statement whose values are known only once those given before it are
    // answered (a row naming the row a statement before it made): `params` is asked when the
    // statement goes, and nullopt drops it unsent, with `done` not called.
    using SoonParams = std::function<std::optional<std::vector<DbValue>>()>;
    void ExecSoonLate(const std::string &sql, SoonParams params, SoonRowsDone done);
    // Waits for what ExecSoon was given (each within the command time-out); a transaction in
    // progress keeps what was not sent yet.
    void FinishSoon();
    bool SoonPending() const { return !soon_.empty(); }

    bool StartTransaction();
    bool Commit();
    bool Rollback();
    bool InTransaction() const;

    const DbFailure &LastFailure() const { return failure_; }
    PGconn *Handle() const { return conn_; }

private:
    void SetFailureFromConnection();
    DbFailure ConnectionFailure() const; // the connection's own failure, or none open
    // Makes the connection the open one: non-blocking, counted, the hooks run, waiting
    // statements go.
    void Adopt(PGconn *conn);
    // The open connection can no longer be used: dropped, and opened again in the background.
    void ConnectionLost();
    void StartReconnect();
    void BeginConnect(const std::vector<std::string> &addresses);
    void WatchConnect(bool forWrite);
    void ConnectStep();
    void ConnectFailed(const DbFailure &failure);
    void ConnectDone();
    void StopReconnect();             // the try in progress and the pause before the next one
    DbFailure TimeoutFailure() const; // the command time-out passed
    // Sends one statement and collects its result within the command time-out; false
    // (with the failure set) when the time-out passed first or the statement could not go.
    // A statement that answers with a copy is ended there and refused. `rows`, when given,
    // gets the rows one at a time (see ExecRows).
    // `copyRows`, when given, are what a copy into a table takes; without them a copy is refused.
    bool Run(const std::string &sql, const unsigned *types, const char *const *values, int count,
             PGresult *&res, const RowSink *rows = nullptr, bool *stopped = nullptr,
             const std::string_view *copyRows = nullptr);
    // Hands a copy into a table its rows and ends it; its result follows. False when the
    // command time-out passed while the server took none of them.
    bool PutCopyRows(std::string_view rows, std::optional<std::chrono::steady_clock::time_point> &deadline);
    // Ends the copy a statement started (`status`, an ExecStatusType), so the connection can
    // take the next statement; false when the connection had to go instead.
    bool EndCopy(int status, const std::optional<std::chrono::steady_clock::time_point> &deadline);
    void CancelStatement(); // the server stops the statement it runs
    void GiveUpAfterTimeout();
    // ExecNow after the statements given to ExecSoon before it; those held back by a transaction
    // go once it is over.
    bool ExecInTurn(const std::string &sql, const std::vector<DbValue> &params, DbResult &out,
                    const RowSink *rows = nullptr, bool *stopped = nullptr,
                    const std::string_view *copyRows = nullptr);
    bool ExecNow(const std::string &sql, const std::vector<DbValue> &params, DbResult &out, const RowSink *rows,
                 bool *stopped, const std::string_view *copyRows);
    // Sets `failure` from a statement's result (or from the connection); true for success.
    bool Outcome(PGresult *res, DbFailure &failure) const;
    void CloseConnection();
    void PostSendSoon();   // the first waiting statement goes from the event loop, unless held
    void SendSoon();       // the first waiting statement goes, when it may
    void TakeSoonAnswer(); // the event loop: the answer may be there
    void SoonTimedOut();
    void StopSoonWait(); // the statement with the server is done with: no more waiting for it
    QObject *EventContext();
    void EndSoon(bool ok, const DbFailure &failure);
    void FailAllSoon(const DbFailure &failure);

    std::string name_;
    DbConnectParams params_;
    std::function<DbConnectParams()> source_;
    PGconn *conn_ = nullptr;
    DbFailure failure_;
    int openCount_ = 0;
    struct OpenedHook {
        std::weak_ptr<void> owner;
        std::function<void()> hook;
    };
    std::vector<OpenedHook> openedHooks_;

    struct SoonStatement {
        std::string Sql;
        std::vector<DbValue> Params;
        SoonRowsDone Done;
        SoonParams Late; // asked for Params when the statement goes first
    };
    std::deque<SoonStatement> soon_;
    bool soonSent_ = false; // the first of soon_ is with the server
    PGresult *soonResult_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> soonDeadline_; // none: no command time-out
    bool finishing_ = false;
    bool sendPosted_ = false;
    std::unique_ptr<QObject> eventContext_; // the notifiers' and the timers', in this thread
    QSocketNotifier *soonNotifier_ = nullptr;
    QTimer *soonTimer_ = nullptr;

    bool lost_ = false;            // a background reconnection runs
    bool away_ = false;            // a try of it failed, and that was told
    PGconn *connecting_ = nullptr; // the try in progress
    int lookupId_ = -1;            // the host name being looked up for the next try
    QSocketNotifier *connectNotifier_ = nullptr;
    QTimer *connectDeadline_ = nullptr;
    QTimer *connectPause_ = nullptr;
    ReachabilityHook reachability_;
};

// Quotes an identifier the way the server reads it ("wms" -> "\"wms\"").
std::string QuoteIdent(const std::string &ident);
