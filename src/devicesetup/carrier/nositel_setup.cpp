/*
 * Runs the carrier set-up window, where stop flags and motion profiles are placed against a
 * picture of the warehouse and a ruler. The constructor builds menus and panels and queues
 * LoadFlags, which fills NProfiles and then NFlags from the settings. Flags refer to profiles by
 * name; ArrangeFlags recolours and places the flag frames and fits the scroll range, while
 * ShowMissingFlagCount compares the flags with the stops the warehouse needs. The closing_ mark
 * guards the way out: done() saves before the window closes, and the layout methods do nothing
 * once it is set.
 */
#include "devicesetup/carrier/nositel_setup.h"

#include "base/data_folder.h"
#include "base/fit_text.h"
#include "base/ini_file.h"
#include "base/message_box.h"
#include "base/ok_dialog.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "base/text_numbers.h"
#include "base/window_placement.h"
#include "control/car_thread.h"
#include "control/lt_kalib.h"
#include "devicesetup/carrier/nflag_dialogs.h"
#include "devicesetup/carrier/nos_table.h"
#include "devicesetup/carrier/nosit_sensors.h"
#include "devicesetup/carrier/nositel_rules.h"
#include "devicesetup/carrier/nu_editor.h"
#include "devicesetup/motor_commands.h"
#include "devicesetup/key_preview.h"
#include "model/warehouse.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// A QPointer, so it turns null by itself when the window is destroyed.
QPointer<TNositelSetup> NositelSetup;
// Static, so the next window opened in the same run still proposes a position and profile from the
// last dialog. EditOrCreateFlag checks the index before use, as the number of profiles may have
// changed.
int TNositelSetup::LastFlagPos = 0;
int TNositelSetup::LastProfileIndex = 0;

namespace
{
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Cuts towards zero, as the zone rules do, so the painted zones match the checked ones: 12.9 gives
// 12.
int Trunc(double v)
{
    return static_cast<int>(std::trunc(v));
}

// The flags panel is at least as high as the warehouse picture, the flags' first line, the
// ruler and the rangefinder's reading need.
constexpr int PanelMainHeight = 330;
} // namespace

// Draws the ruler at one pixel per centimetre. With a current flag and its profile, the upper half
// shows the Left zones and the lower half the Right ones. Either pointer may be null, which leaves
// the plain scale.
void PaintFlagRuler(QPainter &p, int w, int h, const TFrameNFlag *current, const MOTION_PROFILE *profile)
{
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, w - 1, h - 1);
    if (current != nullptr && profile != nullptr) {
        const int pos = current->Pos;
        const QColor yellow(255, 255, 159), green(179, 255, 179);
        p.setPen(Qt::gray);
        auto fill = [&p](int x1, int x2, int y1, int y2, const QColor &c) {
            // x2 is exclusive and an empty or reversed stretch draws nothing. The size is one less
            // than the stretch because the one-pixel outline adds a pixel.
            if (x2 <= x1)
                return;
            p.setBrush(c);
            p.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
        };
        const int half = h / 2;
        // For pos 500, Temp 100, Slow 20 and Stop -5, yellow covers 520..600 and green 495..520.
        // Green is drawn second and so takes the shared pixel at 520.
        fill(Trunc(pos + profile->Left.Slow.Pos), Trunc(pos + profile->Left.Temp.Pos) + 1, 1, half + 1,
             yellow);
        fill(Trunc(pos + profile->Left.Stop.Pos), Trunc(pos + profile->Left.Slow.Pos) + 1, 1, half + 1,
             green);
        // The right half mirrors this by subtracting: with the same values yellow covers 400..480
        // and green 480..505.
        fill(Trunc(pos - profile->Right.Temp.Pos), Trunc(pos - profile->Right.Slow.Pos) + 1, half, h, yellow);
        fill(Trunc(pos - profile->Right.Slow.Pos), Trunc(pos - profile->Right.Stop.Pos) + 1, half, h, green);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The scale is drawn after the zones so that they don't hide it. Hundreds get a full line and
    // a number, fifties a tick of 8 pixels, other tens one of 3.
    for (int x = 0; x < w; x += 10) {
        if (x % 100 == 0) {
            p.drawLine(x, 0, x, h);
            p.drawText(x + 2, 6 + p.fontMetrics().ascent(), QString::number(x));
        } else if (x % 50 == 0) {
            p.drawLine(x, 0, x, 8);
        } else {
            p.drawLine(x, 0, x, 3);
        }
    }
}

// Hands out a plain pointer; ownership stays with CarThread, and the result may be null.
TCarThread *ProgramCarThread()
{
    return CarThread.get();
}

