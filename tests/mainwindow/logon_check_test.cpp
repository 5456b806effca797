/*
 * Checks how a user logs on: password matching, the rights that follow from the user's group, and
 * the separate way in for the supervisor. The database tests build a TLogon over the fixture's
 * data module, choose a user with SelectUser and then call CheckPassword, which fills User() and
 * Rights() when it succeeds. A clear-text password that matches is replaced in the table by its
 * hash, so an earlier log-on changes what a later one meets.
 */
#include "logon_fixture.h"
#include "mainwindow/logon.h"
#include "mainwindow/logon_password.h"
#include "operations/db_helpers.h"

#include <gtest/gtest.h>

using namespace vexa3::test;

TEST(LogonPassword, HashesVerifyAndClearTextsCompare)
{
    std::string hash;
    ASSERT_TRUE(HashUserPassword("пароль 1", hash));
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_LT(hash.size(), 128u); // fits users_pass

    // The form of the stored text decides the comparison. A hash is verified against the typed
    // password; other text must be equal to the letter, so a different case or a trailing blank
    // fails. The damaged hash matches nothing, not even an empty password.
    struct Case {
        std::string stored, typed;
        PasswordMatch want;
    } cases[] = {
        {hash, "пароль 1", PasswordMatch::Hashed},
        {hash, "пароль", PasswordMatch::None},
        {hash, "", PasswordMatch::None},
        {"oper", "oper", PasswordMatch::ClearText},
        {"oper", "Oper", PasswordMatch::None},
        {"oper", "oper ", PasswordMatch::None},
        {"", "", PasswordMatch::ClearText}, // an empty legacy password
        {"", "x", PasswordMatch::None},
        {"$argon2id$v=19$damaged", "", PasswordMatch::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchUserPassword(c.stored, c.typed), c.want) << c.stored << " / " << c.typed;
}

class LogonCheck : public LogonDbTest
{
protected:
    bool CheapAdministrator() const override { return false; } // one demo hash as shipped

    // Adds users the demo data is not relied on for: one with a clear-text password, one with an
    // empty one, one whose group is null and one in group 0.
    std::vector<std::string> BeforeOpen() const override
    {
        return {"insert into wms.users_group (users_group_id, users_group_name) values (0, 'Все права')",
                "insert into wms.users (users_id, users_name, users_pass, users_group_id) values "
                "(10, 'Кладовщик', 'sklad', 2), (11, 'Гость', '', 3), (12, 'Без группы', 'x', null), "
                "(13, 'Нулевой', 'z', 0)",
                // group 0 restricts nothing, whatever rows name it
                "insert into wms.users_group_taboo (users_group_taboo_group_id, users_group_taboo_compname) "
                "values (0, 'TSUsers')"};
    }
};

TEST_F(LogonCheck, LogOnTable)
{
    // The order of the rows matters. The storekeeper first fails with an unfinished password, then
    // logs on and is rehashed, then matches the new hash, so the third attempt expects no rehash.
    struct Case {
        const char *user, *typed;
        bool loggedOn;
        int group;
        bool rehashed;
    } cases[] = {
        {"Оператор", "oper", true, 2, false},   // stored hash
        {"Оператор", "oper1", false, 0, false}, // wrong password
        {"Оператор", "", false, 0, false},      // empty against a hash
        {"Кладовщик", "skla", false, 0, false}, // clear text, not yet complete
        {"Кладовщик", "sklad", true, 2, true},  // clear text: logs on, hashed
        {"Кладовщик", "sklad", true, 2, false}, // and next time matches the hash
        {"Гость", "", true, 3, true},           // an empty clear-text password
        {"Никто", "admin", false, 0, false},    // unknown user
        {"Без группы", "x", false, 0, false},   // a user without a group
        {"Администратор", "admin", true, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.typed);
        // A new TLogon for each row means that what carries over from one case to the next is in
        // the database and its module, not in the object.
        TLogon logon(dm.get());
        // A user without a group can be selected; the refusal comes from CheckPassword, even
        // though the password is right.
        EXPECT_EQ(logon.SelectUser(c.user), std::string(c.user) != "Никто");
        EXPECT_EQ(logon.CheckPassword(c.typed), c.loggedOn);
        EXPECT_EQ(logon.LoggedOn(), c.loggedOn);
        EXPECT_EQ(logon.Rehashed(), c.rehashed);
        if (c.loggedOn) {
            EXPECT_EQ(logon.User().Name, c.user);
            EXPECT_EQ(logon.User().GroupId, c.group);
            EXPECT_FALSE(logon.User().Supervisor);
        }
    }
    // Hashes only, in the table and in the module's copy of the rows.
    for (const char *u : {"Кладовщик", "Гость"}) {
        EXPECT_TRUE(IsPasswordHash(Pass(u))) << u;
        ASSERT_TRUE(dm->Users->Locate("users_name", u));
        // Reads the module's own rows as well as the table: a stale clear text there would still
        // be compared at the next log-on.
        EXPECT_TRUE(IsPasswordHash(dm->Users->FieldByName("users_pass").AsString())) << u;
    }
    // The new hash must be of the same password the user typed, or the rehash would lock the user
    // out.
    EXPECT_EQ(MatchUserPassword(Pass("Кладовщик"), "sklad"), PasswordMatch::Hashed);
    EXPECT_EQ(MatchUserPassword(Pass("Гость"), ""), PasswordMatch::Hashed);
    // Wrong passwords and unknown users are answered by the return value alone, without a message
    // box.
    EXPECT_TRUE(rec.Boxes.empty());
}

TEST_F(LogonCheck, RestrictionsOfTheGroupAndTheUser)
{
    TLogon logon(dm.get());
    ASSERT_TRUE(logon.SelectUser("Оператор"));
    ASSERT_TRUE(logon.CheckPassword("oper"));
    EXPECT_EQ(logon.User().Id, 2);
    EXPECT_EQ(logon.UserLabelText(), "Пользователь: Оператор");
    // The vector is compared whole, so the order of the names counts as well as the names.
    EXPECT_EQ(logon.Rights().Restricted(),
              (std::vector<std::string>{"sBitBtnSpravoch", "sBitBtnWareHouseSetup", "sTabSheet7", "TSUsers",
                                        "sBitBtnEditReport"}));
    EXPECT_FALSE(logon.Rights().MaySee("TSUsers"));
    // The groups page too: operators administer no rights.
    EXPECT_FALSE(logon.Rights().MaySee("sTabSheet7"));
    EXPECT_FALSE(logon.Rights().IsAdministrator());

    // A later log-on replaces them.
    ASSERT_TRUE(logon.SelectUser("Администратор"));
    ASSERT_TRUE(logon.CheckPassword("admin"));
    EXPECT_TRUE(logon.Rights().Restricted().empty());
    EXPECT_TRUE(logon.Rights().MaySee("TSUsers"));
    EXPECT_TRUE(logon.Rights().IsAdministrator());
}

TEST_F(LogonCheck, GroupZeroSeesEverythingAndIsAnAdministrator)
{
    TLogon logon(dm.get());
    ASSERT_TRUE(logon.SelectUser("Нулевой"));
    ASSERT_TRUE(logon.CheckPassword("z"));
    EXPECT_EQ(logon.User().GroupId, 0);
    // The fixture gives group 0 a restriction on TSUsers, yet the list is empty: the rows for this
    // group are not applied.
    EXPECT_TRUE(logon.Rights().Restricted().empty());
    EXPECT_TRUE(logon.Rights().MaySee("TSUsers"));
    EXPECT_TRUE(logon.Rights().IsAdministrator());
}

TEST_F(LogonCheck, TheChosenUserIsCheckedEvenAfterTheTableMoved)
{
    TLogon logon(dm.get());
    ASSERT_TRUE(logon.SelectUser("Оператор"));
    ASSERT_TRUE(dm->Users->Locate("users_name", "Администратор")); // the users page moved it
    // The table now stands on the administrator, whose password this is. Accepting it would log on
    // a user who was not chosen.
    EXPECT_FALSE(logon.CheckPassword("admin"));
    EXPECT_TRUE(logon.CheckPassword("oper"));
    EXPECT_EQ(logon.User().Name, "Оператор");
}

TEST_F(LogonCheck, UnreadableRestrictionsRefuseTheLogOn)
{
    TLogon logon(dm.get());
    ASSERT_TRUE(logon.SelectUser("Оператор"));
    // Renamed after the user is selected, so it is the reading of restrictions inside
    // CheckPassword that fails. The password is correct, yet the log-on is refused rather than
    // granted without restrictions.
    ASSERT_TRUE(TestDb().Exec("alter table wms.users_group_taboo rename to taboo_gone"));
    EXPECT_FALSE(logon.CheckPassword("oper"));
    EXPECT_FALSE(logon.LoggedOn());
    ASSERT_EQ(rec.Boxes.size(), 1u);
    EXPECT_EQ(rec.Boxes[0].Caption, "Ошибка");
}

TEST_F(LogonCheck, SupervisorNeedsItsConfiguredHashAndKeepsNoUserId)
{
    TLogon logon(dm.get());
    // With no hash configured there is no supervisor, and an empty password does not stand in for
    // one.
    EXPECT_FALSE(logon.SupervisorAvailable());
    EXPECT_FALSE(logon.SupervisorLogon(""));

    // An ordinary user is logged on first, so the checks below can show that a refused supervisor
    // attempt leaves that user in place.
    ASSERT_TRUE(logon.SelectUser("Оператор"));
    ASSERT_TRUE(logon.CheckPassword("oper"));

    // A clear text in the setting is not taken for the supervisor's password.
    ASSERT_TRUE(DbSetConfig(&dm->Database1, dm->SqlQueryEi, TLogon::SupervisorConfigName, "super"));
    EXPECT_FALSE(logon.SupervisorAvailable());
    EXPECT_FALSE(logon.SupervisorLogon("super"));

    std::string hash;
    ASSERT_TRUE(HashUserPassword("super", hash));
    ASSERT_TRUE(DbSetConfig(&dm->Database1, dm->SqlQueryEi, TLogon::SupervisorConfigName, hash));
    // The same object sees the new setting, so the configured value is read again and not kept
    // from the first call.
    EXPECT_TRUE(logon.SupervisorAvailable());
    EXPECT_FALSE(logon.SupervisorLogon("oper"));
    EXPECT_EQ(logon.User().Name, "Оператор");

    ASSERT_TRUE(logon.SupervisorLogon("super"));
    EXPECT_EQ(logon.User().Name, "Супервизор");
    // Id 0 replaces the operator's id 2, so nothing of the earlier user remains under the
    // supervisor's name.
    EXPECT_EQ(logon.User().Id, 0);
    EXPECT_EQ(logon.User().GroupId, 0);
    EXPECT_TRUE(logon.User().Supervisor);
    EXPECT_TRUE(logon.Rights().Restricted().empty());
    EXPECT_TRUE(logon.Rights().IsAdministrator());
}
