// The application's rounded dialogs on a real X server under openbox, without a compositor, as
// a user of such a desktop sees them: the screen is read back and, outside each dialog's rounded
// card, every pixel must be what lies behind the dialog (no square corners in the window's own
// background, no black); the modal ones dim the window they belong to the same way; and the
// consent window opens centred on the screen that holds the focus.
#include "Billing/BillingCoordinator.h"
#include "Documents/BundledVantroTextDocumentRepository.h"
#include "Platform/Display/X11CompositorPresence.h"
#include "Platform/Keyboard/XkbKeyboardLayout.h"
#include "Platform/X11/X11Connection.h"
#include "Support/FakeClock.h"
#include "UI/Appearance.h"
#include "UI/Billing/WeChatPaymentSheet.h"
#include "UI/Controls/UsageHelpPopup.h"
#include "UI/DiagnosticReportWindowController.h"
#include "UI/LanguageScope.h"
#include "UI/ProductShortcutEditorView.h"
#include "UI/SheetWindow.h"
#include "UI/Updates/SoftwareUpdateWindowController.h"
#include "UI/VantroTextReaderView.h"
#include "UI/WindowDimming.h"
#include "UI/WindowShape.h"
#include "Updates/SoftwareUpdateCoordinator.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace vantro {
namespace {

// What the dialogs lie over: an ordinary, decorated window in one plain colour, large enough
// that every dialog (those centred on the screen too) lies wholly over it.
const QColor backdropColour(40, 160, 90);

class PlainWindow final : public QWidget {
public:
    explicit PlainWindow(QSize size = QSize(1180, 700))
    {
        setWindowTitle(QStringLiteral("behind"));
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), backdropColour);
    }
};

// The screen as the X server shows it.
QImage screenImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The screen once nothing on it changes any more (the window manager placed and painted
// everything, the dialog drew itself).
QImage settledScreen()
{
    QImage last = screenImage();
    for (int attempt = 0; attempt < 60; ++attempt) {
        test::runFor(std::chrono::milliseconds(50));
        QImage next = screenImage();
        if (next == last)
            return next;
        last = std::move(next);
    }
    return last;
}

// Where a top-level window's client area is on the screen, as the X server has it.
QRect screenGeometry(const QWidget& window)
{
    xcb_connection_t* connection = applicationX11Connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return { origin->dst_x, origin->dst_y, geometry->width, geometry->height };
}

bool isMapped(const QWidget& window)
{
    xcb_connection_t* connection = applicationX11Connection();
    const XcbReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window.winId())), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixels of a rounded card's corners that lie outside its rounded shape, by more than the
// antialiased rim: they belong to what is behind.
QList<QPoint> outsideCorners(const QRect& card, qreal radius)
{
    QList<QPoint> points;
    const int side = static_cast<int>(std::ceil(radius));
    for (int dy = 0; dy < side; ++dy) {
        for (int dx = 0; dx < side; ++dx) {
            // The distance from the corner's arc centre, for the pixel's centre.
            const qreal x = radius - (dx + 0.5);
            const qreal y = radius - (dy + 0.5);
            if (std::hypot(x, y) < radius + 1.5)
                continue;
            points << QPoint(card.left() + dx, card.top() + dy) << QPoint(card.right() - dx, card.top() + dy)
                   << QPoint(card.left() + dx, card.bottom() - dy) << QPoint(card.right() - dx, card.bottom() - dy);
        }
    }
    return points;
}

void saveForReview(const QImage& image, const QRect& area, const QString& name)
{
    const QString directory = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(directory);
    image.copy(area.adjusted(-24, -24, 24, 24)).save(QDir(directory).filePath(name + QStringLiteral(".png")));
}

// A billing service with an offer and nothing else, enough for the payment dialog to open.
class OfferOnlyBillingService final : public BillingServing {
public:
    QCoro::Task<BillingOffer> fetchOffer(std::stop_token) override
    {
        co_return BillingOffer { QStringLiteral("vantro-monthly-cloud-10h"), QStringLiteral("Vantro Cloud 10h"), 2990,
            QStringLiteral("CNY"), 36'000'000, true };
    }
    QCoro::Task<BillingStatus> fetchStatus(std::stop_token) override
    {
        co_return BillingStatus { .kind = BillingEntitlementKind::trial,
            .state = BillingEntitlementState::active,
            .remainingDurationMilliseconds = 60'000,
            .purchaseAllowed = true };
    }
    QCoro::Task<BillingOrder> createOrder(QString, std::stop_token) override { return refused<BillingOrder>(); }
    QCoro::Task<BillingOrder> fetchOrder(BillingOrderID, std::stop_token) override { return refused<BillingOrder>(); }
    QCoro::Task<std::optional<BillingOrder>> fetchCurrentOrder(std::stop_token) override
    {
        return refused<std::optional<BillingOrder>>();
    }
    QCoro::Task<BillingOrder> recoverOrder(BillingOrderID, QString, std::stop_token) override
    {
        return refused<BillingOrder>();
    }

private:
    template <typename T> static QCoro::Task<T> refused()
    {
        std::optional<T> never;
        if (!never)
            throw BillingServiceError(BillingServiceError::Code::serviceUnavailable);
        co_return std::move(*never);
    }
};

