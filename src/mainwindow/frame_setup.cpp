/*
 * Builds the set-up page's panel of twelve buttons and runs the window behind a clicked one. Eight
 * buttons go through OpenRegistered, which looks up an opener by the button's object name; the
 * other four have click handlers of their own. The openers, the warehouse set-up factory and the
 * list of bars are shared by all bars, so a window can register before or after a bar exists: a
 * change refreshes the bars alive, and a new bar reads the registry in its constructor.
 */
#include "mainwindow/frame_setup.h"

#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "control/car_thread.h"
#include "mainwindow/form_skin_select.h"
#include "mainwindow/skin_manager.h"
#include "model/setup_params.h"

#include <QApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <memory>

namespace
{
// The machinery's windows open now (a window may open another bar's window).
int &HardwareWindows()
{
    // A count, not a flag: when one machinery window opens another, closing the inner one takes it
    // from 2 to 1 and the machinery still counts as in use.
    static int open = 0;
    return open;
}

// Keyed by the button's object name, so a key that matches no button is stored but shows nothing.
std::map<std::string, TSetupWindowOpener> &Openers()
{
    static std::map<std::string, TSetupWindowOpener> openers;
    return openers;
}

TWarehouseSetupFactory &WhSetupFactory()
{
    static TWarehouseSetupFactory factory;
    return factory;
}

// QPointer turns null when its bar is destroyed, so UpdateBars can skip entries that are gone.
std::vector<QPointer<TFrameSetup>> &Bars()
{
    static std::vector<QPointer<TFrameSetup>> bars;
    return bars;
}

void UpdateBars()
{
    for (const QPointer<TFrameSetup> &bar : Bars())
        if (bar)
            bar->UpdateButtons();
}

// The button's picture: a tile in the colour of its row (set-up, machinery, service)
// with the caption's first letter.
QIcon ButtonPicture(int row, const QString &letter)
{
    // Indexed by the button's row, so row must be 0 to 2.
    static const QColor colours[3] = {QColor(70, 120, 190), QColor(60, 150, 90), QColor(200, 120, 50)};
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, colours[row].lighter(140));
    g.setColorAt(1, colours[row].darker(120));
    p.setBrush(g);
    p.setPen(QPen(colours[row].darker(160), 2));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(4, 4, 56, 56), Qt::AlignCenter, letter);
    return QIcon(pm);
}

constexpr int ButtonWidth = 161;
constexpr int ButtonHeight = 165;
constexpr int Columns[4] = {40, 232, 424, 612};
constexpr int Rows[3] = {40, 237, 433};
} // namespace

void SetSetupWindowOpener(const std::string &button, TSetupWindowOpener opener)
{
    // Assigning replaces an earlier opener of the same button; erasing a name that was not
    // registered does nothing.
    if (opener)
        Openers()[button] = std::move(opener);
    else
        Openers().erase(button);
    UpdateBars();
}

bool HasSetupWindowOpener(const std::string &button)
{
    return Openers().count(button) > 0;
}

void SetWarehouseSetupWindow(TWarehouseSetupFactory factory)
{
    // This factory alone decides whether sBitBtnMainSetup is visible, hence the refresh that
    // follows.
    WhSetupFactory() = std::move(factory);
    UpdateBars();
}

