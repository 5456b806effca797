/*
 * Finds the video recordings made around an event and opens the chosen one. Video_Search copies
 * the event out of the data set, hands it to TFormVideo through the setters and calls FindVideo,
 * which fills found_ and the list from the folders, camera, moment and seconds then in force.
 * ListBox1 and found_ must keep the same order, as ButtonVideoClick uses the row as an index.
 * TFormSelPath only edits a list of folders; TFormVideo stores it in the settings, along with the
 * seconds and the search panel's visibility.
 */
#include "operations/form_video.h"

#include "base/data_folder.h"
#include "base/empty_list_note.h"
#include "base/ini_file.h"
#include "base/ok_dialog.h"
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "base/wait_cursor.h"
#include "base/window_placement.h"
#include "operations/dataset.h"
#include "platform/shell_open.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

// Set by Video_Search, not by the constructor, and null again once the window is freed.
QPointer<TFormVideo> FormVideo;
QPointer<TFormSelPath> FormSelPath;

namespace
{
QString U(const std::string &s)
{
    return QString::fromStdString(s);
}

// Adding content to the layout makes the group its parent, so the group frees it, whatever parent
// it was created with.
QGroupBox *Group(QWidget *parent, const char *title, QWidget *content)
{
    auto *g = new QGroupBox(QString::fromUtf8(title), parent);
    auto *l = new QVBoxLayout(g);
    l->addWidget(content);
    return g;
}

// Fills the caller's array with the labels that the setters write to later. The array is taken by
// reference with its size, so one that does not hold three pointers will not compile. Labels are
// named after the row, as in StatusBar1_0 to StatusBar1_2.
QWidget *StatusRow(QWidget *parent, QLabel *(&panels)[3], const char *name)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(name);
    bar->setFrameShape(QFrame::StyledPanel);
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(2, 1, 2, 1);
    const int widths[3] = {100, 200, 50};
    for (int i = 0; i < 3; ++i) {
        panels[i] = new QLabel(bar);
        panels[i]->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i));
        panels[i]->setMinimumWidth(widths[i]);
        l->addWidget(panels[i], i == 2 ? 1 : 0);
    }
    return bar;
}
} // namespace

// ---------------------------------------------------------------- TFormSelPath

TFormSelPath::TFormSelPath(QWidget *owner) : QDialog(owner)
{
    setObjectName("FormSelPath");
    setWindowTitle(QString::fromUtf8("Выбор каталогов расположения видеофайлов"));
    // A replaceable question: pmDeleteClick calls whatever is stored here, and deletes nothing if
    // it is empty.
    OkDialog = [](QWidget *o, const std::string &t, const std::string &c) { return ShowOkDialog(o, t, c); };

    auto *choose = new QWidget(this);
    auto *cl = new QHBoxLayout(choose);
    cl->setContentsMargins(0, 0, 0, 0);
    DirectoryEdit1 = new QLineEdit(choose);
    DirectoryEdit1->setObjectName("DirectoryEdit1");
    DirectoryEdit1->setMaxLength(255);
    ButtonBrowse = new QPushButton(QStringLiteral("..."), choose);
    ButtonBrowse->setObjectName("ButtonBrowse");
    ButtonAdd = new QPushButton(QString::fromUtf8("Добавить"), choose);
    ButtonAdd->setObjectName("ButtonAdd");
    cl->addWidget(DirectoryEdit1, 1);
    cl->addWidget(ButtonBrowse);
    cl->addWidget(ButtonAdd);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    pmDelete = PopupMenu1->addAction(QString::fromUtf8("Удалить"));
    pmDelete->setObjectName("pmDelete");

    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName("ButtonOk");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Group(this, "Выбор каталога", choose));
    layout->addWidget(Group(this, "Каталоги видеофайлов", ListBox1), 1);
    layout->addWidget(ButtonOk, 0, Qt::AlignRight);
    resize(520, 360);

    connect(ButtonAdd, &QPushButton::clicked, this, &TFormSelPath::ButtonAddClick);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // For a scrolling widget the point comes in the viewport's coordinates, so the viewport maps
    // it and not the list.
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(p)); });
    connect(pmDelete, &QAction::triggered, this, &TFormSelPath::pmDeleteClick);
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] {
        // The chosen folder goes into the edit only; ButtonAdd puts it in the list. An empty
        // result means the dialog was cancelled, and the typed text stays.
        const QString dir = QFileDialog::getExistingDirectory(this, windowTitle(), DirectoryEdit1->text());
        if (!dir.isEmpty())
            DirectoryEdit1->setText(dir);
    });
}