// A null thread is allowed: the window then works on flags and settings without a carrier, and the
// drive's commands count as posted. The drive's function reads Car at the time of each call, so it
// must not outlive the window.
TNositelSetup::TNositelSetup(QWidget *owner, WAREHOUSE &warehouse, TCarThread *thread)
    : QDialog(owner), Warehouse(warehouse),
      // The carrier's inverter answers at drive address 1.
      Drive(1, [this](const std::string &hex) { return Car == nullptr || PostCarrierMotorCommand(*Car, hex); }),
      Car(thread)
{
    setObjectName("NositelSetup");
    setWindowTitle(U("Настройка носителя"));
    setProperty("helpContext", 350);
    resize(1146, 612);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    root->setMenuBar(MainMenu1);
    QMenu *file = MainMenu1->addMenu(U("&Файл"));
    mLt3Calib = file->addAction(U("&Калибровка дальномера..."), this, [this] { OpenCalibration(true); });
    mLt3Calib->setShortcut(Qt::Key_F5);
    mCreateAll = file->addAction(U("&Создать все флаги..."), this, [this] { CreateAllFlags(); });
    mDeleteAll = file->addAction(U("&Удалить все флаги"), this, [this] { DeleteAllFlags(); });
    mCreateProfile = file->addAction(U("Создать &профиль движения"), this, [this] { CreateProfile(); });
    pmCreateFlag =
        file->addAction(U("Создать флаг &остановки..."), this, [this] { EditOrCreateFlag(nullptr, -1); });
    file->addAction(U("Дополнительные настройки носителя..."), this, [this] { OpenExtraSettings(); });
    QMenu *mFile = file->addMenu(U("&Файл"));
    mExport = mFile->addAction(U("Экспорт флагов в файл..."), this, [this] { mExportClick(); });
    mImport = mFile->addAction(U("Импорт флагов из файла..."), this, [this] { mImportClick(); });
    QMenu *mBase = file->addMenu(U("&База данных"));
    mExportBD =
        mBase->addAction(U("Экспорт флагов в базу данных..."), this, [this] { ExportToDatabase(true); });
    mImportBD = mBase->addAction(U("Импорт флагов из базы данных..."), this, [this] { mImportBDClick(); });
    file->addAction(U("Выход"), this, &QDialog::reject);
    QMenu *view = MainMenu1->addMenu(U("&Вид"));
    view->addAction(U("Окно \"Датчики\"..."), this,
                    [this] {
                        if (FormNosInputs.isNull())
                            FormNosInputs = new TFormNosInputs(this);
                        FormNosInputs->show();
                    })
        ->setShortcut(Qt::Key_F6);
    mQ = view->addAction(U("Окно \"Качество связи\"..."), this, [this] {
        // Created on first use and shown again afterwards; the polling interval is set at
        // creation.
        if (FormQ.isNull()) {
            FormQ = new TFormQ(this);
            FormQ->SetInterval(PollInterval);
        }
        FormQ->show();
    });
    mQ->setShortcut(Qt::Key_F7);
    auto openVelocity = [this] {
        // OpenVelocity is supplied from outside; when it is unset the menu item does nothing.
        if (OpenVelocity)
            OpenVelocity(*this);
    };
    view->addAction(U("Окно \"Скорость\"..."), this, openVelocity)->setShortcut(Qt::Key_F8);
    mResetCount = view->addAction(U("Количество перезапусков контроллера..."), this, [this] {
        if (FormResetCounter.isNull())
            FormResetCounter = new TFormResetCounter(this);
        FormResetCounter->setWindowTitle(U("Количество перезапусков носителя"));
        FormResetCounter->show();
        // The window is shown first and the request follows, so without a carrier it still opens,
        // just with nothing asked for.
        if (Car != nullptr)
            Car->RunCommand(11);
    });
    mResetCount->setShortcut(Qt::Key_F9);
    pmVersion = view->addAction(U("Версия ПО контроллера..."), this, [this] {
        if (FormVersion.isNull())
            FormVersion = new TFormVersion(this);
        FormVersion->setWindowTitle(U("Версия ПО носителя..."));
        FormVersion->show();
        if (Car != nullptr)
            Car->RunCommand(12);
    });
    pmVersion->setShortcut(Qt::Key_F10);
    view->addAction(U("Таблица флагов..."), this, [this] { ShowFlagsTable(); })->setShortcut(Qt::Key_F11);

    PanelProfiles = new QWidget(this);
    PanelProfiles->setObjectName("PanelProfiles");
    PanelProfiles->setFixedHeight(69);
    PanelProfiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *newProfile = new QAction(U("Создать &профиль движения"), PanelProfiles);
    connect(newProfile, &QAction::triggered, this, [this] { CreateProfile(); });
    PanelProfiles->addAction(newProfile);
    root->addWidget(PanelProfiles);

    ScrollMain = new QScrollArea(this);
    ScrollMain->setWidgetResizable(true);
    PanelMain = new QWidget;
    PanelMain->setObjectName("PanelMain");
    PanelMain->setMinimumHeight(PanelMainHeight);
    ScrollMain->setWidget(PanelMain);
    root->addWidget(ScrollMain, 1);

    PaintBoxWh = new TPaintBox(PanelMain);
    PaintBoxWh->setObjectName("PaintBoxWh");
    // The picture starts at 1 and the ruler at 51. The 50 pixels that PaintWarehouse adds to its x
    // values make up the difference, so a row stands above its own ruler mark. Change these
    // numbers together.
    PaintBoxWh->setGeometry(1, 16, 4000, 73);
    PaintBoxWh->OnPaint = [this](QPainter &p) { PaintWarehouse(p); };
    PaintBox1 = new TPaintBox(PanelMain);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->setGeometry(51, 160, 4000, 21);
    PaintBox1->OnPaint = [this](QPainter &p) { PaintRuler(p); };
    PaintBox1->OnMouseDown = [this](QMouseEvent *e) {
        // The ruler's own x is the position in centimetres, so the click is passed on unconverted
        // as the proposed position.
        EditOrCreateFlag(nullptr, static_cast<int>(e->position().x()));
    };
    LabelLaserPos = new QLabel(U("---"), PanelMain);
    LabelLaserPos->setObjectName("LabelLaserPos");
    // As wide as the longest reading of a rack ("9999 см"), in the label's own font.
    LabelLaserPos->setGeometry(
        2, 219, std::max(48, LabelLaserPos->fontMetrics().horizontalAdvance(U(" 9999 см")) + 4), 17);
    LabelLaserPos->setToolTip(U("Показания лазерного дальномера"));
    StaticTexTO = new QLabel(PanelMain);
    StaticTexTO->setObjectName("StaticTexTO");
    StaticTexTO->setFrameShape(QFrame::Box);
    StaticTexTO->setToolTip(
        U("Расстояние от датчика точной остановки\rдо отражателя лазерного дальномера..."));
    StaticTexTO->hide();
    // A QLabel has no click signal; presses on it are caught in eventFilter, which snaps the
    // nearby flags.
    StaticTexTO->installEventFilter(this);

    PopupMenuMain = new QMenu(this);
    pmFlags = PopupMenuMain->addMenu(U("Текущий флаг"));
    pmCurFlagToLtPos = PopupMenuMain->addAction(U("Переместить текущий флаг в положение дальномера"), this,
                                                [this] { MoveCurrentFlagToExactStop(); });
    pmEditCurFlag = PopupMenuMain->addAction(U("Изменить текущий флаг..."), this, [this] {
        if (TFrameNFlag *f = NFlags.GetSelected())
            EditFlag(f);
    });
    PopupMenuMain->addAction(U("Таблица флагов...    F11"), this, [this] { ShowFlagsTable(); });
    PanelMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelMain, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The items are enabled at the moment of opening, since the selection and the exact-stop
        // label change while the menu is closed.
        pmEditCurFlag->setEnabled(NFlags.GetSelected() != nullptr);
        pmCurFlagToLtPos->setEnabled(NFlags.GetSelected() != nullptr && StaticTexTO->isVisible());
        PopupMenuMain->popup(PanelMain->mapToGlobal(at));
    });

    BuildDeviceControls(root);

    NFlags.Window = this;
    NProfiles.Window = this;
    // Keys are offered to WindowKey through the preview as well as through keyPressEvent.
    new TKeyPreview(this, [this](QKeyEvent &e) { return WindowKey(e); });
    RestoreFormPosition(this);
    if (Car != nullptr) {
        // The window is registered before Reconnect is called, so the thread's list already names
        // it by then.
        registration_ =
            std::make_unique<WindowRegistration<ICarrierSetupWindow>>(Car->Windows().NositelSetup, this);
        Car->Reconnect();
    }
    // The load runs once the window is shown and its event loop turns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The mark makes the load run at most once and lets a load done earlier stand, instead
            // of being repeated by the queued call.
            if (FlagsLoaded)
                return;
            FlagsLoaded = true;
            LoadFlags();
        },
        Qt::QueuedConnection);
}

