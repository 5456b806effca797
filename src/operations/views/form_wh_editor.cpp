/*
 * Shows two warehouses one above the other: the upper is edited, the lower is an optional
 * reference loaded from a file. logic_ holds both models, their cursors and the snapshots to
 * display; left_ and right_ are views built on those models. A click or menu request goes to
 * logic_ first, then the snapshot is refreshed and cursors are copied back to the views. Loading a
 * file replaces a model, so its view must be rebuilt before it is used again. right_ is null until
 * a reference has been loaded.
 */
#include "operations/views/form_wh_editor.h"

#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/program_end.h"
#include "base/pictures.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "model/place_text.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>
#include <utility>

// Becomes null by itself when the window is deleted on closing, which is how OpenWhEditor knows to
// build a new one.
QPointer<TFormWhEditor> FormWhEditor;

namespace
{

// The buttons are 4 pixels narrower, 41, which leaves room for the 2-pixel layout margins on both
// sides.
constexpr int kButtonColumn = 45;
const char *const kFilter = "Состояние склада (*.wh)";

QToolButton *Button(QWidget *parent, const char *name, const char *hint, const QPixmap &picture)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setIcon(picture);
    b->setIconSize(picture.size());
    b->setFixedSize(kButtonColumn - 4, 32);
    return b;
}

} // namespace

