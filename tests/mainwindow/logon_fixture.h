#pragma once

// The demo database with its data module, for the log-on and rights tests.
// Demo log-ons: "Администратор"/admin (group 1), "Оператор"/oper (group 2,
// restricted: sBitBtnSpravoch, TSUsers, sBitBtnWareHouseSetup), "Наладчик"/naladka
// (group 3, restricted: TSUsers).

#include "operations/db_module.h"
#include "support/db_report_recorder.h"
#include "support/pg_fixture.h"

#include <memory>
#include <sodium.h>

namespace vexa3::test
{

class LogonDbTest : public PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The demo hashes take the program's full cost to check; the same
        // passwords under the smallest cost keep each check to a millisecond.
        std::vector<std::pair<std::string, std::string>> cheap = {{"Оператор", "oper"},
                                                                  {"Наладчик", "naladka"}};
        if (CheapAdministrator())
            cheap.push_back({"Администратор", "admin"});
        for (const auto &[user, pass] : cheap)
            ASSERT_TRUE(TestDb().Exec("update wms.users set users_pass = '" + CheapHash(pass) +
                                      "' where users_name = '" + user + "'"))
                << TestDb().Error();
        // Rows a test changes are set before the module reads the tables.
        for (const std::string &sql : BeforeOpen())
            ASSERT_TRUE(TestDb().Exec(sql)) << TestDb().Error();
        const DbConnectParams p = Params();
        DB_SETTINGS s;
        s.Host = p.Host;
        s.Port = static_cast<uint16_t>(p.Port);
        s.UserName = p.UserName;
        s.UserPassword = p.Password;
        s.DatabaseName = p.DatabaseName;
        s.ConnectionTimeout = 5;
        s.CommandTimeout = 20000;
        dm = std::make_unique<TDataModule1>(nullptr, [s] { return s; });
        ASSERT_TRUE(dm->Database1.Connected()) << rec.AllLogs();
    }
    void TearDown() override
    {
        dm.reset();
        PgDatabaseTest::TearDown();
    }
    virtual std::vector<std::string> BeforeOpen() const { return {}; }
    // False keeps the administrator's demo hash as shipped.
    virtual bool CheapAdministrator() const { return true; }

    static std::string CheapHash(const std::string &clear)
    {
        char out[crypto_pwhash_STRBYTES] = {};
        if (sodium_init() < 0 ||
            crypto_pwhash_str(out, clear.data(), clear.size(), crypto_pwhash_OPSLIMIT_MIN,
                              crypto_pwhash_MEMLIMIT_MIN) != 0)
            return {};
        return out;
    }

    std::string Pass(const std::string &user)
    {
        return TestDb().Value("select users_pass from wms.users where users_name = '" + user + "'");
    }

    DbReportRecorder rec;
    std::unique_ptr<TDataModule1> dm;
};

} // namespace vexa3::test
