#include "base/window_placement.h"

#include "base/data_folder.h"
#include "base/helpers.h"
#include "base/ini_file.h"

#include <QHeaderView>
#include <QTableView>
#include <QWidget>

namespace
{

std::string NameOf(const QObject *object)
{
    return object ? object->objectName().toStdString() : std::string();
}

std::string ColumnKey(const QTableView *grid, int column)
{
    return NameOf(grid) + "_col" + std::to_string(column + 1);
}

int ColumnCount(const QTableView *grid)
{
    return grid->model() ? grid->model()->columnCount() : 0;
}

std::string OwnerSection(const QWidget *widget)
{
    return NameOf(GetOwnerForm(const_cast<QWidget *>(widget)));
}

} // namespace

void TFastIniFile::SaveForm(std::string_view section, const QWidget *window)
{
    if (!window)
        return;
    Guard hold(mutex_);
    WriteInteger(section, "Left", window->x());
    WriteInteger(section, "Top", window->y());
    WriteInteger(section, "Width", window->width());
    WriteInteger(section, "Height", window->height());
}

void TFastIniFile::RestoreForm(std::string_view section, QWidget *window) const
{
    if (!window)
        return;
    int left, top, width, height;
    {
        // Read under one hold, apply after it: moving a window runs its event handlers.
        Guard hold(mutex_);
        const TIniSection *s = FindSection(section);
        if (!s || !s->HasKey("Left"))
            return;
        left = s->ReadInteger("Left", window->x());
        top = s->ReadInteger("Top", window->y());
        width = s->ReadInteger("Width", window->width());
        height = s->ReadInteger("Height", window->height());
    }
    window->move(left, top);
    window->resize(width, height);
}

void TFastIniFile::SaveForm(const QWidget *window)
{
    SaveForm(NameOf(window), window);
}

void TFastIniFile::RestoreForm(QWidget *window) const
{
    RestoreForm(NameOf(window), window);
}

void TFastIniFile::SaveGrid(std::string_view section, const QTableView *grid)
{
    if (!grid)
        return;
    Guard hold(mutex_);
    for (int i = 0, n = ColumnCount(grid); i < n; ++i)
        WriteInteger(section, ColumnKey(grid, i), grid->columnWidth(i));
}

void TFastIniFile::RestoreGrid(std::string_view section, QTableView *grid) const
{
    if (!grid)
        return;
    std::vector<int> widths;
    {
        Guard hold(mutex_);
        const TIniSection *s = FindSection(section);
        if (!s)
            return;
        for (int i = 0, n = ColumnCount(grid); i < n; ++i)
            widths.push_back(s->ReadInteger(ColumnKey(grid, i), grid->columnWidth(i)));
    }
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        grid->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

void TFastIniFile::SaveGrid(const QTableView *grid)
{
    SaveGrid(OwnerSection(grid), grid);
}

void TFastIniFile::RestoreGrid(QTableView *grid) const
{
    RestoreGrid(OwnerSection(grid), grid);
}

TFastIniFile &TFastIniFile::operator<<(const QWidget *window)
{
    SaveForm(window);
    return *this;
}

TFastIniFile &TFastIniFile::operator<<(const QTableView *grid)
{
    SaveGrid(grid);
    return *this;
}

TFastIniFile &TFastIniFile::operator>>(QWidget *window)
{
    RestoreForm(window);
    return *this;
}

TFastIniFile &TFastIniFile::operator>>(QTableView *grid)
{
    RestoreGrid(grid);
    return *this;
}

void SaveFormPosition(const QWidget *form)
{
    if (SettingsIni)
        SettingsIni->SaveForm(form);
}

void RestoreFormPosition(QWidget *form)
{
    if (SettingsIni)
        SettingsIni->RestoreForm(form);
}
