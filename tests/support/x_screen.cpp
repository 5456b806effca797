#include "support/x_screen.h"

#include "support/test_screen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace vexa3::test
{

namespace
{

// One connection of the test's own for the program's life.
xcb_connection_t *Connection()
{
    static xcb_connection_t *c = [] {
        if (QGuiApplication::platformName() != "xcb")
            return static_cast<xcb_connection_t *>(nullptr);
        xcb_connection_t *made = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(made)) {
            xcb_disconnect(made);
            return static_cast<xcb_connection_t *>(nullptr);
        }
        return made;
    }();
    return c;
}

xcb_window_t Root(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The window of the tree that holds `w` right below the root (`w` itself when it is one).
xcb_window_t TopOf(xcb_connection_t *c, xcb_window_t w)
{
    const xcb_window_t root = Root(c);
    for (int depth = 0; w && depth < 16; ++depth) {
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t)
            return 0;
        const xcb_window_t parent = t->parent;
        std::free(t);
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

// The window's rectangle in root coordinates.
QRect RectOf(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return {};
    const QSize size(g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    xcb_translate_coordinates_reply_t *at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, Root(c), 0, 0), nullptr);
    if (!at)
        return {};
    const QRect r(QPoint(at->dst_x, at->dst_y), size);
    std::free(at);
    return r;
}

bool Mapped(xcb_connection_t *c, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

std::vector<xcb_atom_t> AtomsOf(xcb_connection_t *c, xcb_window_t w, const char *property)
{
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, Atom(c, property), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (p && p->format == 32) {
        const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(p));
        atoms.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    std::free(p);
    return atoms;
}

bool SendToRoot(xcb_connection_t *c, xcb_window_t w, const char *type, std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = Atom(c, type);
    int i = 0;
    for (const uint32_t d : data)
        ev.data.data32[i++] = d;
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, Root(c),
                                  XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char *>(&ev)));
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

} // namespace

bool OnXScreen()
{
    return Connection() != nullptr;
}

uint32_t XWindowOf(const QWidget *w)
{
    if (!w || !w->window()->windowHandle() || !OnXScreen())
        return 0;
    return static_cast<uint32_t>(w->window()->windowHandle()->winId());
}

QRect WmFrame(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    if (!c || !id || !Mapped(c, id))
        return {};
    const xcb_window_t top = TopOf(c, id);
    return top ? RectOf(c, top) : QRect();
}

QRect XClientRect(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    return c && id ? RectOf(c, id) : QRect();
}

bool WmFramed(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    if (!c || !id || !Mapped(c, id))
        return false;
    const xcb_window_t top = TopOf(c, id);
    // A managed window sits in a frame of the manager's, which is mapped too.
    return top && top != id && Mapped(c, top) && !RectOf(c, top).isEmpty();
}

int WmCaptionRoom(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    const xcb_window_t frame = c && id ? TopOf(c, id) : 0;
    if (!frame || frame == id)
        return -1;
    const QRect client = RectOf(c, id), outer = RectOf(c, frame);
    const int titleHeight = client.top() - outer.top();
    // The title bar: the widest window of the frame above the client area; the caption's
    // label: the widest of the title bar's windows at least half its height.
    const auto widest = [&](xcb_window_t parent, const std::function<bool(const QRect &)> &fits) {
        xcb_window_t best = 0;
        int width = -1;
        xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
        if (!t)
            return best;
        const xcb_window_t *kids = xcb_query_tree_children(t);
        for (int i = 0, n = xcb_query_tree_children_length(t); i < n; ++i) {
            const QRect r = RectOf(c, kids[i]);
            if (Mapped(c, kids[i]) && fits(r) && r.width() > width) {
                best = kids[i];
                width = r.width();
            }
        }
        std::free(t);
        return best;
    };
    const xcb_window_t title = widest(frame, [&](const QRect &r) {
        return r.height() >= 8 && r.bottom() < client.top() && r.height() <= titleHeight;
    });
    if (!title)
        return -1;
    const int barHeight = RectOf(c, title).height();
    const xcb_window_t label = widest(title, [&](const QRect &r) { return 2 * r.height() >= barHeight; });
    return label ? RectOf(c, label).width() : -1;
}

QFont WmTitleFont()
{
    // As the test screens' window manager configuration sets it for an active window.
    QFont font("Sans");
    font.setPointSize(8);
    font.setBold(true);
    QFile rc(QString::fromStdString(WindowManagerConfig()));
    if (!rc.open(QIODevice::ReadOnly))
        return font;
    const QString text = QString::fromUtf8(rc.readAll());
    const QRegularExpression active(R"(<font place="ActiveWindow">(.*?)</font>)",
                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = active.match(text);
    if (!m.hasMatch())
        return font;
    const QString spec = m.captured(1);
    const auto field = [&](const char *name) {
        const QRegularExpression re(QString("<%1>([^<]*)</%1>").arg(name));
        return re.match(spec).captured(1).trimmed();
    };
    if (!field("name").isEmpty())
        font.setFamily(field("name"));
    if (field("size").toInt() > 0)
        font.setPointSize(field("size").toInt());
    font.setBold(field("weight") == "bold");
    font.setItalic(field("slant") == "italic");
    return font;
}

int CaptionNeed(const QString &caption)
{
    // The window manager draws with its own text engine, a little wider than Qt measures,
    // and keeps a few pixels each side of the caption.
    const int advance = QFontMetrics(WmTitleFont()).horizontalAdvance(caption);
    return advance + advance / 20 + 8;
}

bool WmMaximised(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    if (!c || !id)
        return false;
    const std::vector<xcb_atom_t> state = AtomsOf(c, id, "_NET_WM_STATE");
    const auto has = [&](const char *name) {
        return std::find(state.begin(), state.end(), Atom(c, name)) != state.end();
    };
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

uint32_t WmTransientFor(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    if (!c || !id)
        return 0;
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    uint32_t owner = 0;
    if (p && xcb_get_property_value_length(p) == 4)
        owner = *static_cast<const xcb_window_t *>(xcb_get_property_value(p));
    std::free(p);
    return owner;
}

std::vector<uint32_t> StackingOrder()
{
    std::vector<uint32_t> order;
    xcb_connection_t *c = Connection();
    if (!c)
        return order;
    // The manager's own list, bottom to top, of the clients it manages.
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, Root(c), Atom(c, "_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (p && p->format == 32) {
        const auto *v = static_cast<const xcb_window_t *>(xcb_get_property_value(p));
        order.assign(v, v + xcb_get_property_value_length(p) / 4);
    }
    std::free(p);
    return order;
}

bool StackedAbove(const QWidget *upper, const QWidget *lower)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t u = XWindowOf(upper), l = XWindowOf(lower);
    if (!c || !u || !l)
        return false;
    // What the server shows: the order of the frames among the root's children, bottom first.
    const xcb_window_t fu = TopOf(c, u), fl = TopOf(c, l);
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, Root(c)), nullptr);
    if (!t)
        return false;
    const xcb_window_t *kids = xcb_query_tree_children(t);
    const int n = xcb_query_tree_children_length(t);
    int iu = -1, il = -1;
    for (int i = 0; i < n; ++i) {
        if (kids[i] == fu)
            iu = i;
        if (kids[i] == fl)
            il = i;
    }
    std::free(t);
    return iu >= 0 && il >= 0 && iu > il;
}

