/*
 * Lets the operator edit, save and load the two calibration points of a record that the window
 * points to but does not own. The edits are only a draft: ApplyEdits passes them to the record,
 * which checks them, when the window closes or before a file is saved. Loading goes the other way,
 * from the file through a scratch record into the bound one and then back into the edits. The
 * opener supplies the live code, which the arrow buttons copy into a point. File choosers and
 * error messages go through replaceable functions.
 */
#include "control/lt_kalib.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/program_end.h"
#include "base/text_numbers.h"

// A QPointer, so it also becomes null by itself when the window is destroyed together with its
// owner.
QPointer<TLtKalib> LtKalib;

namespace {

const QString kFilter = QStringLiteral("Калибровка дальномера (*.lt)");

// Builds the group for one point and hands its two edits back through the pointer references. The
// box owns the edits and labels, so Qt frees them with the window.
QGroupBox* PointBox(const QString& title, QLineEdit*& pos, QLineEdit*& code, const char* posName,
                    const char* codeName, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    pos = new QLineEdit(box);
    pos->setObjectName(posName);
    code = new QLineEdit(box);
    code->setObjectName(codeName);
    grid->addWidget(new QLabel(QStringLiteral("Расстояние [см]"), box), 0, 0);
    grid->addWidget(pos, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Показания [код]"), box), 1, 0);
    grid->addWidget(code, 1, 1);
    return box;
}

int EditValue(const QLineEdit* edit) { return AnsiToInt(edit->text().toStdString()); }

} // namespace

TLtKalib::TLtKalib(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("LtKalib"));
    setWindowTitle(QStringLiteral("Калибровка лазерного дальномера"));
    // Closing destroys the window, so a pointer to it must not be kept past an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QStringLiteral("Файл"));
    QAction* save = file->addAction(QStringLiteral("Сохранить как..."), this, &TLtKalib::SaveAs);
    save->setObjectName(QStringLiteral("MenuSaveAs"));
    QAction* load = file->addAction(QStringLiteral("Загрузить..."), this, &TLtKalib::Load);
    load->setObjectName(QStringLiteral("MenuLoad"));
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("MenuExit"));
    layout->setMenuBar(menu);

    auto* points = new QHBoxLayout;
    points->addWidget(PointBox(QStringLiteral("Калибровочная точка левая"), editPos1_, editCode1_, "EditPos1",
                               "EditCode1", this));
    points->addWidget(PointBox(QStringLiteral("Калибровочная точка правая"), editPos2_, editCode2_, "EditPos2",
                               "EditCode2", this));
    layout->addLayout(points);

    bevel_ = new QFrame(this);
    bevel_->setObjectName(QStringLiteral("Bevel1"));
    bevel_->setFrameShape(QFrame::StyledPanel);
    auto* live = new QHBoxLayout(bevel_);
    toLeft_ = new QToolButton(bevel_);
    toLeft_->setObjectName(QStringLiteral("SpeedButtonToLeft"));
    toLeft_->setArrowType(Qt::LeftArrow);
    liveCaption_ = new QLabel(QStringLiteral("Показания дальномера [код]:"), bevel_);
    labelValue_ = new QLabel(QStringLiteral("-"), bevel_);
    labelValue_->setObjectName(QStringLiteral("LabelValue"));
    toRight_ = new QToolButton(bevel_);
    toRight_->setObjectName(QStringLiteral("SpeedButtonToRight"));
    toRight_->setArrowType(Qt::RightArrow);
    live->addWidget(toLeft_);
    live->addWidget(liveCaption_);
    live->addWidget(labelValue_);
    live->addWidget(toRight_);
    layout->addWidget(bevel_);
    connect(toLeft_, &QToolButton::clicked, this, &TLtKalib::SpeedButtonToLeftClick);
    connect(toRight_, &QToolButton::clicked, this, &TLtKalib::SpeedButtonToRightClick);

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("BitBtnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);

    // These defaults capture this and are called only from the window's own methods; an opener may
    // replace them after construction.
    chooseSaveFile = [this] {
        // A dialog object rather than the static call, because the default suffix has to be set on
        // it. A cancelled dialog gives an empty name, which SaveAs takes as no choice.
        QFileDialog d(this, QString(), QString(), kFilter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("lt"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    chooseLoadFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), kFilter); };
    reportError = [this](const QString& text) { ShowErrorBox(this, text, "Ошибка"); };
}

TLtKalib::~TLtKalib()
{
    if (LtKalib == this)
        LtKalib = nullptr;
}

