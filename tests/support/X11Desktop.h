// What an X server shows and does, for window tests: its mapped top-level windows (with title,
// place and owning process), a window's close box pressed as a window manager presses it, and
// mouse clicks. One X11Desktop talks to one server through one xcb connection: the test program's
// own (desktopOfThisProcess(), when it runs under the xcb platform, e.g. under xvfb-run) or that of
// a private server the test started for another program (XDisplay, in XDisplay.h).
//
// Built with the X client library only where the test target asks for it (ombrix_test_uses_x in
// tests/CMakeLists.txt); without it no desktop is valid and the tests that need one skip.
#pragma once

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

#if __has_include(<xcb/xcb.h>) && defined(OMBRIX_TEST_XCB)
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <sys/uio.h>
#include <unistd.h>
#define OMBRIX_HAS_XCB 1
#else
#define OMBRIX_HAS_XCB 0
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace ombrix::test {

class X11Desktop {
public:
    using Window = quint32;

    struct MappedWindow {
        Window id = 0;
        QRect geometry;
        QString title;
        qint64 pid = 0; // _NET_WM_PID, 0 when the window does not say
    };

#if OMBRIX_HAS_XCB
    // Talks through Connection, which stays its owner's (nullptr: no desktop).
    explicit X11Desktop(xcb_connection_t* Connection) { attach(Connection); }
#endif
    X11Desktop() = default;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool valid() const { return connection_ != nullptr; }

    // The mapped children of the root window, bottom to top.
    std::vector<MappedWindow> mappedWindows() const
    {
        std::vector<MappedWindow> found;
#if OMBRIX_HAS_XCB
        if (!connection_)
            return found;
        const auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree)
            return found;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int n = 0; n < xcb_query_tree_children_length(tree.get()); ++n) {
            const xcb_window_t window = children[n];
            const auto attributes = reply(
                xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            MappedWindow mapped;
            mapped.id = window;
            mapped.geometry = geometry(window);
            mapped.title = windowTitle(window);
            const auto pid = property(window, netWmPid_, XCB_ATOM_CARDINAL);
            if (pid && xcb_get_property_value_length(pid.get()) == 4)
                mapped.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
            found.push_back(mapped);
        }
#endif
        return found;
    }

    // The topmost mapped window whose title is Title, or begins with it when Prefix is set; 0 when
    // there is none.
    Window findWindow(const QString& Title, bool Prefix = false) const
    {
        const std::vector<MappedWindow> windows = mappedWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (Prefix ? it->title.startsWith(Title) : it->title == Title)
                return it->id;
        return 0;
    }

    // The titles of the mapped windows, for a failure's message.
    QStringList titles() const
    {
        QStringList shown;
        for (const MappedWindow& window : mappedWindows())
            shown.append(window.title);
        return shown;
    }

    QRect geometry(Window window) const
    {
#if OMBRIX_HAS_XCB
        if (connection_) {
            const auto found
                = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
            if (found)
                return QRect(found->x, found->y, found->width, found->height);
        }
#else
        Q_UNUSED(window);
#endif
        return {};
    }

    // The colour the screen shows at At (root coordinates), whatever program drew it; 0 when it
    // cannot be read.
    QRgb pixelOnScreen(QPoint At) const
    {
#if OMBRIX_HAS_XCB
        if (connection_) {
            const auto image = reply(xcb_get_image_reply(
                connection_,
                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, qint16(At.x()), qint16(At.y()), 1, 1, ~0u),
                nullptr));
            // A 24-bit screen keeps a pixel in four bytes, blue first.
            if (image && image->depth == 24 && xcb_get_image_data_length(image.get()) >= 4) {
                const std::uint8_t* bytes = xcb_get_image_data(image.get());
                return qRgb(bytes[2], bytes[1], bytes[0]);
            }
        }
#else
        Q_UNUSED(At);
#endif
        return 0;
    }

    // What a window manager sends when the window's close box is pressed.
    void pressCloseBox(Window window) const
    {
#if OMBRIX_HAS_XCB
        if (!connection_)
            return;
        sendProtocol(window, wmDeleteWindow_, XCB_CURRENT_TIME);
#else
        Q_UNUSED(window);
#endif
    }

    // A left click at At, in the window's own coordinates, sent to that window as core pointer
    // events (a program under Qt's xcb platform takes them with QT_XCB_NO_XI2 set, see
    // XDisplay::useFor). The window gets it whatever lies above it.
    void click(Window window, QPoint At) const
    {
#if OMBRIX_HAS_XCB
        if (!connection_)
            return;
        const QRect place = geometry(window);
        for (const bool press : { true, false }) {
            xcb_button_press_event_t event {};
            event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
            event.detail = 1;
            event.time = XCB_CURRENT_TIME;
            event.root = root_;
            event.event = window;
            event.child = XCB_NONE;
            event.root_x = qint16(place.x() + At.x());
            event.root_y = qint16(place.y() + At.y());
            event.event_x = qint16(At.x());
            event.event_y = qint16(At.y());
            event.state = press ? 0 : XCB_BUTTON_MASK_1;
            event.same_screen = 1;
            xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        }
        xcb_flush(connection_);
#else
        Q_UNUSED(window);
        Q_UNUSED(At);
#endif
    }

    // Moves the pointer to a point of the screen and presses and releases the left button there
    // through the server's test extension, so the server routes the click, as a real pointer's, to
    // whatever lies on top; false when there is no desktop or the server has no such extension.
    bool clickOnScreen(QPoint At) const
    {
#if OMBRIX_HAS_XCB
        if (!hasTestExtension())
            return false;
        fakeInput(XCB_MOTION_NOTIFY, 0, At);
        fakeInput(XCB_BUTTON_PRESS, 1, At);
        fakeInput(XCB_BUTTON_RELEASE, 1, At);
        xcb_flush(connection_);
        return true;
#else
        Q_UNUSED(At);
        return false;
#endif
    }

    // Moves the pointer to a point of the screen and types the key (an X keysym: 0xffc1 is F4,
    // 'a' is 'a') there through the server's test extension, with Shift, Control and Alt as
    // Modifiers asks: the server routes it, as a real keyboard's, to the window with the input
    // focus (without a window manager: the one under the pointer). False when there is no desktop,
    // no such extension, or no key gives the keysym.
    bool typeOnScreen(QPoint At, std::uint32_t Keysym, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) const
    {
#if OMBRIX_HAS_XCB
        if (!hasTestExtension())
            return false;
        const std::uint8_t key = keycode(Keysym);
        if (key == 0)
            return false;
        std::vector<std::uint8_t> held;
        for (const auto& [modifier, sym] : { std::pair { Qt::ShiftModifier, 0xffe1u }, std::pair { Qt::ControlModifier, 0xffe3u },
                 std::pair { Qt::AltModifier, 0xffe9u } })
            if (Modifiers.testFlag(modifier))
                if (const std::uint8_t code = keycode(sym))
                    held.push_back(code);
        fakeInput(XCB_MOTION_NOTIFY, 0, At);
        for (const std::uint8_t code : held)
            fakeInput(XCB_KEY_PRESS, code, At);
        fakeInput(XCB_KEY_PRESS, key, At);
        fakeInput(XCB_KEY_RELEASE, key, At);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            fakeInput(XCB_KEY_RELEASE, *it, At);
        xcb_flush(connection_);
        return true;
#else
        Q_UNUSED(At);
        Q_UNUSED(Keysym);
        Q_UNUSED(Modifiers);
        return false;
#endif
    }