// One dialog shown over the plain window: the top-level window that shows it, the card it
// draws (in that window's coordinates), the card's corner radius, and whether it is modal on
// the plain window (and so dims it).
struct ShownDialog {
    std::shared_ptr<void> owner;
    QWidget* window = nullptr;
    QRect card;
    qreal radius = 0;
    bool dims = false;
};

struct DialogCase {
    const char* name;
    std::function<ShownDialog(QWidget& behind)> show;

    friend void PrintTo(const DialogCase& value, std::ostream* out) { *out << value.name; }
};

ShownDialog showSheet(QWidget& behind, QWidget* content, qreal radius)
{
    auto* sheet = new SheetWindow(&behind, content, {});
    sheet->present();
    return { {}, sheet, QRect(QPoint(), sheet->size()), radius, true };
}

ShownDialog showAbout(QWidget& behind)
{
    const BundledVantroTextDocumentRepository documents;
    auto* reader = new VantroTextReaderView(documents.document(VantroTextDocumentKind::about, VantroLanguage::english),
        [] { }, { QStringLiteral("Version 1.0.0 (build 1)"), [] { } });
    return showSheet(behind, reader, 16);
}

ShownDialog showShortcutEditor(QWidget& behind)
{
    auto* editor = new ProductShortcutEditorView(
        ProductShortcut::defaultFn(), XkbKeyboardLayout::fromApplicationDisplay(), {});
    return showSheet(behind, editor, ProductShortcutEditorView::cornerRadius);
}

ShownDialog showPayment(QWidget& behind)
{
    struct Owner {
        FakeContinuousClock clock;
        BillingCoordinator coordinator { std::make_shared<OfferOnlyBillingService>() };
    };
    auto owner = std::make_shared<Owner>();
    auto* sheet = new WeChatPaymentSheet(owner->coordinator, &behind, owner->clock, nullptr);
    test::runUntilFinished(owner->coordinator.beginPurchase());
    return { owner, sheet, QRect(QPoint(), sheet->size()), 16, true };
}

ShownDialog showConsent(QWidget&)
{
    auto controller = std::make_shared<DiagnosticReportWindowController>(
        [] { return VantroLanguage::english; }, DiagnosticReportControllerActions {});
    controller->present(DiagnosticReportViewState::prompt(true));
    FloatingWindow* window = controller->window();
    return { controller, window, QRect(QPoint(), window->size()), 18, false };
}

ShownDialog showUpdate(QWidget&)
{
    struct Owner {
        std::shared_ptr<SoftwareUpdateCoordinator> coordinator
            = std::make_shared<SoftwareUpdateCoordinator>([] {}, [] {}, [] { return DictationState::idle(); });
        SoftwareUpdateWindowController controller { coordinator, [] { return VantroLanguage::english; }, true };
    };
    auto owner = std::make_shared<Owner>();
    SoftwareUpdateItem item;
    item.version = QStringLiteral("2.1");
    item.build = QStringLiteral("210");
    item.displaySize = QStringLiteral("15.7 MB");
    item.releaseNotes = { QStringLiteral("修复若干问题|Fixed several issues") };
    item.requirement = SoftwareUpdateRequirement::regular();
    owner->controller.present(SoftwareUpdatePhase::available(item));
    FloatingWindow* window = owner->controller.window();
    return { owner, window, QRect(QPoint(), window->size()), 16, false };
}

ShownDialog showUsageHelp(QWidget& behind)
{
    auto* popup = new UsageHelpPopup(&behind, [] { });
    LanguageScope::apply(popup, VantroLanguage::english);
    popup->adjustSize();
    popup->move(behind.mapToGlobal(QPoint(200, 100)));
    popup->show();
    return { {}, popup, QRect(QPoint(), popup->size()), 12, false };
}

