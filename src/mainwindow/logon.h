#pragma once

// The log-on without widgets: the user chosen in the list, the password check
// against wms.users, the supervisor log-on, and the logged-on user with the
// rights of that user's group. logon_panel.h is the window over it.

#include "mainwindow/user_rights.h"

#include <string>
#include <vector>

class TDataModule1;

// The logged-on user (the main window's CurrentUserName, CurrentUserId and
// CurrentUserGroupId).
struct LOGON_USER {
    std::string Name;
    int Id = 0;      // users_id; 0 for the supervisor, who is no row of wms.users
    int GroupId = 0; // users_group_id; 0 for the supervisor
    bool Supervisor = false;
};

class TLogon
{
public:
    static constexpr const char *SupervisorName = "Супервизор";
    // wms.config value holding the supervisor's password hash.
    static constexpr const char *SupervisorConfigName = "SupervisorPassword";

    explicit TLogon(TDataModule1 *dm, std::vector<std::string> protectedNames = DefaultProtectedControls());

    // users_name of every row of Users in the table's order (sorted by name).
    std::vector<std::string> UserNames() const;
    // The user list's choice: moves Users to the first row of that name. False
    // (and no user chosen) when there is none.
    bool SelectUser(const std::string &name);
    const std::string &SelectedUser() const { return selected_; }

    // The check of one change of the password box. True when the text matches
    // the chosen user's password and the user is now logged on: the user is set,
    // the group's restrictions are read, and a clear-text password is replaced
    // by its hash. No match, no chosen user, a user without a group, or
    // restrictions that cannot be read give false and change nothing.
    bool CheckPassword(const std::string &typed);
    // True when checking the chosen user's password costs a hash (a stored
    // hash); false for a clear text left by an older version, or no such user.
    bool ChosenPasswordIsHashed();
    // How many times a typed text was compared with a stored hash.
    int HashChecks() const { return hashChecks_; }

    // The supervisor chord does something only while wms.config holds a
    // supervisor password hash.
    bool SupervisorAvailable() const;
    // Logs on as the supervisor when `typed` matches that hash.
    bool SupervisorLogon(const std::string &typed);

    bool LoggedOn() const { return loggedOn_; }
    const LOGON_USER &User() const { return user_; }
    const TUserRights &Rights() const { return rights_; }
    // The last log-on replaced a clear-text password by its hash.
    bool Rehashed() const { return rehashed_; }
    // "Пользователь: " + name.
    std::string UserLabelText() const;

private:
    // Moves Users to the chosen user's row; false (and no user chosen) when gone.
    bool LocateChosen();
    bool ReadRestrictions(int groupId, std::vector<std::string> &names);
    void StoreHash(int userId, const std::string &clear);

    TDataModule1 *dm_;
    std::string selected_;
    bool loggedOn_ = false;
    bool rehashed_ = false;
    int hashChecks_ = 0;
    LOGON_USER user_;
    TUserRights rights_;
};