// Without a given warehouse the editor starts from the global WareHouse.
TFormWhEditor::TFormWhEditor(QWidget *owner, const WAREHOUSE *live)
    : QMainWindow(owner, WindowFlagsFor(owner)), logic_(live ? *live : WareHouse)
{
    setObjectName(QStringLiteral("FormWhEditor"));
    setWindowTitle(QStringLiteral("Редактор склада"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(973, 560);

    QMenu *file = menuBar()->addMenu(QStringLiteral("Файл"));
    mExit = file->addAction(QStringLiteral("Выход"));
    mExit->setObjectName(QStringLiteral("mExit"));
    connect(mExit, &QAction::triggered, this, &TFormWhEditor::mExitClick);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Returns the scroll area and the widget inside it. The area is what FormResize places; the
    // inner widget becomes the parent of the warehouse view and belongs to the area after
    // setWidget.
    auto scrolled = [](QWidget *panel, const char *name) {
        auto *area = new QScrollArea(panel);
        area->setObjectName(QString::fromLatin1(name));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto *view = new QWidget;
        area->setWidget(view);
        return std::pair{area, view};
    };
    std::tie(ScrollView1, PanelView1) = scrolled(Panel1, "ScrollView1");
    std::tie(ScrollView2, PanelView2) = scrolled(Panel2, "ScrollView2");
    PanelBtn1 = new QWidget(Panel1);
    PanelBtn1->setObjectName(QStringLiteral("PanelBtn1"));
    PanelBtn2 = new QWidget(Panel2);
    PanelBtn2->setObjectName(QStringLiteral("PanelBtn2"));

    auto *col1 = new QVBoxLayout(PanelBtn1);
    col1->setContentsMargins(2, 2, 2, 2);
    SpeedButtonOpen1 = Button(PanelBtn1, "SpeedButtonOpen1", "Загрузить склад из файла", OpenFilePicture());
    SpeedButtonSave1 = Button(PanelBtn1, "SpeedButtonSave1", "Сохранить склад в файл", SaveFilePicture());
    SpeedButtonClear = Button(PanelBtn1, "SpeedButtonClear", "Удалить все грузы", ClearPicture());
    SpeedButtonFind = Button(PanelBtn1, "SpeedButtonFind", "Найти  груз ...", FindPicture());
    UpDownCounter = new QSpinBox(PanelBtn1);
    UpDownCounter->setObjectName(QStringLiteral("UpDownCounter"));
    UpDownCounter->setToolTip(QStringLiteral("Количество копируемых грузов"));
    UpDownCounter->setRange(0, 99);
    UpDownCounter->setValue(1);
    // The casts give the list one element type, which the braces need because the buttons and the
    // spin box are different classes.
    for (QWidget *w : {static_cast<QWidget *>(SpeedButtonOpen1), static_cast<QWidget *>(SpeedButtonSave1),
                       static_cast<QWidget *>(SpeedButtonClear), static_cast<QWidget *>(SpeedButtonFind),
                       static_cast<QWidget *>(UpDownCounter)})
        col1->addWidget(w);
    col1->addStretch();
    auto *col2 = new QVBoxLayout(PanelBtn2);
    col2->setContentsMargins(2, 2, 2, 2);
    SpeedButtonOpen2 = Button(PanelBtn2, "SpeedButtonOpen2", "Загрузить склад из файла", OpenFilePicture());
    sSpeedButton2 = Button(PanelBtn2, "sSpeedButton2", "Сохранить склад в файл", SaveFilePicture());
    col2->addWidget(SpeedButtonOpen2);
    col2->addWidget(sSpeedButton2);
    col2->addStretch();

    connect(SpeedButtonOpen1, &QToolButton::clicked, this, &TFormWhEditor::SpeedButtonOpen1Click);
    connect(SpeedButtonSave1, &QToolButton::clicked, this, &TFormWhEditor::SpeedButtonSave1Click);
    connect(SpeedButtonClear, &QToolButton::clicked, this, &TFormWhEditor::SpeedButtonClearClick);
    connect(SpeedButtonFind, &QToolButton::clicked, this, &TFormWhEditor::SpeedButtonFindClick);
    connect(SpeedButtonOpen2, &QToolButton::clicked, this, &TFormWhEditor::SpeedButtonOpen2Click);
    connect(sSpeedButton2, &QToolButton::clicked, this, &TFormWhEditor::sSpeedButton2Click);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);

    // FormCreate
    RestoreFormPosition(this);
    // The order matters: RefreshLeft uses left_ without a test, and the closing FormResize
    // arranges the view only if it exists.
    CreateLeftView();
    RefreshLeft();
    StatusPanel0->setText(QStringLiteral("Текущий склад"));
    FormResize();
}

TFormWhEditor::~TFormWhEditor()
{
    // FormDestroy: the views go before the models they show.
    left_.reset();
    right_.reset();
}

TFormWhEditor *OpenWhEditor(QWidget *owner)
{
    // At most one editor is opened through here; a second call brings the existing window to the
    // front, keeping its unsaved work.
    if (!FormWhEditor)
        FormWhEditor = new TFormWhEditor(owner);
    FormWhEditor->show();
    FormWhEditor->raise();
    FormWhEditor->activateWindow();
    return FormWhEditor;
}

void TFormWhEditor::CreateLeftView()
{
    // The old view is destroyed first. Assignment alone would build the new one while the old
    // still sat on the same panel.
    left_.reset();
    left_ = std::make_unique<TVisualHistory>(PanelView1, logic_.Working());
    left_->SetOnCellClick([this](QWidget *, const WHPOS &pos) { WorkingPress(pos); });
    left_->SetOnCargoEditRequest([this](int code, const WHPOS &pos) { CargoEditRequest(code, pos); });
    left_->SetOnCut([this](const WHPOS &pos) { CutPlace(pos); });
    left_->SetOnPaste([this](const WHPOS &pos) { PastePlace(pos); });
    // CargoEditRequest carries out codes 0 to 2 only, so the menu does not offer marking a problem
    // place.
    left_->HideProblemItem();
    left_->EnablePopup(true);
}

void TFormWhEditor::CreateRightView()
{
    right_.reset();
    if (!logic_.Reference())
        return;
    right_ = std::make_unique<TVisualHistory>(PanelView2, *logic_.Reference());
    // Only clicks are connected on this side: the reference view gets no cut, paste or cargo-edit
    // closures.
    right_->SetOnCellClick([this](QWidget *, const WHPOS &pos) { ReferencePress(pos); });
}

void TFormWhEditor::RefreshLeft()
{
    // The view shows a snapshot, not the live model, so an edit becomes visible only after this
    // call. SetData receives a pointer to the snapshot kept in logic_.
    logic_.RefreshWorkingSnapshot();
    left_->SetData(&logic_.WorkingSnapshot());
}

void TFormWhEditor::RefreshRight()
{
    if (!right_)
        return;
    logic_.RefreshReferenceSnapshot();
    right_->SetData(&logic_.ReferenceSnapshot());
}

// ---- layout and closing

void TFormWhEditor::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFormWhEditor::FormResize()
{
    QWidget *c = centralWidget();
    const int w = c->width(), h = c->height();
    // The lower half takes the odd pixel: a height of 501 gives 250 above and 251 below.
    const int top = h / 2;
    Panel1->setGeometry(0, 0, w, top);
    Panel2->setGeometry(0, top, w, h - top);
    for (auto [panel, view, buttons] : {std::tuple{Panel1, static_cast<QWidget *>(ScrollView1), PanelBtn1},
                                        std::tuple{Panel2, static_cast<QWidget *>(ScrollView2), PanelBtn2}}) {
        // A 973-pixel panel gives the view 928 and the buttons the last 45. In a panel narrower
        // than the column the view's width stops at 0 instead of going negative.
        const int vw = std::max(0, panel->width() - kButtonColumn);
        view->setGeometry(0, 0, vw, panel->height());
        buttons->setGeometry(vw, 0, kButtonColumn, panel->height());
    }
    // The viewport's width is used because it leaves out the vertical scroll bar. It must be read
    // after setGeometry above.
    if (left_)
        left_->Arrange(ScrollView1->viewport()->width());
    if (right_)
        right_->Arrange(ScrollView2->viewport()->width());
    StatusPanel0->setFixedWidth(std::max(0, width() / 2));
}

// True lets the window close. The question is asked only when logic_ reports unsaved work and
// someone can answer it.
bool TFormWhEditor::FormCloseQuery()
{
    // At the program's end nobody may be there to answer.
    if (logic_.Saved() || EndingUnattended())
        return true;
    return ShowOkDialog(this, "Склад не сохранён !\nДействительно закрыть\nредактор?", "Внимание");
}

void TFormWhEditor::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        // Ignoring the event keeps the window open, and its position is then not stored.
        event->ignore();
        return;
    }
    SaveFormPosition(this);
    event->accept();
}

