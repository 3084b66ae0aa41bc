#include "UI/ProductRootView.h"

#include "Product/ProductConfigurationLoader.h"
#include "Product/ProductCoordinator.h"
#include "Product/ProductDictationControlling.h"
#include "Product/ProductPresentation.h"
#include "Support/Spawn.h"
#include "UI/LanguageScope.h"
#include "UI/LoginView.h"
#include "UI/OnboardingView.h"
#include "UI/PermissionRepairView.h"
#include "UI/PermissionRepairWindowAttachment.h"
#include "UI/ProductHomeView.h"
#include "UI/ProductLaunchScreen.h"
#include "UI/SessionInterruptionView.h"
#include "UI/SheetWindow.h"
#include "UI/TextLabel.h"
#include "UI/VantroAccountDisplay.h"
#include "UI/VantroTextReaderView.h"
#include "UI/VantroTheme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>

namespace vantro {

namespace {

// A view built before it joined the root's tree chose its texts in the default language; the
// whole tree chooses them again once it reads the root's scope (a widget hands LanguageChange
// on to all of its children).
void retext(QWidget* widget)
{
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(widget, &change);
}

// Takes a widget off the screen now and deletes it after the event in flight, which it may
// be handling (the click that changed the phase).
void retire(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setObjectName(QString());
    widget->deleteLater();
}

} // namespace

ProductRootView::ProductRootView(ProductCoordinator& coordinator, HostActions actions, Surfaces surfaces,
    BundledVantroTextDocumentRepository textDocuments, std::shared_ptr<ContinuousClock> clock,
    QWidget* parent)
    : ThemedView(parent)
    , m_coordinator(coordinator)
    , m_actions(std::move(actions))
    , m_surfaces(std::move(surfaces))
    , m_textDocuments(std::move(textDocuments))
    , m_activity(coordinator, m_actions.launch, std::move(clock))
{
    setObjectName(QStringLiteral("root"));
    setFixedSize(canvasSize);
    LanguageScope::apply(this, m_coordinator.language());
    connect(&m_coordinator, &ProductCoordinator::changed, this, &ProductRootView::render);
    // What the dictation does reaches the screens without passing the coordinator: a
    // dictation that starts or ends (the mode picker, the voice-test card), the voice test's
    // text, a shortcut saved in the editor (the keycaps). Rendered once per turn of the loop,
    // however many values changed (the audio level changes twenty times a second).
    m_coordinator.dictation().observeChanges(this, [this] { scheduleRender(); });
    // Coming back to the application reads the permissions again, in any phase, while shown.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_activity.refreshPermissions();
    });
    // Cancelled work ends when the event loop resumes it. Once the application's loop has
    // ended (quitting), nothing would: the permission poll and the countdown would stay
    // suspended for good and their frames would never be freed. They are stopped then, and
    // the resumptions they leave with the application are delivered at once, while every
    // object still exists.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        m_activity.applicationLoopEnded();
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    });
    render();
}

ProductRootView::~ProductRootView()
{
    m_activity.stop();
    // The sheets belong to the window, which may outlive the root.
    if (m_repairSheet)
        m_repairSheet->dismiss();
    if (m_readerSheet)
        m_readerSheet->dismiss();
}

void ProductRootView::setReadySurface(ProductReadySurface surface)
{
    if (surface == m_readySurface)
        return;
    m_readySurface = surface;
    render();
}

ProductRootView::Screen ProductRootView::screenFor(
    const ProductCoordinator& coordinator, ProductReadySurface surface, const Surfaces& surfaces)
{
    switch (coordinator.phase().kind()) {
    case ProductPhase::Kind::launching:
        return Screen::loading;
    case ProductPhase::Kind::signedOut:
        return Screen::login;
    case ProductPhase::Kind::onboarding:
        return Screen::onboarding;
    case ProductPhase::Kind::sessionInterruption:
        return Screen::sessionInterruption;
    case ProductPhase::Kind::setupUnavailable:
        return Screen::setupUnavailable;
    case ProductPhase::Kind::ready:
        break;
    }
    switch (surface) {
    case ProductReadySurface::statusCenter:
        return Screen::statusCenter;
    case ProductReadySurface::membership:
        return Screen::membership;
    case ProductReadySurface::customAISettings:
        return surfaces.customAISettings ? Screen::customAISettings : Screen::statusCenter;
    case ProductReadySurface::dictionary:
        return surfaces.dictionary ? Screen::dictionary : Screen::statusCenter;
    }
    return Screen::statusCenter;
}

void ProductRootView::scheduleRender()
{
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_renderScheduled = false;
            render();
        },
        Qt::QueuedConnection);
}

