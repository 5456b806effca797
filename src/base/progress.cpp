/*
 * Holds the modeless tool windows that show readings and the progress of long jobs. They share a
 * base that deletes a window when it closes and can swallow Escape, and each constructor stores
 * its window in a global QPointer that turns null on deletion. The job windows do no work
 * themselves: the running job pushes texts and positions into them, and a timer blinks a frame
 * around the button once the job has ended. In the progress windows the button first only raises
 * Break, which the job has to look at, and closes the window after SetFinished.
 */
#include "base/progress.h"

#include "base/pictures.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

// Each points to the window of its type created last and turns null by itself when that window is
// deleted, so it has to be tested before every use.
QPointer<TFormQ> FormQ;
QPointer<TFormVersion> FormVersion;
QPointer<TFormResetCounter> FormResetCounter;
QPointer<TFormToAdam> FormToAdam;
QPointer<TFormProgress> FormProgress;
QPointer<TFormProgressUpdate> FormProgressUpdate;

namespace
{

QFont PixelFont(int px, bool bold = false)
{
    QFont f("Tahoma");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QString ColourSheet(const QColor &c)
{
    return QString("color: %1;").arg(c.name());
}

// A rounded frame 6 px around the button; its border is shown or hidden to blink.
QFrame *MakeButtonFrame(QWidget *parent, const char *name, QPushButton *button)
{
    // ShowFrame builds its style selector from this object name, so each frame needs one. The
    // layout also makes the frame the button's parent; windows must therefore place the frame, not
    // the button, in their own layout.
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    auto *l = new QHBoxLayout(frame);
    l->setContentsMargins(6, 6, 6, 6);
    l->addWidget(button);
    return frame;
}

void ShowFrame(QFrame *frame, const QColor &colour, bool on)
{
    // The hidden state keeps a transparent border of the same 3 pixels, so the button does not
    // move while the frame blinks. The selector limits the border to the named frame; Shape1, for
    // instance, becomes "QFrame#Shape1".
    frame->setStyleSheet(QString("QFrame#%1 { border: 3px solid %2; border-radius: 8px; }")
                             .arg(frame->objectName(), on ? colour.name() : QString("transparent")));
    frame->setProperty("shown", on);
}

QPushButton *CloseButton(QWidget *parent, const char *name = "ButtonClose")
{
    auto *b = new QPushButton("Закрыть", parent);
    b->setObjectName(name);
    return b;
}

} // namespace

TToolWindow::TToolWindow(QWidget *owner) : QDialog(owner)
{
    // Closing destroys the window, so it must be created with new, and plain pointers to it or its
    // controls are invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

void TToolWindow::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject on Escape and so delete the window. Where escapeCloses_ is off the key
    // is accepted here and goes no further.
    if (event->key() == Qt::Key_Escape && !escapeCloses_) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- TFormQ

TFormQ::TFormQ(QWidget *owner) : TToolWindow(owner)
{
    setObjectName("FormQ");
    FormQ = this;
    setWindowTitle("Качество связи");
    Panel2 = new QLabel("0 %", this);
    Panel2->setObjectName("Panel2");
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setFont(PixelFont(43, true));
    Panel2->setStyleSheet("color: white; background-color: gray;");
    Panel2->setMinimumHeight(70);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    // The slider clamps whatever SetInterval passes: 20 becomes 50 and 5000 becomes 1000. The
    // steps of 50 hold for keys and page clicks, while dragging or SetInterval can give values in
    // between.
    TrackBar1->setRange(50, 1000);
    TrackBar1->setTickInterval(50);
    TrackBar1->setSingleStep(50);
    TrackBar1->setPageStep(50);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    ButtonClose = CloseButton(this);
    ButtonClose->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel2);
    layout->addWidget(TrackBar1);
    layout->addWidget(Label1);
    layout->addWidget(ButtonClose, 0, Qt::AlignHCenter);
    connect(TrackBar1, &QSlider::valueChanged, this, &TFormQ::TrackBar1Change);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
    TrackBar1->setValue(50);
    // setRange has already moved the slider from 0 to 50, before the signal was connected, so
    // setValue(50) changes nothing and emits nothing. This direct call gives the label its first
    // text.
    TrackBar1Change(50);
}

void TFormQ::SetQuality(int percent)
{
    Panel2->setText(QString::number(percent) + " %");
}

void TFormQ::SetInterval(int ms)
{
    // A changed value emits valueChanged, which refreshes the label through TrackBar1Change.
    TrackBar1->setValue(ms);
}

int TFormQ::GetInterval() const
{
    return TrackBar1->value();
}

void TFormQ::TrackBar1Change(int position)
{
    Label1->setText(QString::number(position) + " мс");
}

// ---------------------------------------------------------------- TFormVersion

TFormVersion::TFormVersion(QWidget *owner) : TToolWindow(owner)
{
    setObjectName("FormVersion");
    FormVersion = this;
    setWindowTitle("Версия ПО ");
    Label1 = new QLabel("---", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(PixelFont(43));
    ButtonClose = CloseButton(this);
    // As the default button it is also pressed by Enter, which closes the window.
    ButtonClose->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 1);
    layout->addWidget(ButtonClose, 0, Qt::AlignHCenter);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
}

// ---------------------------------------------------------------- TFormResetCounter

TFormResetCounter::TFormResetCounter(QWidget *owner) : TToolWindow(owner)
{
    setObjectName("FormResetCounter");
    FormResetCounter = this;
    setWindowTitle("Количество перезапусков");
    sLabel1 = new QLabel("---", this);
    sLabel1->setObjectName("sLabel1");
    sLabel1->setAlignment(Qt::AlignCenter);
    sLabel1->setFont(PixelFont(43));
    ButtonClose = CloseButton(this);
    ButtonClose->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sLabel1, 1);
    layout->addWidget(ButtonClose, 0, Qt::AlignHCenter);
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);
}

