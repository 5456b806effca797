#pragma once
// The program's skins: "<name>.skin" files (INI) in a skin folder. A skin names a
// Qt style, palette colours, its main colour and font colour and an optional
// style sheet; applying one restyles the whole application.
#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <string>
#include <vector>

class QWidget;

// What one skin file holds.
struct TSkinData {
    std::string Style; // a Qt style name ("Fusion"); empty keeps the current style
    QColor MainColour; // the skin's global colour (backgrounds of the views)
    QColor FontColour; // the font colour of grids
    QPalette Palette;
    std::string StyleSheet;
};

// Reads "<folder><name>.skin"; false when the file is missing or names nothing.
// Colours are written "#rrggbb" or as three decimal numbers "r,g,b".
bool ReadSkinFile(const std::string &path, TSkinData &out);

class TSkinManager : public QObject
{
    Q_OBJECT
public:
    explicit TSkinManager(QObject *parent = nullptr);

    // The skin folder, ending with "/"; the resource default is "Skins" beside the program.
    const std::string &SkinDirectory() const { return dir_; }
    void SetSkinDirectory(const std::string &dir);
    const std::string &SkinName() const { return name_; }
    // Loads and applies the skin of that name from the folder and tells AfterChange.
    // A skin that cannot be read leaves the application and the current skin's
    // colours as they are, but the name is kept (it is saved back).
    bool SetSkinName(const std::string &name);
    bool Active() const { return active_; }
    const TSkinData &Data() const { return data_; }
    QColor GlobalColour() const;
    QColor FontColour() const;

    // Whether skins restyle the application (off in tests that look at pixels).
    bool ApplyToApplication = true;

signals:
    void AfterChange();

private:
    std::string dir_;
    std::string name_;
    bool active_ = false;
    TSkinData data_;
};

// The main window's skin manager and the current skin's global colour (a neutral
// grey before any skin is loaded).
TSkinManager *GetSkinManager();
QColor GetSkinColor();
void SetSkinManager(TSkinManager *manager);

// The skins a folder offers, for the skin chooser: every file (not folder) named
// "*.skin", sorted by name, each listed by its name cut to 31 characters and then
// at its first "." ("Dark.v2.skin" is "Dark").
std::vector<std::string> ListSkinNames(const std::string &folder);
// The folder the chooser lists: the manager's folder; when that does not exist, the
// first existing fallback, which then becomes the manager's folder; empty when none.
std::string SkinChooserFolder(TSkinManager &manager, const std::vector<std::string> &fallbacks);

// The font colour of the data grids: each byte of the skin's font colour plus one,
// wrapping from 255 to 0 within its byte.
QColor GridFontColour(const QColor &skinFont);
// Gives the grids DBGridEh1..3 under root that colour as their text colour.
void ApplyGridFontColor(QWidget *root, const QColor &skinFont);
// A skin change shows in every open window, also those with colours of their own.
void RepaintAllWindows();
