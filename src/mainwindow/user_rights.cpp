/*
 * Decides by component name whether a control may be shown, and adds or deletes the database rows
 * that restrict a group. SetRestrictions replaces the current list but only ever adds to
 * hiddenForRun_, and MaySee consults both. AddGroupRestriction and RemoveGroupRestriction change
 * the database alone: a TUserRights object keeps its answers until SetRestrictions is called
 * again.
 */
#include "mainwindow/user_rights.h"

#include "operations/dataset.h"
#include "operations/db_helpers.h"

#include <algorithm>

const char *const UserGroupsPageName = "sTabSheet7";

const std::vector<std::string> &DefaultProtectedControls()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names = {
        // buttons
        "sBitBtnSpravoch", "sBitBtnReport", "sBitBtnChangeUser", "sBitBtnWareHouseSetup", "sBitBtn4",
        "sBitBtnWareHouse", "sBitBtnDvZag", "sBitBtnMainOperation", "sBitBtn36", "sBitBtn2", "sBitBtn5",
        "sBitBtnStop", "sBitBtnRestart", "sBitBtnEditReport", "sBitBtnPrintReport",
        // pages
        "sTabSheet10", "sTabSheet7", "TSUsers", "sTabSheet2", "sTabSheet3", "sTabSheet8"};
    return names;
}

TUserRights::TUserRights(std::vector<std::string> protectedNames) : protected_(std::move(protectedNames)) {}

bool TUserRights::IsProtected(const std::string &name) const
{
    return std::find(protected_.begin(), protected_.end(), name) != protected_.end();
}

void TUserRights::SetRestrictions(std::vector<std::string> names)
{
    restricted_ = std::move(names);
    // The vector keeps the names as given for Restricted(); the set answers lookups and drops
    // duplicates.
    restrictedSet_ = std::set<std::string>(restricted_.begin(), restricted_.end());
    // A log-on shows only the protected controls again, so any other control a
    // group hid stays hidden for the rest of the run.
    for (const std::string &n : restricted_)
        if (!IsProtected(n))
            hiddenForRun_.insert(n);
}

bool TUserRights::IsRestricted(const std::string &name) const
{
    return restrictedSet_.count(name) != 0;
}

bool TUserRights::MaySee(const std::string &name) const
{
    // The two tests can differ: if an unprotected "X" is restricted at one log-on and the next
    // passes an empty list, IsRestricted("X") is false but MaySee("X") is still false too.
    return !IsRestricted(name) && hiddenForRun_.count(name) == 0;
}

namespace
{

QWidget *ReportOwner()
{
    return DbMainWindow() ? DbMainWindow() : DB_NO_WINDOW;
}

bool GroupSelected(TPgDataSet *groups)
{
    return groups && groups->Active() && !groups->IsEmpty() && groups->RecNo() >= 0;
}

} // namespace

bool AddGroupRestriction(TPgDataSet *groups, TPgDataSet *taboo, const std::string &compName,
                         const std::string &compCaption)
{
    if (!GroupSelected(groups) || !taboo || !taboo->Active())
        return false;
    // The detail link fills users_group_taboo_group_id from the selected group.
    if (!taboo->Append() || !taboo->FieldByName("users_group_taboo_compname").SetValue(compName) ||
        !taboo->FieldByName("users_group_taboo_compcaption").SetValue(compCaption) || !taboo->Post()) {
        // Taken before Cancel, so the report describes the step that failed whatever Cancel does
        // to the dataset.
        const DbFailure failure = taboo->LastFailure();
        // A refused Append may leave no edit to cancel; after a later failure the half-filled row
        // is dropped here.
        if (taboo->Editing())
            taboo->Cancel();
        DbError(ReportOwner(), "Не удалось добавить запрещенный раздел...", &failure);
        return false;
    }
    return true;
}

int RemoveGroupRestriction(TPgDataSet *groups, TPgDataSet *taboo, TPgQuery *del, const std::string &compName)
{
    if (!GroupSelected(groups) || !del)
        return 0;
    const int groupId = groups->FieldByName("users_group_id").AsInteger();
    // The query object is reused between calls, so its old result and parameters are cleared
    // before the new text and values are set.
    del->Close();
    del->ClearParams();
    del->SQL().SetText("delete from wms.users_group_taboo where users_group_taboo_group_id = :gid "
                       "and users_group_taboo_compname = :compname;");
    del->ParamByName("gid").SetAsInteger(groupId);
    del->ParamByName("compname").SetAsString(compName);
    if (!del->ExecSQL()) {
        const DbFailure failure = del->LastFailure();
        DbError(ReportOwner(), "Не удалось удалить запрещенный раздел...", &failure);
        return -1;
    }
    // One call deletes every row of that name in the group: two duplicates give 2. With 0 the grid
    // is already right and no refresh is made.
    const int deleted = static_cast<int>(del->RowsAffected());
    if (deleted > 0 && taboo && taboo->Active())
        taboo->Refresh();
    return deleted;
}