void TFormSelPath::SetPaths(const std::vector<std::string> &paths)
{
    ListBox1->clear();
    for (const std::string &p : paths)
        ListBox1->addItem(U(p));
}

// Reads the folders back in the order shown, duplicates included; the list widget is where the
// dialog keeps them.
std::vector<std::string> TFormSelPath::Paths() const
{
    std::vector<std::string> out;
    for (int i = 0; i < ListBox1->count(); ++i)
        out.push_back(ListBox1->item(i)->text().toStdString());
    return out;
}

void TFormSelPath::ButtonAddClick()
{
    const QString dir = DirectoryEdit1->text();
    // The empty text is ruled out first because QDir takes it as the current directory, which
    // would pass. A folder already listed is added again.
    if (!dir.isEmpty() && QDir(dir).exists())
        ListBox1->addItem(dir);
}

void TFormSelPath::ListBox1Click()
{
    if (QListWidgetItem *item = ListBox1->currentItem())
        DirectoryEdit1->setText(item->text());
}

void TFormSelPath::pmDeleteClick()
{
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    // takeItem only detaches the item, so it has to be deleted here. The folder on disk is not
    // touched.
    if (OkDialog && OkDialog(this, "Удалить каталог\n" + item->text().toStdString() + " ?", "Внимание"))
        delete ListBox1->takeItem(ListBox1->row(item));
}

// ---------------------------------------------------------------- TFormVideo