TNositelSetup::~TNositelSetup()
{
    // Set first, so that layout calls set off by the teardown below return at once.
    closing_ = true;
    registration_.reset();
    // The calibration window works on a member of this window: it goes first.
    calibration_.Close();
    // Both lists are emptied while the panels still exist; the child widgets are deleted later, by
    // the base destructor.
    NFlags.Clear();
    NProfiles.Clear();
}

// Fills the window from the settings and then refreshes everything that depends on the lists.
// Without a settings file it starts empty and goes straight to the database offer.
void TNositelSetup::LoadFlags()
{
    if (SettingsIni != nullptr) {
        // Profiles are loaded first, so the names that the flags carry can be found when the flags
        // arrive.
        NProfiles.LoadFromIni(*SettingsIni, PanelProfiles);
        FlagLoadProblems problems;
        NFlags.LoadFromIni(*SettingsIni, PanelMain, &problems);
        // Problems are gathered into one box, so a damaged file doesn't raise a box per flag.
        if (!problems.empty()) {
            std::string text;
            for (const std::string &line : problems)
                text += line + "\n";
            ShowErrorBox(this, text, "Внимание");
        }
    }
    // The panel is already visible by now, and Qt keeps a child added to a visible parent hidden
    // until it is shown.
    for (int i = 0; i < NFlags.Count(); ++i)
        NFlags.Get(i)->show();
    LayoutProfiles();
    ShowMissingFlagCount();
    RefreshFlagColors();
    ArrangeFlags();
    // Offered after the layout, over a finished window. With no flags present, mImportBDClick does
    // not ask about replacing them.
    if (NFlags.Count() == 0 &&
        ShowOkDialog(this, "Не найдены флаги остановок...\nПопробовать получить из базы данных?...",
                     "Внимание"))
        mImportBDClick();
}

// The window position is saved even without a settings object. The calibration is written only
// when there is a carrier thread, and otherwise the stored one is left alone.
void TNositelSetup::SaveToSettings()
{
    SaveFormPosition(this);
    if (SettingsIni == nullptr)
        return;
    NProfiles.SaveToIni(*SettingsIni);
    NFlags.SaveToIni(*SettingsIni);
    if (Car != nullptr)
        ThreadCalibration().Save(*SettingsIni, "LtX");
}

