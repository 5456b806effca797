/*
 * Finds the recordings of one camera that started around an event and keeps the archive's settings
 * in an ini file. Folders and margins come from the settings; FindVideoFiles lists each folder,
 * reads a start time out of every matching name with VideoFileTime and keeps those inside the
 * window. The results carry an offset in seconds, from which VideoEntryText builds the list line
 * and NearestVideo picks an entry. Times come from the names alone, not from the files' own dates.
 */
#include "operations/video_search.h"

#include "base/ini_file.h"
#include "base/text_numbers.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace
{
const char *const PathSection = "VideoPath";
const char *const VideoSection = "Video";

// The digits of `count` characters at `pos`; -1 when any is not a digit.
int Digits(const QString &s, int pos, int count)
{
    // A name that ends too early fails here, so callers need no length check of their own.
    if (pos < 0 || pos + count > s.size())
        return -1;
    int v = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = s.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}
} // namespace

bool VideoFileTime(const QString &fileName, QDateTime &out)
{
    const QString name = QFileInfo(fileName).fileName();
    const int u = name.indexOf(QLatin1Char('_'));
    if (u < 0)
        return false;
    const int b = u + 1; // the year; for camera 1..9 at position 2
    // With "12_2014-10-23_12-30-45.avi" the underscore is at 2 and b is 3: year at 3, month at 8,
    // day at 11, hour at 14, minute at 17, second at 20. The separators between them are skipped
    // unread.
    const int year = Digits(name, b, 4), month = Digits(name, b + 5, 2), day = Digits(name, b + 8, 2),
              hour = Digits(name, b + 11, 2), minute = Digits(name, b + 14, 2),
              second = Digits(name, b + 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits accepts month 13 or hour 25; this test refuses them, with out still untouched.
    if (!date.isValid() || !time.isValid())
        return false;
    out = QDateTime(date, time);
    return out.isValid();
}

std::vector<std::string> LoadVideoPaths(TFastIniFile &file)
{
    auto hold = file.Lock();
    std::vector<std::string> paths;
    for (int n = 0;; ++n) {
        const std::string key = "Path" + std::to_string(n);
        // The first missing key ends the list: with Path0 and Path2 but no Path1, only Path0 is
        // read.
        if (!file.ValueExists(PathSection, key))
            break;
        std::string value = file.ReadString(PathSection, key, "");
        if (!value.empty())
            paths.push_back(std::move(value));
    }
    return paths;
}

void SaveVideoPaths(TFastIniFile &file, const std::vector<std::string> &paths)
{
    auto hold = file.Lock();
    // Without the erase, a shorter list would leave old higher-numbered keys behind, and
    // LoadVideoPaths would read them on.
    file.EraseSection(PathSection);
    for (size_t n = 0; n < paths.size(); ++n)
        file.WriteString(PathSection, "Path" + std::to_string(n), paths[n]);
}

VIDEO_SETTINGS LoadVideoSettings(TFastIniFile &file)
{
    auto hold = file.Lock();
    VIDEO_SETTINGS s;
    // This call takes the file's lock a second time while hold still has it, so the lock must
    // allow nesting.
    s.Paths = LoadVideoPaths(file);
    s.PanelFind = file.ReadBool(VideoSection, "PanelFind", false);
    s.SecBefore = file.ReadInteger(VideoSection, "SecBefore", VideoDefaultSecBefore);
    s.SecAfter = file.ReadInteger(VideoSection, "SecAfter", VideoDefaultSecAfter);
    return s;
}

int VideoSecondsFromText(const std::string &text, int fallback)
{
    const int v = AnsiToInt(text);
    return v < 60 || v > 1800 ? fallback : v;
}

std::vector<VIDEO_FILE> FindVideoFiles(const std::vector<std::string> &folders, int camera,
                                       const QDateTime &t, int secBefore, int secAfter)
{
    std::vector<VIDEO_FILE> found;
    if (!t.isValid())
        return found;
    // Widened to 64 bits before multiplying. With 120 and 480 the limits are -120000 and 480000
    // ms, and a recording exactly 120 s early is left out.
    const qint64 lo = -static_cast<qint64>(secBefore) * 1000;
    const qint64 hi = static_cast<qint64>(secAfter) * 1000;
    // "<camera>_*": a name without a dot is a recording as well.
    const QStringList filter{QString::number(camera) + QLatin1Char('_') + QLatin1Char('*')};
    for (const std::string &folder : folders) {
        QDir dir(QString::fromStdString(folder));
        if (folder.empty() || !dir.exists())
            continue;
        const QStringList names =
            dir.entryList(filter, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString &name : names) {
            QDateTime s;
            if (!VideoFileTime(name, s))
                continue;
            const qint64 d = t.msecsTo(s);
            if (d <= lo || d >= hi)
                continue;
            std::string path = folder;
            // back() needs a non-empty string; the empty folder was skipped above.
            if (path.back() != '/')
                path += '/';
            path += name.toStdString();
            // The division drops the fraction: -1500 ms becomes -1, and -500 ms becomes 0.
            found.push_back({std::move(path), s, static_cast<int>(d / 1000)});
        }
    }
    return found;
}

QString VideoEntryText(const VIDEO_FILE &file)
{
    QString text = file.Start.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("    (");
    // A negative number brings its own minus and zero gets no sign.
    if (file.Offset > 0)
        text += QStringLiteral("+ ");
    text += QString::number(file.Offset) + QString::fromUtf8(" сек)");
    return text;
}

int NearestVideo(const std::vector<VIDEO_FILE> &files)
{
    int best = -1;
    // The strict comparison keeps the earlier entry on a tie: offsets -20 and 20 give index 0.
    for (size_t i = 0; i < files.size(); ++i)
        if (best < 0 || std::abs(files[i].Offset) < std::abs(files[best].Offset))
            best = static_cast<int>(i);
    return best;
}

bool OpenVideoFile(const std::string &path, const std::function<bool(const QUrl &)> &opener)
{
    if (path.empty() || !opener)
        return false;
    const QFileInfo info(QString::fromStdString(path));
    // A recording is a file of its own; a folder, a device or a missing name is never
    // handed to the desktop.
    if (!info.exists() || !info.isFile())
        return false;
    return opener(QUrl::fromLocalFile(info.absoluteFilePath()));
}
