#include "operations/db_connection.h"

#include <QAbstractEventDispatcher>
#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimeZone>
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

// A statement is given up this long after the command time-out: the server's own statement
// time-out, at the command time-out, comes back first as what it is (a refusal, on a
// connection that goes on), so that only a server that does not answer at all counts as lost.
constexpr int AnswerMarginMs = 500;

std::optional<Clock::time_point> AnswerDeadline(int commandTimeoutMs)
{
    if (commandTimeoutMs <= 0)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(commandTimeoutMs + AnswerMarginMs);
}

// The workstation's time zone as the session takes it, so that the server's now() and the
// times the workstation writes and reads are on one clock. The options line splits at blanks
// and reads backslashes: a zone name of other characters goes as the zone's present offset,
// in the POSIX form the server reads ("<+0300>-03:00" is three hours east of UTC).
std::string WorkstationTimeZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    const bool plain = !id.isEmpty() && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+';
    });
    if (plain)
        return id.toStdString();
    const int east = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const int a = std::abs(east);
    char buf[32];
    std::snprintf(buf, sizeof buf, "<%c%02d%02d>%c%02d:%02d", east < 0 ? '-' : '+', a / 60, a % 60,
                  east < 0 ? '+' : '-', a / 60, a % 60);
    return buf;
}

// The connection's keywords and values as libpq takes them. Keyword and value arrays need
// no quoting: a password with blanks or quotes reaches the server as it is. `addresses`,
// when given, are the host name's network addresses, looked up beforehand.
class ConnectKeys
{
public:
    ConnectKeys(const DbConnectParams &p, const std::vector<std::string> &addresses)
    {
        std::string host = p.Host;
        if (!addresses.empty()) {
            std::string hosts, list;
            for (const std::string &a : addresses) {
                hosts += (hosts.empty() ? "" : ",") + p.Host;
                list += (list.empty() ? "" : ",") + a;
            }
            host = hosts;
            Add("hostaddr", list);
        }
        // Given at the start, the zone is also the one a session reset (DISCARD ALL) returns to.
        std::string options =
            "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c TimeZone=" + WorkstationTimeZone();
        if (p.CommandTimeout > 0)
            options += " -c statement_timeout=" + std::to_string(p.CommandTimeout);
        if (p.ReadOnly)
            options += " -c default_transaction_read_only=on";
        Add("host", host);
        Add("port", std::to_string(p.Port));
        Add("user", p.UserName);
        Add("password", p.Password);
        Add("dbname", p.DatabaseName);
        // libpq waits for ever on 0; a workstation must never hang at start.
        Add("connect_timeout", std::to_string(std::max(1, p.ConnectionTimeout)));
        Add("sslmode", p.SslMode.empty() ? "prefer" : p.SslMode);
        Add("client_encoding", "UTF8");
        Add("options", options);
        Add("application_name", "Vexa3");
        for (const auto &[key, value] : pairs_) {
            keys_.push_back(key.c_str());
            values_.push_back(value.c_str());
        }
        keys_.push_back(nullptr);
        values_.push_back(nullptr);
    }
    const char *const *Keys() const { return keys_.data(); }
    const char *const *Values() const { return values_.data(); }

private:
    void Add(const char *key, std::string value) { pairs_.emplace_back(key, std::move(value)); }

    std::deque<std::pair<std::string, std::string>> pairs_; // stays put while pointed at
    std::vector<const char *> keys_, values_;
};

// How long one try of a background reconnection may take: the connection time-out as
// libpq's own connect keeps it (at least 2 s).
int ConnectWaitMs(const DbConnectParams &p)
{
    return std::max(2, p.ConnectionTimeout) * 1000;
}

// A host given by name, which a connect would look up while it waits (a socket folder, an
// address or a list of hosts is taken as it stands).
bool NeedsLookup(const std::string &host)
{
    return !host.empty() && host[0] != '/' && host[0] != '@' && host.find(',') == std::string::npos &&
           QHostAddress(QString::fromStdString(host)).isNull();
}

DbFailure ConnectFailure(PGconn *conn)
{
    DbFailure f;
    f.Message = conn ? Trimmed(PQerrorMessage(conn)) : "out of memory";
    f.SqlState = "08001";
    f.ConnectionLost = true;
    return f;
}

