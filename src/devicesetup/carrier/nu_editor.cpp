/*
 * Edits one motion profile as a graph of speed against position, with drag handles, clickable
 * values and ramp time boxes. SetProfile takes a copy and chooses the direction; ShowProfile then
 * loads the current half into the widgets, and user input goes straight back into that half. The
 * handles double as the graph's geometry: PaintProfile reads its corner points from them, so they
 * have to be placed before painting. Because edits change Profile at once, the dialog result tells
 * whether to take it, and done completes a symmetric profile on acceptance.
 */
#include "devicesetup/carrier/nu_editor.h"

#include "base/pictures.h"
#include "base/prompt.h"
#include "base/small_dialogs.h"
#include "base/window_placement.h"
#include "devicesetup/carrier/nositel_rules.h"
#include "devicesetup/carrier/nositel_setup.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TNUEditor> NUEditor;

namespace
{
constexpr int ScaleHeight = 20;
QString U(const char *t)
{
    return QString::fromUtf8(t);
}
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}
} // namespace

TNUEditor::TNUEditor(QWidget *owner) : QDialog(owner)
{
    setObjectName("NUEditor");
    setWindowTitle(U("Изменение профиля движения носителя"));
    resize(940, 618);
    auto *v = new QVBoxLayout(this);
    auto *panel = new TPaintBox(this);
    PanelProfil = panel;
    PanelProfil->setObjectName("PanelProfil");
    panel->OnPaint = [this](QPainter &p) { PaintProfile(p); };
    v->addWidget(PanelProfil, 1);
    auto *title = new QLabel(U("Профиль движения носителя"), PanelProfil);
    title->move(8, 4);
    LabelProfileName = new QLabel(PanelProfil);
    LabelProfileName->setStyleSheet("background: #FFFF80;");
    LabelProfileName->move(300, 4);
    // The direction arrows beside the name and the flag where the profile stops.
    auto picture = [this](const char *name, const QPixmap &pm) {
        auto *l = new QLabel(PanelProfil);
        l->setObjectName(name);
        l->setPixmap(pm);
        l->resize(pm.size());
        return l;
    };
    ImageLeft = picture("ImageLeft", DirectionPicture(false));
    ImageRight = picture("ImageRight", DirectionPicture(true));
    ImageFinish = picture("ImageFinish", FlagPicture(QColor(0xFF, 0x40, 0x40), QSize(24, 36)));
    // The tag, 1 to 3, tells DragHandle which speed and position to change. Its mere presence is
    // how eventFilter tells a handle from a value label.
    auto handle = [this](const char *name, int tag) {
        auto *h = new QLabel(PanelProfil);
        h->setObjectName(name);
        h->setProperty("tag", tag);
        h->setFixedSize(27, 31);
        h->setStyleSheet("background: rgba(0,0,128,90); border: 1px solid black;");
        h->installEventFilter(this);
        return h;
    };
    ImageTemp = handle("ImageTemp", 1);
    ImageSlow = handle("ImageSlow", 2);
    ImageStopF = handle("ImageStopF", 3);
    // The input property is the number passed to InputValue on a click: 1 to 3 for the positions,
    // 4 to 6 for the speeds.
    auto label = [this](const char *name, int which, const char *style) {
        auto *l = new QLabel(PanelProfil);
        l->setObjectName(name);
        l->setProperty("input", which);
        if (style != nullptr)
            l->setStyleSheet(style);
        l->installEventFilter(this);
        return l;
    };
    LabelTempPos = label("LabelTempPos", 1, "background: yellow;");
    LabelSlowPos = label("LabelSlowPos", 2, "background: #C0FFC0;");
    LabelStopPos = label("LabelStopPos", 3, "background: #FFC0C0;");
    LabelStartF = label("LabelStartF", 4, nullptr);
    LabelTempF = label("LabelTempF", 5, nullptr);
    LabelSlowF = label("LabelSlowF", 6, nullptr);

    auto *bottom = new QHBoxLayout;
    auto *ramps = new QGroupBox(U("Время изменения скорости движения, с"), this);
    auto *rl = new QHBoxLayout(ramps);
    auto ramp = [this, rl, ramps](const char *caption, const char *name, int tag) {
        rl->addWidget(new QLabel(U(caption), ramps));
        auto *e = new QLineEdit(ramps);
        e->setObjectName(name);
        e->setFixedWidth(60);
        rl->addWidget(e);
        for (bool up : {true, false}) {
            auto *b = new QToolButton(ramps);
            b->setObjectName(QString(name) + (up ? "Up" : "Down"));
            b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            connect(b, &QToolButton::clicked, this, [this, tag, up] { RampStep(tag, up); });
            rl->addWidget(b);
        }
        // setText emits textChanged too. The focus test keeps values that ShowProfile puts into an
        // unfocused box from being parsed back into the profile.
        connect(e, &QLineEdit::textChanged, this, [this, tag, e](const QString &t) {
            if (e->hasFocus())
                RampTyped(tag, t);
        });
        return e;
    };
    EditStartTemp = ramp("Старт", "EditStartTemp", 1);
    EditTempTemp = ramp("Замедление", "EditTempTemp", 2);
    EditSlowTemp = ramp("Поиск", "EditSlowTemp", 3);
    bottom->addWidget(ramps);
    auto *dir = new QGroupBox(U("Направление"), this);
    auto *dl = new QVBoxLayout(dir);
    auto *group = new QButtonGroup(this);
    RadioLeft = new QRadioButton(U("Налево"), dir);
    RadioRight = new QRadioButton(U("Направо"), dir);
    RadioSym = new QRadioButton(U("Симметрично"), dir);
    // The ids 0, 1 and 2 are cast to Direction in the click handler, so the order of this list has
    // to match the enum's values.
    int id = 0;
    for (QRadioButton *r : {RadioLeft, RadioRight, RadioSym}) {
        group->addButton(r, id++);
        dl->addWidget(r);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int item) {
        if (!radioEnabled_)
            return;
        SetDirection(static_cast<Direction>(item));
        // SetDirection switches the half but leaves the old texts and handle places, so the values
        // must be reloaded after it.
        ShowProfile();
    });
    bottom->addWidget(dir);
    ButtonOk = new QPushButton(U("ОК"), this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(U("Отмена"), this);
    ButtonCancel->setObjectName("ButtonCancel");
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(ButtonOk);
    bottom->addWidget(ButtonCancel);
    v->addLayout(bottom);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(U("Положение флага ЗАМЕДЛЕНИЕ"), this, [this] { InputValue(1); });
    PopupMenu1->addAction(U("Положение флага ПОИСК"), this, [this] { InputValue(2); });
    PopupMenu1->addAction(U("Положение флага ОСТАНОВКА"), this, [this] { InputValue(3); });
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(U("Установить типовые значения профиля"), this, [this] { SetDefaults(); });
    PanelProfil->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelProfil, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(PanelProfil->mapToGlobal(at)); });

    RestoreFormPosition(this);
    // Gives the window a complete profile to draw before a caller sets its own. The widgets are
    // filled later, by the resize event that comes with the first show.
    MOTION_PROFILE p;
    SetDefaultProfileHalf(p.Left);
    SetDefaultProfileHalf(p.Right);
    p.Name = "Noname";
    SetProfile(p);
}

