// What the X server shows and does, for window tests that run under the xcb platform (Xvfb): the
// top-level windows of this process that are mapped, and a mouse click that the server itself
// routes (through its test extension, as a real pointer's would be) to whatever lies on top at a
// point of the screen.
#pragma once

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QString>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace ombrix::test {

inline bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

inline xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t x11Root(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

struct MappedWindow {
    xcb_window_t id = 0;
    QRect geometry;
};

// The children of the root window that are mapped and carry this process's id (_NET_WM_PID).
inline std::vector<MappedWindow> mappedWindowsOfThisProcess()
{
    std::vector<MappedWindow> found;
    xcb_connection_t* c = x11Connection();
    if (!c)
        return found;
    const auto freeing = [](void* p) { std::free(p); };
    xcb_intern_atom_reply_t* atomReply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 11, "_NET_WM_PID"), nullptr);
    const std::unique_ptr<void, decltype(freeing)> atomHold(atomReply, freeing);
    if (!atomReply || atomReply->atom == XCB_NONE)
        return found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x11Root(c)), nullptr);
    const std::unique_ptr<void, decltype(freeing)> treeHold(tree, freeing);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t w = children[i];
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const std::unique_ptr<void, decltype(freeing)> attributesHold(attributes, freeing);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto* pid = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, atomReply->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const std::unique_ptr<void, decltype(freeing)> pidHold(pid, freeing);
        if (!pid || xcb_get_property_value_length(pid) != 4
            || *static_cast<const std::uint32_t*>(xcb_get_property_value(pid)) != std::uint32_t(::getpid()))
            continue;
        auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        const std::unique_ptr<void, decltype(freeing)> geometryHold(geometry, freeing);
        if (geometry)
            found.push_back({w, QRect(geometry->x, geometry->y, geometry->width, geometry->height)});
    }
    return found;
}

// Moves the pointer to a point of the screen and presses and releases the left button there,
// through the server's test extension; false when the server has none.
inline bool x11Click(QPoint at)
{
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    static xcb_extension_t testExtension = {"XTEST", 0};
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &testExtension);
    if (!extension || !extension->present)
        return false;
    // The extension's FakeInput request.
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
    const auto send = [&](std::uint8_t type, std::uint8_t detail) {
        static const xcb_protocol_request_t request = {2, &testExtension, 2, 1};
        FakeInput body;
        body.type = type;
        body.detail = detail;
        body.root = x11Root(c);
        body.x = std::int16_t(at.x());
        body.y = std::int16_t(at.y());
        iovec parts[4] {};
        parts[2].iov_base = &body;
        parts[2].iov_len = sizeof(body);
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_send_request(c, 0, parts + 2, &request);
    };
    send(XCB_MOTION_NOTIFY, 0);
    send(XCB_BUTTON_PRESS, 1);
    send(XCB_BUTTON_RELEASE, 1);
    xcb_flush(c);
    return true;
}

} // namespace ombrix::test