TFrameSetup::TFrameSetup(QWidget *owner, TSetupBarHost host) : QFrame(owner), host_(std::move(host))
{
    setObjectName("FrameSetup");
    setProperty("helpContext", 190);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel keeps its designed size; on a smaller window it scrolls rather than
    // making the whole main window larger.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("ScrollSetup");
    scroll->setFrameShape(QFrame::NoFrame);
    sPanel1 = new QFrame;
    sPanel1->setObjectName("sPanel1");
    // The last column and row plus one button and a margin of 40: 612 + 161 + 40 = 813 wide, 433 +
    // 165 + 40 = 638 high.
    sPanel1->setFixedSize(Columns[3] + ButtonWidth + 40, Rows[2] + ButtonHeight + 40);
    // The panel was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(sPanel1);
    layout->addWidget(scroll, 1);

    struct Design {
        QToolButton *TFrameSetup::*button;
        const char *name, *caption;
    };
    // Three rows of four, left to right.
    static const Design design[12] = {
        {&TFrameSetup::sBitBtnMainSetup, "sBitBtnMainSetup", "Основные\r\nнастройки"},
        {&TFrameSetup::sBitBtnDb, "sBitBtnDb", "Подключение\r\nк базе данных"},
        {&TFrameSetup::sBitBtnSkin, "sBitBtnSkin", "Цветовое\r\nоформление"},
        {&TFrameSetup::sBitBtnAbout, "sBitBtnAbout", "О программе"},
        {&TFrameSetup::sBitBtnLift, "sBitBtnLift", "Подъёмник"},
        {&TFrameSetup::sBitBtnNositel, "sBitBtnNositel", "Носитель"},
        {&TFrameSetup::sBitBtnZahvat, "sBitBtnZahvat", "Захватчик"},
        {&TFrameSetup::sBitBtnRaspak, "sBitBtnRaspak", "Распаковщик"},
        {&TFrameSetup::sBitBtnPult, "sBitBtnPult", "Пульт\r\nаварийного\r\nуправления"},
        {&TFrameSetup::sBitBtnRevision, "sBitBtnRevision", "Ревизия\r\nсклада"},
        {&TFrameSetup::sBitBtnHist, "sBitBtnHist", "История\r\nгрузовых\r\nопераций"},
        {&TFrameSetup::sBitBtnAlg, "sBitBtnAlg", "Алгоритмы"},
    };
    // The index gives the grid cell: entry 6, sBitBtnZahvat, lands in column 2, row 1. The row
    // also picks the tile's colour, so moving an entry to another row recolours it.
    for (int i = 0; i < 12; ++i)
        this->*design[i].button = AddButton(design[i].name, design[i].caption, i % 4, i / 4);

    connect(sBitBtnMainSetup, &QToolButton::clicked, this, &TFrameSetup::sBitBtnMainSetupClick);
    connect(sBitBtnDb, &QToolButton::clicked, this, &TFrameSetup::sBitBtnDbClick);
    connect(sBitBtnSkin, &QToolButton::clicked, this, &TFrameSetup::sBitBtnSkinClick);
    connect(sBitBtnAbout, &QToolButton::clicked, this, &TFrameSetup::sBitBtnAboutClick);
    struct Registered {
        QToolButton *button;
        bool hardware, saveAfter, ownedByBar;
    };
    const Registered registered[] = {
        {sBitBtnLift, true, false, false},    {sBitBtnNositel, true, true, false},
        {sBitBtnZahvat, true, true, false},   {sBitBtnPult, true, false, false},
        {sBitBtnRevision, true, false, false}, {sBitBtnRaspak, true, false, false},
        {sBitBtnHist, false, false, true},    {sBitBtnAlg, false, false, false},
    };
    // The lambda copies r because the array is gone when the constructor returns. The parent is
    // read at the click, not now, so a bar that was given a new parent passes the current one.
    for (const Registered &r : registered)
        connect(r.button, &QToolButton::clicked, this, [this, r] {
            OpenRegistered(r.button->objectName().toLatin1().constData(), r.hardware, r.saveAfter,
                           r.ownedByBar ? this : parentWidget());
        });

    // UpdateButtons touches the button pointers, so the bar joins the list only after they are all
    // set.
    Bars().push_back(this);
    UpdateButtons();
}

TFrameSetup::~TFrameSetup()
{
    // This bar's own QPointer is not null yet at this point, so it is matched by address; entries
    // already null are dropped in the same pass.
    auto &bars = Bars();
    for (auto it = bars.begin(); it != bars.end();)
        it = (!*it || it->data() == this) ? bars.erase(it) : it + 1;
}

QToolButton *TFrameSetup::AddButton(const char *name, const char *caption, int column, int row)
{
    auto *b = new QToolButton(sPanel1);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(ButtonPicture(row, QString::fromUtf8(caption).left(1)));
    b->setIconSize(QSize(64, 64));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    f.setBold(true);
    b->setFont(f);
    b->setGeometry(Columns[column], Rows[row], ButtonWidth, ButtonHeight);
    return b;
}

