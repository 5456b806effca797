#pragma once

// "Выбор цветового оформления программы": lists the skins of the skin manager's
// folder and hands the chosen name back to its opener (the set-up bar).

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class TSkinManager;

class TFormSkinSelect : public QDialog
{
    Q_OBJECT
public:
    // `fallbacks`: folders listed when the manager's folder does not exist (the first
    // existing one becomes the manager's folder).
    TFormSkinSelect(TSkinManager &manager, std::vector<std::string> fallbacks, QWidget *owner = nullptr);

    // The selected item's text; empty when nothing is selected.
    std::string SelectedSkin() const;

    QListWidget *ListBoxSkins;
    QPushButton *ButtonOk, *ButtonCancel;

public slots:
    void FormCreate();

private:
    TSkinManager &manager_;
    std::vector<std::string> fallbacks_;
};

extern QPointer<TFormSkinSelect> FormSkinSelect;

// The folders the chooser tries when the manager's folder is missing: "Skins" beside
// the program, then the installed resources.
std::vector<std::string> DefaultSkinFallbacks();