class RoundedDialogsOnOpenbox : public testing::TestWithParam<DialogCase> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the X server of the desktop session";
        presence = std::make_shared<X11CompositorPresence>();
        ASSERT_FALSE(presence->isCompositing()) << "openbox composites nothing";
        WindowShape::setCompositorPresence(presence);
        Appearance::force(&behind, ColorScheme::dark);
        LanguageScope::apply(&behind, VantroLanguage::english);
        behind.move(40, 40);
        behind.show();
        behind.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&behind));
    }
    void TearDown() override { WindowShape::setCompositorPresence(nullptr); }

    std::shared_ptr<X11CompositorPresence> presence;
    PlainWindow behind;
};

TEST_P(RoundedDialogsOnOpenbox, OutsideTheRoundedCardThePixelsAreWhatIsBehind)
{
    const ShownDialog dialog = GetParam().show(behind);
    ASSERT_NE(dialog.window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.window));
    ASSERT_TRUE(test::runUntil([&] { return isMapped(*dialog.window); }));
    const QImage screen = settledScreen();
    const QRect onScreen = screenGeometry(*dialog.window);
    ASSERT_FALSE(onScreen.isEmpty());
    const QRect card = dialog.card.translated(onScreen.topLeft());
    saveForReview(screen, card, QStringLiteral("openbox-%1").arg(QLatin1StringView(GetParam().name)));

    // What lies behind, just left of the card: the plain window, or the desktop beside it.
    const QColor behindColour = screen.pixelColor(card.left() - 6, card.center().y());
    if (dialog.dims) {
        QWidget* layer = WindowDimming::layerOf(&behind);
        ASSERT_NE(layer, nullptr) << "a modal dialog dims its window";
        EXPECT_TRUE(layer->isVisible());
        // Black at 18 % over the plain colour, the same for every modal dialog.
        const auto dimmed = [](int channel) { return static_cast<int>(std::lround(channel * (1 - WindowDimming::opacity))); };
        EXPECT_TRUE(near(behindColour,
            QColor(dimmed(backdropColour.red()), dimmed(backdropColour.green()), dimmed(backdropColour.blue()))))
            << behindColour.name().toStdString();
    }

    int differing = 0;
    QString first;
    for (const QPoint point : outsideCorners(card, dialog.radius)) {
        const QColor shown = screen.pixelColor(point);
        if (!near(shown, behindColour)) {
            if (differing++ == 0)
                first = QStringLiteral("%1,%2 is %3").arg(point.x()).arg(point.y()).arg(shown.name());
        }
    }
    EXPECT_EQ(differing, 0) << "pixels outside the card's corners differ from what is behind ("
                            << behindColour.name().toStdString() << "), first " << first.toStdString();
    // The card itself is there: its middle is not what is behind.
    EXPECT_FALSE(near(screen.pixelColor(card.center()), behindColour));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RoundedDialogsOnOpenbox,
    testing::Values(DialogCase { "about", showAbout }, DialogCase { "shortcut-editor", showShortcutEditor },
        DialogCase { "payment", showPayment }, DialogCase { "consent", showConsent },
        DialogCase { "update", showUpdate }, DialogCase { "usage-help", showUsageHelp }),
    [](const testing::TestParamInfo<DialogCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The consent and update windows open in the middle of the screen that holds the focus (the
// active window's), not wherever the window manager would put a new window.
TEST(FloatingWindowsOnOpenbox, OpenCentredOnTheFocusedScreen)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs the X server of the desktop session";
    // Another window has the focus, off to one side.
    PlainWindow editor(QSize(300, 200));
    editor.move(20, 30);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& show : { std::function<ShownDialog(QWidget&)>(showConsent), std::function<ShownDialog(QWidget&)>(showUpdate) }) {
        const ShownDialog shown = show(editor);
        ASSERT_TRUE(test::runUntil([&] { return isMapped(*shown.window); }));
        // Placed once the window manager has taken the window.
        QRect placed;
        ASSERT_TRUE(test::runUntil([&] {
            placed = screenGeometry(*shown.window);
            return !placed.isEmpty() && placed.size() == shown.window->size();
        }));
        test::runFor(std::chrono::milliseconds(200));
        placed = screenGeometry(*shown.window);
        const QPoint offset = placed.center() - screen.center();
        RecordProperty(shown.window->objectName().toStdString() + ".centreOffset",
            QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y()).toStdString());
        EXPECT_LE(std::abs(offset.x()), 10) << shown.window->objectName().toStdString() << " at " << placed.x() << ","
                                            << placed.y();
        EXPECT_LE(std::abs(offset.y()), 10) << shown.window->objectName().toStdString() << " at " << placed.x() << ","
                                            << placed.y();
        shown.window->hide();
    }
}

} // namespace
} // namespace vantro
