// A private X server (Xvfb) for tests that drive another program's windows as a person would:
// the program runs on it with the xcb platform, and the test finds its windows by their titles,
// presses a window's close box (the message a window manager sends) and clicks the mouse. Without
// Xvfb or the X client library the display is not valid and such tests skip.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#if __has_include(<xcb/xcb.h>) && defined(OMBRIX_TEST_XCB)
#include <xcb/xcb.h>
#define OMBRIX_HAS_XDISPLAY 1
#else
#define OMBRIX_HAS_XDISPLAY 0
#endif

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ombrix::test {

class XDisplay {
public:
    using Window = quint32;

    XDisplay()
    {
#if OMBRIX_HAS_XDISPLAY
        // The server names its display once it listens; no fixed number can clash with another.
        server_.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-dpi"),
                                                  QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!server_.waitForStarted(5000))
            return;
        QByteArray number;
        QDeadlineTimer deadline(15000);
        while (!number.endsWith('\n') && !deadline.hasExpired() && server_.state() == QProcess::Running) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (!number.endsWith('\n'))
            return;
        name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        wmProtocols_ = atom("WM_PROTOCOLS");
        wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
        netWmName_ = atom("_NET_WM_NAME");
#endif
    }
    ~XDisplay()
    {
#if OMBRIX_HAS_XDISPLAY
        if (connection_)
            xcb_disconnect(connection_);
#endif
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool valid() const { return connection_ != nullptr; }
    // ":n", for DISPLAY.
    QString name() const { return name_; }

    // The shown top-level window whose title is Title, or begins with it when Prefix is set; 0
    // when there is none.
    Window findWindow(const QString& Title, bool Prefix = false) const
    {
#if OMBRIX_HAS_XDISPLAY
        const auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int n = xcb_query_tree_children_length(tree.get()) - 1; n >= 0; --n) {
            const xcb_window_t window = children[n];
            const auto attributes = reply(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            const QString title = windowTitle(window);
            if (Prefix ? title.startsWith(Title) : title == Title)
                return window;
        }
#else
        Q_UNUSED(Title);
        Q_UNUSED(Prefix);
#endif
        return 0;
    }

    // The titles of the shown top-level windows, for a failure's message.
    QStringList titles() const
    {
        QStringList shown;
#if OMBRIX_HAS_XDISPLAY
        const auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree)
            return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int n = 0; n < xcb_query_tree_children_length(tree.get()); ++n) {
            const auto attributes = reply(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[n]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.append(windowTitle(children[n]));
        }
#endif
        return shown;
    }

    QRect geometry(Window window) const
    {
#if OMBRIX_HAS_XDISPLAY
        const auto geometry
            = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        if (geometry)
            return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
#else
        Q_UNUSED(window);
#endif
        return {};
    }

    // What a window manager sends when the window's close box is pressed.
    void pressCloseBox(Window window) const
    {
#if OMBRIX_HAS_XDISPLAY
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = wmProtocols_;
        event.data.data32[0] = wmDeleteWindow_;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
#else
        Q_UNUSED(window);
#endif
    }

    // A left click at At, in the window's own coordinates.
    void click(Window window, QPoint At) const
    {
#if OMBRIX_HAS_XDISPLAY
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

    // The environment of a program that is to show its windows here.
    void useFor(QProcessEnvironment& Environment) const
    {
        Environment.insert(QStringLiteral("DISPLAY"), name_);
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Core pointer events, which a test can send, instead of the input extension's.
        Environment.insert(QStringLiteral("QT_XCB_NO_XI2"), QStringLiteral("1"));
        Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }

private:
#if OMBRIX_HAS_XDISPLAY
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
    QString windowTitle(xcb_window_t window) const
    {
        for (const xcb_atom_t property : { netWmName_, xcb_atom_t(XCB_ATOM_WM_NAME) }) {
            const auto value = reply(xcb_get_property_reply(connection_,
                xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
            if (value && xcb_get_property_value_length(value.get()) > 0)
                return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(value.get())),
                    xcb_get_property_value_length(value.get()));
        }
        return {};
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t wmProtocols_ = 0;
    xcb_atom_t wmDeleteWindow_ = 0;
    xcb_atom_t netWmName_ = 0;
#else
    void* connection_ = nullptr;
#endif
    QProcess server_;
    QString name_;
};

} // namespace ombrix::test