void ProductRootView::render()
{
    // A screen's own action may publish while the root is already rendering for it: that
    // change is rendered once the current pass is done.
    if (m_rendering) {
        m_renderAgain = true;
        return;
    }
    m_rendering = true;
    do {
        m_renderAgain = false;
        LanguageScope::apply(this, m_coordinator.language());
        renderScreen();
        renderSheets();
        m_activity.sync();
    } while (m_renderAgain);
    m_rendering = false;
}

QString ProductRootView::accountLabel() const
{
    return VantroAccountDisplay::maskedPhone(
        m_coordinator.account() ? m_coordinator.account()->maskedPhone : QString());
}

void ProductRootView::setMode(DictationMode mode)
{
    // Only the ready phase changes the mode; the announcement makes every view read the mode
    // in force again, which is the refused one's predecessor when the change did not hold.
    if (m_coordinator.phase().kind() != ProductPhase::Kind::ready)
        return;
    m_coordinator.dictation().setMode(mode);
    Q_EMIT m_coordinator.changed();
}

namespace {

LoginView::State loginState(const ProductCoordinator& coordinator)
{
    LoginView::State state;
    state.phone = coordinator.phone();
    state.verificationCode = coordinator.verificationCode();
    state.termsAccepted = coordinator.termsAccepted();
    state.presentation = coordinator.loginPresentation();
    state.resendSecondsRemaining = coordinator.requestCodeWaitSecondsRemaining();
    state.isSMSRequestLocked = coordinator.isSMSRequestLocked();
    state.verificationCodeFocusGeneration = coordinator.verificationCodeFocusGeneration();
    state.isRequestingSMSCode = coordinator.isRequestingSMSCode();
    state.isVerifyingSMSCode = coordinator.isVerifyingSMSCode();
    state.shortcutDisplayName = coordinator.currentShortcut().displayName();
    return state;
}

OnboardingView::Inputs onboardingInputs(const ProductCoordinator& coordinator, const QString& accountLabel)
{
    OnboardingView::Inputs inputs;
    inputs.presentation = ProductPresentation::onboarding(coordinator.phase().step(),
        coordinator.currentShortcut(), coordinator.permissionSnapshot(), coordinator.language(),
        coordinator.accessibilitySettingsUnavailable(), coordinator.microphoneSettingsUnavailable());
    inputs.message = coordinator.formMessage();
    inputs.accountLabel = accountLabel;
    inputs.voiceTestState = coordinator.dictation().state();
    inputs.voiceTestResultText = coordinator.dictation().voiceTestResultText();
    inputs.offersShortcutEditor
        = coordinator.phase() == ProductPhase::onboarding(ProductOnboardingStep::accessibility)
        && coordinator.permissionSnapshot().hotkey == ProductSetupState::needsSetup;
    return inputs;
}

SessionInterruptionPresentation interruptionPresentation(const ProductCoordinator& coordinator)
{
    return ProductPresentation::sessionInterruption(
        coordinator.phase().interruption(), coordinator.language());
}

// Where a surface that is still to come will stand.
class SurfacePlaceholder final : public QWidget {
public:
    SurfacePlaceholder(const QString& name, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(name);
        setFixedSize(ProductRootView::canvasSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Appearance::resolve(VantroTheme::Palette::canvas(), this));
    }
};

} // namespace

std::function<void()> ProductRootView::languageToggle()
{
    return [coordinator = QPointer<ProductCoordinator>(&m_coordinator)] {
        if (coordinator)
            coordinator->toggleLanguage();
    };
}

std::unique_ptr<QWidget> ProductRootView::makeLoginScreen()
{
    QPointer<ProductCoordinator> coordinator(&m_coordinator);
    LoginView::Actions actions;
    actions.setPhone = [coordinator](const QString& phone) {
        if (coordinator)
            coordinator->setPhone(phone);
    };
    actions.setVerificationCode = [coordinator](const QString& code) {
        if (coordinator)
            coordinator->setVerificationCode(code);
    };
    actions.setTermsAccepted = [coordinator](bool accepted) {
        if (coordinator)
            coordinator->setTermsAccepted(accepted);
    };
    actions.requestSMSCode = [coordinator]() -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->requestSMSCode();
    };
    actions.verifySMSCode = [coordinator]() -> QCoro::Task<> {
        if (coordinator)
            co_await coordinator->verifySMSCode();
    };
    actions.toggleLanguage = languageToggle();
    actions.showDocument = [this](VantroTextDocumentKind kind) { presentDocument(kind); };
    return std::make_unique<LoginView>(loginState(m_coordinator), std::move(actions));
}