// QDialog's accept and reject both end here, so this is the one place that can still refuse to
// close. Returning early leaves the window open.
void TNositelSetup::done(int result)
{
    // Points typed into an open calibration window are taken, not lost; points it refuses
    // keep both windows open.
    if (!closing_ && !calibration_.CloseKeeping())
        return;
    // Stopping and saving are done on the first pass only; a repeated call goes straight to
    // QDialog.
    if (!closing_) {
        closing_ = true;
        // A hand move never outlives the window that started it.
        if (Drive.Active())
            StopManualMove(THandDrive::StopRamp);
        SaveToSettings();
    }
    QDialog::done(result);
}

void TNositelSetup::RepaintAll()
{
    PaintBoxWh->update();
    PaintBox1->update();
}

// Paints the rows with their stops, then the lift and loading box. A stop is green when some flag
// has it and red when none does, so the picture shows what is left to create.
void TNositelSetup::PaintWarehouse(QPainter &p)
{
    // The stop lines stand 16 pixels apart: a font that keeps each to its own line.
    p.setFont(FontForLineHeight(p.font(), WarehouseLinePitch));
    const int h = PaintBoxWh->height();
    const int rowW = Warehouse.Setup().PaletaSize.x;
    auto stopColour = [this](int stop) {
        return NFlags.HasStop(stop) ? QColor(Qt::darkGreen) : QColor(Qt::red);
    };
    auto box = [&](int x0, const QString &title) {
        p.setPen(Qt::gray);
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(x0, 0, rowW, h - 1);
        p.setPen(Qt::black);
        p.drawText(x0 + 4, 4 + p.fontMetrics().ascent(), title);
    };
    auto line = [&](int x0, int y, const QString &label, int stop) {
        p.setPen(stopColour(stop));
        p.drawText(x0 + 4, y + p.fontMetrics().ascent(), label + QString::number(stop));
    };
    // The rows, and on each exactly as many floor lines as the warehouse has (at most three).
    const int floorsShown = std::min(Warehouse.Size.z, 3);
    for (int x = 0; x < Warehouse.Size.x; ++x) {
        // With DistanceX 100 and rows 80 wide, the third row starts at 310 here, which is ruler
        // mark 260.
        const int x0 = Warehouse.Setup().DistanceX + 50 + x * rowW;
        box(x0, U("Ряд ") + QString::number(x + 1));
        // Floors are stacked upwards: in a picture 73 high, floor 1 is written at y 57, floor 2 at
        // 41 and floor 3 at 25.
        for (int z = 0; z < floorsShown; ++z)
            line(x0, h - WarehouseLinePitch * (z + 1), U("Этаж ") + QString::number(z + 1) + U(": "),
                 Warehouse.GetRowStopX(x, z));
    }
    // Drawn after the rows, so when DistanceX is less than a row's width this box covers the
    // beginning of row 1.
    box(50, U("Подъёмник"));
    line(50, h - WarehouseLinePitch, U("Подъёмник: "), Warehouse.LiftStopX);
    const bool two = Warehouse.Setup().UseLoading2;
    line(50, h - 2 * WarehouseLinePitch, U(two ? "Погрузка 1: " : "Погрузка: "), Warehouse.LoadingStopX);
    if (two)
        line(50, h - 3 * WarehouseLinePitch, U("Погрузка 2: "), Warehouse.Loading2StopX);
}

// The right end of the last row in the picture's own pixels: DistanceX 100 and ten rows of 80 give
// 950.
int TNositelSetup::WarehouseRightEdge() const
{
    return Warehouse.Setup().DistanceX + 50 + Warehouse.Size.x * Warehouse.Setup().PaletaSize.x;
}

// A flag whose profile name is not in the list gives a null profile, and the ruler is then drawn
// without zones.
void TNositelSetup::PaintRuler(QPainter &p)
{
    const TFrameNFlag *cur = NFlags.GetSelected();
    const MOTION_PROFILE *profile = nullptr;
    if (cur != nullptr) {
        const int i = NProfiles.IndexOfName(cur->ProfileName);
        if (i >= 0)
            profile = &NProfiles.GetProfile(i)->Profile;
    }
    PaintFlagRuler(p, PaintBox1->width(), PaintBox1->height(), cur, profile);
}

void TNositelSetup::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The panel's width decides how many tiles fit in a line, so they are laid out again after a
    // resize.
    if (!closing_)
        LayoutProfiles();
}

// Places the profile tiles left to right in wrapped lines and makes the panel as high as the lines
// need. It also fits the scroll range, so callers that change profiles need no separate call for
// that.
void TNositelSetup::LayoutProfiles()
{
    if (closing_)
        return;
    UpdateScrollRange();
    // The picture goes to the bottom of the stack, so that it doesn't cover the flags or the
    // ruler.
    PaintBoxWh->lower();
    int x = 4, y = 4, bottom = 69;
    for (TFrameNProfile *tile : NProfiles.Tiles) {
        // In a panel 320 wide, tiles of 150 stand at 4 and 158; the third would begin at 312 and
        // end beyond the edge, so it opens a new line.
        if (x + tile->width() > PanelProfiles->width()) {
            x = 4;
            y += tile->height() + 2;
        }
        tile->move(x, y);
        tile->UpdateView();
        tile->show();
        bottom = y + tile->height() + 4;
        x += tile->width() + 4;
    }
    PanelProfiles->setFixedHeight(std::max(bottom, 33));
    PaintBox1->update();
}

