/*
 * Loads skin files, applies them to the application and supplies their colours to the windows.
 * TSkinManager reads a file through ReadSkinFile, keeps the result, restyles the application and
 * then emits AfterChange. One global pointer, set by SetSkinManager, lets other code reach the
 * manager's colours, with a grey fallback before a skin is active. Helpers list the skins for a
 * chooser, tint data grids and repaint open windows.
 */
#include "mainwindow/skin_manager.h"

#include "base/ini_file.h"
#include "base/skin_colour.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <utility>

namespace
{
TSkinManager *TheSkinManager = nullptr;

// Accepts "#" notation or three decimals from 0 to 255: "255, 0, 16" is taken, "256,0,0" and
// "255,0" are not. On false, out keeps its old value, so callers can keep their default.
bool ParseColour(const std::string &text, QColor &out)
{
    const QString t = QString::fromStdString(text).trimmed();
    if (t.isEmpty())
        return false;
    if (t.startsWith('#')) {
        QColor c(t);
        if (!c.isValid())
            return false;
        out = c;
        return true;
    }
    const QStringList parts = t.split(',');
    if (parts.size() != 3)
        return false;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 255)
            return false;
    }
    out = QColor(v[0], v[1], v[2]);
    return true;
}

struct RoleKey {
    const char *key;
    QPalette::ColorRole role;
};
// Keys of the [Palette] section; a key that is absent or unreadable leaves the style's own colour
// for that role.
const RoleKey PaletteKeys[] = {
    {"Window", QPalette::Window},
    {"WindowText", QPalette::WindowText},
    {"Base", QPalette::Base},
    {"AlternateBase", QPalette::AlternateBase},
    {"Text", QPalette::Text},
    {"Button", QPalette::Button},
    {"ButtonText", QPalette::ButtonText},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
};
// Each text role with the background it is drawn on.
const std::pair<QPalette::ColorRole, QPalette::ColorRole> DisabledTexts[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::Text, QPalette::Base},
    {QPalette::ButtonText, QPalette::Button},
    {QPalette::HighlightedText, QPalette::Highlight},
};
} // namespace

bool ReadSkinFile(const std::string &path, TSkinData &out)
{
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return false;
    TFastIniFile ini(path, false);
    // Read only: a skin file is never written back by the program.
    struct NoSave {
        // Declared after ini, so it is destroyed first and clears the modified flag on every
        // return path before the ini object goes away.
        TFastIniFile &f;
        ~NoSave() { f.SetModified(false); }
    } noSave{ini};
    if (ini.LoadFailed() || !ini.SectionExists("Skin"))
        return false;
    TSkinData d;
    d.Style = ini.ReadString("Skin", "Style", "Fusion");
    d.Palette = QPalette();
    // The style is created only to borrow its standard palette as the base. For an unknown name
    // create returns null and the default palette stays.
    if (QStyle *style = QStyleFactory::create(QString::fromStdString(d.Style))) {
        d.Palette = style->standardPalette();
        delete style;
    }
    QColor c;
    for (const RoleKey &k : PaletteKeys)
        if (ParseColour(ini.ReadString("Palette", k.key, ""), c)) {
            d.Palette.setColor(QPalette::Active, k.role, c);
            d.Palette.setColor(QPalette::Inactive, k.role, c);
            d.Palette.setColor(QPalette::Disabled, k.role, c);
        }
    // A disabled control, menu item or tile looks disabled in every skin: its text is
    // drawn halfway between the text's colour and its background's.
    for (const auto &[text, background] : DisabledTexts) {
        // Uses the Active colours set above and replaces the Disabled text colour from the loop:
        // black text on a 192 grey background becomes 96 grey.
        const QColor t = d.Palette.color(QPalette::Active, text);
        const QColor b = d.Palette.color(QPalette::Active, background);
        d.Palette.setColor(QPalette::Disabled, text,
                           QColor((t.red() + b.red()) / 2, (t.green() + b.green()) / 2, (t.blue() + b.blue()) / 2));
    }
    // The window and text colours of the finished palette are the defaults when the skin gives no
    // valid MainColour or FontColour.
    d.MainColour = d.Palette.color(QPalette::Window);
    if (ParseColour(ini.ReadString("Skin", "MainColour", ""), c))
        d.MainColour = c;
    d.FontColour = d.Palette.color(QPalette::Text);
    if (ParseColour(ini.ReadString("Skin", "FontColour", ""), c))
        d.FontColour = c;
    d.StyleSheet = ini.ReadString("Skin", "StyleSheet", "");
    // Written only once everything is read, so a failed read leaves the caller's data alone.
    out = d;
    return true;
}

