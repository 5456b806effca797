#include "operations/db_connection.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <libpq-fe.h>
#include <poll.h>
#include <utility>

namespace
{

// Type oids of the server's catalogue (pg_type.dat); stable across versions.
constexpr unsigned OidBool = 16;
constexpr unsigned OidInt8 = 20;
constexpr unsigned OidFloat8 = 701;
constexpr unsigned OidTimestamp = 1114;

std::string Trimmed(const char *msg)
{
    std::string s = msg ? msg : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

using Clock = std::chrono::steady_clock;

// Waits until the connection's socket can be read (or written, when asked);
// false once the deadline has passed. Without a deadline it waits as long as it takes.
bool WaitSocket(PGconn *conn, bool forWrite, const std::optional<Clock::time_point> &deadline)
{
    pollfd p{PQsocket(conn), static_cast<short>(POLLIN | (forWrite ? POLLOUT : 0)), 0};
    if (p.fd < 0)
        return true; // libpq reports the broken connection itself
    for (;;) {
        int ms = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            ms = static_cast<int>(left);
        }
        const int r = ::poll(&p, 1, ms);
        if (r > 0 || (r < 0 && errno != EINTR))
            return true;
    }
}

// A statement's parameters as libpq takes them: texts (null for SQL NULL) and type oids.
class WireParams
{
public:
    explicit WireParams(const std::vector<DbValue> &params)
    {
        texts_.reserve(params.size());
        for (const DbValue &p : params) {
            texts_.push_back(p.WireText());
            types_.push_back(p.TypeOid());
        }
        for (const auto &t : texts_)
            values_.push_back(t ? t->c_str() : nullptr);
    }
    int Count() const { return static_cast<int>(types_.size()); }
    const unsigned *Types() const { return types_.empty() ? nullptr : types_.data(); }
    const char *const *Values() const { return values_.empty() ? nullptr : values_.data(); }

private:
    std::vector<std::optional<std::string>> texts_;
    std::vector<const char *> values_;
    std::vector<unsigned> types_;
};

// As PQexec does: the last result of a statement stands, unless an earlier one was an error.
// False when `next` was dropped for that error.
bool KeepResult(PGresult *&res, PGresult *next)
{
    if (res && PQresultStatus(res) == PGRES_FATAL_ERROR) {
        PQclear(next);
        return false;
    }
    if (res)
        PQclear(res);
    res = next;
    return true;
}

} // namespace

std::optional<std::string> DbValue::WireText() const
{
    switch (kind_) {
    case Kind::Null:
        return std::nullopt;
    case Kind::Int:
        return std::to_string(int_);
    case Kind::Bool:
        return std::string(int_ ? "true" : "false");
    case Kind::Double: {
        char buf[64];
        // %.17g is exact and locale-free under LC_NUMERIC "C"; the server reads it back.
        std::snprintf(buf, sizeof buf, "%.17g", double_);
        std::string s = buf;
        std::replace(s.begin(), s.end(), ',', '.');
        return s;
    }
    case Kind::Text:
        return text_;
    case Kind::DateTime:
        return time_.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
    }
    return std::nullopt;
}

unsigned DbValue::TypeOid() const
{
    switch (kind_) {
    case Kind::Int:
        return OidInt8;
    case Kind::Double:
        return OidFloat8;
    case Kind::Bool:
        return OidBool;
    case Kind::DateTime:
        return OidTimestamp;
    default:
        return 0;
    }
}

DbResult::DbResult(PGresult *res) : res_(res) {}
DbResult::DbResult(DbResult &&o) noexcept : res_(o.res_)
{
    o.res_ = nullptr;
}
DbResult &DbResult::operator=(DbResult &&o) noexcept
{
    if (this != &o) {
        if (res_)
            PQclear(res_);
        res_ = o.res_;
        o.res_ = nullptr;
    }
    return *this;
}
DbResult::~DbResult()
{
    if (res_)
        PQclear(res_);
}