void TNositelSetup::UpdateScrollRange()
{
    if (closing_)
        return;
    // The panel scrolls to the last flag and to the last row of the warehouse picture, and
    // down to the lowest of the flags that close neighbours moved under the ruler.
    const int r = std::max(NFlags.GetRightEdge(), WarehouseRightEdge());
    // A right edge of 1500 gives 1530. The lower bound keeps at least 1100 cm of ruler reachable
    // when there are few flags or rows.
    const int wanted = std::max({r + 30, PaintBox1->x() + 1100});
    PanelMain->setMinimumWidth(wanted);
    PanelMain->setMinimumHeight(std::max(PanelMainHeight, NFlags.GetBottomEdge() + 4));
    // The picture and the ruler have no layout, so they are sized by hand. They take the panel's
    // width when it is larger, which leaves no blank strip in a wide window.
    PaintBoxWh->resize(std::max(PanelMain->width(), wanted), PaintBoxWh->height());
    PaintBox1->resize(std::max(PanelMain->width(), wanted) - PaintBox1->x(), PaintBox1->height());
}

// The common last step after flags change. The scroll range is fitted after Arrange, because the
// lowest frame's position is known only then.
void TNositelSetup::ArrangeFlags()
{
    RefreshFlagColors();
    NFlags.Arrange();
    if (!FormNosTable.isNull())
        FormNosTable->Refresh();
    UpdateScrollRange();
}

// Takes the colours from the profile names and rebuilds the flag menu, whose items show those
// names.
void TNositelSetup::RefreshFlagColors()
{
    for (int i = 0; i < NFlags.Count(); ++i)
        NFlags.Get(i)->SetColor(NProfiles.ColorOfProfile(NFlags.Get(i)->ProfileName));
    BuildCurrentFlagMenu();
}

void TNositelSetup::BuildCurrentFlagMenu()
{
    pmFlags->clear();
    auto *group = new QActionGroup(pmFlags);
    // The optional form of exclusivity lets the menu show no flag checked, which is the state
    // after a profile is selected.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < NFlags.Count(); ++i) {
        TFrameNFlag *f = NFlags.Get(i);
        QAction *a = pmFlags->addAction(U("Флаг ") + QString::number(f->StopX) + U("  (") +
                                        QString::fromStdString(f->ProfileName) + U(")"));
        a->setCheckable(true);
        a->setChecked(f->Selected);
        a->setData(f->StopX);
        group->addAction(a);
        // The action keeps the stop number and not the frame, and the flag is looked up at the
        // click, so a flag deleted meanwhile leaves no dangling pointer.
        const int stop = f->StopX;
        connect(a, &QAction::triggered, this, [this, stop] { SelectFlag(NFlags.FindByStop(stop)); });
    }
    if (!FormNosTable.isNull())
        FormNosTable->Refresh();
}

// Updates just the check marks, matching actions to flags by the stop stored in their data. The
// table is repainted without being refilled, as a change of selection alters no values.
void TNositelSetup::SyncCurrentFlagMenu()
{
    for (QAction *a : pmFlags->actions())
        a->setChecked(NFlags.IsStopCurrent(a->data().toInt()));
    if (!FormNosTable.isNull())
        FormNosTable->StringGrid1->viewport()->update();
}

// Counts distinct stops, so one flag can settle several rows. The menu is rebuilt here too, since
// callers come after adding or removing flags.
void TNositelSetup::ShowMissingFlagCount()
{
    const auto missing = MissingStops(Warehouse, [this](int s) { return NFlags.HasStop(s); });
    StatusMissing->setText(QString::fromStdString(MissingFlagText(static_cast<int>(missing.size()))));
    BuildCurrentFlagMenu();
}

void TNositelSetup::ShowFlagsTable()
{
    // An open table is replaced by a new one; deleting null does nothing, so the first opening
    // needs no test.
    delete FormNosTable.data();
    FormNosTable = new TFormNosTable(this, *this);
    FormNosTable->show();
}

void TNositelSetup::FlagsMoved()
{
    ArrangeFlags();
    PaintBox1->update();
}

// Makes a flag current and lets the ruler, the menu and the Go button follow. Null is allowed and
// ends with the button disabled.
void TNositelSetup::SelectFlag(TFrameNFlag *flag)
{
    NFlags.Select(flag);
    PaintBox1->update();
    SyncCurrentFlagMenu();
    // The outcome is read back from the flag, since Select may leave it unselected.
    if (flag != nullptr && flag->Selected) {
        BitBtnGo->setEnabled(true);
        // While a profile tile is selected, picking a flag also gives it that profile. This allows
        // choosing a profile first and then clicking the flags that should have it.
        if (TFrameNProfile *tile = NProfiles.GetSelected()) {
            flag->SetProfileName(tile->Profile.Name);
            RefreshFlagColors();
        }
    } else {
        BitBtnGo->setEnabled(false);
    }
}

void TNositelSetup::EditFlag(TFrameNFlag *flag)
{
    // The -1 stands for no ruler click; the position is not used when a flag is given.
    EditOrCreateFlag(flag, -1);
}