void TFrameSetup::UpdateButtons()
{
    for (QToolButton *b : {sBitBtnLift, sBitBtnNositel, sBitBtnZahvat, sBitBtnRaspak, sBitBtnPult,
                           sBitBtnRevision, sBitBtnHist, sBitBtnAlg})
        b->setVisible(HasSetupWindowOpener(b->objectName().toStdString()));
    // The database, skin and About buttons are not touched here and stay visible whatever is
    // registered.
    sBitBtnMainSetup->setVisible(static_cast<bool>(WhSetupFactory()));
}

void TFrameSetup::EnableHardwareButtons(bool enabled)
{
    // The manual panel and revision buttons are not switched here; their clicks still have to pass
    // CanControlHardware in OpenRegistered.
    for (QToolButton *b :
         {sBitBtnMainSetup, sBitBtnDb, sBitBtnLift, sBitBtnNositel, sBitBtnZahvat, sBitBtnRaspak, sBitBtnAlg})
        b->setEnabled(enabled);
}

bool HardwareSetupWindowOpen()
{
    return HardwareWindows() > 0;
}

void TFrameSetup::OpenRegistered(const char *button, bool hardware, bool saveAfter, QWidget *owner)
{
    const auto it = Openers().find(button);
    if (it == Openers().end())
        return;
    if (hardware) {
        // A missing callback counts as a refusal: without a host that grants control, no machinery
        // window opens.
        if (!host_.CanControlHardware || !host_.CanControlHardware())
            return;
        if (host_.ShowWarehouseView)
            host_.ShowWarehouseView();
    }
    // A copy: the window may register or remove openers while it is open.
    const TSetupWindowOpener open = it->second;
    // Counts through a scope object so that the number also falls when the opener throws. The bool
    // adds 1 for a machinery window and 0 for others.
    struct OpenCount {
        bool counted;
        explicit OpenCount(bool c) : counted(c) { HardwareWindows() += counted; }
        ~OpenCount() { HardwareWindows() -= counted; }
    } count(hardware);
    // Cleared before and after the window, so that a result left from earlier does not reach it
    // and one left by it does not outlast it.
    if (hardware && CarThread)
        CarThread->ClearCommandResult();
    open(owner);
    if (hardware && CarThread)
        CarThread->ClearCommandResult();
    // The opener returns nothing, so the settings are saved however the window was closed.
    if (saveAfter && host_.SaveSettingsFile)
        host_.SaveSettingsFile();
}

void TFrameSetup::sBitBtnMainSetupClick()
{
    // A copy, so the factory stays valid if another one is registered while the window is open.
    const TWarehouseSetupFactory factory = WhSetupFactory();
    if (!factory || !host_.WarehouseSetupTarget)
        return;
    std::unique_ptr<IWarehouseSetupWindow> window = factory(parentWidget());
    if (!window)
        return;
    // The target is asked for only once a window exists. The early returns above leave
    // LastSetupResult at its previous value.
    LastSetupResult = RunWarehouseSetup(*window, host_.WarehouseSetupTarget());
}

void TFrameSetup::sBitBtnDbClick()
{
    // The dialog gets the program's own settings block by reference, and its answer is not used
    // here.
    if (host_.DbSetupDialog)
        host_.DbSetupDialog(SetupParams.Db);
}

void TFrameSetup::sBitBtnSkinClick()
{
    TSkinManager *skins = host_.Skins ? host_.Skins : GetSkinManager();
    if (!skins)
        return;
    auto form = std::make_unique<TFormSkinSelect>(
        *skins, host_.SkinFallbacks.empty() ? DefaultSkinFallbacks() : host_.SkinFallbacks, parentWidget());
    FormSkinSelect = form.get();
    const bool ok = ExecModal(*form) == QDialog::Accepted;
    // Read before the form is freed. The skin is applied only after that, and an accepted dialog
    // with no skin chosen changes nothing.
    const std::string chosen = form->SelectedSkin();
    form.reset();
    FormSkinSelect = nullptr;
    if (ok && !chosen.empty())
        skins->SetSkinName(chosen);
}

void TFrameSetup::sBitBtnAboutClick()
{
    auto form = std::make_unique<TFormAbout>(parentWidget());
    // FormAbout points at the form only while the dialog runs; the unique_ptr owns it.
    FormAbout = form.get();
    ExecModal(*form);
    form.reset();
    FormAbout = nullptr;
}