bool DbResult::HasRows() const
{
    return res_ && PQresultStatus(res_) == PGRES_TUPLES_OK;
}
int DbResult::Rows() const
{
    return HasRows() ? PQntuples(res_) : 0;
}
int DbResult::Columns() const
{
    return HasRows() ? PQnfields(res_) : 0;
}
std::string DbResult::ColumnName(int col) const
{
    const char *n = res_ ? PQfname(res_, col) : nullptr;
    return n ? n : "";
}
unsigned DbResult::ColumnType(int col) const
{
    return res_ ? PQftype(res_, col) : 0;
}
int DbResult::ColumnIndex(const std::string &name) const
{
    if (!res_)
        return -1;
    for (int c = 0; c < PQnfields(res_); ++c)
        if (name == PQfname(res_, c))
            return c;
    // Field names compare case-insensitively when no exact match exists.
    for (int c = 0; c < PQnfields(res_); ++c)
        if (QString::fromStdString(name).compare(QString::fromUtf8(PQfname(res_, c)), Qt::CaseInsensitive) ==
            0)
            return c;
    return -1;
}
bool DbResult::IsNull(int row, int col) const
{
    return !res_ || PQgetisnull(res_, row, col);
}
std::string DbResult::Value(int row, int col) const
{
    if (!res_ || row < 0 || row >= PQntuples(res_) || col < 0 || col >= PQnfields(res_))
        return {};
    return std::string(PQgetvalue(res_, row, col), PQgetlength(res_, row, col));
}
int64_t DbResult::Affected() const
{
    const char *n = res_ ? PQcmdTuples(res_) : nullptr;
    return (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
}

ConvertedSql ConvertNamedParams(const std::string &sql)
{
    ConvertedSql out;
    const size_t n = sql.size();
    size_t i = 0;
    auto isIdentStart = [](unsigned char c) { return c == '_' || std::isalpha(c) || c >= 0x80; };
    auto isIdent = [&](unsigned char c) { return isIdentStart(c) || std::isdigit(c); };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') { // quoted text or identifier; a doubled quote stays inside
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out.Sql.append(sql, i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            j = (j == std::string::npos) ? n : j;
            out.Sql.append(sql, i, j - i);
            i = j;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            j = (j == std::string::npos) ? n : j + 2;
            out.Sql.append(sql, i, j - i);
            i = j;
            continue;
        }
        if (c == '$') { // dollar quote $tag$...$tag$ (a "$1" is no tag)
            size_t j = i + 1;
            while (j < n && isIdent(static_cast<unsigned char>(sql[j])) &&
                   !std::isdigit(static_cast<unsigned char>(sql[i + 1])))
                ++j;
            if (j < n && sql[j] == '$') {
                const std::string tag = sql.substr(i, j - i + 1);
                size_t end = sql.find(tag, j + 1);
                end = (end == std::string::npos) ? n : end + tag.size();
                out.Sql.append(sql, i, end - i);
                i = end;
                continue;
            }
            out.Sql += c;
            ++i;
            continue;
        }
        if (c == ':') {
            if (i + 1 < n && sql[i + 1] == ':') { // a cast
                out.Sql += "::";
                i += 2;
                continue;
            }
            if (i + 1 < n && isIdentStart(static_cast<unsigned char>(sql[i + 1]))) {
                size_t j = i + 1;
                while (j < n && isIdent(static_cast<unsigned char>(sql[j])))
                    ++j;
                const std::string name = sql.substr(i + 1, j - i - 1);
                auto it = std::find_if(out.Names.begin(), out.Names.end(), [&](const std::string &s) {
                    return QString::fromStdString(s).compare(QString::fromStdString(name),
                                                             Qt::CaseInsensitive) == 0;
                });
                size_t number;
                if (it == out.Names.end()) {
                    out.Names.push_back(name);
                    number = out.Names.size();
                } else {
                    number = static_cast<size_t>(it - out.Names.begin()) + 1;
                }
                out.Sql += "$" + std::to_string(number);
                i = j;
                continue;
            }
        }
        out.Sql += c;
        ++i;
    }
    return out;
}