protected:
#if OMBRIX_HAS_XCB
    // The first key that gives Keysym in the server's keyboard map; 0 when none does.
    std::uint8_t keycode(std::uint32_t Keysym) const
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const std::uint8_t first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const auto map = reply(
            xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, std::uint8_t(count)), nullptr));
        if (!map || map->keysyms_per_keycode == 0)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int total = xcb_get_keyboard_mapping_keysyms_length(map.get());
        for (int n = 0; n < total; ++n)
            if (syms[n] == Keysym)
                return std::uint8_t(first + n / map->keysyms_per_keycode);
        return 0;
    }

    static xcb_extension_t& testExtension()
    {
        static xcb_extension_t extension = { "XTEST", 0 };
        return extension;
    }
    bool hasTestExtension() const
    {
        if (!connection_)
            return false;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &testExtension());
        return extension && extension->present;
    }
    // The test extension's FakeInput request: one pointer or key event, the pointer at At.
    void fakeInput(std::uint8_t Type, std::uint8_t Detail, QPoint At) const
    {
        struct FakeInput {
            std::uint8_t major = 0;
            std::uint8_t minor = 0;
            std::uint16_t length = 0;
            std::uint8_t type = 0;
            std::uint8_t detail = 0;
            std::uint8_t pad0[2] {};
            std::uint32_t time = 0;
            xcb_window_t root = 0;
            std::uint8_t pad1[8] {};
            std::int16_t x = 0;
            std::int16_t y = 0;
            std::uint8_t pad2[7] {};
            std::uint8_t device = 0;
        };
        static_assert(sizeof(FakeInput) == 36);
        const xcb_protocol_request_t request = { 2, &testExtension(), 2, 1 };
        FakeInput body;
        body.type = Type;
        body.detail = Detail;
        body.root = root_;
        body.x = std::int16_t(At.x());
        body.y = std::int16_t(At.y());
        // xcb_send_request needs two parts before the request's own for its header.
        iovec parts[4] {};
        parts[2].iov_base = &body;
        parts[2].iov_len = sizeof(body);
        xcb_send_request(connection_, 0, parts + 2, &request);
    }

    // Sends Window the window manager's ping (_NET_WM_PING) and waits up to TimeoutMs, turning
    // this program's event loop, for its program's answer. A program answers from its event loop
    // (a modal one too) once it has read every X event that came before the ping: the answer is a
    // marker that it still runs and has seen what was sent to it. Reads this connection's events,
    // so only for a connection no toolkit reads (a private server's, see XDisplay).
    bool ping(Window window, int TimeoutMs) const
    {
        if (!connection_)
            return false;
        const xcb_atom_t ping = atom("_NET_WM_PING");
        // The answer goes to the root window, to the clients that watch its structure.
        std::uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &watch);
        const std::uint32_t stamp = ++pings_;
        sendProtocol(window, ping, stamp, window);
        const bool answered = waitFor([&] {
            while (const auto next = reply(xcb_poll_for_event(connection_))) {
                if ((next->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                    continue;
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(next.get());
                if (message->type == wmProtocols_ && message->data.data32[0] == ping && message->data.data32[1] == stamp)
                    return true;
            }
            return xcb_connection_has_error(connection_) != 0;
        }, TimeoutMs);
        watch = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &watch);
        xcb_flush(connection_);
        return answered && !xcb_connection_has_error(connection_);
    }

    void attach(xcb_connection_t* Connection)
    {
        connection_ = Connection;
        if (!connection_)
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        wmProtocols_ = atom("WM_PROTOCOLS");
        wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
        netWmName_ = atom("_NET_WM_NAME");
        netWmPid_ = atom("_NET_WM_PID");
    }

    xcb_connection_t* connection_ = nullptr;