TFormVideo::TFormVideo(QWidget *owner, TFastIniFile *settings, std::function<bool(const QUrl &)> opener)
    : QDialog(owner), settings_(settings), opener_(std::move(opener))
{
    setObjectName("FormVideo");
    setWindowTitle(QString::fromUtf8("Видеоархив"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    // Tests the member, since the parameter has been moved from. With no opener given, recordings
    // go to ShellOpen.
    if (!opener_)
        opener_ = [](const QUrl &u) { return ShellOpen(u); };
    // This question and ChoosePaths are stored as callables, so they can be replaced after
    // construction; the methods that use them check for an empty one first. AskSeconds passes the
    // current number in text and reads the answer from it.
    AskText = [](QWidget *o, const std::string &caption, const std::string &prompt, std::string &text) {
        return InputText(o, caption, prompt, text);
    };
    // paths is overwritten only on OK, so a cancelled dialog leaves the caller's list as it was.
    ChoosePaths = [](QWidget *o, std::vector<std::string> &paths) {
        auto dialog = std::make_unique<TFormSelPath>(o);
        FormSelPath = dialog.get();
        dialog->SetPaths(paths);
        const bool ok = ExecModal(*dialog) == QDialog::Accepted;
        if (ok)
            paths = dialog->Paths();
        dialog.reset();
        FormSelPath = nullptr;
        return ok;
    };

    auto *menu = new QMenuBar(this);
    QMenu *file = menu->addMenu(QString::fromUtf8("Файл"));
    mExit = file->addAction(QString::fromUtf8("Выход"));
    mExit->setObjectName("mExit");
    QMenu *setup = menu->addMenu(QString::fromUtf8("Настройка"));
    mShowPanelFind = setup->addAction(QString::fromUtf8("Панель поиска"));
    mShowPanelFind->setObjectName("mShowPanelFind");
    mShowPanelFind->setCheckable(true);
    mSelVideoPath = setup->addAction(QString::fromUtf8("Каталоги видеофайлов..."));
    mSelVideoPath->setObjectName("mSelVideoPath");
    setup->addSeparator();
    mSecBefore = setup->addAction(QString::fromUtf8("Секунд до события..."));
    mSecBefore->setObjectName("mSecBefore");
    mSecAfter = setup->addAction(QString::fromUtf8("Секунд после события..."));
    mSecAfter->setObjectName("mSecAfter");

    PanelFind = new QWidget(this);
    PanelFind->setObjectName("PanelFind");
    auto *pf = new QVBoxLayout(PanelFind);
    ButtonFind = new QPushButton(QString::fromUtf8("Поиск"), PanelFind);
    ButtonFind->setObjectName("ButtonFind");
    DateEdit1 = new QDateEdit(PanelFind);
    DateEdit1->setObjectName("DateEdit1");
    DateEdit1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateEdit1->setCalendarPopup(true);
    DateEdit1->setToolTip(QString::fromUtf8("Выбор даты видеозаписи"));
    TimePicker1 = new QTimeEdit(PanelFind);
    TimePicker1->setObjectName("TimePicker1");
    TimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *camera = new QWidget(PanelFind);
    auto *cl = new QHBoxLayout(camera);
    cl->setContentsMargins(0, 0, 0, 0);
    EditCamera = new QLineEdit(camera);
    EditCamera->setObjectName("EditCamera");
    EditCamera->setReadOnly(true);
    UpDownCamera = new QSpinBox(camera);
    UpDownCamera->setObjectName("UpDownCamera");
    UpDownCamera->setRange(1, 32);
    UpDownCamera->setValue(1);
    // Written by hand: the link from the spin box to this edit is made further down, and acts only
    // when the value changes.
    EditCamera->setText(QStringLiteral("1"));
    cl->addWidget(EditCamera);
    cl->addWidget(UpDownCamera);
    pf->addWidget(ButtonFind);
    pf->addWidget(Group(PanelFind, "Дата", DateEdit1));
    pf->addWidget(Group(PanelFind, "Время", TimePicker1));
    pf->addWidget(Group(PanelFind, "Видеокамера", camera));
    pf->addStretch(1);

    auto *result = new QWidget(this);
    auto *rl = new QVBoxLayout(result);
    auto *heading = new QLabel(QString::fromUtf8("Найдены видеозаписи"), result);
    heading->setObjectName("LabelFound");
    LabelDt = new QLabel(result);
    LabelDt->setObjectName("LabelDt");
    ListBox1 = new QListWidget(result);
    ListBox1->setObjectName("ListBox1");
    LabelNoVideo = AddEmptyListNote(ListBox1, {}, "LabelNoVideo");
    ButtonVideo = new QPushButton(QString::fromUtf8("Показать"), result);
    ButtonVideo->setObjectName("ButtonVideo");
    rl->addWidget(heading);
    rl->addWidget(LabelDt);
    rl->addWidget(ListBox1, 1);
    rl->addWidget(ButtonVideo, 0, Qt::AlignRight);

    auto *body = new QHBoxLayout;
    body->addWidget(PanelFind);
    body->addWidget(result, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addLayout(body, 1);
    layout->addWidget(StatusRow(this, StatusBar1, "StatusBar1"));
    layout->addWidget(StatusRow(this, StatusBar2, "StatusBar2"));
    resize(640, 440);

    connect(mExit, &QAction::triggered, this, &QDialog::reject);
    connect(mShowPanelFind, &QAction::triggered, this, &TFormVideo::mShowPanelFindClick);
    connect(mSelVideoPath, &QAction::triggered, this, &TFormVideo::mSelVideoPathClick);
    connect(mSecBefore, &QAction::triggered, this, &TFormVideo::mSecBeforeClick);
    connect(mSecAfter, &QAction::triggered, this, &TFormVideo::mSecAfterClick);
    connect(ButtonFind, &QPushButton::clicked, this, &TFormVideo::ButtonFindClick);
    connect(ButtonVideo, &QPushButton::clicked, this, &TFormVideo::ButtonVideoClick);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ButtonVideoClick(); });
    // "Показать" plays the selected recording: with none (an empty list too) it is off.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this,
            [this] { ButtonVideo->setEnabled(!ListBox1->selectedItems().isEmpty()); });
    ButtonVideo->setEnabled(false);
    connect(UpDownCamera, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int v) { EditCamera->setText(QString::number(v)); });

    // FormCreate.
    RestoreFormPosition(this);
    LoadPaths();
    // Without settings the search panel stays hidden, and SecBefore and SecAfter keep their
    // initial values.
    if (TFastIniFile *ini = Settings()) {
        const VIDEO_SETTINGS s = LoadVideoSettings(*ini);
        // setChecked does not emit triggered, so loading the value does not write it back through
        // mShowPanelFindClick.
        mShowPanelFind->setChecked(s.PanelFind);
        SecBefore = s.SecBefore;
        SecAfter = s.SecAfter;
    }
    PanelFind->setVisible(mShowPanelFind->isChecked());
}