// Serves both for editing and for creating, the latter when flag is null. Apart from the
// remembered profile index, nothing changes until the dialog is accepted.
void TNositelSetup::EditOrCreateFlag(TFrameNFlag *flag, int pos)
{
    TFormEditNFlag dialog(this);
    FormEditNFlag = &dialog;
    // Only stops without a flag are offered. The stop of the flag being edited is therefore not in
    // the list and is put into the edit field below.
    for (int s : MissingStops(Warehouse, [this](int st) { return NFlags.HasStop(st); }))
        dialog.AddStop(s);
    for (TFrameNProfile *tile : NProfiles.Tiles)
        dialog.ComboBoxProf->addItem(QString::fromStdString(tile->Profile.Name));
    // The remembered index may come from a longer list; it falls back to the first profile. With
    // no profiles at all the box stays unselected.
    if (LastProfileIndex >= NProfiles.Count())
        LastProfileIndex = 0;
    dialog.ComboBoxProf->setCurrentIndex(NProfiles.Count() > 0 ? LastProfileIndex : -1);
    if (flag != nullptr) {
        dialog.EditStop->setText(QString::number(flag->StopX));
        dialog.EditPos->setText(QString::number(flag->Pos));
        // An unknown profile name gives index -1, which is raised to 0 so that the box shows the
        // first profile.
        LastProfileIndex = std::max(NProfiles.IndexOfName(flag->ProfileName), 0);
        if (NProfiles.Count() > 0)
            dialog.ComboBoxProf->setCurrentIndex(LastProfileIndex);
    } else {
        dialog.setWindowTitle(U("Добавить флаг остановки"));
        if (dialog.ListBoxFlags->count() > 0)
            dialog.EditStop->setText(dialog.ListBoxFlags->item(0)->text());
        // Without a click, a last position of 420 and rows 80 wide propose 500.
        dialog.EditPos->setText(
            QString::number(ProposedFlagPos(LastFlagPos, Warehouse.Setup().PaletaSize.x, pos)));
    }
    const int result = ExecModal(dialog);
    FormEditNFlag = nullptr;
    if (result != QDialog::Accepted)
        return;
    LastFlagPos = AnsiToInt(dialog.EditPos->text().toStdString());
    // Checked again after the dialog, because the flag may have gone while it was open; a new one
    // is then created from the same input. The old position is pushed for undo before SetPos
    // overwrites it.
    if (flag != nullptr && NFlags.Contains(flag)) {
        if (flag->Pos != LastFlagPos)
            NFlags.MoveStack.Push(flag->Id(), flag->Pos);
    } else {
        flag = NFlags.CreateFlag(PanelMain);
        flag->move(flag->x(), TFrameNFlag::BaseTop);
        flag->show();
    }
    flag->SetStop(AnsiToInt(dialog.EditStop->text().toStdString()));
    flag->SetPos(LastFlagPos);
    const int chosen = dialog.ComboBoxProf->currentIndex();
    // Without a choice the flag keeps the name it has.
    if (chosen >= 0) {
        LastProfileIndex = chosen;
        flag->SetProfileName(NProfiles.GetProfile(chosen)->Profile.Name);
    }
    ArrangeFlags();
    PaintBoxWh->update();
    ShowMissingFlagCount();
}

// Copies the position and the profile name and asks for the stop. The source's stop is offered as
// the starting text, and cancelling creates nothing.
void TNositelSetup::CopyFlag(TFrameNFlag *source)
{
    if (source == nullptr || !NFlags.Contains(source))
        return;
    std::string answer = std::to_string(source->StopX);
    if (!InputText(this, "Новый флаг", "Введите номер остановки", answer))
        return;
    TFrameNFlag *f = NFlags.CreateFlag(PanelMain);
    f->move(f->x(), TFrameNFlag::BaseTop);
    f->SetPos(source->Pos);
    f->SetStop(AnsiToInt(answer));
    f->SetProfileName(source->ProfileName);
    f->show();
    ArrangeFlags();
    PaintBoxWh->update();
    ShowMissingFlagCount();
}

void TNositelSetup::DeleteFlag(TFrameNFlag *flag)
{
    // A null or unknown flag has no index and is ignored before it is read.
    const int i = NFlags.IndexOf(flag);
    if (i < 0)
        return;
    // (CompareStop names a stop, not a frame: a comparison answer for a deleted flag
    // finds no flag of that stop and is ignored.)
    if (!ShowOkDialog(this, "Удалить флаг остановки " + std::to_string(flag->StopX) + " ?\nУверены?...",
                      "Внимание"))
        return;
    NFlags.Delete(i);
    PaintBoxWh->update();
    ShowMissingFlagCount();
    ArrangeFlags();
    // The deleted flag may have been the current one, whose zones are still on the ruler.
    PaintBox1->update();
}

void TNositelSetup::DeleteAllFlags()
{
    if (!ShowOkDialog(this, "Удалить все флаги остановки ?\nУверены ?...", "Внимание"))
        return;
    NFlags.Clear();
    RepaintAll();
    ShowMissingFlagCount();
    // The range shrinks back to the warehouse picture. There is nothing left to arrange.
    UpdateScrollRange();
}

void TNositelSetup::CreateProfile()
{
    NProfiles.AddProfile(PanelProfiles)->show();
    NProfiles.Recolor();
    LayoutProfiles();
}

void TNositelSetup::SelectProfile(TFrameNProfile *tile)
{
    NProfiles.ToggleSelect(tile);
    // Selecting a tile drops the current flag, so that the flag clicked next is the one to receive
    // the profile. Deselecting the tile leaves the flags as they are.
    if (tile != nullptr && tile->Selected) {
        NFlags.SelectOnly(nullptr);
        SyncCurrentFlagMenu();
        PaintBox1->update();
    }
}