// Clears the global pointer only if it refers to this window, so destroying another editor leaves
// it alone.
TNUEditor::~TNUEditor()
{
    if (NUEditor == this)
        NUEditor = nullptr;
}

// Equal halves open as symmetric, differing halves with the left one first. The texts and handles
// are not refreshed here; that takes ShowProfile, for instance through a resize.
void TNUEditor::SetProfile(const MOTION_PROFILE &profile)
{
    Profile = profile;
    SetDirection(HalvesEqual(Profile.Left, Profile.Right) ? Symmetric : Left);
}

// Keeps the radio buttons, the arrows and direction_ in step. The click handler ignores the group
// while radioEnabled_ is false, so checking a button from code cannot start another switch.
// Symmetric shows both arrows, since each is hidden only for the opposite direction.
void TNUEditor::SetDirection(Direction item)
{
    radioEnabled_ = false;
    direction_ = item;
    (item == Left ? RadioLeft : item == Right ? RadioRight : RadioSym)->setChecked(true);
    ImageLeft->setVisible(item != Right);
    ImageRight->setVisible(item != Left);
    radioEnabled_ = true;
    PanelProfil->update();
}

// The panel's y for zero speed is the top edge of the scale strip: a panel 400 pixels high gives
// 380.
int TNUEditor::ZeroLine() const
{
    return PanelProfil->height() - ScaleHeight;
}

// The handle's bottom edge marks the speed, hence the subtraction of its height; DragHandle adds
// it again when it reads the speed back.
void TNUEditor::PlaceHandle(QLabel *h, double pos, double f)
{
    h->move(HandleLeft(pos, direction_ == Right, PanelProfil->width()),
            YofSpeed(f, ZeroLine()) - h->height());
}

