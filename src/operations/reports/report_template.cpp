/*
 * Reads and writes report templates as INI files and lists the templates of a folder by their file
 * names. Load resets the template and then fills it key by key, with page defaults that depend on
 * the kind, which is read first; Save writes the sections that the kind uses. Lists are stored as
 * numbered keys or numbered sections, so the two methods must agree on the numbering. The listing
 * takes the group and the shown name out of each file name with the same helpers that other code
 * can call.
 */
#include "operations/reports/report_template.h"

#include "base/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace
{

std::string S(const QString &q)
{
    return q.toStdString();
}

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Lines kept as the keys 1, 2, ... of a section.
QStringList ReadLines(const TFastIniFile &ini, const char *section)
{
    QStringList lines;
    // The numbers are not looked at: the lines follow the order in which ReadSection yields the
    // keys.
    for (const auto &[key, value] : ini.ReadSection(section)) {
        (void)key;
        lines << Q(value);
    }
    return lines;
}

void WriteLines(TFastIniFile &ini, const char *section, const QStringList &lines)
{
    TIniSection &s = ini.AddSection(section);
    // Keys count from 1 in list order, and an empty line takes a number too.
    int n = 1;
    for (const QString &line : lines)
        s.AddParam(TIniParam(std::to_string(n++), S(line)));
}

double ReadMm(const TFastIniFile &ini, const char *section, const char *key, double def)
{
    return ini.ReadFloat(section, key, def);
}

// A key missing from the section takes its value from def, so the caller sets the default
// placement there. The keys of both object kinds are read, whichever object it is.
TLabelObject ReadObject(const TFastIniFile &ini, const char *section, const TLabelObject &def)
{
    TLabelObject o;
    o.Left = ReadMm(ini, section, "Left", def.Left);
    o.Top = ReadMm(ini, section, "Top", def.Top);
    o.Width = ReadMm(ini, section, "Width", def.Width);
    o.Height = ReadMm(ini, section, "Height", def.Height);
    o.FontSize = ini.ReadInteger(section, "FontSize", def.FontSize);
    o.Align = ReportAlignFromText(Q(ini.ReadString(section, "Align", S(ReportAlignText(def.Align)))));
    o.Symbology = ini.ReadInteger(section, "Symbology", def.Symbology);
    o.ShowText = ini.ReadBool(section, "ShowText", def.ShowText);
    o.Text = Q(ini.ReadString(section, "Text", S(def.Text)));
    return o;
}

// Writes either the symbology pair or the font pair, by `barcode`. The pair left out comes back
// from ReadObject as the defaults.
void WriteObject(TFastIniFile &ini, const char *section, const TLabelObject &o, bool barcode)
{
    ini.WriteFloat(section, "Left", o.Left);
    ini.WriteFloat(section, "Top", o.Top);
    ini.WriteFloat(section, "Width", o.Width);
    ini.WriteFloat(section, "Height", o.Height);
    if (barcode) {
        ini.WriteInteger(section, "Symbology", o.Symbology);
        ini.WriteBool(section, "ShowText", o.ShowText);
    } else {
        ini.WriteInteger(section, "FontSize", o.FontSize);
        ini.WriteString(section, "Align", S(ReportAlignText(o.Align)));
    }
    ini.WriteString(section, "Text", S(o.Text));
}

// Blank parts are dropped and the others trimmed, so "a; ;b " gives "a" and "b".
QStringList SplitList(const QString &text)
{
    QStringList out;
    for (const QString &p : text.split(';', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

} // namespace

// Case and outer spaces do not matter, and both spellings of the centre are taken. Unknown or
// empty text means Left, so a mistyped value never fails the load.
TReportAlign ReportAlignFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == "right")
        return TReportAlign::Right;
    if (t == "center" || t == "centre")
        return TReportAlign::Center;
    return TReportAlign::Left;
}

QString ReportAlignText(TReportAlign a)
{
    switch (a) {
    case TReportAlign::Right:
        return "Right";
    case TReportAlign::Center:
        return "Center";
    default:
        return "Left";
    }
}

// The template is reset first, so keys absent from the file take the defaults of a new template
// and not the values of an earlier load. When the result is false, the template holds just those
// defaults.
bool TReportTemplate::Load(const QString &path)
{
    *this = TReportTemplate{};
    // The INI reader makes a missing file; a template that vanished stays vanished.
    if (!QFileInfo(path).isFile())
        return false;
    TFastIniFile ini(S(path));
    if (ini.LoadFailed())
        return false;
    // Must come before the page keys, whose defaults depend on it: a label without them is
    // "Custom", 58 by 40 mm with no margin, a table "A4" with 10 mm. A kind other than "Label" is
    // read as a table.
    TemplateKind = Q(ini.ReadString("Report", "Kind", "Table")).trimmed().compare("Label", Qt::CaseInsensitive) == 0
                       ? Kind::Label
                       : Kind::Table;
    Title = Q(ini.ReadString("Report", "Title", ""));
    PageSize = Q(ini.ReadString("Report", "PageSize", TemplateKind == Kind::Label ? "Custom" : "A4")).trimmed();
    PageWidth = ini.ReadFloat("Report", "PageWidth", TemplateKind == Kind::Label ? 58 : 210);
    PageHeight = ini.ReadFloat("Report", "PageHeight", TemplateKind == Kind::Label ? 40 : 297);
    Landscape = Q(ini.ReadString("Report", "Orientation", "Portrait")).trimmed().compare("Landscape",
                                                                                        Qt::CaseInsensitive) == 0;
    Margin = ini.ReadFloat("Report", "Margin", TemplateKind == Kind::Label ? 0 : 10);
    // A size out of range is moved to the nearer end: 0 becomes 4, 100 becomes 72.
    FontSize = std::clamp(ini.ReadInteger("Report", "FontSize", 9), 4, 72);
    // The member still holds its initial text after the reset, and that serves as the default; the
    // total captions below work the same way.
    PageFooter = Q(ini.ReadString("Report", "PageFooter", S(PageFooter)));
    Query = ReadLines(ini, "Query").join('\n');
    Header = ReadLines(ini, "Header");
    Footer = ReadLines(ini, "Footer");
    Group.Field = Q(ini.ReadString("Group", "Field", "")).trimmed();
    Group.Caption = Q(ini.ReadString("Group", "Caption", ""));
    Group.Totals = SplitList(Q(ini.ReadString("Group", "Totals", "")));
    Group.TotalCaption = Q(ini.ReadString("Group", "TotalCaption", S(Group.TotalCaption)));
    GrandTotalCaption = Q(ini.ReadString("Total", "Caption", S(GrandTotalCaption)));
    // The sections must be numbered without a gap: with Column1, Column2 and Column4, reading
    // stops at 3 and two columns are loaded.
    for (int n = 1;; ++n) {
        const std::string section = "Column" + std::to_string(n);
        if (!ini.SectionExists(section))
            break;
        TReportColumn c;
        c.Field = Q(ini.ReadString(section, "Field", "")).trimmed();
        // A column without a caption is headed by its field name.
        c.Caption = Q(ini.ReadString(section, "Caption", S(c.Field)));
        c.Width = std::clamp(ini.ReadInteger(section, "Width", 10), 1, 100);
        c.Align = ReportAlignFromText(Q(ini.ReadString(section, "Align", "Left")));
        c.Format = Q(ini.ReadString(section, "Format", ""));
        Columns.push_back(c);
    }
    // The default places follow from the page size read above: on a 58 by 40 page the memo is 54
    // wide, and the bars are 50 wide and 24 high, starting 12 from the top.
    TLabelObject memo;
    memo.Left = 2, memo.Top = 2, memo.Width = PageWidth - 4, memo.Height = 8;
    Memo1 = ReadObject(ini, "Memo1", memo);
    TLabelObject bar;
    bar.Left = 4, bar.Top = 12, bar.Width = PageWidth - 8, bar.Height = PageHeight - 16;
    BarCode1 = ReadObject(ini, "BarCode1", bar);
    return true;
}

bool TReportTemplate::Save(const QString &path) const
{
    TFastIniFile ini(S(path), true);
    const bool label = TemplateKind == Kind::Label;
    ini.WriteString("Report", "Kind", label ? "Label" : "Table");
    ini.WriteString("Report", "Title", S(Title));
    ini.WriteString("Report", "PageSize", S(PageSize));
    ini.WriteFloat("Report", "PageWidth", PageWidth);
    ini.WriteFloat("Report", "PageHeight", PageHeight);
    ini.WriteString("Report", "Orientation", Landscape ? "Landscape" : "Portrait");
    ini.WriteFloat("Report", "Margin", Margin);
    ini.WriteInteger("Report", "FontSize", FontSize);
    // A label stores just its two objects; the query, lines, group and columns belong to a table
    // and are not written for a label.
    if (label) {
        WriteObject(ini, "Memo1", Memo1, false);
        WriteObject(ini, "BarCode1", BarCode1, true);
    } else {
        ini.WriteString("Report", "PageFooter", S(PageFooter));
        // Undoes the join in Load, one numbered key for each line of the statement.
        WriteLines(ini, "Query", Query.split('\n'));
        WriteLines(ini, "Header", Header);
        WriteLines(ini, "Footer", Footer);
        // An empty field means no grouping, so the whole section is left out, the caption and
        // totals with it.
        if (!Group.Field.isEmpty()) {
            ini.WriteString("Group", "Field", S(Group.Field));
            ini.WriteString("Group", "Caption", S(Group.Caption));
            ini.WriteString("Group", "Totals", S(Group.Totals.join(';')));
            ini.WriteString("Group", "TotalCaption", S(Group.TotalCaption));
        }
        ini.WriteString("Total", "Caption", S(GrandTotalCaption));
        int n = 1;
        for (const TReportColumn &c : Columns) {
            // Numbered from 1 without gaps, because Load stops at the first missing section.
            const std::string section = "Column" + std::to_string(n++);
            ini.WriteString(section, "Field", S(c.Field));
            ini.WriteString(section, "Caption", S(c.Caption));
            ini.WriteInteger(section, "Width", c.Width);
            ini.WriteString(section, "Align", S(ReportAlignText(c.Align)));
            ini.WriteString(section, "Format", S(c.Format));
        }
    }
    const bool ok = ini.Save();
    ini.SetModified(false); // a failed save is not tried again by the destructor
    return ok;
}

QString ReportEntryName(const QString &fileName)
{
    const int first = fileName.indexOf('.');
    if (first < 0)
        return {};
    const int second = fileName.indexOf('.', first + 1);
    if (second < 0)
        return {};
    // For "3.Остатки.2014.rpt" the points are at 1 and 9, so 7 characters are taken from position
    // 2.
    return fileName.mid(first + 1, second - first - 1);
}

int ReportGroupOf(const QString &fileName)
{
    bool ok = false;
    // Without a point indexOf gives -1, and left(-1) is the whole name, so "12" gives 12. An empty
    // prefix does not convert and gives -1.
    const int g = fileName.left(fileName.indexOf('.')).toInt(&ok);
    return ok ? g : -1;
}

std::vector<TReportEntry> ListReports(const QString &folder, int group, bool allGroups)
{
    std::vector<TReportEntry> out;
    QDir dir(folder);
    const QString pattern = allGroups ? QStringLiteral("*.*.rpt") : QString::number(group) + ".*.rpt";
    // By name, case-sensitive: the listing order the described behaviour assumes.
    QStringList files = dir.entryList({pattern}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        if (!f.endsWith(".rpt")) // name filters ignore case; templates are ".rpt"
            continue;
        // The wildcard for all groups lets any text stand before the first point, so the prefix is
        // parsed here: "abc.x.rpt" gives -1 and is skipped.
        if (ReportGroupOf(f) < 0 || (!allGroups && ReportGroupOf(f) != group))
            continue;
        const QString name = ReportEntryName(f);
        // A name such as "2..rpt" passes the pattern but has nothing between its points to show.
        if (name.isEmpty())
            continue;
        out.push_back({name, f});
    }
    return out;
}

// Outer spaces are refused rather than trimmed, so the caller can use the name as it is. A point
// would also break the way back from the file name: ReportEntryName would cut "a.b" to "a".
bool IsValidReportName(const QString &name)
{
    if (name.trimmed().isEmpty() || name != name.trimmed())
        return false;
    for (const QChar c : name)
        if (c == '.' || c == '/' || c == '\\' || c.unicode() < 32 || c == ':' || c == '*' || c == '?' ||
            c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    return true;
}