void TNositelSetup::RenameProfile(TFrameNProfile *tile)
{
    if (tile == nullptr || NProfiles.IndexOf(tile) < 0)
        return;
    std::string answer = tile->Profile.Name;
    if (!InputText(this, "Переименовать", "Введите новое название профиля", answer))
        return;
    // The old name is kept because the flags are found by it after the tile has changed.
    const std::string old = tile->Profile.Name;
    const RENAME_RESULT r =
        CheckProfileRename(old, answer, [this](const std::string &n) { return NProfiles.Exists(n); });
    if (r.Taken) {
        ShowErrorBox(this, "Такое имя профиля уже существует...", "Проверка");
        return;
    }
    if (!r.Name)
        return;
    tile->Profile.Name = *r.Name;
    tile->UpdateView();
    // Flags hold the profile by name, so a rename must reach them; otherwise they would lose their
    // colour and search zones.
    for (int i = 0; i < NFlags.Count(); ++i)
        if (NFlags.Get(i)->ProfileName == old)
            NFlags.Get(i)->SetProfileName(*r.Name);
    RefreshFlagColors();
}

void TNositelSetup::ReplaceLostProfiles()
{
    // With no profile left the flags keep their names: drawn white, refused when written.
    if (NProfiles.Count() > 0) {
        // Flags whose profile has gone are moved to the first one in the list, while flags with a
        // known name are left alone.
        const std::string first = NProfiles.GetProfile(0)->Profile.Name;
        for (int i = 0; i < NFlags.Count(); ++i)
            if (!NProfiles.Exists(NFlags.Get(i)->ProfileName))
                NFlags.Get(i)->SetProfileName(first);
    }
    RefreshFlagColors();
}

void TNositelSetup::DeleteProfile(TFrameNProfile *tile)
{
    const int i = NProfiles.IndexOf(tile);
    if (i < 0)
        return;
    if (!ShowOkDialog(this, "Удалить профиль " + tile->Profile.Name + "\nУверены ?...", "Внимание"))
        return;
    // The tile goes first: ReplaceLostProfiles recognises orphaned flags by their name no longer
    // being in the list.
    NProfiles.Delete(i);
    NProfiles.Recolor();
    ReplaceLostProfiles();
    LayoutProfiles();
}

// The tile takes the editor's result on acceptance only. NUEditor points to a local dialog and is
// cleared before that dialog is destroyed.
void TNositelSetup::EditProfile(TFrameNProfile *tile)
{
    if (tile == nullptr || NProfiles.IndexOf(tile) < 0)
        return;
    TNUEditor editor(this);
    NUEditor = &editor;
    editor.SetProfile(tile->Profile);
    const bool ok = ExecModal(editor) == QDialog::Accepted;
    NUEditor = nullptr;
    if (!ok)
        return;
    tile->Profile = editor.Profile;
    tile->UpdateView();
    PaintBox1->update();
    // Reports a clash but does not undo the edit; the result is deliberately unused here, since
    // the new profile is already in place.
    CheckSearchZones(false);
}

void TNositelSetup::AssignProfileToCurrentFlag(TFrameNProfile *tile)
{
    if (TFrameNFlag *f = NFlags.GetSelected(); f != nullptr && tile != nullptr)
        f->SetProfileName(tile->Profile.Name);
}

// Returns false for an unknown profile name and then leaves left and right as they were.
bool TNositelSetup::GetSearchZones(const TFrameNFlag &flag, SEARCH_ZONE &left, SEARCH_ZONE &right) const
{
    const int i = NProfiles.IndexOfName(flag.ProfileName);
    if (i < 0)
        return false;
    SearchZonesOf(flag.Pos, NProfiles.GetProfile(i)->Profile, left, right);
    return true;
}

// Gathers what the clash check needs from the frames. A flag without a profile stays in the list
// with HasZones false, and the check passes over it.
std::vector<ZONE_FLAG> TNositelSetup::ZoneFlags() const
{
    std::vector<ZONE_FLAG> out;
    for (int i = 0; i < NFlags.Count(); ++i) {
        const TFrameNFlag *f = NFlags.Get(i);
        ZONE_FLAG z;
        z.Stop = f->StopX;
        z.Floors = FloorsOfStop(Warehouse, f->StopX);
        z.HasZones = GetSearchZones(*f, z.Left, z.Right);
        out.push_back(z);
    }
    return out;
}

// True means go on. With ask the user may accept a clash and the answer is returned; without it
// the clash is shown as an error and the result is false.
bool TNositelSetup::CheckSearchZones(bool ask)
{
    const std::string clash = FindSearchZoneClash(ZoneFlags(), Warehouse.Size.z);
    if (clash.empty())
        return true;
    if (ask)
        return ShowOkDialog(this, clash + "\nПродолжить?...", "Внимание");
    ShowErrorBox(this, clash, "Анализ зон поиска флагов");
    return false;
}

