#include "mainwindow/logon.h"

#include "mainwindow/logon_password.h"
#include "operations/db_helpers.h"
#include "operations/db_module.h"

#include <sodium.h>

namespace
{

// Forgets a copy of a password as soon as it is no longer needed.
struct Wiped {
    std::string &s;
    ~Wiped()
    {
        if (!s.empty())
            sodium_memzero(s.data(), s.size());
    }
};

} // namespace

TLogon::TLogon(TDataModule1 *dm, std::vector<std::string> protectedNames)
    : dm_(dm), rights_(std::move(protectedNames))
{
}

std::vector<std::string> TLogon::UserNames() const
{
    std::vector<std::string> names;
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (!users || !users->Active())
        return names;
    const int col = users->FieldIndex("users_name");
    for (int r = 0; col >= 0 && r < users->RecordCount(); ++r)
        names.push_back(users->Field(col, r).AsString());
    return names;
}

bool TLogon::SelectUser(const std::string &name)
{
    selected_.clear();
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (!users || !users->Active() || name.empty())
        return false;
    if (!users->Locate("users_name", name))
        return false;
    selected_ = name;
    return true;
}

bool TLogon::LocateChosen()
{
    TPgDataSet *users = dm_ ? dm_->Users : nullptr;
    if (selected_.empty() || !users || !users->Active())
        return false;
    // The users page may have moved the table since the choice was made: the
    // password is checked against the chosen user, never another row.
    if (users->RecNo() < 0 || users->FieldByName("users_name").AsString() != selected_) {
        if (!users->Locate("users_name", selected_)) {
            selected_.clear();
            return false;
        }
    }
    return true;
}

bool TLogon::ChosenPasswordIsHashed()
{
    if (!LocateChosen())
        return false;
    std::string stored = dm_->Users->FieldByName("users_pass").AsString();
    Wiped wipeStored{stored};
    return IsPasswordHash(stored);
}

bool TLogon::CheckPassword(const std::string &typed)
{
    if (!LocateChosen())
        return false;
    TPgDataSet *users = dm_->Users;
    std::string stored = users->FieldByName("users_pass").AsString();
    Wiped wipeStored{stored};
    if (IsPasswordHash(stored))
        ++hashChecks_;
    const PasswordMatch match = MatchUserPassword(stored, typed);
    if (match == PasswordMatch::None)
        return false;

    // A user whose group was deleted (or never set) would otherwise read as
    // group 0, which restricts nothing: such a user does not log on.
    if (users->FieldByName("users_group_id").IsNull())
        return false;
    const int id = users->FieldByName("users_id").AsInteger();
    const int group = users->FieldByName("users_group_id").AsInteger();
    std::vector<std::string> names;
    if (group != 0 && !ReadRestrictions(group, names))
        return false; // never open the window wider than the group allows

    user_.Name = users->FieldByName("users_name").AsString();
    user_.Id = id;
    user_.GroupId = group;
    user_.Supervisor = false;
    rights_.SetRestrictions(std::move(names));
    loggedOn_ = true;
    rehashed_ = false;
    if (match == PasswordMatch::ClearText)
        StoreHash(id, stored);
    return true;
}

bool TLogon::ReadRestrictions(int groupId, std::vector<std::string> &names)
{
    TPgQuery *q = dm_->Q_Taboo;
    q->Close();
    q->ClearParams();
    q->SQL().SetText("select users_group_id, users_group_taboo_compname from wms.users_group as gr, "
                     "wms.users_group_taboo as tb where gr.users_group_id = tb.users_group_taboo_group_id "
                     "and gr.users_group_id = :gid order by tb.users_group_taboo_id;");
    q->ParamByName("gid").SetAsInteger(groupId);
    if (!DbOpenQuery(q, "Не удалось прочитать права группы пользователей...",
                     DbMainWindow() ? DbMainWindow() : DB_NO_WINDOW))
        return false;
    const int col = q->FieldIndex("users_group_taboo_compname");
    for (int r = 0; col >= 0 && r < q->RecordCount(); ++r)
        names.push_back(q->Field(col, r).AsString());
    q->Close();
    return true;
}

void TLogon::StoreHash(int userId, const std::string &clear)
{
    std::string hash;
    if (!HashUserPassword(clear, hash))
        return; // the clear text stays and is hashed at a later log-on
    // Only while the row still holds that clear text: a password changed
    // meanwhile on another workstation is kept.
    TPgDatabase *db = &dm_->Database1;
    if (!DbExecute(db, "update wms.users set users_pass = $1 where users_id = $2 and users_pass = $3",
                   "Не удалось сохранить хэш пароля пользователя...", nullptr, {hash, userId, clear}))
        return;
    rehashed_ = true;
    // The table's copy of the row gets the hash too, so the clear text is gone
    // from memory and the next log-on finds the hash.
    TPgDataSet *users = dm_->Users;
    if (!users->Editing())
        users->Refresh();
}

bool TLogon::SupervisorAvailable() const
{
    if (!dm_ || !dm_->Database1.Connected())
        return false;
    return IsPasswordHash(DbGetConfig(&dm_->Database1, SupervisorConfigName, ""));
}

bool TLogon::SupervisorLogon(const std::string &typed)
{
    if (!dm_ || !dm_->Database1.Connected())
        return false;
    const std::string hash = DbGetConfig(&dm_->Database1, SupervisorConfigName, "");
    if (!IsPasswordHash(hash) || MatchUserPassword(hash, typed) != PasswordMatch::Hashed)
        return false;
    // The supervisor is no row of wms.users: nothing it does may carry the id
    // of whoever was logged on before.
    user_.Name = SupervisorName;
    user_.Id = 0;
    user_.GroupId = 0;
    user_.Supervisor = true;
    rights_.SetRestrictions({});
    loggedOn_ = true;
    rehashed_ = false;
    return true;
}

std::string TLogon::UserLabelText() const
{
    return "Пользователь: " + user_.Name;
}
