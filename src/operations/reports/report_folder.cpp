#include "operations/reports/report_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

bool TReportFolder::IsOwnTemplate(const TReportEntry &e, int group) const
{
    return ReportGroupOf(e.FileName) == group && QFileInfo(PathOf(e)).isFile();
}

TReportCopyResult TReportFolder::Copy(const TReportEntry &from, int group, const QString &name,
                                      TReportEntry *made) const
{
    if (!IsOwnTemplate(from, group))
        return TReportCopyResult::NoSource;
    const QString n = name.trimmed();
    if (n.isEmpty())
        return TReportCopyResult::EmptyName;
    // A point would change what the list shows; a separator would leave the folder.
    if (!IsValidReportName(n))
        return TReportCopyResult::BadName;
    const TReportEntry to{n, QString::number(group) + "." + n + ".rpt"};
    if (QFileInfo::exists(PathOf(to)))
        return TReportCopyResult::Exists;
    // QFile::copy refuses an existing target and writes through a temporary file.
    if (!QFile::copy(PathOf(from), PathOf(to)) || !QFileInfo(PathOf(to)).isFile())
        return TReportCopyResult::Failed;
    if (made)
        *made = to;
    return TReportCopyResult::Copied;
}

TReportDeleteResult TReportFolder::Delete(const TReportEntry &e, int group) const
{
    if (!IsOwnTemplate(e, group))
        return TReportDeleteResult::NoSource;
    QDir().mkpath(DelFolder());
    // rename(2) replaces an older copy in one step: there is never a moment
    // with neither file.
    const QString target = DelFolder() + e.FileName;
    if (std::rename(QFile::encodeName(PathOf(e)).constData(), QFile::encodeName(target).constData()) != 0 ||
        QFileInfo::exists(PathOf(e)))
        return TReportDeleteResult::Failed;
    return TReportDeleteResult::Deleted;
}