void TFormWhEditor::mExitClick()
{
    // Goes through closeEvent, so the menu asks the same question about unsaved work as the
    // window's close button.
    close();
}

// ---- files

QString TFormWhEditor::AskFile(bool save, bool reference)
{
    // A set ChooseFile replaces both dialogs, and it alone learns which warehouse the path is for.
    // An empty result means cancelled, and the button handlers then do nothing.
    if (ChooseFile)
        return ChooseFile(save, reference);
    const QString filter = QString::fromUtf8(kFilter);
    if (save) {
        QFileDialog d(this, QString(), QString(), filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        // Added when the typed name has no suffix: "store" becomes "store.wh".
        d.setDefaultSuffix(QStringLiteral("wh"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
    }
    QFileDialog d(this, QString(), QString(), filter);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(QStringLiteral("wh"));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front() : QString();
}

void TFormWhEditor::LoadWorkingFile(const QString &path)
{
    const WH_EDITOR::LOAD_RESULT r = logic_.LoadWorking(path.toStdString());
    // On failure the current view and the path in the status bar stay as they were.
    if (!r.ok) {
        ShowErrorBox(this, r.error, "Ошибка");
        return;
    }
    // A load puts a new warehouse in place of the old one: the view is made anew on it.
    CreateLeftView();
    // The new view knows nothing of the old one's state, so data, cursor and arrangement are all
    // given to it again.
    RefreshLeft();
    left_->SetCursor(logic_.WorkingCursor());
    left_->Arrange(ScrollView1->viewport()->width());
    StatusPanel0->setText(path);
}

void TFormWhEditor::LoadReferenceFile(const QString &path)
{
    const WH_EDITOR::LOAD_RESULT r = logic_.LoadReference(path.toStdString());
    if (!r.ok) {
        ShowErrorBox(this, r.error, "Ошибка");
        return;
    }
    CreateRightView(); // on the warehouse the load has just put in place
    RefreshRight();
    // right_ is used without a test here, which relies on a successful load leaving Reference()
    // non-null; otherwise CreateRightView makes no view.
    right_->Arrange(ScrollView2->viewport()->width());
    StatusPanel1->setText(path);
    // Here the cursor goes from the new view into logic_, the opposite direction to
    // LoadWorkingFile.
    logic_.SetReferenceCursor(right_->GetCursor());
}

bool TFormWhEditor::SaveWorkingFile(const QString &path)
{
    std::string error;
    if (!logic_.SaveWorking(path.toStdString(), &error)) {
        ShowErrorBox(this, error, "Ошибка");
        return false;
    }
    return true;
}

bool TFormWhEditor::SaveReferenceFile(const QString &path)
{
    // With nothing loaded this returns false without an error box.
    if (!logic_.Reference())
        return false;
    std::string error;
    if (!logic_.SaveReference(path.toStdString(), &error)) {
        ShowErrorBox(this, error, "Ошибка");
        return false;
    }
    return true;
}

void TFormWhEditor::SpeedButtonOpen1Click()
{
    if (const QString path = AskFile(false, false); !path.isEmpty())
        LoadWorkingFile(path);
}

void TFormWhEditor::SpeedButtonSave1Click()
{
    if (const QString path = AskFile(true, false); !path.isEmpty())
        SaveWorkingFile(path);
}

void TFormWhEditor::SpeedButtonOpen2Click()
{
    if (const QString path = AskFile(false, true); !path.isEmpty())
        LoadReferenceFile(path);
}

void TFormWhEditor::sSpeedButton2Click()
{
    // Tested before the dialog so that the user is not asked for a file name with nothing to save.
    if (!logic_.Reference())
        return;
    if (const QString path = AskFile(true, true); !path.isEmpty())
        SaveReferenceFile(path);
}

// ---- editing

void TFormWhEditor::SpeedButtonClearClick()
{
    logic_.ClearAll();
    RefreshLeft();
}

void TFormWhEditor::SpeedButtonFindClick()
{
    const WHPOS at = logic_.WorkingCursor();
    // The number under the working cursor is offered as the starting text, or 0 when the cursor
    // stands nowhere or on no place.
    const PALETA *p = at.IsNone() ? nullptr : logic_.Working().GetPlace(at);
    std::string text = std::to_string(p ? p->Cargo.Number.Load() : 0);
    const int max = logic_.Working().GetMaxCargoNumber();
    if (!InputText(this, "Номер груза", "Введите номер палеты: (0-нет),1..." + std::to_string(max) + " - груз",
                   text))
        return;
    const int n = AnsiToInt(text);
    // The prompt gives 0 the meaning of no cargo, so zero or less ends the search with both
    // cursors unmoved.
    if (n <= 0)
        return;
    logic_.Find(n);
    // The views do not follow logic_ by themselves; each cursor has to be copied over after the
    // search.
    left_->SetCursor(logic_.WorkingCursor());
    if (right_)
        right_->SetCursor(logic_.ReferenceCursor());
}

void TFormWhEditor::WorkingPress(const WHPOS &pos)
{
    // The spin box gives the number of cargoes to copy, 0 to 99. logic_ decides what the press
    // does, so the data and both cursors are read back from it afterwards.
    logic_.WorkingPress(pos, UpDownCounter->value());
    RefreshLeft();
    left_->SetCursor(logic_.WorkingCursor());
    if (right_)
        right_->SetCursor(logic_.ReferenceCursor());
}

void TFormWhEditor::ReferencePress(const WHPOS &pos)
{
    logic_.SetReferenceCursor(pos);
    if (right_)
        right_->SetCursor(pos);
}

void TFormWhEditor::CutPlace(const WHPOS &pos)
{
    // The snapshot is rebuilt only when logic_ reports success; PastePlace follows the same rule.
    if (logic_.Cut(pos))
        RefreshLeft();
}

void TFormWhEditor::PastePlace(const WHPOS &pos)
{
    if (logic_.Paste(pos))
        RefreshLeft();
}

// Carries out a menu request on one place. The early returns leave the warehouse and the view as
// they are; only a branch that reaches its break gets to the refresh at the end.
void TFormWhEditor::CargoEditRequest(int code, const WHPOS &pos)
{
    WAREHOUSE &w = logic_.Working();
    const PALETA *p = pos.IsNone() ? nullptr : w.GetPlace(pos);
    if (!p)
        return;
    const int current = p->Cargo.Number;
    switch (code) {
    case 0:
        // Removing needs a cargo and adding by code 1 needs an empty place, so a request that does
        // not fit the place ends without a question.
        if (current == 0)
            return;
        if (!ShowOkDialog(this, "Действительно удалить груз №" + std::to_string(current) + " ?", "Внимание"))
            return;
        logic_.RemoveCargo(pos);
        break;
    case 1: {
        if (current != 0)
            return;
        const int n = logic_.ProposedNumber(pos);
        // A proposal of 0 means there is no number to add, as 0 stands for an empty place.
        if (n == 0)
            return;
        if (!ShowOkDialog(this, "Действительно добавить груз №" + std::to_string(n) + " ?", "Внимание"))
            return;
        logic_.AddCargo(pos, n);
        break;
    }
    case 2: {
        if (!ShowOkDialog(this, "Действительно добавить груз?", "Внимание"))
            return;
        int n = 0;
        if (!AskCargoNumber(this, w, current, "Внимание", n))
            return;
        WHPOS found;
        // A number may stand in one place only, so one already in the warehouse is refused and its
        // floor and row are shown. Zero skips the check because it marks no cargo and may be held
        // by many places.
        if (n != 0 && w.FindCargo(n, found)) {
            ShowErrorBox(this, "Такой груз есть на этаже " + FloorText(found) + " в ряду " + RowText(found) + "...",
                         "Проверка");
            return;
        }
        logic_.SetCargoNumber(pos, n);
        break;
    }
    default:
        return;
    }
    RefreshLeft();
}