// The graph's corner lies just inside the handle's lower left: a handle 31 pixels high at (100,
// 50) gives (102, 79). The same corner is used in the mirrored view.
QPoint TNUEditor::HandlePoint(const QLabel *h) const
{
    return QPoint(h->x() + 2, h->y() + h->height() - 2);
}

// Reloads everything from the current half, and is needed after each change of half, value or
// panel size. Texts are set before adjustSize, so the labels fit their new content.
void TNUEditor::ShowProfile()
{
    PROFILE_HALF &half = CurrentHalf();
    LabelStartF->setText(Q(ProfilePointSpeedText(half.Start)) + "%");
    LabelTempF->setText(Q(ProfilePointSpeedText(half.Temp)) + "%");
    LabelSlowF->setText(Q(ProfilePointSpeedText(half.Slow)) + "%");
    LabelTempPos->setText(Q(ProfilePointPosText(half.Temp)));
    LabelSlowPos->setText(Q(ProfilePointPosText(half.Slow)));
    LabelStopPos->setText(Q(ProfilePointPosText(half.Stop)));
    for (QLabel *l : {LabelStartF, LabelTempF, LabelSlowF, LabelTempPos, LabelSlowPos, LabelStopPos})
        l->adjustSize();
    // A handle pairs its own point's position with the speed of the point before it, because that
    // speed is held until the position is reached. ImageTemp therefore stands at Temp.Pos, at the
    // height of Start.F.
    PlaceHandle(ImageTemp, half.Temp.Pos, half.Start.F);
    PlaceHandle(ImageSlow, half.Slow.Pos, half.Temp.F);
    PlaceHandle(ImageStopF, half.Stop.Pos, half.Slow.F);
    EditStartTemp->setText(Q(ProfilePointTimeText(half.Start)));
    EditTempTemp->setText(Q(ProfilePointTimeText(half.Temp)));
    EditSlowTemp->setText(Q(ProfilePointTimeText(half.Slow)));
    LabelProfileName->setText(Q(Profile.Name));
    LabelProfileName->adjustSize();
    const QRect name = LabelProfileName->geometry();
    ImageLeft->move(name.left() - ImageLeft->width() - 4, name.center().y() - ImageLeft->height() / 2);
    ImageRight->move(name.right() + 5, name.center().y() - ImageRight->height() / 2);
    // Mirrored for the right-hand view, with the picture's own width taken off as well: a panel
    // 900 wide and a picture 24 wide give 900 - 99 - 24 = 777.
    const int finish = direction_ == Right ? PanelProfil->width() - 99 - ImageFinish->width() : 99;
    ImageFinish->move(finish, PanelProfil->height() / 2 - ImageFinish->height() / 2);
    PanelProfil->update();
}

// Changes the stored time first and then rewrites the box from it, so the two agree. Tag 1 is the
// start, 2 the slow-down and 3 the search ramp, and the same number selects the stepping rule.
void TNUEditor::RampStep(int tag, bool up)
{
    PROFILE_HALF &half = CurrentHalf();
    PROFILE_POINT &point = tag == 1 ? half.Start : tag == 2 ? half.Temp : half.Slow;
    point.Temp = RampTimeStep(point.Temp, up, static_cast<RampBox>(tag));
    QLineEdit *box = tag == 1 ? EditStartTemp : tag == 2 ? EditTempTemp : EditSlowTemp;
    box->setText(Q(ProfilePointTimeText(point)));
}

// Text that does not parse leaves the last good time in place. The box is not rewritten, which
// would disturb the user's typing.
void TNUEditor::RampTyped(int tag, const QString &text)
{
    if (const auto ms = RampTimeTyped(text.toStdString())) {
        PROFILE_HALF &half = CurrentHalf();
        (tag == 1 ? half.Start : tag == 2 ? half.Temp : half.Slow).Temp = *ms;
    }
}

