/*
 * Carries log texts from any thread into a list widget owned by the UI thread. Posters reach the
 * window through a global pointer tested under FormLogLock() and leave a copy in a queue under the
 * window's own lock; a timer tick swaps that queue out and merges the batch into the list. A text
 * starting with a newline opens a row, and any other text continues the row before it. Where both
 * locks are needed, FormLogLock() is taken first and queueLock_ second, and new code must keep
 * that order to avoid a deadlock.
 */
#include "control/form_log.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "control/log_list.h"

TFormLog *FormLog = nullptr;

namespace {

constexpr const char *Section = "FormLog";

class TFormLogSink : public LinkTrafficSink {
public:
    // The result is dropped here: with no window open the text is simply lost.
    void PostLine(const std::string &text) override { PostToFormLog(text); }
};

// A continuation: the row padded with blanks to 40, else to 60 characters, then ";" and the text.
// Padding counts characters, not bytes: replies and notes may be Cyrillic.
void Continue(QString &row, const std::string &text)
{
    // A 12-character row is padded to 40 and the ";" lands at index 40; if it then has 51
    // characters, the next text pads it to 60. From 60 on, texts are appended without padding.
    if (row.size() < TFormLog::Padding1)
        row = row.leftJustified(TFormLog::Padding1, ' ');
    else if (row.size() < TFormLog::Padding2)
        row = row.leftJustified(TFormLog::Padding2, ' ');
    row += ';';
    row += QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::mutex &FormLogLock()
{
    static std::mutex lock;
    return lock;
}

bool PostToFormLog(const std::string &text)
{
    // Held through PostLine as well as the test: the destructor takes the same lock in Detach, so
    // the window cannot go away in the middle of a post.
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
        // The lock covers only the read of the pointer. The constructor below takes this
        // non-recursive mutex itself, so holding it any longer would deadlock.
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

TFormLog::TFormLog(QWidget *owner) : QWidget(owner, WindowFlagsFor(owner))
{
    setObjectName("FormLog");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Протокол обмена"));
    ListBox1 = new TLogList(this);
    ListBox1->setObjectName("ListBox1");
    // The padding in Continue lines up as columns only in a fixed-pitch font, hence the monospace
    // hint in case the named family is absent.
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
            [this](const QPoint &at) { PopupMenuLog->popup(ListBox1->viewport()->mapToGlobal(at)); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // The settings are read before the window is published below, so the first poster already
    // meets the final queue capacity.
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
        // A stored value below MinRows is raised: 5 becomes 20, which gives a queue capacity of
        // 19. Without an ini file the tick stays on and Max stays 2000.
        max_ = std::max(MinRows, SettingsIni->ReadInteger(Section, "Max", 2000));
    }
    capacity_ = static_cast<size_t>(max_ - 1);
}

void TFormLog::closeEvent(QCloseEvent *event)
{
    if (SettingsIni) {
        auto hold = SettingsIni->Lock();
        SettingsIni->WriteBool(Section, "ShowNew", pmShowNew->isChecked());
        SettingsIni->WriteInteger(Section, "Max", max_);
    }
    SaveFormPosition(this);
    // Qt deletes a window closed with WA_DeleteOnClose later, from the event loop. Detaching now
    // turns posters away at once and lets ShowFormLog create a new window in the meantime.
    Detach();
    QWidget::closeEvent(event);
}

void TFormLog::Detach()
{
    std::lock_guard<std::mutex> hold(FormLogLock());
    // Detach runs on close and again in the destructor, which also covers an owner deleting the
    // window without a close. By the second run FormLog may point to a newer window, which must
    // stay registered.
    if (FormLog == this)
        FormLog = nullptr;
    FlushQueue();
}

std::string TFormLog::SkippedRowText(size_t count)
{
    return "… пропущено строк: " + std::to_string(count);
}

void TFormLog::PostLine(const std::string &text)
{
    std::string copy(text); // the copy is made before the lock is taken
    std::lock_guard<std::mutex> hold(queueLock_);
    if (queue_.size() >= capacity_.load())
        DropOldestLocked();
    queue_.push_back(std::move(copy));
}

void TFormLog::DropOldestLocked()
{
    // Needs a non-empty queue, which a capacity of at least 19 ensures for PostLine. With "\nA",
    // "b", "\nC" queued, "\nA" and "b" go, skipped_ grows by 2 and "\nC" becomes the front.
    queue_.pop_front();
    ++skipped_;
    // The notes of a dropped row go with it: they would continue the wrong row.
    while (!queue_.empty() && !queue_.front().empty() && queue_.front().front() != '\n') {
        queue_.pop_front();
        ++skipped_;
    }
}

void TFormLog::FlushQueue()
{
    std::lock_guard<std::mutex> hold(queueLock_);
    queue_.clear();
    skipped_ = 0;
}

size_t TFormLog::QueuedTexts()
{
    std::lock_guard<std::mutex> hold(queueLock_);
    return queue_.size();
}

size_t TFormLog::SkippedTexts()
{
    std::lock_guard<std::mutex> hold(queueLock_);
    return skipped_;
}

void TFormLog::Timer1Timer()
{
    std::deque<std::string> texts;
    size_t skipped;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        // Swapping keeps the lock short: posters do not wait while the list is updated. The count
        // is taken and reset under the same lock, so it belongs to exactly this batch.
        texts.swap(queue_);
        skipped = skipped_;
        skipped_ = 0;
    }
    AddTexts(texts, skipped);
}

bool TFormLog::ShowNew() const
{
    return pmShowNew->isChecked();
}

void TFormLog::AddLine(const std::string &text)
{
    AddTexts(std::deque<std::string>{text}, 0);
}

void TFormLog::AddTexts(const std::deque<std::string> &texts, size_t skipped)
{
    // The batch is first worked out on plain strings, and the list is touched only at the end, so
    // many texts cost one update.
    const int existing = ListBox1->count();
    QStringList rows;      // the new rows, in order
    QString last;          // the list's last row, when a text continues it
    bool lastChanged = false;
    if (skipped > 0)
        rows.push_back(QString::fromStdString(SkippedRowText(skipped)));
    for (const std::string &text : texts) {
        if (text.empty())
            continue;
        const bool newRow = text.front() == '\n';
        // While state texts are hidden, every continuation is dropped too, even one belonging to a
        // row that is shown.
        if (hideState_ && (text.find("STATE") != std::string::npos || !newRow))
            continue;
        if (newRow) {
            rows.push_back(QString::fromUtf8(text.data() + 1, static_cast<qsizetype>(text.size() - 1)));
        } else if (!rows.empty()) {
            Continue(rows.back(), text);
        } else if (existing > 0) {
            // The list's row is read once per batch; further continuations build on the copy in
            // last.
            if (!lastChanged)
                last = ListBox1->item(existing - 1)->text();
            lastChanged = true;
            Continue(last, text);
        } else {
            // With nothing to continue, the text becomes a row of its own, without padding or ";".
            rows.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
    }
    if (rows.empty() && !lastChanged)
        return;
    // Rows beyond Max would be pushed out at once: they never reach the list.
    if (rows.size() > max_)
        rows.erase(rows.begin(), rows.end() - max_);
    // With 1990 rows in the list, 30 new ones and Max 2000, the 20 oldest go.
    const int remove = std::min(existing, std::max(0, existing + static_cast<int>(rows.size()) - max_));
    // Must come before the removal and the adding, while the continued row is still the last one.
    // When all existing rows are to go, the change is not worth writing.
    if (lastChanged && remove < existing)
        ListBox1->setLastText(last);
    ListBox1->removeFirst(remove);
    if (!rows.empty())
        ListBox1->addRows(rows);
    // The new or changed row is the last one.
    if (ShowNew() && ListBox1->count() > 0)
        ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TFormLog::SetMax(int rows)
{
    max_ = std::max(MinRows, rows);
    capacity_ = static_cast<size_t>(max_ - 1);
    Trim();
}

void TFormLog::Trim()
{
    // The count is negative while the list is shorter than Max (100 rows at 2000 give -1900), so
    // removeFirst has to accept that.
    ListBox1->removeFirst(ListBox1->count() - max_);
}

void TFormLog::SetHideState(bool on)
{
    // Set directly because setChecked does not emit triggered, so the menu handler does not run.
    // The flag is not saved on close; a new window starts with it off.
    hideState_ = on;
    pmDisableState->setChecked(on);
}

void TFormLog::pmClearLogListBoxClick()
{
    // Only the list is emptied; texts still queued appear at the next tick.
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
    // SetMax raises anything below 20 to 20 and trims the list at once.
    SetMax(AnsiToInt(text));
}

void TFormLog::pmDisableStateClick()
{
    hideState_ = pmDisableState->isChecked();
}
