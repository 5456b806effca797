/*
 * Lets the user pick one or more history snapshots from a folder and reports the choice through
 * public members. The folder field's text drives DirectoryEdit1Change, which refills ListBox1 and
 * Paths in step, so that a row number indexes both. The buttons, the menu and the double click end
 * in ListBox1DblClick, which sets ChosenFile and accepts. Each way of closing that goes through
 * done() stores the folder, the file and the window position once.
 */
#include "service/analyser/form_sel_his.h"

#include "base/data_folder.h"
#include "base/ini_file.h"
#include "base/window_placement.h"
#include "service/history/snapshot_files.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TFormSelHis> FormSelHis;

namespace
{
constexpr const char *kSection = "FormSelHis";

// Returns `def` while no settings object exists, so the dialog also works without an INI file.
std::string ReadSetting(const char *key, const std::string &def)
{
    return SettingsIni ? SettingsIni->ReadString(kSection, key, def) : def;
}
} // namespace

TFormSelHis::TFormSelHis(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormSelHis"));
    setWindowTitle(QStringLiteral("Выбор файла истории"));
    // The dialog is still hidden here, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent uses ListBox1, which is not created yet.
    resize(738, 563);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    DirectoryEdit1 = new QLineEdit(this);
    DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
    DirectoryEdit1->setMaxLength(255);
    DirectoryButton = new QToolButton(this);
    DirectoryButton->setObjectName(QStringLiteral("DirectoryButton"));
    DirectoryButton->setText(QStringLiteral("..."));
    top->addWidget(DirectoryEdit1);
    top->addWidget(DirectoryButton);
    layout->addLayout(top);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setFlow(QListView::TopToBottom);
    ListBox1->setWrapping(true);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both filters go in after ListBox1 exists, since eventFilter dereferences it for whatever
    // object it watches.
    ListBox1->viewport()->installEventFilter(this);
    DirectoryEdit1->installEventFilter(this);
    layout->addWidget(ListBox1, 1);

    auto *bottom = new QHBoxLayout;
    ButtonOpen = new QPushButton(QStringLiteral("Открыть"), this);
    ButtonOpen->setObjectName(QStringLiteral("ButtonOpen"));
    ButtonAdd = new QPushButton(QStringLiteral("Добавить"), this);
    ButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    bottom->addStretch();
    bottom->addWidget(ButtonOpen);
    bottom->addWidget(ButtonAdd);
    bottom->addWidget(ButtonCancel);
    layout->addLayout(bottom);

    auto *menu = new QMenu(this);
    QAction *pmAdd = menu->addAction(QStringLiteral("Открыть"), this, &TFormSelHis::ListBox1DblClick);
    pmAdd->setObjectName(QStringLiteral("pmAdd"));
    QAction *pmAddFileToEnd = menu->addAction(QStringLiteral("Добавить"), this, &TFormSelHis::pmAddFileToEndClick);
    pmAddFileToEnd->setObjectName(QStringLiteral("pmAddFileToEnd"));
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &p) { menu->popup(ListBox1->viewport()->mapToGlobal(p)); });

    connect(ButtonOpen, &QPushButton::clicked, this, &TFormSelHis::ListBox1DblClick);
    connect(ButtonAdd, &QPushButton::clicked, this, &TFormSelHis::pmAddFileToEndClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TFormSelHis::ListBox1DblClick);
    connect(DirectoryButton, &QToolButton::clicked, this, [this] {
        // chooseFolder is looked up at click time, so a function put in after construction is the
        // one used.
        const QString folder = chooseFolder(DirectoryEdit1->text());
        if (!folder.isEmpty())
            DirectoryEdit1->setText(folder);
    });
    chooseFolder = [this](const QString &current) { return QFileDialog::getExistingDirectory(this, QString(), current); };

    // FormCreate: placement, the folder (whose change fills the list), the last file.
    RestoreFormPosition(this);
    ChosenFile = ReadSetting("FileName", "");
    // Connected before the text is set, because that change is what fills the list the first time.
    connect(DirectoryEdit1, &QLineEdit::textChanged, this, &TFormSelHis::DirectoryEdit1Change);
    DirectoryEdit1->setText(QString::fromStdString(ReadSetting("Path", DataFolder + "History")));
    // Setting a text equal to the present one emits no signal: an empty saved path would leave the
    // list unfilled without this direct call.
    if (ListBox1->count() == 0)
        DirectoryEdit1Change();
    ChosenFile = ReadSetting("FileName", "");
}

