#pragma once

// The label window "Штрих-код": the label template Reports/Barcode_1.rpt with the
// record's text in "Memo1" and its barcode as 13 digits ("%013d") in "BarCode1",
// previewed, printed through the print dialog, its template edited.
//
// Entry point for the data pages: ShowBarcodeLabel (the storage-unit page with
// exes_barcode and exes_short_name, the nomenclature page with details_barcode
// and details_name, the orders page with orders_barcode and "Наряд № " + number).

#include "operations/reports/report_template.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

// DataFolder + "Reports/Barcode_1.rpt".
QString LabelTemplatePath();

class TFBarcode : public QDialog
{
    Q_OBJECT
public:
    TFBarcode(QWidget *owner, long long barcode, const QString &text, QString templatePath = LabelTemplatePath());
    ~TFBarcode() override;

    // The label as built: the template with the two texts set (an empty label
    // when the template cannot be loaded).
    const TReportTemplate &Label() const { return label_; }
    bool TemplateLoaded() const { return loaded_; }

    QPrintPreviewWidget *frxPreview1;
    QPushButton *sBitBtn3; // "Редактирование"
    QPushButton *sBitBtn1; // "Печать"

    void sBitBtn1Click();
    void sBitBtn3Click();
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void BuildLabel();

    QString path_;
    long long barcode_;
    QString text_;
    TReportTemplate label_;
    bool loaded_ = false;
    std::unique_ptr<QPrinter> printer_;
};

extern QPointer<TFBarcode> FBarcode;

// Builds the label of one record, shows the window modally, frees it and clears FBarcode.
void ShowBarcodeLabel(QWidget *owner, long long barcode, const QString &text);