#else
    void* connection_ = nullptr;
#endif

private:
#if OMBRIX_HAS_XCB
    template <typename T>
    static std::unique_ptr<T, decltype(&std::free)> reply(T* Reply)
    {
        return { Reply, &std::free };
    }
    xcb_atom_t atom(const char* Name) const
    {
        const auto found = reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, quint16(std::strlen(Name)), Name), nullptr));
        return found ? found->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_window_t window, xcb_atom_t Property, xcb_atom_t Type) const
    {
        if (Property == XCB_ATOM_NONE)
            return { nullptr, &std::free };
        return reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, Property, Type, 0, 1024), nullptr));
    }
    // A window manager's message to Window's program (WM_PROTOCOLS): Protocol with its time (or
    // the ping's stamp) and a third word.
    void sendProtocol(xcb_window_t window, xcb_atom_t Protocol, std::uint32_t Time, std::uint32_t Third = 0) const
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = wmProtocols_;
        event.data.data32[0] = Protocol;
        event.data.data32[1] = Time;
        event.data.data32[2] = Third;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }
    QString windowTitle(xcb_window_t window) const
    {
        for (const xcb_atom_t name : { netWmName_, xcb_atom_t(XCB_ATOM_WM_NAME) }) {
            const auto value = property(window, name, XCB_GET_PROPERTY_TYPE_ANY);
            if (value && xcb_get_property_value_length(value.get()) > 0)
                return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(value.get())),
                    xcb_get_property_value_length(value.get()));
        }
        return {};
    }

    xcb_window_t root_ = 0;
    xcb_atom_t wmProtocols_ = 0;
    xcb_atom_t wmDeleteWindow_ = 0;
    xcb_atom_t netWmName_ = 0;
    xcb_atom_t netWmPid_ = 0;
    mutable std::uint32_t pings_ = 0;
#endif
};

// True when this test program shows its windows on an X server (the xcb platform).
inline bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The X server this test program shows its windows on, through Qt's own connection; not valid
// unless onX11().
inline const X11Desktop& desktopOfThisProcess()
{
#if OMBRIX_HAS_XCB
    auto* x11 = onX11() ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    static const X11Desktop desktop(x11 ? x11->connection() : nullptr);
#else
    static const X11Desktop desktop;
#endif
    return desktop;
}

// The mapped top-level windows of this process (by _NET_WM_PID) on its X server.
inline std::vector<X11Desktop::MappedWindow> mappedWindowsOfThisProcess()
{
    std::vector<X11Desktop::MappedWindow> own;
#if OMBRIX_HAS_XCB
    for (const X11Desktop::MappedWindow& window : desktopOfThisProcess().mappedWindows())
        if (window.pid == qint64(::getpid()))
            own.push_back(window);
#endif
    return own;
}

// A left click at a point of this process's X screen, routed by the server (see clickOnScreen).
inline bool x11Click(QPoint At)
{
    return desktopOfThisProcess().clickOnScreen(At);
}

} // namespace ombrix::test