// ---------------------------------------------------------------- TFormToAdam

TFormToAdam::TFormToAdam(QWidget *owner) : TToolWindow(owner)
{
    setObjectName("FormToAdam");
    FormToAdam = this;
    // A stray Escape must not close the window while settings are being written.
    escapeCloses_ = false;
    setWindowTitle("Запись настроек");
    resize(520, 300);
    LabelInfo = new QLabel("Запись флагов", this);
    LabelInfo->setObjectName("LabelInfo");
    LabelInfo->setFont(PixelFont(21, true));
    auto *step1 = new QLabel("1. Очистка памяти настроек ....", this);
    step1->setObjectName("LabelStep1");
    LabelClearFlash = new QLabel("Состояние:  выполняется", this);
    LabelClearFlash->setObjectName("LabelClearFlash");
    auto *step2 = new QLabel("2. Запись настроек ...", this);
    step2->setObjectName("LabelStep2");
    LabelState = new QLabel("Состояние:  ожидание", this);
    LabelState->setObjectName("LabelState");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    // The bar stays hidden until SetProgress gets a position of zero or more.
    ProgressBar1->hide();
    // The device written: the lift's drive, the gripper or the carrier.
    auto picture = [this](const char *name, DeviceKind kind) {
        auto *l = new QLabel(this);
        l->setObjectName(name);
        l->setPixmap(DevicePicture(kind, QSize(48, 48)));
        l->hide();
        return l;
    };
    ImageDrive = picture("ImageDrive", DeviceKind::Lift);
    ImageZahvat = picture("ImageZahvat", DeviceKind::Gripper);
    ImageNositel = picture("ImageNositel", DeviceKind::Carrier);
    ButtonClose = new QPushButton("Прервать", this);
    ButtonClose->setObjectName("ButtonClose");
    ShapeEnd = MakeButtonFrame(this, "ShapeEnd", ButtonClose);
    // The frame stands steadily from the start; Timer1Timer makes it blink only at the end.
    ShowFrame(ShapeEnd, QColor(0, 128, 0), true);

    auto *pictures = new QHBoxLayout;
    pictures->addWidget(ImageDrive);
    pictures->addWidget(ImageZahvat);
    pictures->addWidget(ImageNositel);
    pictures->addWidget(LabelInfo, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pictures);
    layout->addWidget(step1);
    layout->addWidget(LabelClearFlash);
    layout->addWidget(step2);
    layout->addWidget(LabelState);
    layout->addWidget(ProgressBar1);
    layout->addWidget(ShapeEnd, 0, Qt::AlignHCenter);
    // Unlike the progress windows below, this button closes at once, whatever its caption says,
    // and FormToAdam then turns null.
    connect(ButtonClose, &QPushButton::clicked, this, &QWidget::close);

    Timer1 = new QTimer(this);
    // The frame changes every half second, so a full blink takes one second.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFormToAdam::Timer1Timer);
    Timer1->start();
}

void TFormToAdam::SetClearFlashText(const QString &text)
{
    LabelClearFlash->setText(text);
}
void TFormToAdam::SetClearFlashColor(const QColor &colour)
{
    LabelClearFlash->setStyleSheet(ColourSheet(colour));
}
void TFormToAdam::SetStateText(const QString &text)
{
    LabelState->setText(text);
}
void TFormToAdam::SetStateColor(const QColor &colour)
{
    LabelState->setStyleSheet(ColourSheet(colour));
}
void TFormToAdam::SetButtonCaption(const QString &text)
{
    ButtonClose->setText(text);
}