TFormVideo::~TFormVideo()
{
    if (FormVideo == this)
        FormVideo = nullptr;
}

// The settings given to the constructor win over the shared SettingsIni. Both may be null, so each
// caller tests the result.
TFastIniFile *TFormVideo::Settings() const
{
    return settings_ ? settings_ : SettingsIni;
}

void TFormVideo::done(int result)
{
    SaveFormPosition(this);
    QDialog::done(result);
}

// Keeps the exact moment besides filling the fields, because EventMoment needs its fraction of a
// second.
void TFormVideo::SetEventTime(const QDateTime &t)
{
    moment_ = t;
    DateEdit1->setDate(t.date());
    TimePicker1->setTime(t.time());
    StatusBar1[1]->setText(QString::fromUtf8("Время: ") + t.toString(QStringLiteral(" hh:mm:ss  dd.MM.yyyy")));
}

void TFormVideo::SetItemText(const std::string &text)
{
    StatusBar1[2]->setText(QString::fromUtf8("НП: ") + U(text));
}

void TFormVideo::SetPaletaNumber(int number)
{
    StatusBar1[0]->setText(QString::fromUtf8("Палета: ") + QString::number(number));
}

void TFormVideo::SetOperationText(const std::string &text)
{
    StatusBar2[0]->setText(U(text));
}

void TFormVideo::SetQuantityText(const std::string &text)
{
    StatusBar2[1]->setText(QString::fromUtf8("Количество: ") + U(text));
}

void TFormVideo::SetCamera(int camera)
{
    // FindVideo reads the camera from the spin box, which holds it within 1..32. The status row
    // keeps the event's own number even after the user turns to another camera.
    UpDownCamera->setValue(camera);
    StatusBar2[2]->setText(QString::fromUtf8("Видеокамера: ") + QString::number(camera));
}

void TFormVideo::LoadPaths()
{
    folders_.clear();
    if (TFastIniFile *ini = Settings())
        folders_ = LoadVideoPaths(*ini);
}

void TFormVideo::SavePaths()
{
    if (TFastIniFile *ini = Settings())
        SaveVideoPaths(*ini, folders_);
}

// For an event at 12:30:05.700 the fields show 12:30:05, which matches, so the moment with its
// .700 is returned. Once the user sets 12:30:06 the texts differ and the fields' value is used. An
// event time that is not valid also leaves the fields to decide.
QDateTime TFormVideo::EventMoment() const
{
    // The fields show whole seconds; the event's own fraction stays while they
    // still show it, so "(0 сек)" means less than a second away.
    const QDateTime shown(DateEdit1->date(), TimePicker1->time());
    if (moment_.isValid() && moment_.date() == shown.date() &&
        moment_.time().toString(QStringLiteral("HH:mm:ss")) == shown.time().toString(QStringLiteral("HH:mm:ss")))
        return moment_;
    return shown;
}

// Works from what the fields, folders_ and the seconds hold at the time of the call, so they must
// be set beforehand; changing them alone does not refresh the list.
void TFormVideo::FindVideo()
{
    TWaitCursor wait;
    ListBox1->clear();
    found_.clear();
    // Lets the emptied list be painted before the search holds up the thread. User input is left
    // out, so a click cannot start a second search inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    const QDateTime t = EventMoment();
    LabelDt->setText(QLocale().toString(t, QStringLiteral("dd MMM yyyy  HH:mm:ss")));
    found_ = FindVideoFiles(folders_, UpDownCamera->value(), t, SecBefore, SecAfter);
    // Picks the explanation for an empty list: either no folder is set up, with the menu path for
    // doing so, or the folders hold no match.
    LabelNoVideo->setText(folders_.empty()
                              ? QString::fromUtf8("Каталоги видеофайлов не заданы (Настройка → Каталоги видеофайлов...)")
                              : QString::fromUtf8("В каталогах видеофайлов нет записей этой видеокамеры за это время"));
    // One row for each entry, in the same order; sorting the list alone would make rows open the
    // wrong recording.
    for (const VIDEO_FILE &f : found_)
        ListBox1->addItem(VideoEntryText(f));
    // A negative index means there is nothing to select. Selecting the nearest row fires
    // itemSelectionChanged, which turns ButtonVideo on.
    if (const int i = NearestVideo(found_); i >= 0)
        ListBox1->setCurrentRow(i);
}

