#pragma once

// The template editor, the stand-in of the report designer: the query with its
// check (the query run with LIMIT 0 on the read-only session, the error named),
// the columns, the page with its header, footer and grouping, the two objects of
// a label, and the save (written whole, atomically). It is embedded in the
// reports page's PanelPreview and shown as a modal window for the label.

#include "operations/reports/report_query.h"
#include "operations/reports/report_template.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class TPgDatabase;

struct TReportEditorContext {
    TPgDatabase *Db = nullptr; // where the check runs; null: no check
    TReportVariables Vars;
    // The failure box; unset: the system's error box.
    std::function<void(QWidget *owner, const QString &text)> ErrorBox;
};

class TReportEditor : public QWidget
{
    Q_OBJECT
public:
    explicit TReportEditor(QWidget *parent, TReportEditorContext ctx = {});

    void SetContext(TReportEditorContext ctx) { ctx_ = std::move(ctx); }
    // Loads the file into the editor; false (an empty editor) when it cannot be read.
    bool Open(const QString &path);
    void SetTemplate(const TReportTemplate &t, const QString &path);
    const QString &Path() const { return path_; }
    // The template as the controls hold it.
    TReportTemplate Edited() const;

    // "Проверить": the query with LIMIT 0; the result shows in LabelCheck.
    TReportRun Check();
    // "Сохранить": false and the box on failure.
    bool Save();

    QTabWidget *Tabs;
    QPlainTextEdit *MemoSql;
    QPushButton *BtnCheck, *BtnSave;
    QLabel *LabelCheck;
    QTableWidget *GridColumns;
    QPushButton *BtnAddColumn, *BtnDelColumn;
    QLineEdit *EditTitle, *EditPageFooter, *EditGroupField, *EditGroupCaption, *EditTotals;
    QComboBox *ComboPageSize, *ComboOrientation;
    QDoubleSpinBox *SpinMargin, *SpinPageWidth, *SpinPageHeight;
    QSpinBox *SpinFontSize;
    QPlainTextEdit *MemoHeader, *MemoFooter;
    QDoubleSpinBox *SpinMemo[4], *SpinBar[4]; // left, top, width, height (mm)
    QSpinBox *SpinMemoFont, *SpinSymbology;
    QCheckBox *CheckShowText;

signals:
    void Saved(const QString &path);

private:
    void ShowKind(TReportTemplate::Kind kind);

    TReportEditorContext ctx_;
    QString path_;
    TReportTemplate loaded_;
    QWidget *pageQuery_, *pageColumns_, *pageLayout_, *pageLabel_;
};

// The editor as a modal window on one template file; true when it was saved.
bool EditReportTemplate(QWidget *owner, const QString &path, TReportEditorContext ctx);