// A negative position hides the bar but leaves its value and maximum as they were, and Timer1Timer
// goes on judging by them.
void TFormToAdam::SetProgress(int position, int maximum)
{
    if (position < 0) {
        ProgressBar1->hide();
        return;
    }
    // The maximum has to come first, because QProgressBar ignores a value outside its range: with
    // the default maximum of 100, position 150 of 200 would be lost.
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(position);
    ProgressBar1->show();
    // Paints at once, so the bar moves even while the caller is busy and does not return to the
    // event loop.
    ProgressBar1->repaint();
}

bool TFormToAdam::FrameShown() const
{
    return frameOn_;
}

// The test for a maximum above zero keeps a bar at 0 of 0 from counting as finished. When a new
// run moves the bar off its maximum, the next tick makes the frame steady again.
void TFormToAdam::Timer1Timer()
{
    // The job has ended once the bar stands at its maximum: the frame blinks.
    if (ProgressBar1->value() == ProgressBar1->maximum() && ProgressBar1->maximum() > 0)
        frameOn_ = !frameOn_;
    else
        frameOn_ = true;
    ShowFrame(ShapeEnd, QColor(0, 128, 0), frameOn_);
}

// ---------------------------------------------------------------- progress with break

TFormProgressBase::TFormProgressBase(QWidget *owner) : TToolWindow(owner)
{
    // The base creates the bar, the framed button and the timer but no layout; each derived
    // constructor builds one and places ProgressBar1 and ButtonArea() in it.
    escapeCloses_ = false;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ButtonBreak = new QPushButton("Прервать", this);
    ButtonBreak->setObjectName("ButtonBreak");
    Shape1 = MakeButtonFrame(this, "Shape1", ButtonBreak);
    ShowFrame(Shape1, QColor(0, 255, 0), false);
    connect(ButtonBreak, &QPushButton::clicked, this, &TFormProgressBase::ButtonBreakClick);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFormProgressBase::Timer1Timer);
    Timer1->start();
}

// Gives out the frame rather than the button, since putting the button itself into a window's
// layout would pull it out of its frame.
QFrame *TFormProgressBase::ButtonArea()
{
    return Shape1;
}

// Changes what the button does, from asking for a break to closing, and lets the frame blink from
// the next tick, up to half a second later.
void TFormProgressBase::SetFinished()
{
    Finished = true;
    ButtonBreak->setText("Закрыть");
}

bool TFormProgressBase::FrameShown() const
{
    return frameOn_;
}

// Before the end a click only leaves a request and the window stays open. The job has to read
// Break, and events must be processed while it runs, or the click never gets here.
void TFormProgressBase::ButtonBreakClick()
{
    if (Finished)
        close();
    else
        Break = true;
}

void TFormProgressBase::Timer1Timer()
{
    // While the job runs the frame is hidden, the reverse of TFormToAdam, where it is steady;
    // after SetFinished it toggles on every tick.
    frameOn_ = Finished ? !frameOn_ : false;
    ShowFrame(Shape1, QColor(0, 255, 0), frameOn_);
}

TFormProgress::TFormProgress(QWidget *owner) : TFormProgressBase(owner)
{
    setObjectName("FormProgress");
    FormProgress = this;
    resize(460, 200);
    Label1 = new QLabel("---", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("---", this);
    Label2->setObjectName("Label2");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    // No range is set here, so the bar counts from 0 to 100 unless it is given another one.
    layout->addWidget(ProgressBar1);
    layout->addWidget(ButtonArea(), 0, Qt::AlignHCenter);
}

TFormProgressUpdate::TFormProgressUpdate(QWidget *owner) : TFormProgressBase(owner)
{
    setObjectName("FormProgressUpdate");
    FormProgressUpdate = this;
    setWindowTitle("Обновление программного обеспечения");
    resize(520, 200);
    Label1 = new QLabel("---", this);
    Label1->setObjectName("Label1");
    LabelProc = new QLabel("0 %", this);
    LabelProc->setObjectName("LabelProc");
    // Matches the percentages SetProgress receives. A value outside 0 to 100 would leave the bar
    // where it is, while the label would still show the number.
    ProgressBar1->setRange(0, 100);
    auto *row = new QHBoxLayout;
    row->addWidget(ProgressBar1, 1);
    row->addWidget(LabelProc);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(row);
    layout->addWidget(ButtonArea(), 0, Qt::AlignHCenter);
}

// Reports progress and picks up the user's wish in one call: true means that a break was asked for
// and the caller should stop. The window does not stop anything by itself.
bool TFormProgressUpdate::SetProgress(int percent)
{
    ProgressBar1->setValue(percent);
    LabelProc->setText(QString::number(percent) + " %");
    return Break;
}