std::string QuoteIdent(const std::string &ident)
{
    std::string s = "\"";
    for (char c : ident) {
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + "\"";
}

TPgDatabase::TPgDatabase(std::string name) : name_(std::move(name)) {}

TPgDatabase::~TPgDatabase()
{
    Close();
}

bool TPgDatabase::Open()
{
    // Statements still waiting go on the old connection while it lives, else on the new one.
    FinishSoon();
    CloseConnection();
    failure_.Clear();
    // Keyword and value arrays need no quoting: a password with blanks or
    // quotes reaches the server as it is.
    const std::string port = std::to_string(params_.Port);
    // libpq waits for ever on 0; a workstation must never hang at start.
    const std::string timeout = std::to_string(std::max(1, params_.ConnectionTimeout));
    std::string options = "-c DateStyle=ISO,YMD -c IntervalStyle=postgres";
    if (params_.CommandTimeout > 0)
        options += " -c statement_timeout=" + std::to_string(params_.CommandTimeout);
    if (params_.ReadOnly)
        options += " -c default_transaction_read_only=on";
    const char *keys[] = {"host",    "port",
                          "user",    "password",
                          "dbname",  "connect_timeout",
                          "sslmode", "client_encoding",
                          "options", "application_name",
                          nullptr};
    const char *values[] = {params_.Host.c_str(),
                            port.c_str(),
                            params_.UserName.c_str(),
                            params_.Password.c_str(),
                            params_.DatabaseName.c_str(),
                            timeout.c_str(),
                            params_.SslMode.empty() ? "prefer" : params_.SslMode.c_str(),
                            "UTF8",
                            options.c_str(),
                            "Vexa3",
                            nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        failure_.Message = conn_ ? Trimmed(PQerrorMessage(conn_)) : "out of memory";
        failure_.SqlState = "08001";
        failure_.ConnectionLost = true;
        if (conn_)
            PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    // Statements are sent and awaited without blocking, so a stalled network
    // cannot hold a caller past the command time-out.
    PQsetnonblocking(conn_, 1);
    ++openCount_;
    // Hooks may run statements (and register hooks): call a copy, dropping the dead.
    std::erase_if(openedHooks_, [](const OpenedHook &h) { return h.owner.expired(); });
    const std::vector<OpenedHook> hooks = openedHooks_;
    for (const OpenedHook &h : hooks)
        if (auto alive = h.owner.lock())
            h.hook();
    SendSoon();
    return Connected();
}

void TPgDatabase::OnOpened(std::weak_ptr<void> owner, std::function<void()> hook)
{
    openedHooks_.push_back({std::move(owner), std::move(hook)});
}

void TPgDatabase::Close()
{
    // What waits still goes, in its turn, before the connection ends.
    FinishSoon();
    CloseConnection();
    if (!soon_.empty())
        FailAllSoon(ConnectionFailure());
}

void TPgDatabase::CloseConnection()
{
    StopSoonWait();
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

bool TPgDatabase::Connected() const
{
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

std::string TPgDatabase::ConnectedDatabase() const
{
    return Connected() ? std::string(PQdb(conn_)) : std::string();
}

void TPgDatabase::SetFailureFromConnection()
{
    failure_ = ConnectionFailure();
}

DbFailure TPgDatabase::ConnectionFailure() const
{
    DbFailure f;
    f.Message = conn_ ? Trimmed(PQerrorMessage(conn_)) : "нет подключения к базе данных";
    f.SqlState = "08003";
    f.ConnectionLost = true;
    return f;
}

DbFailure TPgDatabase::TimeoutFailure() const
{
    DbFailure f;
    f.SqlState = "57014";
    f.Message = "превышено время ожидания ответа сервера базы данных (" +
                std::to_string(params_.CommandTimeout) + " мс)";
    f.ConnectionLost = true;
    return f;
}

bool TPgDatabase::Exec(const std::string &sql, const std::vector<DbValue> &params, DbResult &out)
{
    if (!soon_.empty())
        FinishSoon();
    const bool ok = ExecNow(sql, params, out);
    // A statement held back by a transaction goes once it is over.
    if (!soon_.empty() && !soonSent_)
        SendSoon();
    return ok;
}

bool TPgDatabase::ExecNow(const std::string &sql, const std::vector<DbValue> &params, DbResult &out)
{
    failure_.Clear();
    out = DbResult();
    if (!Connected()) {
        SetFailureFromConnection();
        return false;
    }
    const WireParams wire(params);
    PGresult *res = nullptr;
    if (!Run(sql, wire.Types(), wire.Values(), wire.Count(), res)) {
        out = DbResult(res);
        return false;
    }
    out = DbResult(res);
    return Outcome(res, failure_);
}

bool TPgDatabase::Outcome(PGresult *res, DbFailure &failure) const
{
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK || st == PGRES_EMPTY_QUERY)
        return true;
    if (res) {
        const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        failure.SqlState = state ? state : "";
        // The primary message only: the server's detail lines repeat row values
        // (a failing row, a duplicate key), which may be password hashes.
        const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        failure.Message = Trimmed(primary ? primary : PQresultErrorMessage(res));
    }
    if (failure.Message.empty())
        failure.Message = conn_ ? Trimmed(PQerrorMessage(conn_)) : "";
    if (failure.Message.empty())
        failure.Message = "неизвестная ошибка базы данных";
    failure.ConnectionLost = PQstatus(conn_) != CONNECTION_OK;
    return false;
}

// ---- statements nobody waits for

void TPgDatabase::ExecSoon(const std::string &sql, const std::vector<DbValue> &params, SoonDone done)
{
    SoonRowsDone withRows;
    if (done)
        withRows = [done = std::move(done)](bool ok, const DbFailure &failure, const DbResult &) { done(ok, failure); };
    ExecSoon(sql, params, std::move(withRows));
}

void TPgDatabase::ExecSoon(const std::string &sql, const std::vector<DbValue> &params, SoonRowsDone done)
{
    soon_.push_back({sql, params, std::move(done)});
    if (soonSent_ || finishing_ || sendPosted_)
        return;
    // Sent from the event loop, once whoever waits for the caller went on: the server's
    // process, woken by the statement, does not take the processor it would wake on.
    sendPosted_ = true;
    QMetaObject::invokeMethod(
        SoonContext(),
        [this] {
            sendPosted_ = false;
            SendSoon();
        },
        Qt::QueuedConnection);
}

void TPgDatabase::SendSoon()
{
    // Held back by a transaction, or by a lost connection until it is opened again.
    if (soonSent_ || soon_.empty() || InTransaction() || !Connected())
        return;
    const SoonStatement &s = soon_.front();
    const WireParams wire(s.Params);
    if (!PQsendQueryParams(conn_, s.Sql.c_str(), wire.Count(), wire.Types(), wire.Values(), nullptr, nullptr,
                           0)) {
        DbFailure f = ConnectionFailure();
        f.ConnectionLost = PQstatus(conn_) != CONNECTION_OK;
        EndSoon(false, f);
        return;
    }
    soonSent_ = true;
    soonDeadline_.reset();
    if (params_.CommandTimeout > 0)
        soonDeadline_ = Clock::now() + std::chrono::milliseconds(params_.CommandTimeout);
    // A short statement leaves at once; what the socket does not take goes when the answer
    // is awaited.
    PQflush(conn_);
    const int fd = PQsocket(conn_);
    if (!soonNotifier_ || soonNotifier_->socket() != fd) {
        delete soonNotifier_;
        soonNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, SoonContext());
        QObject::connect(soonNotifier_, &QSocketNotifier::activated, SoonContext(),
                         [this] { TakeSoonAnswer(); });
    }
    soonNotifier_->setEnabled(true);
    if (soonDeadline_) {
        if (!soonTimer_) {
            soonTimer_ = new QTimer(SoonContext());
            soonTimer_->setSingleShot(true);
            QObject::connect(soonTimer_, &QTimer::timeout, SoonContext(), [this] { SoonTimedOut(); });
        }
        soonTimer_->start(params_.CommandTimeout);
    }
}

void TPgDatabase::TakeSoonAnswer()
{
    if (!soonSent_ || !conn_)
        return;
    // A lost connection shows in PQgetResult's answer.
    PQflush(conn_);
    PQconsumeInput(conn_);
    while (!PQisBusy(conn_)) {
        PGresult *next = PQgetResult(conn_);
        if (!next) {
            DbFailure f;
            const bool ok = Outcome(soonResult_, f);
            EndSoon(ok, f);
            return;
        }
        KeepResult(soonResult_, next);
    }
}

void TPgDatabase::SoonTimedOut()
{
    if (!soonSent_)
        return;
    // A connection with an unanswered statement cannot be used again (as GiveUpAfterTimeout);
    // what waits behind it goes once the connection is opened again.
    CloseConnection();
    EndSoon(false, TimeoutFailure());
}

void TPgDatabase::StopSoonWait()
{
    if (soonNotifier_)
        soonNotifier_->setEnabled(false);
    if (soonTimer_)
        soonTimer_->stop();
    if (soonResult_)
        PQclear(soonResult_);
    soonResult_ = nullptr;
    soonSent_ = false;
}

QObject *TPgDatabase::SoonContext()
{
    if (!soonContext_)
        soonContext_ = std::make_unique<QObject>();
    return soonContext_.get();
}

void TPgDatabase::EndSoon(bool ok, const DbFailure &failure)
{
    const DbResult rows(ok ? std::exchange(soonResult_, nullptr) : nullptr);
    StopSoonWait();
    SoonStatement done = std::move(soon_.front());
    soon_.pop_front();
    if (done.Done)
        done.Done(ok, failure, rows);
    if (!finishing_)
        SendSoon();
}

void TPgDatabase::FailAllSoon(const DbFailure &failure)
{
    std::deque<SoonStatement> all;
    all.swap(soon_);
    soonSent_ = false;
    for (SoonStatement &s : all)
        if (s.Done)
            s.Done(false, failure, DbResult());
}

void TPgDatabase::FinishSoon()
{
    if (finishing_)
        return;
    finishing_ = true;
    while (!soon_.empty()) {
        if (!soonSent_) {
            if (InTransaction() || !Connected())
                break;
            SendSoon();
            if (!soonSent_)
                continue; // it failed and is gone (or every one did)
        }
        while (soonSent_) {
            TakeSoonAnswer();
            if (!soonSent_)
                break;
            const bool writing = conn_ && PQflush(conn_) == 1;
            if (!WaitSocket(conn_, writing, soonDeadline_)) {
                SoonTimedOut();
                break;
            }
        }
    }
    finishing_ = false;
}

bool TPgDatabase::Exec(const std::string &sql, const std::vector<DbValue> &params)
{
    DbResult r;
    return Exec(sql, params, r);
}

bool TPgDatabase::StartTransaction()
{
    return Exec("BEGIN");
}
bool TPgDatabase::Commit()
{
    return Exec("COMMIT");
}
bool TPgDatabase::Rollback()
{
    // A rollback must not hide the failure that caused it.
    DbFailure keep = failure_;
    const bool ok = Exec("ROLLBACK");
    if (keep.Failed())
        failure_ = keep;
    return ok;
}
bool TPgDatabase::InTransaction() const
{
    return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE &&
           PQtransactionStatus(conn_) != PQTRANS_UNKNOWN;
}

void TPgDatabase::GiveUpAfterTimeout()
{
    // What the server still does with the statement ends at its own statement_timeout; a
    // connection that has an unanswered statement in flight cannot be used again, so it is
    // dropped (without waiting on the stalled socket) and the next helper call reconnects.
    failure_ = TimeoutFailure();
    CloseConnection();
}

bool TPgDatabase::Run(const std::string &sql, const unsigned *types, const char *const *values, int count,
                      PGresult *&res)
{
    res = nullptr;
    std::optional<Clock::time_point> deadline;
    if (params_.CommandTimeout > 0)
        deadline = Clock::now() + std::chrono::milliseconds(params_.CommandTimeout);
    if (!PQsendQueryParams(conn_, sql.c_str(), count, types, values, nullptr, nullptr, 0)) {
        SetFailureFromConnection();
        failure_.ConnectionLost = PQstatus(conn_) != CONNECTION_OK;
        return false;
    }
    for (int f; (f = PQflush(conn_)) != 0;) {
        if (f < 0)
            break; // the result below carries the error
        if (!WaitSocket(conn_, true, deadline)) {
            GiveUpAfterTimeout();
            return false;
        }
        PQconsumeInput(conn_);
    }
    // As PQexec does: the last result stands, unless an earlier one was an error.
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!WaitSocket(conn_, false, deadline)) {
                if (res)
                    PQclear(res);
                res = nullptr;
                GiveUpAfterTimeout();
                return false;
            }
            if (!PQconsumeInput(conn_))
                break; // PQgetResult reports the lost connection
        }
        PGresult *next = PQgetResult(conn_);
        if (!next)
            break;
        if (!KeepResult(res, next))
            continue;
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH)
            break;
        if (PQstatus(conn_) == CONNECTION_BAD)
            break;
    }
    return true;
}