// Takes 1 to 6. The captions, values and labels are parallel arrays indexed by which - 1, so they
// must be kept in the same order: 4 edits Start.F and opens beside LabelStartF. No other number
// may be passed, as the index is not checked.
void TNUEditor::InputValue(int which)
{
    static const char *captions[] = {
        "Положение начала замедления движения [см]", "Положение начала поиска [см]",
        "Положение остановки движения [см]",         "Cкорость начала движения [%]",
        "Cкорость замедленного движения [%]",        "Cкорость движения поиска [%]"};
    PROFILE_HALF &half = CurrentHalf();
    double *values[] = {&half.Temp.Pos, &half.Slow.Pos, &half.Stop.Pos,
                        &half.Start.F,  &half.Temp.F,   &half.Slow.F};
    TFormInFloat input(this);
    input.setWindowTitle(U(captions[which - 1]));
    if (which <= 3) {
        input.Min = -100;
        input.Max = 20000;
    } else {
        input.Min = MinSpeed;
        input.Max = MaxSpeed;
    }
    input.SetValue(*values[which - 1]);
    // Beside the value it changes: its left edge 48 pixels left of the label, level with it,
    // kept on the screen.
    QLabel *const labels[] = {LabelTempPos, LabelSlowPos, LabelStopPos, LabelStartF, LabelTempF, LabelSlowF};
    input.adjustSize();
    QRect frame(labels[which - 1]->mapToGlobal(QPoint(-48, 0)), input.frameGeometry().size());
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // std::clamp needs its lower bound not above its upper one. The inner max ensures that
        // when the box is wider than the screen, and the box then starts at the screen's left
        // edge. With an area from 0 to 1919 and a box 400 wide, the left edge stays within 0 to
        // 1519.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    }
    input.move(frame.topLeft());
    if (ExecModal(input) == QDialog::Accepted) {
        const double v = input.GetValue();
        // The entered number is clamped again by the rule for that field, with 1 to 3 becoming the
        // PosInput values 0 to 2.
        if (which <= 3)
            *values[which - 1] = ClampPosInput(static_cast<PosInput>(which - 1), v);
        else
            *values[which - 1] = ClampSpeed(v); // a negative speed would drive the wrong way
    }
    ShowProfile();
}

// Takes the handle's wanted top left corner in panel coordinates and turns it into two profile
// values: the height gives a speed, the left edge a position.
void TNUEditor::DragHandle(int tag, int left, int top)
{
    QLabel *h = tag == 1 ? ImageTemp : tag == 2 ? ImageSlow : ImageStopF;
    const int y0 = ZeroLine();
    double f = SpeedOfY(top + h->height(), y0);
    // Above full speed the handle is held at the 100% line by correcting top as well, so that it
    // doesn't follow the mouse past the top of the graph.
    if (f > 100) {
        f = 100;
        top = YofSpeed(100, y0) - h->height();
    }
    f = ClampSpeed(f);
    h->move(left, top);
    const int pos = HandlePosition(left, direction_ == Right, PanelProfil->width());
    PROFILE_HALF &half = CurrentHalf();
    // The same pairing as in ShowProfile, in reverse: handle 1 sets the start speed and the
    // position where slowing down begins. Changing one side alone would make the handle jump at
    // the next ShowProfile.
    if (tag == 1) {
        half.Start.F = f;
        half.Temp.Pos = pos;
        LabelStartF->setText(Q(ProfilePointSpeedText(half.Start)) + "%");
    } else if (tag == 2) {
        half.Temp.F = f;
        half.Slow.Pos = pos;
        LabelTempF->setText(Q(ProfilePointSpeedText(half.Temp)) + "%");
    } else {
        half.Slow.F = f;
        half.Stop.Pos = pos;
        LabelSlowF->setText(Q(ProfilePointSpeedText(half.Slow)) + "%");
    }
    PanelProfil->update();
}

// Resets only the half being edited; the profile's name and the other half stay as they are.
void TNUEditor::SetDefaults()
{
    SetDefaultProfileHalf(CurrentHalf());
    ShowProfile();
}

// Serves both kinds of label. Returning true ends the event here; whatever is not handled goes on
// to QDialog.
bool TNUEditor::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (label != nullptr && label->property("tag").isValid()) {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return QDialog::eventFilter(watched, event);
        auto *me = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            // The grab point inside the handle is kept so that the handle doesn't jump to put its
            // corner under the mouse.
            GrabX = static_cast<int>(me->position().x());
            GrabY = static_cast<int>(me->position().y());
            label->raise();
            dragged_ = label;
            return true;
        }
        if (event->type() == QEvent::MouseMove && dragged_ == label) {
            // The mouse position is relative to the handle, which itself moves, so it is first
            // mapped to the panel. Grabbed at x 10, with the mouse now at 15 in a handle whose
            // left edge is 200, the new left edge is 215 - 10 = 205.
            const QPoint at = label->mapToParent(me->position().toPoint());
            DragHandle(label->property("tag").toInt(), at.x() - GrabX, at.y() - GrabY);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && dragged_ == label) {
            dragged_ = nullptr;
            return true;
        }
    } else if (label != nullptr && label->property("input").isValid() &&
               event->type() == QEvent::MouseButtonPress) {
        InputValue(label->property("input").toInt());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Accepting and rejecting both end here, so the window position is saved either way. The copy to
// the right half has to come before QDialog::done, which announces the result to whoever waits for
// it.
void TNUEditor::done(int result)
{
    if (result == QDialog::Accepted && direction_ == Symmetric)
        Profile.Right = Profile.Left;
    SaveFormPosition(this);
    QDialog::done(result);
}

// Handle places depend on the panel's width and height, so they are worked out again from the
// profile at each new size.
void TNUEditor::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ShowProfile();
}