TSkinManager::TSkinManager(QObject *parent) : QObject(parent), dir_("Skins/") {}

void TSkinManager::SetSkinDirectory(const std::string &dir)
{
    dir_ = dir;
    if (!dir_.empty() && dir_.back() != '/')
        dir_ += '/';
}

bool TSkinManager::SetSkinName(const std::string &name)
{
    // Stored before the read, so SkinName may name a skin that failed to load while data_ still
    // holds the previous one.
    name_ = name;
    TSkinData d;
    if (name.empty() || !ReadSkinFile(dir_ + name + ".skin", d))
        return false;
    data_ = d;
    active_ = true;
    // Without a QApplication, or with the switch off, the colours still change and AfterChange is
    // still emitted.
    if (ApplyToApplication && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Style first, so the skin's palette and then its style sheet are laid over it.
        if (!d.Style.empty())
            QApplication::setStyle(QString::fromStdString(d.Style));
        QApplication::setPalette(d.Palette);
        qApp->setStyleSheet(QString::fromStdString(d.StyleSheet));
    }
    emit AfterChange();
    return true;
}

QColor TSkinManager::GlobalColour() const
{
    return active_ ? data_.MainColour : QColor(0xC0, 0xC0, 0xC0);
}

QColor TSkinManager::FontColour() const
{
    return active_ ? data_.FontColour : QColor(Qt::black);
}

TSkinManager *GetSkinManager()
{
    return TheSkinManager;
}

QColor GetSkinColor()
{
    return TheSkinManager ? TheSkinManager->GlobalColour() : QColor(0xC0, 0xC0, 0xC0);
}

void SetSkinManager(TSkinManager *manager)
{
    // The pointer is not owned here. Passing null also withdraws the colour source, so a manager
    // should be unset before it is destroyed.
    TheSkinManager = manager;
    // The set-up and service windows take the colour from the base library.
    SetSkinColourSource(manager ? &GetSkinColor : nullptr);
}

std::vector<std::string> ListSkinNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (folder.empty())
        return names;
    const QDir dir(QString::fromStdString(folder));
    const QStringList files =
        dir.entryList({QStringLiteral("*.skin")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &file : files) {
        // The cut to 31 comes before the search for a dot: a 40-letter name loses its last 9
        // letters, and its ".skin" is already gone by then.
        QString name = file.left(31);
        if (const int dot = name.indexOf(QLatin1Char('.')); dot >= 0)
            name.truncate(dot);
        names.push_back(name.toStdString());
    }
    return names;
}

std::string SkinChooserFolder(TSkinManager &manager, const std::vector<std::string> &fallbacks)
{
    // The manager's own folder wins if it exists. Otherwise the fallbacks are tried in order and
    // empty ones skipped, since QDir takes an empty path as the current directory.
    if (QDir(QString::fromStdString(manager.SkinDirectory())).exists())
        return manager.SkinDirectory();
    for (const std::string &f : fallbacks)
        if (!f.empty() && QDir(QString::fromStdString(f)).exists()) {
            manager.SetSkinDirectory(f);
            return manager.SkinDirectory();
        }
    return {};
}

QColor GridFontColour(const QColor &skinFont)
{
    // The mask wraps each channel separately, with no carry: (255, 0, 16) gives (0, 1, 17).
    return QColor((skinFont.red() + 1) & 0xFF, (skinFont.green() + 1) & 0xFF, (skinFont.blue() + 1) & 0xFF);
}

void ApplyGridFontColor(QWidget *root, const QColor &skinFont)
{
    if (!root)
        return;
    const QColor c = GridFontColour(skinFont);
    // The search covers descendants at any depth, but not root itself. Each grid's palette is
    // copied and only Text changed, so its other colours survive.
    for (const char *name : {"DBGridEh1", "DBGridEh2", "DBGridEh3"})
        for (QWidget *grid : root->findChildren<QWidget *>(QString::fromLatin1(name))) {
            QPalette pal = grid->palette();
            pal.setColor(QPalette::Text, c);
            grid->setPalette(pal);
        }
}

void RepaintAllWindows()
{
    // update() only schedules a paint for the event loop. Hidden widgets are skipped, as they are
    // painted when shown; children are updated one by one to reach those with their own colours.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        top->update();
        for (QWidget *w : top->findChildren<QWidget *>())
            if (w->isVisible())
                w->update();
    }
}
