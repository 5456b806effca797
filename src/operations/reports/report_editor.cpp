/*
 * Edits one report template in a set of tabs. SetTemplate spreads the template over the widgets
 * and keeps a copy in loaded_; Edited starts from that copy and lays the widget values over it, so
 * settings without a widget survive. Save writes the result to path_, makes it the new loaded_ and
 * emits Saved, while Check runs the query text as it stands in the editor. EditReportTemplate puts
 * the editor into a modal dialog and listens for Saved.
 */
#include "operations/reports/report_editor.h"

#include "base/message_box.h"
#include "base/prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

QDoubleSpinBox *MmSpin(QWidget *parent, const char *name, double max = 1000)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSuffix(QString::fromUtf8(" мм"));
    return s;
}

// Drops blank lines at the end only; those between texts are kept as spacing. "A", blank, "B",
// blank gives three entries, and an empty field gives an empty list.
QStringList Lines(const QPlainTextEdit *e)
{
    QStringList out = e->toPlainText().split('\n');
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

// Builds the pages for both kinds of template at once; ShowKind later hides what does not apply.
// The object names are set throughout so that widgets can be found by name.
TReportEditor::TReportEditor(QWidget *parent, TReportEditorContext ctx) : QWidget(parent), ctx_(std::move(ctx))
{
    setObjectName("ReportEditor");
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName("Tabs");
    root->addWidget(Tabs, 1);

    // The query.
    pageQuery_ = new QWidget;
    pageQuery_->setObjectName("TabQuery");
    auto *ql = new QVBoxLayout(pageQuery_);
    ql->addWidget(new QLabel(QString::fromUtf8("Запрос (переменные отчёта: :startDT, :endDT, :Users_ID, :User_Name, "
                                               ":Executor_Name, :Users_Group_ID, :Orders_ID, :EX_ID, :Box_ID, "
                                               ":Sections_ID, :Details_ID)"),
                             pageQuery_));
    MemoSql = new QPlainTextEdit(pageQuery_);
    MemoSql->setObjectName("MemoSql");
    MemoSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    MemoSql->setFont(mono);
    ql->addWidget(MemoSql, 1);
    auto *qb = new QHBoxLayout;
    BtnCheck = new QPushButton(QString::fromUtf8("Проверить"), pageQuery_);
    BtnCheck->setObjectName("BtnCheck");
    LabelCheck = new QLabel(pageQuery_);
    LabelCheck->setObjectName("LabelCheck");
    LabelCheck->setWordWrap(true);
    // Lets the user select and copy the server's error text.
    LabelCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);
    qb->addWidget(BtnCheck);
    qb->addWidget(LabelCheck, 1);
    ql->addLayout(qb);
    // The page was made without a parent; addTab takes it over, so it is freed together with Tabs.
    Tabs->addTab(pageQuery_, QString::fromUtf8("Запрос"));

    // The columns.
    pageColumns_ = new QWidget;
    pageColumns_->setObjectName("TabColumns");
    auto *cl = new QVBoxLayout(pageColumns_);
    // The column order is fixed: field, caption, width, alignment, format. The add button,
    // SetTemplate and Edited address the cells by these indexes, so a change here has to be made
    // in all of them.
    GridColumns = new QTableWidget(0, 5, pageColumns_);
    GridColumns->setObjectName("GridColumns");
    GridColumns->setHorizontalHeaderLabels({QString::fromUtf8("Поле"), QString::fromUtf8("Заголовок"),
                                            QString::fromUtf8("Ширина, %"), QString::fromUtf8("Выравнивание"),
                                            QString::fromUtf8("Формат")});
    GridColumns->horizontalHeader()->setStretchLastSection(true);
    cl->addWidget(GridColumns, 1);
    auto *cb = new QHBoxLayout;
    BtnAddColumn = new QPushButton(QString::fromUtf8("Добавить колонку"), pageColumns_);
    BtnAddColumn->setObjectName("BtnAddColumn");
    BtnDelColumn = new QPushButton(QString::fromUtf8("Удалить колонку"), pageColumns_);
    BtnDelColumn->setObjectName("BtnDelColumn");
    cb->addWidget(BtnAddColumn);
    cb->addWidget(BtnDelColumn);
    cb->addStretch(1);
    cl->addLayout(cb);
    Tabs->addTab(pageColumns_, QString::fromUtf8("Колонки"));

    // The page.
    pageLayout_ = new QWidget;
    pageLayout_->setObjectName("TabPage");
    auto *pl = new QFormLayout(pageLayout_);
    EditTitle = new QLineEdit(pageLayout_);
    EditTitle->setObjectName("EditTitle");
    ComboPageSize = new QComboBox(pageLayout_);
    ComboPageSize->setObjectName("ComboPageSize");
    // These texts are what the template stores as PageSize, since Edited takes the current text,
    // so they must not be translated. The first entry also serves as the fallback for an unknown
    // size.
    ComboPageSize->addItems({"A4", "A3", "A5", "Letter", "Custom"});
    ComboOrientation = new QComboBox(pageLayout_);
    ComboOrientation->setObjectName("ComboOrientation");
    // Only the index counts here: 1 means landscape in both SetTemplate and Edited.
    ComboOrientation->addItems({QString::fromUtf8("Книжная"), QString::fromUtf8("Альбомная")});
    SpinPageWidth = MmSpin(pageLayout_, "SpinPageWidth");
    SpinPageHeight = MmSpin(pageLayout_, "SpinPageHeight");
    SpinMargin = MmSpin(pageLayout_, "SpinMargin", 50);
    SpinFontSize = new QSpinBox(pageLayout_);
    SpinFontSize->setObjectName("SpinFontSize");
    SpinFontSize->setRange(4, 72);
    MemoHeader = new QPlainTextEdit(pageLayout_);
    MemoHeader->setObjectName("MemoHeader");
    MemoFooter = new QPlainTextEdit(pageLayout_);
    MemoFooter->setObjectName("MemoFooter");
    EditPageFooter = new QLineEdit(pageLayout_);
    EditPageFooter->setObjectName("EditPageFooter");
    EditGroupField = new QLineEdit(pageLayout_);
    EditGroupField->setObjectName("EditGroupField");
    EditGroupCaption = new QLineEdit(pageLayout_);
    EditGroupCaption->setObjectName("EditGroupCaption");
    EditTotals = new QLineEdit(pageLayout_);
    EditTotals->setObjectName("EditTotals");
    pl->addRow(QString::fromUtf8("Заголовок отчёта"), EditTitle);
    pl->addRow(QString::fromUtf8("Формат листа"), ComboPageSize);
    pl->addRow(QString::fromUtf8("Ширина листа"), SpinPageWidth);
    pl->addRow(QString::fromUtf8("Высота листа"), SpinPageHeight);
    pl->addRow(QString::fromUtf8("Ориентация"), ComboOrientation);
    pl->addRow(QString::fromUtf8("Поля"), SpinMargin);
    pl->addRow(QString::fromUtf8("Размер шрифта"), SpinFontSize);
    pl->addRow(QString::fromUtf8("Шапка ([startDT], [User_Name], ...)"), MemoHeader);
    pl->addRow(QString::fromUtf8("Подвал"), MemoFooter);
    pl->addRow(QString::fromUtf8("Нижний колонтитул ([Page], [Pages])"), EditPageFooter);
    pl->addRow(QString::fromUtf8("Группировка по полю"), EditGroupField);
    pl->addRow(QString::fromUtf8("Заголовок группы"), EditGroupCaption);
    pl->addRow(QString::fromUtf8("Итоги по полям (через ;)"), EditTotals);
    Tabs->addTab(pageLayout_, QString::fromUtf8("Страница"));

    // The label's objects.
    pageLabel_ = new QWidget;
    pageLabel_->setObjectName("TabLabel");
    auto *ll = new QHBoxLayout(pageLabel_);
    const char *names[4] = {"Left", "Top", "Width", "Height"};
    const char *captions[4] = {"Слева", "Сверху", "Ширина", "Высота"};
    // Makes a group of four spin boxes and stores them in spins in the order left, top, width,
    // height. SetTemplate and Edited list the template's values in the same order. The form layout
    // is returned so that the caller can add rows of its own.
    auto objectBox = [&](const char *title, const char *prefix, QDoubleSpinBox **spins) {
        auto *box = new QGroupBox(QString::fromUtf8(title), pageLabel_);
        auto *f = new QFormLayout(box);
        for (int i = 0; i < 4; ++i) {
            // Joins prefix and side into the object name, for example SpinMemoLeft. The temporary
            // string lives until the call ends, and setObjectName has copied it by then.
            spins[i] = MmSpin(box, (std::string(prefix) + names[i]).c_str());
            f->addRow(QString::fromUtf8(captions[i]), spins[i]);
        }
        ll->addWidget(box);
        return f;
    };
    QFormLayout *mf = objectBox("Текст (Memo1)", "SpinMemo", SpinMemo);
    SpinMemoFont = new QSpinBox(pageLabel_);
    SpinMemoFont->setObjectName("SpinMemoFont");
    SpinMemoFont->setRange(4, 72);
    mf->addRow(QString::fromUtf8("Размер шрифта"), SpinMemoFont);
    QFormLayout *bf = objectBox("Штрих-код (BarCode1)", "SpinBar", SpinBar);
    SpinSymbology = new QSpinBox(pageLabel_);
    SpinSymbology->setObjectName("SpinSymbology");
    SpinSymbology->setRange(1, 200);
    CheckShowText = new QCheckBox(QString::fromUtf8("Цифры под штрихами"), pageLabel_);
    CheckShowText->setObjectName("CheckShowText");
    bf->addRow(QString::fromUtf8("Символика (libzint, 20 = Code 128)"), SpinSymbology);
    bf->addRow(CheckShowText);
    Tabs->addTab(pageLabel_, QString::fromUtf8("Этикетка"));

    auto *bottom = new QHBoxLayout;
    BtnSave = new QPushButton(QString::fromUtf8("Сохранить"), this);
    BtnSave->setObjectName("BtnSave");
    bottom->addStretch(1);
    bottom->addWidget(BtnSave);
    root->addLayout(bottom);

    connect(BtnCheck, &QPushButton::clicked, this, [this] { Check(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(BtnAddColumn, &QPushButton::clicked, this, [this] {
        const int r = GridColumns->rowCount();
        GridColumns->insertRow(r);
        // A new column starts with width 10 and left alignment. Until a field name is typed in,
        // Edited skips the row and it is not saved.
        const QStringList cells = {"", "", "10", "Left", ""};
        for (int c = 0; c < 5; ++c)
            GridColumns->setItem(r, c, new QTableWidgetItem(cells[c]));
    });
    connect(BtnDelColumn, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current, and then nothing is removed.
        if (GridColumns->currentRow() >= 0)
            GridColumns->removeRow(GridColumns->currentRow());
    });
    // Gives the tabs a defined state before a template is set.
    ShowKind(TReportTemplate::Kind::Table);
}

// A label shows its own tab and hides query and columns; other kinds do the reverse. The page tab
// stays for both. Hidden tabs keep their values, and Edited reads them as well.
void TReportEditor::ShowKind(TReportTemplate::Kind kind)
{
    const bool label = kind == TReportTemplate::Kind::Label;
    Tabs->setTabVisible(Tabs->indexOf(pageQuery_), !label);
    Tabs->setTabVisible(Tabs->indexOf(pageColumns_), !label);
    Tabs->setTabVisible(Tabs->indexOf(pageLabel_), label);
}

// The result tells whether loading worked, but the template is shown and the path kept in either
// case, so a later Save writes to that path even after a failed load.
bool TReportEditor::Open(const QString &path)
{
    TReportTemplate t;
    const bool ok = t.Load(path);
    SetTemplate(t, path);
    return ok;
}

// Replaces whatever the widgets hold, including unsaved edits. Each field set here has its
// counterpart in Edited; a new setting needs both, or it will be shown but not saved.
void TReportEditor::SetTemplate(const TReportTemplate &t, const QString &path)
{
    loaded_ = t;
    path_ = path;
    MemoSql->setPlainText(t.Query);
    LabelCheck->clear();
    // Removes the previous template's columns, since the loop below only appends.
    GridColumns->setRowCount(0);
    for (const TReportColumn &c : t.Columns) {
        const int r = GridColumns->rowCount();
        GridColumns->insertRow(r);
        const QStringList cells = {c.Field, c.Caption, QString::number(c.Width), ReportAlignText(c.Align), c.Format};
        for (int i = 0; i < 5; ++i)
            GridColumns->setItem(r, i, new QTableWidgetItem(cells[i]));
    }
    EditTitle->setText(t.Title);
    // MatchFixedString ignores case, so "a4" finds "A4". A size missing from the list gives -1 and
    // selects the first entry, which Edited then returns as the page size.
    const int size = ComboPageSize->findText(t.PageSize, Qt::MatchFixedString);
    ComboPageSize->setCurrentIndex(size < 0 ? 0 : size);
    SpinPageWidth->setValue(t.PageWidth);
    SpinPageHeight->setValue(t.PageHeight);
    ComboOrientation->setCurrentIndex(t.Landscape ? 1 : 0);
    SpinMargin->setValue(t.Margin);
    SpinFontSize->setValue(t.FontSize);
    MemoHeader->setPlainText(t.Header.join('\n'));
    MemoFooter->setPlainText(t.Footer.join('\n'));
    EditPageFooter->setText(t.PageFooter);
    EditGroupField->setText(t.Group.Field);
    EditGroupCaption->setText(t.Group.Caption);
    // Edited splits this text at the semicolons again, so a field name containing one would come
    // back as two.
    EditTotals->setText(t.Group.Totals.join(';'));
    const double memo[4] = {t.Memo1.Left, t.Memo1.Top, t.Memo1.Width, t.Memo1.Height};
    const double bar[4] = {t.BarCode1.Left, t.BarCode1.Top, t.BarCode1.Width, t.BarCode1.Height};
    for (int i = 0; i < 4; ++i) {
        SpinMemo[i]->setValue(memo[i]);
        SpinBar[i]->setValue(bar[i]);
    }
    SpinMemoFont->setValue(t.Memo1.FontSize);
    SpinSymbology->setValue(t.BarCode1.Symbology);
    CheckShowText->setChecked(t.BarCode1.ShowText);
    ShowKind(t.TemplateKind);
}

// Collects the widgets into a template without changing the editor, so it can be called at any
// time.
TReportTemplate TReportEditor::Edited() const
{
    // Starting from the loaded template keeps what no widget shows, such as its kind and the
    // label's texts.
    TReportTemplate t = loaded_;
    t.Query = MemoSql->toPlainText();
    t.Columns.clear();
    for (int r = 0; r < GridColumns->rowCount(); ++r) {
        auto cell = [&](int c) {
            // A cell that never received an item gives a null pointer and is read as empty.
            const QTableWidgetItem *i = GridColumns->item(r, c);
            return i ? i->text().trimmed() : QString();
        };
        // The field name makes the column: a row without one is left out even if its other cells
        // are filled.
        if (cell(0).isEmpty())
            continue;
        TReportColumn c;
        c.Field = cell(0);
        // An empty caption falls back to the field name.
        c.Caption = cell(1).isEmpty() ? c.Field : cell(1);
        // Text that is not a whole number reads as 0 and is raised to 1, while 250 is cut to 100.
        c.Width = std::clamp(cell(2).toInt(), 1, 100);
        c.Align = ReportAlignFromText(cell(3));
        c.Format = cell(4);
        t.Columns.push_back(c);
    }
    t.Title = EditTitle->text();
    t.PageSize = ComboPageSize->currentText();
    t.PageWidth = SpinPageWidth->value();
    t.PageHeight = SpinPageHeight->value();
    t.Landscape = ComboOrientation->currentIndex() == 1;
    t.Margin = SpinMargin->value();
    t.FontSize = SpinFontSize->value();
    t.Header = Lines(MemoHeader);
    t.Footer = Lines(MemoFooter);
    t.PageFooter = EditPageFooter->text();
    t.Group.Field = EditGroupField->text().trimmed();
    t.Group.Caption = EditGroupCaption->text();
    t.Group.Totals.clear();
    // Blank entries and surrounding spaces are dropped: " Qty; ;Sum;" gives Qty and Sum.
    for (const QString &f : EditTotals->text().split(';', Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            t.Group.Totals << f.trimmed();
    // These point into t itself, in the order objectBox created the spin boxes, so the loop writes
    // straight into the template.
    double *memo[4] = {&t.Memo1.Left, &t.Memo1.Top, &t.Memo1.Width, &t.Memo1.Height};
    double *bar[4] = {&t.BarCode1.Left, &t.BarCode1.Top, &t.BarCode1.Width, &t.BarCode1.Height};
    for (int i = 0; i < 4; ++i) {
        *memo[i] = SpinMemo[i]->value();
        *bar[i] = SpinBar[i]->value();
    }
    t.Memo1.FontSize = SpinMemoFont->value();
    t.BarCode1.Symbology = SpinSymbology->value();
    t.BarCode1.ShowText = CheckShowText->isChecked();
    return t;
}

// Tests the text in the editor, saved or not, with the variables from the context. Without a
// connection no query is run and the result carries the error text. Save does not depend on this
// check.
TReportRun TReportEditor::Check()
{
    TReportRun r;
    if (!ctx_.Db) {
        r.Error = QString::fromUtf8("Нет подключения к базе данных...");
    } else {
        r = CheckReportQuery(*ctx_.Db, MemoSql->toPlainText(), ctx_.Vars);
    }
    LabelCheck->setText(r.Ok ? QString::fromUtf8("Запрос выполнен без ошибок.")
                             : QString::fromUtf8("Ошибка запроса: ") + r.Error);
    return r;
}

bool TReportEditor::Save()
{
    // Without a path there is nowhere to write, and false comes back without a box.
    if (path_.isEmpty())
        return false;
    TReportTemplate t = Edited();
    // The label's texts belong to the record shown, not to the template.
    if (t.TemplateKind == TReportTemplate::Kind::Label) {
        t.Memo1.Text.clear();
        t.BarCode1.Text.clear();
    }
    // A failed write leaves loaded_ and the widgets as they were, so the user can try again
    // without losing edits.
    if (!t.Save(path_)) {
        const QString text = QString::fromUtf8("Не удалось сохранить шаблон отчёта\n") + path_;
        if (ctx_.ErrorBox)
            ctx_.ErrorBox(this, text);
        else
            ShowErrorBox(this, text, "Ошибка");
        return false;
    }
    // Later calls of Edited build on what was written, which for a label means with its texts
    // cleared.
    loaded_ = t;
    emit Saved(path_);
    return true;
}

// Returns true once at least one save succeeded, even if further edits were dropped when the
// dialog closed.
bool EditReportTemplate(QWidget *owner, const QString &path, TReportEditorContext ctx)
{
    QDialog dialog(owner);
    dialog.setObjectName("FReportEditor");
    dialog.setWindowTitle(QString::fromUtf8("Редактор шаблона"));
    auto *l = new QVBoxLayout(&dialog);
    auto *editor = new TReportEditor(&dialog, std::move(ctx));
    editor->Open(path);
    l->addWidget(editor);
    bool saved = false;
    // Saving does not close the dialog, so its own result says nothing about a save; the flag
    // records it. The connection has to stand before ExecModal, which returns only after the
    // dialog is closed.
    QObject::connect(editor, &TReportEditor::Saved, &dialog, [&saved] { saved = true; });
    dialog.resize(760, 560);
    ExecModal(dialog);
    return saved;
}
