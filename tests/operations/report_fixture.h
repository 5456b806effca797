#pragma once

// What the report tests share: the shipped templates of the repository, the text
// of a PDF file (poppler-utils' pdftotext), and a folder of templates to work on.

#include "base/codepage.h"
#include "operations/db_connection.h"
#include "support/pg_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace reporttest
{

// <source>/Reports/ (the demo templates and the label), ending with "/".
inline QString ShippedReports()
{
    return qEnvironmentVariable("VEXA3_SOURCE_DIR") + "/Reports/";
}

// Copies the shipped templates whose names match `filter` into `folder` (made when missing,
// ending with "/"); a failure is the test's.
inline void CopyShippedReports(const QString &folder, const QString &filter = "*.rpt")
{
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    for (const QString &f : QDir(ShippedReports()).entryList({filter}, QDir::Files))
        ASSERT_TRUE(QFile::copy(ShippedReports() + f, folder + f)) << f.toStdString();
}

// The text of a PDF as pdftotext lays it out; empty (with a failure) when the
// tool is missing or fails.
inline QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The page size of a PDF file's first page in points, as poppler's pdfinfo reads it; empty
// (with a failure) when the tool fails.
inline QSizeF PdfPageSize(const QString &pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "pdfinfo failed on " << pdf.toStdString();
        return {};
    }
    const QRegularExpression size("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// Lines of a text whose blanks are squeezed (pdftotext pads columns).
inline QStringList SqueezedLines(const QString &text)
{
    QStringList out;
    for (const QString &l : text.split('\n'))
        if (!l.trimmed().isEmpty())
            out << l.simplified();
    return out;
}

// Writes a template (UTF-8 text with "\n") in code page 1251 with CR LF.
inline bool WriteTemplate(const QString &path, const std::string &utf8)
{
    std::string text;
    for (char c : utf8) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const std::string bytes = Utf8ToCp1251(text);
    return f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// A test database and a read-only session on it, as the reports run.
class ReportSessionTest : public vexa3::test::PgDatabaseTest
{
protected:
    void SetUp() override
    {
        PgDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DbConnectParams p = Params();
        p.ReadOnly = true;
        db.SetParams(p);
        ASSERT_TRUE(db.Open()) << db.LastFailure().Message;
    }

    TPgDatabase db{"ReportDatabase"};
};

} // namespace reporttest
