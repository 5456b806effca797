/*
 * Shows the skin names of one folder in a wrapping list and hands back the name the user picked.
 * The constructor builds the widgets and then calls FormCreate, which has the folder chosen from
 * the manager and the fallback folders, fills the list and selects the manager's present skin.
 * "ОК" or a double click accepts the dialog and "Отмена" rejects it. The choice is not applied
 * here: the opener reads it through SelectedSkin.
 */
#include "mainwindow/form_skin_select.h"

#include "base/sound_thread.h"
#include "mainwindow/skin_manager.h"
#include "platform/folders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFormSkinSelect> FormSkinSelect;

std::vector<std::string> DefaultSkinFallbacks()
{
    std::vector<std::string> out{ExecutableFolder() + "Skins/"};
    // An empty root is skipped, since it would leave the relative path "Skins/", which depends on
    // the working directory.
    if (const std::string root = FindWaveRoot(); !root.empty())
        out.push_back(root + "Skins/");
    return out;
}

TFormSkinSelect::TFormSkinSelect(TSkinManager &manager, std::vector<std::string> fallbacks, QWidget *owner)
    : QDialog(owner), manager_(manager), fallbacks_(std::move(fallbacks))
{
    setObjectName("FormSkinSelect");
    setWindowTitle(QString::fromUtf8("Выбор цветового оформления программы"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setProperty("helpContext", 330);
    auto *heading = new QLabel(QString::fromUtf8("Выберите тему оформления программы"), this);
    heading->setObjectName("Label1");
    ListBoxSkins = new QListWidget(this);
    ListBoxSkins->setObjectName("ListBoxSkins");
    ListBoxSkins->setViewMode(QListView::ListMode);
    ListBoxSkins->setFlow(QListView::TopToBottom);
    ListBoxSkins->setWrapping(true);
    // Integer division gives 631 / 4 - 4 = 153 pixels a column, so four columns take 612 of the
    // dialog's 631.
    ListBoxSkins->setGridSize(QSize(631 / 4 - 4, 22));
    QFont f = ListBoxSkins->font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    ListBoxSkins->setFont(f);
    ButtonOk = new QPushButton(QString::fromUtf8("ОК"), this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    ButtonCancel->setObjectName("ButtonCancel");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(ListBoxSkins, 1);
    layout->addLayout(buttons);
    resize(631, 438);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBoxSkins, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Comes last, because it writes to ListBoxSkins, which has to exist by then.
    FormCreate();
}

void TFormSkinSelect::FormCreate()
{
    ListBoxSkins->clear();
    const std::string folder = SkinChooserFolder(manager_, fallbacks_);
    for (const std::string &name : ListSkinNames(folder)) {
        ListBoxSkins->addItem(QString::fromStdString(name));
        // The item just added is the last row, hence count() - 1. Without an exact match no row is
        // selected here.
        if (name == manager_.SkinName())
            ListBoxSkins->setCurrentRow(ListBoxSkins->count() - 1);
    }
}

std::string TFormSkinSelect::SelectedSkin() const
{
    const QList<QListWidgetItem *> items = ListBoxSkins->selectedItems();
    return items.isEmpty() ? std::string() : items.first()->text().toStdString();
}