// Parameter names compare without regard to case; plain ASCII names (all the program's own)
// without making texts of them.
bool SameName(const std::string &a, const std::string &b)
{
    const auto ascii = [](const std::string &s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b))
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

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
    return res_ && (PQresultStatus(res_) == PGRES_TUPLES_OK || PQresultStatus(res_) == PGRES_SINGLE_TUPLE);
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
    return std::string(Text(row, col));
}
std::string_view DbResult::Text(int row, int col) const
{
    if (!res_ || row < 0 || row >= PQntuples(res_) || col < 0 || col >= PQnfields(res_))
        return {};
    return std::string_view(PQgetvalue(res_, row, col), static_cast<size_t>(PQgetlength(res_, row, col)));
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
                auto it = std::find_if(out.Names.begin(), out.Names.end(),
                                       [&](const std::string &s) { return SameName(s, name); });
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
    StopReconnect();
    const bool wasAway = away_;
    lost_ = false;
    away_ = false;
    CloseConnection();
    failure_.Clear();
    const ConnectKeys keys(params_, {});
    PGconn *conn = PQconnectdbParams(keys.Keys(), keys.Values(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        failure_ = ConnectFailure(conn);
        if (conn)
            PQfinish(conn);
        return false;
    }
    Adopt(conn);
    if (wasAway && reachability_)
        reachability_(true, DbFailure{});
    return Connected();
}

void TPgDatabase::Adopt(PGconn *conn)
{
    conn_ = conn;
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
}

void TPgDatabase::OnOpened(std::weak_ptr<void> owner, std::function<void()> hook)
{
    openedHooks_.push_back({std::move(owner), std::move(hook)});
}

void TPgDatabase::Close()
{
    // What waits still goes, in its turn, before the connection ends.
    FinishSoon();
    StopReconnect();
    lost_ = false;
    away_ = false;
    CloseConnection();
    if (!soon_.empty())
        FailAllSoon(ConnectionFailure());
}

void TPgDatabase::CloseConnection()
{
    StopSoonWait();
    if (soonNotifier_) { // the next connection's socket gets a notifier of its own
        soonNotifier_->deleteLater();
        soonNotifier_ = nullptr;
    }
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

// ---- a lost connection, opened again in the background

void TPgDatabase::ConnectionLost()
{
    CloseConnection();
    // Without an event loop nothing would drive the tries: the next open waits for the server.
    if (!reachability_ || !QAbstractEventDispatcher::instance())
        return;
    lost_ = true;
    StartReconnect();
}

void TPgDatabase::StartReconnect()
{
    if (!lost_ || connecting_ || lookupId_ >= 0 || (connectPause_ && connectPause_->isActive()))
        return;
    if (!connectDeadline_) {
        connectDeadline_ = new QTimer(EventContext());
        connectDeadline_->setSingleShot(true);
        QObject::connect(connectDeadline_, &QTimer::timeout, EventContext(), [this] {
            DbFailure f;
            f.SqlState = "08001";
            f.Message = "превышено время ожидания подключения к серверу базы данных (" +
                        std::to_string(ConnectWaitMs(params_) / 1000) + " с)";
            f.ConnectionLost = true;
            ConnectFailed(f);
        });
    }
    connectDeadline_->start(ConnectWaitMs(params_));
    if (!NeedsLookup(params_.Host)) {
        BeginConnect({});
        return;
    }
    // The look-up of a name may wait for a name server: it runs beside the event loop.
    lookupId_ = QHostInfo::lookupHost(
        QString::fromStdString(params_.Host), EventContext(), [this](const QHostInfo &info) {
            lookupId_ = -1;
            if (!lost_ || connecting_)
                return;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                DbFailure f;
                f.SqlState = "08001";
                f.Message = "could not translate host name \"" + params_.Host +
                            "\": " + info.errorString().toStdString();
                f.ConnectionLost = true;
                ConnectFailed(f);
                return;
            }
            std::vector<std::string> addresses;
            for (const QHostAddress &a : info.addresses())
                addresses.push_back(a.toString().toStdString());
            BeginConnect(addresses);
        });
}

void TPgDatabase::BeginConnect(const std::vector<std::string> &addresses)
{
    const ConnectKeys keys(params_, addresses);
    connecting_ = PQconnectStartParams(keys.Keys(), keys.Values(), 0);
    if (!connecting_ || PQstatus(connecting_) == CONNECTION_BAD) {
        ConnectFailed(ConnectFailure(connecting_));
        return;
    }
    // Before the first poll libpq waits to write.
    WatchConnect(true);
}

void TPgDatabase::WatchConnect(bool forWrite)
{
    if (connectNotifier_) {
        connectNotifier_->setEnabled(false);
        connectNotifier_->deleteLater();
        connectNotifier_ = nullptr;
    }
    // The socket may change between two polls (the next address, a plain try after SSL).
    const int fd = PQsocket(connecting_);
    if (fd < 0) {
        ConnectFailed(ConnectFailure(connecting_));
        return;
    }
    connectNotifier_ =
        new QSocketNotifier(fd, forWrite ? QSocketNotifier::Write : QSocketNotifier::Read, EventContext());
    QObject::connect(connectNotifier_, &QSocketNotifier::activated, EventContext(),
                     [this] { ConnectStep(); });
}

void TPgDatabase::ConnectStep()
{
    if (!connecting_)
        return;
    switch (PQconnectPoll(connecting_)) {
    case PGRES_POLLING_OK:
        ConnectDone();
        return;
    case PGRES_POLLING_FAILED:
        ConnectFailed(ConnectFailure(connecting_));
        return;
    case PGRES_POLLING_READING:
        WatchConnect(false);
        return;
    default:
        WatchConnect(true);
        return;
    }
}

void TPgDatabase::ConnectFailed(const DbFailure &failure)
{
    StopReconnect();
    if (!lost_)
        return;
    if (!connectPause_) {
        connectPause_ = new QTimer(EventContext());
        connectPause_->setSingleShot(true);
        QObject::connect(connectPause_, &QTimer::timeout, EventContext(), [this] { StartReconnect(); });
    }
    connectPause_->start(ReconnectPauseMs);
    if (away_)
        return;
    away_ = true;
    if (reachability_)
        reachability_(false, failure);
}

void TPgDatabase::ConnectDone()
{
    PGconn *conn = connecting_;
    connecting_ = nullptr;
    StopReconnect();
    const bool told = away_;
    lost_ = false;
    away_ = false;
    failure_.Clear();
    Adopt(conn);
    if (told && reachability_)
        reachability_(true, DbFailure{});
}

void TPgDatabase::StopReconnect()
{
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
    if (connectNotifier_) {
        connectNotifier_->setEnabled(false);
        connectNotifier_->deleteLater();
        connectNotifier_ = nullptr;
    }
    if (connectDeadline_)
        connectDeadline_->stop();
    if (connectPause_)
        connectPause_->stop();
    if (connecting_)
        PQfinish(connecting_);
    connecting_ = nullptr;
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
    f.Message = conn_   ? Trimmed(PQerrorMessage(conn_))
                : lost_ ? "нет связи с сервером базы данных: соединение восстанавливается..."
                        : "нет подключения к базе данных";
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
    return ExecInTurn(sql, params, out);
}

bool TPgDatabase::CopyIn(const std::string &sql, std::string_view rows)
{
    DbResult out;
    return ExecInTurn(sql, {}, out, nullptr, nullptr, &rows);
}

bool TPgDatabase::ExecInTurn(const std::string &sql, const std::vector<DbValue> &params, DbResult &out,
                             const RowSink *rows, bool *stopped, const std::string_view *copyRows)
{
    if (!soon_.empty())
        FinishSoon();
    const bool ok = ExecNow(sql, params, out, rows, stopped, copyRows);
    // A statement held back by a transaction goes once it is over.
    if (!soon_.empty() && !soonSent_)
        SendSoon();
    return ok;
}

bool TPgDatabase::ExecNow(const std::string &sql, const std::vector<DbValue> &params, DbResult &out,
                          const RowSink *rows, bool *stopped, const std::string_view *copyRows)
{
    failure_.Clear();
    out = DbResult();
    if (!Connected()) {
        SetFailureFromConnection();
        return false;
    }
    const WireParams wire(params);
    PGresult *res = nullptr;
    const bool sent = Run(sql, wire.Types(), wire.Values(), wire.Count(), res, rows, stopped, copyRows);
    out = DbResult(res);
    const bool ok = sent && Outcome(res, failure_);
    if (conn_ && PQstatus(conn_) != CONNECTION_OK)
        ConnectionLost();
    return ok;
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
    soon_.push_back({sql, params, std::move(done), nullptr});
    PostSendSoon();
}

void TPgDatabase::ExecSoonLate(const std::string &sql, SoonParams params, SoonRowsDone done)
{
    soon_.push_back({sql, {}, std::move(done), std::move(params)});
    PostSendSoon();
}

void TPgDatabase::PostSendSoon()
{
    // A lost connection sends what waits once it is open again.
    if (soonSent_ || finishing_ || sendPosted_ || lost_)
        return;
    // Sent from the event loop, once whoever waits for the caller went on: the server's
    // process, woken by the statement, does not take the processor it would wake on.
    sendPosted_ = true;
    QMetaObject::invokeMethod(
        EventContext(),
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
    // Values bound late are bound now, once: a statement sent again keeps them.
    while (!soon_.empty() && soon_.front().Late) {
        std::optional<std::vector<DbValue>> values = std::exchange(soon_.front().Late, nullptr)();
        if (values) {
            soon_.front().Params = std::move(*values);
            break;
        }
        soon_.pop_front();
    }
    if (soon_.empty())
        return;
    const SoonStatement &s = soon_.front();
    const WireParams wire(s.Params);
    if (!PQsendQueryParams(conn_, s.Sql.c_str(), wire.Count(), wire.Types(), wire.Values(), nullptr, nullptr,
                           0)) {
        if (PQstatus(conn_) != CONNECTION_OK) { // it goes on the next connection
            ConnectionLost();
            return;
        }
        EndSoon(false, ConnectionFailure());
        return;
    }
    soonSent_ = true;
    soonDeadline_ = AnswerDeadline(params_.CommandTimeout);
    // A short statement leaves at once; what the socket does not take goes when the answer
    // is awaited.
    PQflush(conn_);
    const int fd = PQsocket(conn_);
    if (!soonNotifier_ || soonNotifier_->socket() != fd) {
        delete soonNotifier_;
        soonNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, EventContext());
        QObject::connect(soonNotifier_, &QSocketNotifier::activated, EventContext(),
                         [this] { TakeSoonAnswer(); });
    }
    soonNotifier_->setEnabled(true);
    if (soonDeadline_) {
        if (!soonTimer_) {
            soonTimer_ = new QTimer(EventContext());
            soonTimer_->setSingleShot(true);
            QObject::connect(soonTimer_, &QTimer::timeout, EventContext(), [this] { SoonTimedOut(); });
        }
        soonTimer_->start(params_.CommandTimeout + AnswerMarginMs);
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
            if (!ok && f.ConnectionLost) { // no answer to tell: it goes on the next connection
                ConnectionLost();
                return;
            }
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
    // the statement and what waits behind it go once the connection is open again.
    ConnectionLost();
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

QObject *TPgDatabase::EventContext()
{
    if (!eventContext_)
        eventContext_ = std::make_unique<QObject>();
    return eventContext_.get();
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

bool TPgDatabase::ExecRows(const std::string &sql, const std::vector<DbValue> &params, const RowSink &rows,
                           DbResult &last, bool *stopped)
{
    return ExecInTurn(sql, params, last, &rows, stopped);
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
    // A connection that cannot end its transaction (left in a state no statement gets out
    // of) would hold its locks and fail every later statement: it is closed and opened again.
    if (!ok && conn_)
        ConnectionLost();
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
    ConnectionLost();
}

bool TPgDatabase::Run(const std::string &sql, const unsigned *types, const char *const *values, int count,
                      PGresult *&res, const RowSink *rows, bool *stopped, const std::string_view *copyRows)
{
    res = nullptr;
    if (stopped)
        *stopped = false;
    std::optional<Clock::time_point> deadline = AnswerDeadline(params_.CommandTimeout);
    if (!PQsendQueryParams(conn_, sql.c_str(), count, types, values, nullptr, nullptr, 0)) {
        SetFailureFromConnection();
        failure_.ConnectionLost = PQstatus(conn_) != CONNECTION_OK;
        return false;
    }
    // Rows that are handed on one at a time are never all held here.
    if (rows)
        PQsetSingleRowMode(conn_);
    for (int f; (f = PQflush(conn_)) != 0;) {
        if (f < 0)
            break; // the result below carries the error
        if (!WaitSocket(conn_, true, deadline)) {
            GiveUpAfterTimeout();
            return false;
        }
        PQconsumeInput(conn_);
    }
    bool copyRefused = false;
    bool cancelled = false;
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
        if (PQresultStatus(next) == PGRES_SINGLE_TUPLE) {
            const DbResult row(next);
            if (rows && !cancelled && !(*rows)(row)) {
                // Enough: the server stops sending, what it sent meanwhile is dropped.
                CancelStatement();
                cancelled = true;
            }
            // The server answers as long as rows come.
            deadline = AnswerDeadline(params_.CommandTimeout);
            continue;
        }
        if (!KeepResult(res, next))
            continue;
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_COPY_IN && copyRows) {
            // The rows it was given, once; the copy's own result follows.
            PQclear(res);
            res = nullptr;
            const std::string_view given = *copyRows;
            copyRows = nullptr;
            if (!PutCopyRows(given, deadline)) {
                GiveUpAfterTimeout();
                return false;
            }
            continue;
        }
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) {
            // A copy's data goes past the statement's rows: the copy is ended here, so the
            // connection is free for the next statement, and the statement is refused.
            copyRefused = true;
            PQclear(res);
            res = nullptr;
            if (!EndCopy(st, deadline))
                return false;
            continue;
        }
        if (PQstatus(conn_) == CONNECTION_BAD)
            break;
    }
    if (copyRefused) {
        if (res)
            PQclear(res);
        res = nullptr;
        failure_.SqlState = "0A000";
        failure_.Message = "команда COPY с передачей данных через соединение не выполняется: нужен запрос, "
                           "возвращающий строки таблицы (SELECT)";
        failure_.ConnectionLost = PQstatus(conn_) != CONNECTION_OK;
        return false;
    }
    if (cancelled && res && PQresultStatus(res) == PGRES_FATAL_ERROR) {
        const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (state && std::string(state) == "57014") { // our own cancel: the rows taken stand
            PQclear(res);
            res = PQmakeEmptyPGresult(conn_, PGRES_TUPLES_OK);
        }
    }
    if (stopped)
        *stopped = cancelled;
    return true;
}

void TPgDatabase::CancelStatement()
{
    char error[256];
    if (PGcancel *c = PQgetCancel(conn_)) {
        PQcancel(c, error, sizeof error);
        PQfreeCancel(c);
    }
}

bool TPgDatabase::PutCopyRows(std::string_view rows, std::optional<Clock::time_point> &deadline)
{
    // In pieces, so that the connection's buffer never holds the whole table; the server
    // answers as long as it takes them.
    constexpr std::size_t Piece = 256 * 1024;
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t n = std::min(Piece, rows.size() - at);
        const int put = PQputCopyData(conn_, rows.data() + at, static_cast<int>(n));
        if (put < 0)
            return true; // the connection failed: the result below carries it
        if (put == 0) {
            // The buffer is full: it goes out as the server reads.
            if (!WaitSocket(conn_, true, deadline))
                return false;
            // What the server says meanwhile (a notice, its error) is taken, so that it never
            // waits for this side to read before it reads on.
            if (!PQconsumeInput(conn_) || PQflush(conn_) < 0)
                return true;
            continue;
        }
        at += n;
        deadline = AnswerDeadline(params_.CommandTimeout);
    }
    int end;
    while ((end = PQputCopyEnd(conn_, nullptr)) == 0)
        if (!WaitSocket(conn_, true, deadline))
            return false;
    if (end < 0)
        return true;
    for (int f; (f = PQflush(conn_)) > 0;)
        if (!WaitSocket(conn_, true, deadline))
            return false;
    return true;
}

