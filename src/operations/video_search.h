#pragma once

// The video archive's search: the cameras over the loading zones write one file per
// recording, named by the camera number, an underscore and the start time
// ("1_2014-10-23_12-30-45.avi"). For one operator event at a loading zone the
// search lists that zone's recordings that started shortly before or after it.
// No window here: TFormVideo shows what these functions find.

#include <QDateTime>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

class TFastIniFile;

// The start time written in a recording's name (the folder does not count): after
// the first "_" come year (4 digits), month, day, hour, minute and second (2 digits
// each), every field after a separator of any kind; anything may follow. Counting
// from the underscore lets cameras 10..32 use the same layout as cameras 1..9.
// False when the name gives no valid date and time there.
bool VideoFileTime(const QString &fileName, QDateTime &out);

// Settings of the archive: [VideoPath] Path0, Path1, ... and [Video].
struct VIDEO_SETTINGS {
    std::vector<std::string> Paths;
    bool PanelFind = false;
    int SecBefore = 120;
    int SecAfter = 480;
};
constexpr int VideoDefaultSecBefore = 120;
constexpr int VideoDefaultSecAfter = 480;

// Reads Path0, Path1, ... while the key exists; an empty value is skipped and the
// reading goes on.
std::vector<std::string> LoadVideoPaths(TFastIniFile &file);
// Erases [VideoPath] and writes the folders as Path0, Path1, ... in order.
void SaveVideoPaths(TFastIniFile &file, const std::vector<std::string> &paths);
// [VideoPath] and [Video] (seconds as stored).
VIDEO_SETTINGS LoadVideoSettings(TFastIniFile &file);

// A typed number of seconds: AnsiToInt, and outside 60..1800 the fallback.
int VideoSecondsFromText(const std::string &text, int fallback);

// One recording found.
struct VIDEO_FILE {
    std::string Path; // folder + "/" + name
    QDateTime Start;
    int Offset = 0; // seconds from the event, truncated toward zero
};

// The recordings of `camera` in the folders (in folder order, each folder's names
// sorted) that started strictly inside (t - secBefore, t + secAfter).
std::vector<VIDEO_FILE> FindVideoFiles(const std::vector<std::string> &folders, int camera,
                                       const QDateTime &t, int secBefore, int secAfter);
// The list entry: "hh:mm:ss    (+ 20 сек)", "(-30 сек)", "(0 сек)".
QString VideoEntryText(const VIDEO_FILE &file);
// The entry with the smallest absolute offset, the first listed among equal ones; -1
// for an empty list.
int NearestVideo(const std::vector<VIDEO_FILE> &files);

// Hands a recording to the desktop's player: only an existing regular file, as a
// local-file address (never a command line). False when refused or not opened.
bool OpenVideoFile(const std::string &path, const std::function<bool(const QUrl &)> &opener);
