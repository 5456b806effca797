/*
 * Previews one record's label in a modal window, prints it, and lets its template be edited.
 * ShowBarcodeLabel builds the window, whose constructor ends in BuildLabel; that loads the
 * template, puts in the two texts and asks the preview to repaint. The preview and the print
 * button both draw label_ through PrintLabel, so they work from the same data. BuildLabel runs
 * again after an accepted edit, and nothing else changes label_.
 */
#include "operations/form_barcode.h"

#include "base/data_folder.h"
#include "base/message_box.h"
#include "base/prompt.h"
#include "base/serial_log.h"
#include "base/window_placement.h"
#include "operations/reports/report_editor.h"
#include "operations/reports/report_print.h"
#include "operations/reports/report_render.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFBarcode> FBarcode;

QString LabelTemplatePath()
{
    return QString::fromStdString(DataFolder) + "Reports/Barcode_1.rpt";
}

TFBarcode::TFBarcode(QWidget *owner, long long barcode, const QString &text, QString templatePath)
    : QDialog(owner, Qt::Tool), path_(std::move(templatePath)), barcode_(barcode), text_(text),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName("FBarcode");
    setWindowTitle(QString::fromUtf8("Штрих-код"));
    setSizeGripEnabled(true);
    auto *l = new QVBoxLayout(this);
    frxPreview1 = new QPrintPreviewWidget(printer_.get(), this);
    frxPreview1->setObjectName("frxPreview1");
    l->addWidget(frxPreview1, 1);
    auto *bottom = new QHBoxLayout;
    sBitBtn3 = new QPushButton(QString::fromUtf8("Редактирование"), this);
    sBitBtn3->setObjectName("sBitBtn3");
    sBitBtn1 = new QPushButton(QString::fromUtf8("Печать"), this);
    sBitBtn1->setObjectName("sBitBtn1");
    bottom->addWidget(sBitBtn3);
    bottom->addStretch(1);
    bottom->addWidget(sBitBtn1);
    l->addLayout(bottom);
    connect(sBitBtn1, &QPushButton::clicked, this, &TFBarcode::sBitBtn1Click);
    connect(sBitBtn3, &QPushButton::clicked, this, &TFBarcode::sBitBtn3Click);
    // label_ is read at each repaint, so BuildLabel has to fill it before it calls updatePreview.
    connect(frxPreview1, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *p) { PrintLabel(p, label_); });
    resize(520, 420);
    RestoreFormPosition(this);
    FBarcode = this;
    BuildLabel();
}

TFBarcode::~TFBarcode()
{
    if (FBarcode == this)
        FBarcode = nullptr;
}

void TFBarcode::BuildLabel()
{
    loaded_ = label_.Load(path_);
    if (!loaded_) {
        // No template gives an empty label, as the template would have to say otherwise.
        label_ = TReportTemplate{};
        label_.TemplateKind = TReportTemplate::Kind::Label;
        label_.PageSize = "Custom";
        label_.PageWidth = 58;
        label_.PageHeight = 40;
    } else {
        label_.Memo1.Text = text_;
        // Zeros pad the number on the left to 13 digits: 4601 becomes 0000000004601.
        label_.BarCode1.Text = QString::asprintf("%013lld", barcode_);
    }
    printer_->setPageLayout(LabelPageLayout(label_));
    frxPreview1->setStyleSheet(QString());
    frxPreview1->updatePreview();
}

void TFBarcode::sBitBtn1Click()
{
    // Printing uses a printer of its own, so choices made in the print dialog leave the preview's
    // printer_ as it was.
    QPrinter printer(QPrinter::HighResolution);
    // The label is printed on the template's own page.
    if (RunPrintDialogOnPage(this, printer, LabelPageLayout(label_))) {
        QString error;
        const auto paint = [this](QPagedPaintDevice *device) { return PrintLabel(device, label_) ? 1 : 0; };
        // paint reports one page or none, and a total of zero or less counts as a failure: it is
        // logged when there is a SerialLog, and shown in a box.
        if (PrintPages(printer, label_.Title, paint, &error) <= 0) {
            if (SerialLog)
                SerialLog->Write("\nLABEL: " + error.toStdString());
            ShowErrorBox(this, error.toStdString(), "Ошибка");
        }
    }
    // The window closes after a cancelled dialog or a failed print too.
    accept();
}

void TFBarcode::sBitBtn3Click()
{
    if (EditReportTemplate(this, path_, TReportEditorContext{}))
        BuildLabel();
}

void TFBarcode::done(int result)
{
    // accept and reject both end here, so the position is saved whichever way the window closes.
    SaveFormPosition(this);
    QDialog::done(result);
}

void TFBarcode::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowBarcodeLabel(QWidget *owner, long long barcode, const QString &text)
{
    auto form = std::make_unique<TFBarcode>(owner, barcode, text);
    ExecModal(*form);
    form.reset();
    FBarcode = nullptr;
}