std::unique_ptr<QWidget> ProductRootView::makeOnboardingScreen()
{
    OnboardingView::Actions actions;
    actions.performAction = [this](OnboardingActionKind kind) { m_activity.performOnboardingAction(kind); };
    actions.skipVoiceTest = [this] { m_activity.finishVoiceTest(); };
    actions.completeVoiceTest = [this] { m_activity.finishVoiceTest(); };
    actions.showShortcutEditor = m_actions.showShortcutEditor;
    actions.logout = [logout = m_actions.logout] {
        if (logout)
            spawn([logout](std::stop_token) { return logout(); });
    };
    actions.toggleLanguage = languageToggle();
    return std::make_unique<OnboardingView>(
        onboardingInputs(m_coordinator, accountLabel()), std::move(actions));
}

std::unique_ptr<QWidget> ProductRootView::makeHomeScreen()
{
    QPointer<ProductCoordinator> coordinator(&m_coordinator);
    ProductHomeView::Actions actions;
    actions.setMode = [this](DictationMode mode) { setMode(mode); };
    actions.showCustomAISettings = m_actions.showCustomAISettings;
    actions.showDictionary = m_actions.showDictionary;
    actions.showMembership = m_actions.showMembership;
    actions.showShortcutEditor = m_actions.showShortcutEditor;
    actions.repairPermissions = [coordinator] {
        if (coordinator)
            coordinator->presentPermissionRepair();
    };
    actions.logout = m_actions.logout;
    actions.toggleLanguage = languageToggle();
    actions.showDocument = [this](VantroTextDocumentKind kind) { presentDocument(kind); };
    return std::make_unique<ProductHomeView>(m_coordinator.homePresentation(), accountLabel(),
        std::move(actions), m_surfaces.usageSummary ? m_surfaces.usageSummary() : nullptr);
}

std::unique_ptr<QWidget> ProductRootView::makeSurface(Screen screen)
{
    switch (screen) {
    case Screen::membership:
        if (m_surfaces.membership)
            return m_surfaces.membership();
        return std::make_unique<SurfacePlaceholder>(QStringLiteral("membership.placeholder"));
    case Screen::customAISettings:
        return m_surfaces.customAISettings();
    case Screen::dictionary:
        return m_surfaces.dictionary();
    default:
        return nullptr;
    }
}

std::unique_ptr<QWidget> ProductRootView::makeScreen(Screen screen)
{
    switch (screen) {
    case Screen::loading:
        return std::make_unique<ProductLaunchScreen>(ProductLaunchScreen::Kind::loading);
    case Screen::setupUnavailable:
        return std::make_unique<ProductLaunchScreen>(
            ProductLaunchScreen::Kind::setupUnavailable, languageToggle());
    case Screen::login:
        return makeLoginScreen();
    case Screen::onboarding:
        return makeOnboardingScreen();
    case Screen::sessionInterruption:
        return std::make_unique<SessionInterruptionView>(interruptionPresentation(m_coordinator),
            [coordinator = QPointer<ProductCoordinator>(&m_coordinator)] {
                if (coordinator)
                    coordinator->beginReauthentication();
            });
    case Screen::statusCenter:
        return makeHomeScreen();
    case Screen::membership:
    case Screen::customAISettings:
    case Screen::dictionary:
        return makeSurface(screen);
    }
    return nullptr;
}

void ProductRootView::updateScreen()
{
    switch (m_screen) {
    case Screen::login:
        static_cast<LoginView*>(m_current)->setState(loginState(m_coordinator));
        break;
    case Screen::onboarding:
        static_cast<OnboardingView*>(m_current)->setInputs(onboardingInputs(m_coordinator, accountLabel()));
        break;
    case Screen::sessionInterruption:
        static_cast<SessionInterruptionView*>(m_current)->setPresentation(
            interruptionPresentation(m_coordinator));
        break;
    case Screen::statusCenter: {
        auto* home = static_cast<ProductHomeView*>(m_current);
        home->setPresentation(m_coordinator.homePresentation());
        home->setAccountLabel(accountLabel());
        break;
    }
    default:
        break;
    }
}

void ProductRootView::renderScreen()
{
    const Screen next = screenFor(m_coordinator, m_readySurface, m_surfaces);
    if (m_current && next == m_screen) {
        updateScreen();
        return;
    }
    retire(m_current);
    m_screen = next;
    std::unique_ptr<QWidget> content = makeScreen(next);
    m_current = content.release();
    m_current->setParent(this);
    retext(m_current);
    m_current->move(0, 0);
    m_current->show();
    m_current->lower();
}

namespace {

// Stands in the repair sheet while the permissions need no repair (the poll closes it).
class EmptyRepairSheet final : public QWidget {
public:
    EmptyRepairSheet()
    {
        setObjectName(QStringLiteral("permission-repair.empty"));
        setFixedSize(PermissionRepairWindowAttachment::contentSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Appearance::resolve(VantroTheme::Palette::canvas(), this));
    }
};

} // namespace