// Text typed earlier is overwritten by the record's points. With null the edits keep their text,
// and ApplyEdits then has nothing to write to.
void TLtKalib::SetCalibration(LT_CALIB* record)
{
    record_ = record;
    ShowRecord();
}

void TLtKalib::ShowRecord()
{
    if (record_ == nullptr)
        return;
    editPos1_->setText(QString::number(record_->LtPos1));
    editCode1_->setText(QString::number(record_->LtCode1));
    editPos2_->setText(QString::number(record_->LtPos2));
    editCode2_->setText(QString::number(record_->LtCode2));
}

void TLtKalib::HideLiveReading()
{
    bevel_->hide();
    liveCaption_->hide();
    labelValue_->hide();
    toLeft_->hide();
    toRight_->hide();
}

void TLtKalib::SetLiveReading(int code) { labelValue_->setText(QString::number(code)); }
void TLtKalib::SetNoLiveReading() { labelValue_->setText(QStringLiteral("-")); }

// The label is the only place the live code is kept, so the arrow buttons take just what the
// operator sees at that moment.
int TLtKalib::LiveValue() const { return AnsiToInt(labelValue_->text().toStdString()); }

// Fills only the edit; the record changes later, in ApplyEdits. A reading below 100 leaves the
// edit as it was.
void TLtKalib::SpeedButtonToLeftClick()
{
    int v = LiveValue();
    if (v >= 100)
        editCode1_->setText(QString::number(v));
}

void TLtKalib::SpeedButtonToRightClick()
{
    int v = LiveValue();
    if (v >= 100)
        editCode2_->setText(QString::number(v));
}

bool TLtKalib::ApplyEdits()
{
    // Without a record there is nothing to refuse, and the window can close.
    if (record_ == nullptr)
        return true;
    // The arguments go code first, then position, the reverse of the order on screen.
    if (record_->SetCalibrationValues(EditValue(editCode1_), EditValue(editPos1_), EditValue(editCode2_),
                                      EditValue(editPos2_)))
        return true;
    reportError(QStringLiteral("Калибровка не принята: коды и расстояния двух точек должны быть "
                               "разными, коды не равны 0, значения от 0 до 65535."));
    return false;
}

void TLtKalib::closeEvent(QCloseEvent* event)
{
    // Points it cannot take keep the window open, unless the program ends with nobody
    // to answer: then they are dropped and the calibration in force stays.
    if (!ApplyEdits() && !EndingUnattended()) {
        event->ignore();
        return;
    }
    // Cleared now because Qt deletes a closed window later, from the event loop; until then the
    // global would still lead to a window that is closing.
    if (LtKalib == this)
        LtKalib = nullptr;
    event->accept();
}

// A window that was hidden stays hidden.
void TLtKalib::SetStayOnTop(bool on)
{
    // Changing the flags hides a shown window; show it again.
    bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        show();
}

void TLtKalib::SaveAs()
{
    // The flag is down while the chooser is open, so this window does not lie over it.
    SetStayOnTop(false);
    QString name = chooseSaveFile();
    SetStayOnTop(true);
    // The edits are applied only after a name is chosen, so cancelling leaves the record alone.
    // Once applied, the points are in force in the record even if writing the file then fails.
    if (name.isEmpty() || record_ == nullptr || !ApplyEdits())
        return;
    // A new object on the file, written through a temporary file: the old file stays
    // until its replacement is complete.
    TFastIniFile file(name.toStdString(), true);
    // The section is fixed, whichever rangefinder the record belongs to, so a file saved for one
    // can be loaded for another.
    record_->Save(file, "Lt");
    if (!file.Save())
        reportError(QStringLiteral("Не удалось записать файл ") + name);
}

void TLtKalib::Load()
{
    SetStayOnTop(false);
    QString name = chooseLoadFile();
    SetStayOnTop(true);
    if (name.isEmpty() || record_ == nullptr)
        return;
    TFastIniFile file(name.toStdString());
    LT_CALIB loaded;
    // Starts from the points in force, which Load passes as the defaults for the file's keys.
    loaded.CopyCalibration(*record_);
    loaded.Load(file, "Lt");
    // The bound record changes only here, in one step: after a failed read or a refused pair it
    // keeps its points, and the edits keep their text.
    if (file.LoadFailed() || !record_->SetCalibrationValues(loaded.LtCode1, loaded.LtPos1, loaded.LtCode2,
                                                             loaded.LtPos2)) {
        reportError(QStringLiteral("Файл калибровки не принят: ") + name);
        return;
    }
    // The edits must follow the record, or closing the window would write the old points back over
    // the loaded ones.
    ShowRecord();
}