TFormSelHis::~TFormSelHis()
{
    // Clears the global before the base destructors run, and leaves it alone when it refers to
    // another instance.
    if (FormSelHis == this)
        FormSelHis = nullptr;
}

// Runs on each edit of the folder text, so the folder is scanned again as the user types. ListBox1
// and Paths must be cleared and filled together, or the row numbers would point at the wrong
// files.
void TFormSelHis::DirectoryEdit1Change()
{
    ChosenFile = ReadSetting("FileName", ChosenFile);
    ListBox1->clear();
    Paths.clear();
    for (history::SnapshotListItem &item : history::ListSnapshotsWithLog(DirectoryEdit1->text().toStdString())) {
        ListBox1->addItem(QString::fromStdString(item.Text));
        Paths.push_back(std::move(item.Path));
        // Making the remembered file current lets "Открыть" take it without a click.
        if (Paths.back() == ChosenFile)
            ListBox1->setCurrentRow(ListBox1->count() - 1);
    }
}

std::vector<std::string> TFormSelHis::SelectedPaths() const
{
    std::vector<std::string> out;
    for (int i = 0; i < ListBox1->count() && i < static_cast<int>(Paths.size()); ++i)
        if (ListBox1->item(i)->isSelected())
            out.push_back(Paths[static_cast<std::size_t>(i)]);
    return out;
}

// Takes the current row, not the whole selection, which SelectedPaths gives. With no current row
// ChosenFile becomes empty and the dialog still closes as accepted.
void TFormSelHis::ListBox1DblClick()
{
    const int i = ListBox1->currentRow();
    ChosenFile = i >= 0 && i < static_cast<int>(Paths.size()) ? Paths[static_cast<std::size_t>(i)] : std::string();
    accept();
}

void TFormSelHis::pmAddFileToEndClick()
{
    // Set before the shared path runs, because accept() already closes the dialog and its caller
    // then reads the flag.
    AddToEnd = true;
    ListBox1DblClick();
}

void TFormSelHis::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A width of 738 gives 6 columns. The minimum of 1 keeps SetListGrid from dividing by zero.
    Columns = std::max(1, width() / 120);
    SetListGrid();
}

bool TFormSelHis::eventFilter(QObject *watched, QEvent *event)
{
    // The list's own width is known only once the layout has placed it: the window's resize
    // comes first, the viewport's after it.
    if (watched == ListBox1->viewport() && event->type() == QEvent::Resize)
        SetListGrid();
    // Enter in the folder field opens the folder typed there; left to the dialog it would
    // press the default button and close the window with nothing chosen.
    if (watched == DirectoryEdit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Called directly, since Enter changes no text and so emits no textChanged; it also
            // rereads a folder whose files have changed.
            DirectoryEdit1Change();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSelHis::SetListGrid()
{
    const QSize grid(std::max(1, ListBox1->viewport()->width() / Columns), ListBox1->fontMetrics().height() + 4);
    // A new grid makes the list lay itself out again, which can resize the viewport and lead back
    // here; skipping an equal size ends that circle.
    if (ListBox1->gridSize() != grid)
        ListBox1->setGridSize(grid);
}

// Accept and reject both arrive here. After a cancel ChosenFile still holds the remembered name,
// so that name is written back along with the folder now shown.
void TFormSelHis::done(int result)
{
    if (!saved_) {
        saved_ = true;
        if (SettingsIni) {
            // Held to the end of the block so that the folder and the file are written under one
            // lock, and released before the window position is saved.
            auto hold = SettingsIni->Lock();
            SettingsIni->WriteString(kSection, "Path", DirectoryEdit1->text().toStdString());
            SettingsIni->WriteString(kSection, "FileName", ChosenFile);
        }
        SaveFormPosition(this);
    }
    QDialog::done(result);
}