bool TPgDatabase::EndCopy(int status, const std::optional<std::chrono::steady_clock::time_point> &deadline)
{
    switch (status) {
    case PGRES_COPY_IN:
        // The server is told the copy failed; its error result follows.
        if (PQputCopyEnd(conn_, "COPY refused by the client") < 0)
            break;
        for (int f; (f = PQflush(conn_)) > 0;)
            if (!WaitSocket(conn_, true, deadline)) {
                GiveUpAfterTimeout();
                return false;
            }
        return true;
    case PGRES_COPY_OUT:
        // The server stops producing, and what it sent until then is read and dropped.
        CancelStatement();
        for (;;) {
            char *buffer = nullptr;
            const int n = PQgetCopyData(conn_, &buffer, 1);
            if (buffer)
                PQfreemem(buffer);
            if (n > 0)
                continue;
            if (n < 0) // -1: the copy is over (its result follows); -2: the connection failed
                return true;
            if (!WaitSocket(conn_, false, deadline)) {
                GiveUpAfterTimeout();
                return false;
            }
            if (!PQconsumeInput(conn_))
                return true;
        }
    default:
        break;
    }
    // A copy in both directions (a replication stream) cannot be ended on its own: the
    // connection goes, and is opened again.
    failure_.SqlState = "0A000";
    failure_.Message = "команда COPY с передачей данных через соединение не выполняется";
    failure_.ConnectionLost = true;
    ConnectionLost();
    return false;
}
