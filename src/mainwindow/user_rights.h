#pragma once

// What the logged-on user may see: the main window's protected controls (by
// component name) and the names the user's group restricts. No widgets here;
// user_rights_view.h applies the rights to a widget tree.

#include <set>
#include <string>
#include <vector>

class TPgDataSet;
class TPgQuery;

// The protected buttons and pages of the main window, by component name.
const std::vector<std::string> &DefaultProtectedControls();

// The page "Группы пользователей": a user whose group does not restrict it is
// an administrator.
extern const char *const UserGroupsPageName; // "sTabSheet7"

class TUserRights
{
public:
    explicit TUserRights(std::vector<std::string> protectedNames = DefaultProtectedControls());

    const std::vector<std::string> &ProtectedNames() const { return protected_; }
    bool IsProtected(const std::string &name) const;

    // A log-on replaces the restrictions of the last one (empty for group 0 and
    // the supervisor). A restricted control that is not protected is hidden for
    // the rest of the run: no later log-on shows it again.
    void SetRestrictions(std::vector<std::string> names);
    const std::vector<std::string> &Restricted() const { return restricted_; }
    bool IsRestricted(const std::string &name) const;

    // The one question every path of the main window asks before it shows,
    // selects or opens a control or page: may this user see it?
    bool MaySee(const std::string &name) const;

    // A user whose group does not restrict the groups page (group 0 and the
    // supervisor included): gets the rights menu and the administration buttons.
    bool IsAdministrator() const { return MaySee(UserGroupsPageName); }

private:
    std::vector<std::string> protected_;
    std::vector<std::string> restricted_;
    std::set<std::string> restrictedSet_;
    std::set<std::string> hiddenForRun_;
};

// The rights menu's database side; the selected group is the current row of
// `groups` (Users_Group), whose detail is `taboo` (Users_Group_Taboo).

// "Скрыть для группы": a restriction row for the selected group. False (and no
// row) when no group is selected or the row cannot be stored (reported).
bool AddGroupRestriction(TPgDataSet *groups, TPgDataSet *taboo, const std::string &compName,
                         const std::string &compCaption);

// "Открыть для группы": deletes the selected group's rows of that name through
// `del` (Q_Group_Taboo_Del), then refreshes `taboo`. Returns the rows deleted,
// -1 on failure (reported); 0 changes nothing.
int RemoveGroupRestriction(TPgDataSet *groups, TPgDataSet *taboo, TPgQuery *del, const std::string &compName);
