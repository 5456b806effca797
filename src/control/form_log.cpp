#include "control/form_log.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"

TFormLog *FormLog = nullptr;

namespace {

constexpr const char *Section = "FormLog";

class TFormLogSink : public LinkTrafficSink {
public:
    void PostLine(const std::string &text) override { PostToFormLog(text); }
};

} // namespace

std::mutex &FormLogLock()
{
    static std::mutex lock;
    return lock;
}

bool PostToFormLog(const std::string &text)
{
    std::lock_guard<std::mutex> hold(FormLogLock());
    if (!FormLog)
        return false;
    FormLog->PostLine(text);
    return true;
}

LinkTrafficSink &FormLogSink()
{
    static TFormLogSink sink;
    return sink;
}

TFormLog *ShowFormLog(QWidget *owner)
{
    TFormLog *form;
    {
        std::lock_guard<std::mutex> hold(FormLogLock());
        form = FormLog;
    }
    if (!form) {
        form = new TFormLog(owner); // freed by Qt when closed (WA_DeleteOnClose)
    }
    form->show();
    form->raise();
    return form;
}

TFormLog::TFormLog(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName("FormLog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Протокол обмена"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamily("Liberation Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    ListBox1->setFont(font);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);

    PopupMenuLog = new QMenu(this);
    PopupMenuLog->setObjectName("PopupMenuLog");
    QAction *clear = PopupMenuLog->addAction(QString::fromUtf8("Очистить"));
    clear->setObjectName("pmClearLogListBox");
    pmShowNew = PopupMenuLog->addAction(QString::fromUtf8("Перемещать указатель на новую строку"));
    pmShowNew->setObjectName("pmShowNew");
    pmShowNew->setCheckable(true);
    pmShowNew->setChecked(true);
    pmMax = PopupMenuLog->addAction(QString::fromUtf8("Помнить не более ..."));
    pmMax->setObjectName("pmMax");
    pmDisableState = PopupMenuLog->addAction(QString::fromUtf8("Не показывать команды состояния"));
    pmDisableState->setObjectName("pmDisableState");
    pmDisableState->setCheckable(true);
    connect(clear, &QAction::triggered, this, [this] { pmClearLogListBoxClick(); });
    connect(pmShowNew, &QAction::triggered, this, [this] { pmShowNewClick(); });
    connect(pmMax, &QAction::triggered, this, [this] { pmMaxClick(); });
    connect(pmDisableState, &QAction::triggered, this, [this] { pmDisableStateClick(); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenuLog->popup(ListBox1->mapToGlobal(at)); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    FormCreate();
    {
        std::lock_guard<std::mutex> hold(FormLogLock());
        FormLog = this;
    }
    Timer1->start();
}

TFormLog::~TFormLog()
{
    Detach();
}

void TFormLog::FormCreate()
{
    RestoreFormPosition(this);
    if (SettingsIni) {
        auto hold = SettingsIni->Lock();
        pmShowNew->setChecked(SettingsIni->ReadBool(Section, "ShowNew", true));
        max_ = std::max(MinRows, SettingsIni->ReadInteger(Section, "Max", 2000));
    }
}

void TFormLog::closeEvent(QCloseEvent *event)
{
    if (SettingsIni) {
        auto hold = SettingsIni->Lock();
        SettingsIni->WriteBool(Section, "ShowNew", pmShowNew->isChecked());
        SettingsIni->WriteInteger(Section, "Max", max_);
    }
    SaveFormPosition(this);
    Detach();
    QWidget::closeEvent(event);
}

void TFormLog::Detach()
{
    std::lock_guard<std::mutex> hold(FormLogLock());
    if (FormLog == this)
        FormLog = nullptr;
    FlushQueue();
}

void TFormLog::PostLine(const std::string &text)
{
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.push_back(text);
}

void TFormLog::FlushQueue()
{
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.clear();
}

void TFormLog::Timer1Timer()
{
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        texts.swap(queue_);
    }
    for (const std::string &text : texts)
        AddLine(text);
}

bool TFormLog::ShowNew() const
{
    return pmShowNew->isChecked();
}

void TFormLog::AddLine(const std::string &text)
{
    if (text.empty())
        return;
    const bool newRow = text.front() == '\n';
    if (hideState_ && (text.find("STATE") != std::string::npos || !newRow))
        return;
    QListWidgetItem *item;
    if (newRow || ListBox1->count() == 0) {
        item = new QListWidgetItem(QString::fromStdString(newRow ? text.substr(1) : text));
        ListBox1->addItem(item);
    } else {
        item = ListBox1->item(ListBox1->count() - 1);
        QString row = item->text();
        // Padding counts characters, not bytes: replies and notes may be Cyrillic.
        if (row.size() < Padding1)
            row = row.leftJustified(Padding1, ' ');
        else if (row.size() < Padding2)
            row = row.leftJustified(Padding2, ' ');
        item->setText(row + ";" + QString::fromStdString(text));
    }
    if (ShowNew())
        ListBox1->setCurrentItem(item);
    if (ListBox1->count() > max_)
        delete ListBox1->takeItem(0);
}

void TFormLog::SetMax(int rows)
{
    max_ = std::max(MinRows, rows);
    Trim();
}

void TFormLog::Trim()
{
    while (ListBox1->count() > max_)
        delete ListBox1->takeItem(0);
}

void TFormLog::SetHideState(bool on)
{
    hideState_ = on;
    pmDisableState->setChecked(on);
}

void TFormLog::pmClearLogListBoxClick()
{
    ListBox1->clear();
}

void TFormLog::pmShowNewClick()
{
    // The action toggles its own tick.
}

void TFormLog::pmMaxClick()
{
    std::string text = std::to_string(max_);
    if (!InputText(this, "Количество строк", "Введите значение ...", text))
        return;
    SetMax(AnsiToInt(text));
}

void TFormLog::pmDisableStateClick()
{
    hideState_ = pmDisableState->isChecked();
}