bool WmActive(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    if (!c || !id)
        return false;
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, Root(c), Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t active = 0;
    if (p && xcb_get_property_value_length(p) == 4)
        active = *static_cast<const xcb_window_t *>(xcb_get_property_value(p));
    std::free(p);
    return active == id;
}

bool MakeActive(QWidget *w, int ms)
{
    if (!OnXScreen()) {
        w->activateWindow();
        return QTest::qWaitForWindowActive(w, ms);
    }
    // Once the window manager has framed it, it is asked for as a task bar asks for it, with no
    // pointer of its own: the press of a click on its title bar, served late by a loaded
    // machine, reached the menu the test opened next and closed it. A window that comes up
    // meanwhile (one a row opened a moment before) may take the focus from it again: a user
    // then asks once more, and so does this, every two seconds until it is active.
    if (!QTest::qWaitFor([w] { return WmFramed(w); }, ms))
        return false;
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    if (!c || !id)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        // Source 2: a request on the user's behalf, which the manager does not weigh against
        // focus stealing.
        if (!SendToRoot(c, id, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0}))
            return false;
        const int left = static_cast<int>(ms - waited.elapsed());
        if (QTest::qWaitFor([w] { return WmActive(w) && w->isActiveWindow(); }, std::max(1, std::min(2000, left))))
            return true;
    }
    return false;
}

bool XClick(const QPoint &global)
{
    xcb_connection_t *c = Connection();
    if (!c)
        return false;
    const xcb_window_t root = Root(c);
    const auto fake = [&](uint8_t type, uint8_t detail, int16_t x, int16_t y) {
        xcb_generic_error_t *e =
            xcb_request_check(c, xcb_test_fake_input_checked(c, type, detail, XCB_CURRENT_TIME, root, x, y, 0));
        const bool ok = e == nullptr;
        std::free(e);
        return ok;
    };
    const auto x = static_cast<int16_t>(global.x()), y = static_cast<int16_t>(global.y());
    return fake(XCB_MOTION_NOTIFY, 0, x, y) && fake(XCB_BUTTON_PRESS, 1, 0, 0) &&
           fake(XCB_BUTTON_RELEASE, 1, 0, 0);
}

bool XWheel(const QPoint &global, int clicks)
{
    xcb_connection_t *c = Connection();
    if (!c)
        return false;
    const xcb_window_t root = Root(c);
    const auto fake = [&](uint8_t type, uint8_t detail, int16_t x, int16_t y) {
        xcb_generic_error_t *e =
            xcb_request_check(c, xcb_test_fake_input_checked(c, type, detail, XCB_CURRENT_TIME, root, x, y, 0));
        const bool ok = e == nullptr;
        std::free(e);
        return ok;
    };
    if (!fake(XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(global.x()), static_cast<int16_t>(global.y())))
        return false;
    // The wheel is buttons 4 (up) and 5 (down) to X.
    const uint8_t button = clicks > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i)
        if (!fake(XCB_BUTTON_PRESS, button, 0, 0) || !fake(XCB_BUTTON_RELEASE, button, 0, 0))
            return false;
    return true;
}

bool WmMaximise(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    return c && id &&
           SendToRoot(c, id, "_NET_WM_STATE",
                      {1, Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"), 1});
}

bool WmMinimise(const QWidget *w)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t id = XWindowOf(w);
    // ICCCM's WM_CHANGE_STATE to IconicState (3).
    return c && id && SendToRoot(c, id, "WM_CHANGE_STATE", {3});
}

} // namespace vexa3::test