// Replaces the flags with a full set built from the wizard's readings. Both the wizard and the
// question can be cancelled before anything is cleared.
void TNositelSetup::CreateAllFlags()
{
    TNosMaster dialog(this);
    NosMaster = &dialog;
    const SETUP_PARAMS &s = Warehouse.Setup();
    // The fields start from the warehouse's own sizes, so accepting them unchanged gives a plan
    // that matches the picture.
    dialog.SetUseLoading2(s.UseLoading2);
    dialog.EditLoadingArea2->setText(QString::number(s.Loading2PosX));
    dialog.EditOnLift->setText("56");
    dialog.EditLoadingArea1->setText(QString::number(s.LoadingPosX));
    dialog.EditFirst->setText(QString::number(s.DistanceX));
    dialog.EditSizeX->setText(QString::number(s.PaletaSize.x));
    const int result = ExecModal(dialog);
    NosMaster = nullptr;
    if (result != QDialog::Accepted)
        return;
    auto num = [](QLineEdit *e) { return AnsiToInt(e->text().toStdString()); };
    WIZARD_INPUT in;
    in.OnLift = num(dialog.EditOnLift);
    in.Loading1 = num(dialog.EditLoadingArea1);
    // Read regardless of use; PlanAllFlags ignores it when loading 2 is off.
    in.Loading2 = num(dialog.EditLoadingArea2);
    in.First = num(dialog.EditFirst);
    in.Pitch = num(dialog.EditSizeX);
    // The plan replaces every flag: say so first when there are any.
    if (NFlags.Count() > 0 &&
        !ShowOkDialog(this,
                      "Все " + std::to_string(NFlags.Count()) + " флагов будут заменены новыми.\nУверены?...",
                      "Внимание"))
        return;
    NFlags.Clear();
    // The new flags need a profile name, and GetProfile(0) below needs at least one profile to
    // exist.
    if (NProfiles.Count() == 0)
        CreateProfile();
    const std::string profile = NProfiles.GetProfile(0)->Profile.Name;
    for (const PLANNED_FLAG &p : PlanAllFlags(Warehouse, in)) {
        TFrameNFlag *f = NFlags.CreateFlag(PanelMain);
        f->move(f->x(), TFrameNFlag::BaseTop);
        f->SetPos(p.Pos);
        f->SetStop(p.Stop);
        f->SetProfileName(profile);
        f->show();
    }
    RepaintAll();
    ShowMissingFlagCount();
    ArrangeFlags();
    LayoutProfiles();
}

// Takes the offset out before passing the value on as a laser reading: t 500 with an offset of 12
// becomes 488.
void TNositelSetup::SetExactStopDistance(int t)
{
    ShowLaserPosition(t - ExactStopOffset);
}

void TNositelSetup::SnapFlagsToExactStop()
{
    // With the sensor at 500, flags at 471..529 move onto it, while those at 470 and 530 stay.
    // Several flags can move at once.
    for (int i = 0; i < NFlags.Count(); ++i)
        if (SnapsToExactStop(NFlags.Get(i)->Pos, ExactStop))
            NFlags.Get(i)->SetPos(ExactStop);
    ArrangeFlags();
}

void TNositelSetup::MoveCurrentFlagToExactStop()
{
    TFrameNFlag *f = NFlags.GetSelected();
    // A hidden label or no current flag means there is nothing to move to or to move.
    if (!StaticTexTO->isVisible() || f == nullptr)
        return;
    const int d = std::abs(f->Pos - ExactStop);
    // A shift of 50 cm is made at once; from 51 cm the user is asked.
    if (d > AskMoveDistance &&
        !ShowOkDialog(this,
                      "Флаг остановки " + std::to_string(f->StopX) + " будет\nпередвинут на " +
                          std::to_string(d) + " см...!\nУверены?...",
                      "Внимание"))
        return;
    f->SetPos(ExactStop);
    ArrangeFlags();
}

void TNositelSetup::OpenExtraSettings()
{
    TFormNosAdd dialog(this);
    FormNosAdd = &dialog;
    dialog.SetExitSpeed(Warehouse.VFromLift);
    dialog.SetUseDrum(Warehouse.NositelUseDrum);
    // The warehouse takes both values together, and a cancelled dialog changes neither.
    if (ExecModal(dialog) == QDialog::Accepted) {
        Warehouse.VFromLift = dialog.GetExitSpeed();
        Warehouse.NositelUseDrum = dialog.GetUseDrum();
    }
    FormNosAdd = nullptr;
}

bool TNositelSetup::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the press, so the label and the device controls don't see it.
    if (watched == StaticTexTO && event->type() == QEvent::MouseButtonPress) {
        SnapFlagsToExactStop();
        return true;
    }
    if (DeviceEvent(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key is used up. Device controls come first and can therefore take a key
// before undo or the arrows see it.
bool TNositelSetup::WindowKey(const QKeyEvent &event)
{
    if (DeviceKey(event.key()))
        return true;
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    if (ctrl && event.key() == Qt::Key_Z && !shift) {
        NFlags.UndoMove();
        ArrangeFlags();
        PaintBox1->update();
        return true;
    }
    // Redo answers to Ctrl+Y and Ctrl+Shift+Z; the undo branch above excludes Shift to leave the
    // latter free.
    if (ctrl && (event.key() == Qt::Key_Y || (event.key() == Qt::Key_Z && shift))) {
        NFlags.RedoMove();
        ArrangeFlags();
        PaintBox1->update();
        return true;
    }
    // The arrows move the current flag by 1 cm. They are consumed even without one, so they don't
    // wander off to change the focus.
    if (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right) {
        if (TFrameNFlag *f = NFlags.GetSelected()) {
            f->SetPos(f->Pos + (event.key() == Qt::Key_Left ? -1 : 1));
            ArrangeFlags();
            PaintBox1->update();
        }
        return true;
    }
    return false;
}

void TNositelSetup::keyPressEvent(QKeyEvent *event)
{
    // Unused keys go on to QDialog, which keeps its own handling such as closing on Escape.
    if (!WindowKey(*event))
        QDialog::keyPressEvent(event);
}