void TFormVideo::ButtonVideoClick()
{
    // A row can be current without being selected, and a double click gets here without passing
    // through ButtonVideo's enabled state, so both are tested. The row is also checked against the
    // size of found_ before it serves as an index.
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= static_cast<int>(found_.size()) || !ListBox1->currentItem() ||
        !ListBox1->currentItem()->isSelected())
        return;
    OpenVideoFile(found_[i].Path, opener_);
}

void TFormVideo::mShowPanelFindClick()
{
    // The action toggles its own check before this runs.
    const bool on = mShowPanelFind->isChecked();
    if (TFastIniFile *ini = Settings())
        ini->WriteBool("Video", "PanelFind", on);
    PanelFind->setVisible(on);
}

void TFormVideo::mSelVideoPathClick()
{
    // The dialog works on a copy; folders_ and the stored list change only if it is accepted. The
    // search is repeated either way.
    std::vector<std::string> paths = folders_;
    if (ChoosePaths && ChoosePaths(this, paths)) {
        folders_ = paths;
        SavePaths();
    }
    FindVideo();
}

// value is SecBefore or SecAfter itself, and key names its entry in the settings. The typed text
// goes through VideoSecondsFromText together with fallback, and the number that comes back is what
// is kept and stored. A cancelled question changes nothing and starts no search.
void TFormVideo::AskSeconds(const char *caption, int &value, int fallback, const char *key)
{
    std::string text = std::to_string(value);
    if (!AskText || !AskText(this, caption, "Задайте число секунд 60...", text))
        return;
    value = VideoSecondsFromText(text, fallback);
    if (TFastIniFile *ini = Settings())
        ini->WriteInteger("Video", key, value);
    FindVideo();
}

void TFormVideo::mSecBeforeClick()
{
    AskSeconds("Поиск до события", SecBefore, VideoDefaultSecBefore, "SecBefore");
}

void TFormVideo::mSecAfterClick()
{
    AskSeconds("Поиск после события", SecAfter, VideoDefaultSecAfter, "SecAfter");
}

// ---------------------------------------------------------------- opening

bool ReadVideoEvent(TPgDataSet &video, VIDEO_EVENT &out)
{
    // With a closed or empty data set, out is left untouched.
    if (!video.Active() || video.IsEmpty())
        return false;
    out.Time = video.FieldByName("video_mtime").AsDateTime();
    out.ItemName = video.FieldByName("video_details_name").AsString();
    out.PaletaNumber = video.FieldByName("video_pallete_num").AsInteger();
    out.OperText = video.FieldByName("video_oper").AsString();
    out.Quantity = video.FieldByName("video_oper_quantity").AsString();
    out.Camera = video.FieldByName("video_loading").AsInteger();
    return true;
}

void Video_Search(QWidget *owner, const VIDEO_EVENT &event, TFastIniFile *settings,
                  std::function<bool(const QUrl &)> opener)
{
    auto form = std::make_unique<TFormVideo>(owner, settings, std::move(opener));
    FormVideo = form.get();
    form->SetEventTime(event.Time);
    form->SetItemText(event.ItemName);
    form->SetPaletaNumber(event.PaletaNumber);
    form->SetOperationText(event.OperText);
    form->SetQuantityText(event.Quantity);
    form->SetCamera(event.Camera);
    // Runs before the window is shown, so it opens with the results in place and the nearest
    // recording selected.
    form->FindVideo();
    ExecModal(*form);
    form.reset();
    FormVideo = nullptr;
}

void Video_Search(QWidget *owner, TPgDataSet &video, TFastIniFile *settings,
                  std::function<bool(const QUrl &)> opener)
{
    // The record is copied out first, so the open window does not depend on the data set staying
    // on it. With no record to read, no window appears.
    VIDEO_EVENT event;
    if (ReadVideoEvent(video, event))
        Video_Search(owner, event, settings, std::move(opener));
}