void ProductRootView::renderSheets()
{
    // The permission repair sheet, shown while the coordinator asks for it, in its language.
    const std::optional<PermissionRepairPresentation> repair = ProductPresentation::permissionRepair(
        m_coordinator.permissionSnapshot(), m_coordinator.language(),
        m_coordinator.accessibilitySettingsUnavailable(), m_coordinator.microphoneSettingsUnavailable());
    const bool repairShown = m_coordinator.isPermissionRepairPresented();
    // A sheet whose repair is no longer needed keeps what it shows until the flag goes down,
    // which the same refresh does at once: swapping in another window for that moment would
    // hand the keyboard to a window that is gone as soon as it is mapped.
    if (m_repairSheet && (!repairShown || (repair && !m_repairSheetHasPresentation))) {
        m_repairSheet->dismiss();
        m_repairSheet = nullptr;
    }
    if (repairShown && !m_repairSheet) {
        presentRepairSheet(repair);
    } else if (m_repairSheet) {
        LanguageScope::apply(m_repairSheet->content(), m_coordinator.language());
        if (repair)
            static_cast<PermissionRepairView*>(m_repairSheet->content())->setPresentation(*repair);
    }

    // The reader, shown exactly while a document is selected, in the document's own language;
    // another document (About's link to the privacy notice) takes the sheet's place.
    if (m_readerSheet && m_selectedDocument && readerSheet()->document() != *m_selectedDocument) {
        m_readerSheet->dismiss();
        m_readerSheet = nullptr;
    }
    if (m_selectedDocument && !m_readerSheet) {
        VantroTextReaderView::AboutDetails about;
        if (m_selectedDocument->kind == VantroTextDocumentKind::about) {
            const QJsonObject information = ProductConfigurationLoader::bundleInformation();
            about.version = ProductPresentation::aboutVersion(
                information.value(QStringLiteral("CFBundleShortVersionString")).toString(),
                information.value(QStringLiteral("CFBundleVersion")).toString(), m_selectedDocument->language);
            about.showPrivacyNotice = [this, language = m_selectedDocument->language] {
                presentDocument(VantroTextDocumentKind::privacyNotice, language);
            };
        }
        auto* reader = new VantroTextReaderView(*m_selectedDocument, [this] { closeDocument(); }, std::move(about));
        LanguageScope::apply(reader, m_selectedDocument->language);
        m_readerSheet = new SheetWindow(window(), reader, [this] { closeDocument(); });
        m_readerSheet->setObjectName(QStringLiteral("sheet.text-reader"));
        m_readerSheet->present();
    } else if (!m_selectedDocument && m_readerSheet) {
        m_readerSheet->dismiss();
        m_readerSheet = nullptr;
    }
}

void ProductRootView::presentRepairSheet(const std::optional<PermissionRepairPresentation>& repair)
{
    QPointer<ProductCoordinator> coordinator(&m_coordinator);
    const auto dismiss = [coordinator] {
        if (coordinator)
            coordinator->setPermissionRepairPresented(false);
    };
    QWidget* content = nullptr;
    if (repair) {
        content = new PermissionRepairView(
            *repair, dismiss, [this] { m_activity.repairPresentedPermission(); },
            [this] { m_activity.refreshPermissions(); });
    } else {
        content = new EmptyRepairSheet();
    }
    m_repairSheetHasPresentation = repair.has_value();
    LanguageScope::apply(content, m_coordinator.language());
    // Dismissed by the system (Escape, a close request): the flag goes down.
    m_repairSheet = new SheetWindow(window(), content, dismiss);
    m_repairSheet->setObjectName(QStringLiteral("sheet.permission-repair"));
    m_repairSheet->present();
}

QWidget* ProductRootView::permissionRepairSheet() const
{
    return m_repairSheet ? m_repairSheet->content() : nullptr;
}

VantroTextReaderView* ProductRootView::readerSheet() const
{
    return m_readerSheet ? static_cast<VantroTextReaderView*>(m_readerSheet->content()) : nullptr;
}

void ProductRootView::presentDocument(VantroTextDocumentKind kind)
{
    presentDocument(kind, m_coordinator.language());
}

void ProductRootView::presentDocument(VantroTextDocumentKind kind, VantroLanguage language)
{
    try {
        m_selectedDocument = m_textDocuments.document(kind, language);
    } catch (...) {
        // A document that cannot be loaded opens nothing and says nothing.
        m_selectedDocument.reset();
    }
    renderSheets();
}

void ProductRootView::closeDocument()
{
    m_selectedDocument.reset();
    renderSheets();
}

void ProductRootView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    m_activity.start();
}

void ProductRootView::hideEvent(QHideEvent* event)
{
    ThemedView::hideEvent(event);
    m_activity.stop();
}

} // namespace vantro
