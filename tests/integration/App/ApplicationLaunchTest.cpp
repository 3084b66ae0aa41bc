// Starts the real vantro binary on a real X server and checks what a person would see
// first: one top-level window named "Vantro" at the fixed 720 x 560 size.
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace {

struct WindowInfo {
    QString title;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

QString textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto cookie = xcb_get_property(c, 0, window, property, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<WindowInfo> findWindowTitled(xcb_connection_t* c, xcb_window_t root, const QString& wanted)
{
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    auto cookie = xcb_query_tree(c, root);
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(xcb_query_tree_reply(c, cookie, nullptr), &free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        QString title = textProperty(c, children[i], netWmName, utf8);
        if (title.isEmpty())
            title = textProperty(c, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        if (title != wanted)
            continue;
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr), &free);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &free);
        if (!geometry || !attributes)
            continue;
        return WindowInfo { title, geometry->width, geometry->height,
            attributes->map_state == XCB_MAP_STATE_VIEWABLE };
    }
    return std::nullopt;
}

TEST(ApplicationLaunchTest, ShowsTheFixedSizeMainWindow)
{
    const QString app = qEnvironmentVariable("VANTRO_APP");
    ASSERT_FALSE(app.isEmpty()) << "VANTRO_APP names the binary under test";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "this suite runs on a real X server";

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(app, {});
    ASSERT_TRUE(process.waitForStarted(10'000));

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    std::optional<WindowInfo> window;
    QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        window = findWindowTitled(connection, root, QStringLiteral("Vantro"));
        if (window && window->viewable)
            break;
        QThread::msleep(50);
    }
    xcb_disconnect(connection);

    ASSERT_EQ(process.state(), QProcess::Running) << "vantro exited early with code " << process.exitCode();
    ASSERT_TRUE(window.has_value()) << "no top-level window titled Vantro appeared";
    EXPECT_TRUE(window->viewable);
    EXPECT_EQ(window->width, 720);
    EXPECT_EQ(window->height, 560);

    process.terminate();
    EXPECT_TRUE(process.waitForFinished(10'000));
}

} // namespace
