// A workstation whose clock runs in another zone than the server's: the session takes the
// workstation's zone when it connects, so a time the workstation writes and the server's
// now() in the same row are on one clock, and what the workstation reads is its own time.

#include "bare_db_fixture.h"

#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace vexa3::test;

namespace
{

class DbTimeZone : public BareDbTest
{
protected:
    void SetUp() override
    {
        if (!SetUpBareDb())
            return;
        // The fixture's own session has the server's zone; the workstation is far from it.
        serverZone = TestDb().Value("SHOW TimeZone");
        zone = serverZone == "Asia/Vladivostok" ? "America/Sao_Paulo" : "Asia/Vladivostok";
        if (const char *tz = std::getenv("TZ"))
            savedTz = tz;
        setenv("TZ", zone.c_str(), 1);
        tzset();
        ASSERT_TRUE(TestDb().Exec("CREATE TABLE wms.stamps (n serial, started timestamp, ended timestamp)"));
    }
    void TearDown() override
    {
        if (savedTz)
            setenv("TZ", savedTz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        BareDbTest::TearDown();
    }

    std::string serverZone, zone;
    std::optional<std::string> savedTz;
};

} // namespace

TEST_F(DbTimeZone, TheSessionKeepsTheWorkstationsClock)
{
    if (IsSkipped())
        return;
    ASSERT_NE(serverZone, zone);
    ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    DbResult r;
    ASSERT_TRUE(db.Exec("SELECT current_setting('TimeZone')", {}, r));
    EXPECT_EQ(r.Value(0, 0), zone);

    // A row begun by the workstation's clock and ended by the server's, as the operation
    // records are: it ends after it began, within the moment the statement took.
    ASSERT_TRUE(db.Exec("INSERT INTO wms.stamps (started, ended) VALUES ($1, now())",
                        {DbValue(QDateTime::currentDateTime())}));
    const double seconds =
        std::stod(TestDb().Value("SELECT extract(epoch FROM ended - started) FROM wms.stamps WHERE n = 1"));
    EXPECT_GE(seconds, -1.0);
    EXPECT_LE(seconds, 60.0);

    // What the server's clock wrote reads back as the workstation's time.
    TPgQuery q(&db, "Q");
    q.SQL().Add("SELECT ended FROM wms.stamps WHERE n = 1");
    ASSERT_TRUE(q.Open()) << q.LastFailure().Message;
    const qint64 apart = std::llabs(q.FieldByName("ended").AsDateTime().secsTo(QDateTime::currentDateTime()));
    EXPECT_LE(apart, 60) << q.FieldByName("ended").AsString();

    // A session reset (after a report's template) keeps the zone it was opened with.
    ASSERT_TRUE(db.Exec("DISCARD ALL"));
    ASSERT_TRUE(db.Exec("SELECT current_setting('TimeZone')", {}, r));
    EXPECT_EQ(r.Value(0, 0), zone);
}
