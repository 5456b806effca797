#pragma once

// The video archive window "Видеоархив": for one event of wms.video it lists the
// recordings of that loading zone's camera around the event, preselects the nearest
// and hands the chosen one to the desktop's player. TFormSelPath edits the list of
// folders searched. Both are modal and freed by their opener.

#include "operations/video_search.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QWidget;
class TFastIniFile;
class TPgDataSet;

class TFormSelPath : public QDialog
{
    Q_OBJECT
public:
    explicit TFormSelPath(QWidget *owner = nullptr);

    void SetPaths(const std::vector<std::string> &paths);
    std::vector<std::string> Paths() const;

    // The question before a folder is removed; default ShowOkDialog owned by this window.
    std::function<bool(QWidget *owner, const std::string &text, const std::string &caption)> OkDialog;

    QLineEdit *DirectoryEdit1;
    QPushButton *ButtonBrowse, *ButtonAdd, *ButtonOk;
    QListWidget *ListBox1;
    QMenu *PopupMenu1;
    QAction *pmDelete;

public slots:
    void ButtonAddClick();
    void ListBox1Click();
    void pmDeleteClick();
};

class TFormVideo : public QDialog
{
    Q_OBJECT
public:
    // `settings` null: SettingsIni; `opener` empty: the desktop's (ShellOpen).
    explicit TFormVideo(QWidget *owner = nullptr, TFastIniFile *settings = nullptr,
                        std::function<bool(const QUrl &)> opener = {});
    ~TFormVideo() override;

    void SetEventTime(const QDateTime &t);
    void SetItemText(const std::string &text);
    void SetPaletaNumber(int number);
    void SetOperationText(const std::string &text);
    void SetQuantityText(const std::string &text);
    void SetCamera(int camera);
    void LoadPaths();
    void SavePaths();
    void FindVideo();

    // The event moment: the date field plus the time field.
    QDateTime EventMoment() const;
    const std::vector<std::string> &Folders() const { return folders_; }
    const std::vector<VIDEO_FILE> &Found() const { return found_; }
    int SecBefore = VideoDefaultSecBefore;
    int SecAfter = VideoDefaultSecAfter;

    // The number of seconds typed for "Секунд до/после события..."; default InputText.
    std::function<bool(QWidget *owner, const std::string &caption, const std::string &prompt,
                       std::string &text)>
        AskText;
    // Runs the folder chooser on the list; true on OK. Default: TFormSelPath modally.
    std::function<bool(QWidget *owner, std::vector<std::string> &paths)> ChoosePaths;

    QWidget *PanelFind;
    QPushButton *ButtonFind, *ButtonVideo;
    QDateEdit *DateEdit1;
    QTimeEdit *TimePicker1;
    QLineEdit *EditCamera;
    QSpinBox *UpDownCamera;
    QLabel *LabelDt;
    QListWidget *ListBox1;
    QLabel *LabelNoVideo; // over the empty list: why it is empty
    QLabel *StatusBar1[3];
    QLabel *StatusBar2[3];
    QAction *mExit, *mShowPanelFind, *mSelVideoPath, *mSecBefore, *mSecAfter;

public slots:
    void ButtonFindClick() { FindVideo(); }
    void ButtonVideoClick();
    void mShowPanelFindClick();
    void mSelVideoPathClick();
    void mSecBeforeClick();
    void mSecAfterClick();

protected:
    void done(int result) override;

private:
    TFastIniFile *Settings() const;
    void AskSeconds(const char *caption, int &value, int fallback, const char *key);

    TFastIniFile *settings_;
    std::function<bool(const QUrl &)> opener_;
    std::vector<std::string> folders_;
    std::vector<VIDEO_FILE> found_;
    QDateTime moment_;
};

extern QPointer<TFormVideo> FormVideo;
extern QPointer<TFormSelPath> FormSelPath;

// One row of wms.video as the archive window needs it.
struct VIDEO_EVENT {
    QDateTime Time;       // video_mtime
    std::string ItemName; // video_details_name
    int PaletaNumber = 0; // video_pallete_num
    std::string OperText; // video_oper
    std::string Quantity; // video_oper_quantity
    int Camera = 1;       // video_loading
};
// The current row of a wms.video dataset; false when it has none.
bool ReadVideoEvent(TPgDataSet &video, VIDEO_EVENT &out);

// Opens the archive window for the event modally (owner: the caller's window), runs
// the search, and frees the window. The grids of wms.video rows call it on a double
// click; the main window's pages and the history browser share it.
void Video_Search(QWidget *owner, const VIDEO_EVENT &event, TFastIniFile *settings = nullptr,
                  std::function<bool(const QUrl &)> opener = {});
// The same for the current row of the dataset; nothing when it has no row.
void Video_Search(QWidget *owner, TPgDataSet &video, TFastIniFile *settings = nullptr,
                  std::function<bool(const QUrl &)> opener = {});