// Draws from the stop back to the start, taking the corners from the handles and not from the
// profile. The value labels are moved along here too, which lets them follow a handle during a
// drag.
void TNUEditor::PaintProfile(QPainter &p)
{
    const int w = PanelProfil->width(), h = PanelProfil->height();
    p.fillRect(0, 0, w, h, QColor(192, 192, 192));
    const bool right = direction_ == Right;
    // Mirrors an x for the right-hand view: in a panel 900 wide, 101 becomes 799.
    auto mx = [&](int x) { return right ? w - x : x; };
    const int flagX = mx(101);
    // Scale strip along the bottom.
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, h - ScaleHeight, w - 1, ScaleHeight - 1);
    // A tick every 10 pixels, longer at 50 and full height with a number at 100. The numbers start
    // at -100, so pixel 100 reads 0 and pixel 300 reads 200.
    for (int c = 0; c < w; c += 10) {
        const int x = mx(c);
        const int len = c % 100 == 0 ? ScaleHeight : c % 50 == 0 ? 8 : 3;
        p.drawLine(x, h - ScaleHeight, x, h - ScaleHeight + len);
        if (c % 100 == 0)
            p.drawText(c == 100 ? x - 12 : x + 2, h - ScaleHeight + 6 + p.fontMetrics().ascent() / 2,
                       QString::number(c - 100));
    }
    const QPoint stop = HandlePoint(ImageStopF), slow = HandlePoint(ImageSlow), temp = HandlePoint(ImageTemp);
    // Each change of speed is drawn as a slope over the 20 pixels next to the handle on the stop's
    // side. With the slow handle's point at 300 the level line ends at 280 and then slants to 300;
    // mirrored, the sign turns and a point at 600 gives 620.
    const int ramp = right ? -20 : 20;
    auto line = [&p](QColor c, QPoint a, QPoint b) {
        p.setPen(QPen(c, 1));
        p.drawLine(a, b);
    };
    line(Qt::white, {flagX, h / 2}, {flagX, h - 20});
    line(Qt::red, {stop.x(), h}, stop);
    line(QColor(0, 255, 0), stop, {slow.x() - ramp, stop.y()});
    line(QColor(0, 255, 0), {slow.x() - ramp, stop.y()}, slow);
    line(QColor(0, 128, 0), slow, {slow.x(), h});
    line(Qt::yellow, slow, {temp.x() - ramp, slow.y()});
    line(Qt::yellow, {temp.x() - ramp, slow.y()}, temp);
    line(QColor(0xEF, 0xCE, 0x5F), temp, {temp.x(), h}); // 0x5FCEEF in the BGR order
    // The top speed line stops 30 pixels short of the outer edge, leaving room for the slope down
    // to the bottom corner where the movement starts.
    const int far = right ? 30 : w - 30;
    line(Qt::white, temp, {far, temp.y()});
    line(Qt::white, {far, temp.y()}, {right ? 0 : w, h});
    // Centres a speed label roughly over its level segment: ends at 100 and 300 put its left edge
    // at 200 - 8 = 192.
    auto above = [&](QLabel *l, QPoint a, QPoint b) {
        l->move((a.x() + b.x()) / 2 - 8, a.y() - l->height() - 2);
    };
    above(LabelSlowF, stop, slow);
    above(LabelTempF, slow, temp);
    above(LabelStartF, temp, {far, temp.y()});
    auto foot = [&](QLabel *l, QPoint a) {
        int x = right ? a.x() - l->width() - 1 : a.x() + 2;
        // In the mirrored view the label normally stands left of its line; near the panel's left
        // edge it would be cut off, so it goes to the right side.
        if (x < 0)
            x = a.x() + 2;
        l->move(x, h - ScaleHeight - l->height() - 2);
    };
    foot(LabelStopPos, stop);
    foot(LabelSlowPos, slow);
    foot(LabelTempPos, temp);
}
