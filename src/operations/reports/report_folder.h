#pragma once

// The folder of report templates (<data folder>Reports/): the copy of a
// template under a new name and the deletion that moves a template into Del/.
// Each acts on the entry's own file, never on a name matched by a wildcard.

#include "operations/reports/report_template.h"

#include <QString>

enum class TReportCopyResult { Copied, NoSource, EmptyName, BadName, Exists, Failed };
enum class TReportDeleteResult { Deleted, NoSource, Failed };

// `folder` ends with "/".
class TReportFolder
{
public:
    explicit TReportFolder(QString folder) : folder_(std::move(folder)) {}
    const QString &Folder() const { return folder_; }
    QString PathOf(const TReportEntry &e) const { return folder_ + e.FileName; }
    QString DelFolder() const { return folder_ + "Del/"; }

    // The group's own template: the entry's file when it is of `group` and exists.
    bool IsOwnTemplate(const TReportEntry &e, int group) const;

    // Copies the entry's file to "<group>.<name>.rpt"; `made` is the new entry.
    // The name is taken trimmed.
    TReportCopyResult Copy(const TReportEntry &from, int group, const QString &name, TReportEntry *made) const;

    // Moves the entry's file into Del/ under the same file name, replacing an
    // older deleted copy of that name.
    TReportDeleteResult Delete(const TReportEntry &e, int group) const;

private:
    QString folder_;
};
