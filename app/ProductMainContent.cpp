#include "ProductMainContent.h"

#include "App/BillingCoordinatorControl.h"
#include "App/CustomAISettingsSurface.h"
#include "App/DictionarySettingsSurface.h"
#include "App/ProductRuntime.h"
#include "App/ProductionDictationRuntime.h"
#include "Billing/BillingCoordinator.h"
#include "Documents/BundledVantroTextDocumentRepository.h"
#include "Platform/Appearance/SystemReduceMotionSource.h"
#include "Platform/Keyboard/XkbKeyboardLayout.h"
#include "Product/ProductCoordinator.h"
#include "Support/SystemContinuousClock.h"
#include "UI/Billing/BillingUsageSummaryView.h"
#include "UI/Billing/MembershipPlansView.h"
#include "UI/Billing/WeChatPaymentSheet.h"
#include "UI/Dictionary/DictionarySettingsView.h"
#include "UI/ProductRootView.h"
#include "UI/ProductShortcutEditorView.h"
#include "UI/SheetWindow.h"

#include <QVBoxLayout>

namespace vantro {

namespace {

// The surfaces the other parts of the product contribute to the ready screen: membership and
// the usage summary (billing), the custom AI settings and the dictionary. A part the runtime
// was built without leaves its factory empty.
ProductRootView::Surfaces makeSurfaces(ProductRuntime& runtime)
{
    ProductRootView::Surfaces surfaces;
    surfaces.customAISettings = CustomAISettingsSurface::viewFactory(runtime.customAISettings());
    if (auto* dictionary = dynamic_cast<DictionarySettingsSurface*>(runtime.dictionarySettings())) {
        const std::shared_ptr<DictionarySettingsCoordinator> coordinator = dictionary->coordinator();
        surfaces.dictionary = [coordinator]() -> std::unique_ptr<QWidget> {
            return std::make_unique<DictionarySettingsView>(*coordinator);
        };
    }
    if (auto* billing = dynamic_cast<BillingCoordinatorControl*>(&runtime.billing())) {
        const std::shared_ptr<BillingCoordinator> coordinator = billing->coordinator();
        ProductRuntime* const host = &runtime;
        surfaces.membership = [coordinator, host]() -> std::unique_ptr<QWidget> {
            return std::make_unique<MembershipPlansView>(*coordinator, [host] { host->dismissMembership(); });
        };
        surfaces.usageSummary = [coordinator, host]() -> std::unique_ptr<QWidget> {
            return std::make_unique<BillingUsageSummaryView>(
                *coordinator, [host] { host->presentMembership(); });
        };
    }
    return surfaces;
}

} // namespace

ProductMainContent::ProductMainContent(ProductRuntime& runtime, QWidget* window)
    : QWidget(window)
    , m_runtime(runtime)
    , m_window(window)
{
    ProductRuntime* const host = &runtime;
    ProductRootView::HostActions actions;
    actions.launch = [host]() -> QCoro::Task<> { co_await host->launch(); };
    actions.showCustomAISettings = [host] { host->presentCustomAISettings(); };
    actions.showDictionary = [host] { host->presentDictionary(); };
    actions.showMembership = [host] { host->presentMembership(); };
    actions.dismissMembership = [host] { host->dismissMembership(); };
    actions.showShortcutEditor = [host] { host->presentShortcutEditor(); };
    actions.logout = [host]() -> QCoro::Task<> { co_await host->logout(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new ProductRootView(runtime.coordinator(), std::move(actions), makeSurfaces(runtime),
        BundledVantroTextDocumentRepository {});
    m_root->setParent(this);
    layout->addWidget(m_root);

    // The payment dialog follows the billing coordinator on its own, window-modal on the main
    // window. It is made when a payment is first presented, not before the first window; the
    // desktop's motion setting it follows is asked for now, so that it has its answer by then.
    if (auto* billing = dynamic_cast<BillingCoordinatorControl*>(&runtime.billing())) {
        const QPointer<BillingCoordinator> coordinator = billing->coordinator().get();
        m_paymentMotion = makeSystemReduceMotionSource();
        const auto makeSheetWhenPresented = [this, coordinator, window] {
            if (m_paymentSheet || !coordinator || !coordinator->isPaymentPresented())
                return;
            disconnect(m_paymentPresented);
            m_paymentSheet = new WeChatPaymentSheet(
                *coordinator, window, SystemContinuousClock::shared(), m_paymentMotion.get());
        };
        m_paymentPresented = connect(
            coordinator.data(), &BillingCoordinator::isPaymentPresentedChanged, this, makeSheetWhenPresented);
        makeSheetWhenPresented();
    }

    m_runtimeChanged = connect(&runtime, &ProductRuntime::changed, this, [this] { synchronize(); });
    synchronize();
}

ProductMainContent::~ProductMainContent()
{
    disconnect(m_runtimeChanged);
    disconnect(m_paymentPresented);
    // The dialog refers to the motion setting this object owns.
    delete m_paymentSheet.data();
}

void ProductMainContent::synchronize()
{
    m_root->setReadySurface(m_runtime.readySurface());
    if (m_runtime.isShortcutEditorPresented() && !m_shortcutEditor) {
        presentShortcutEditor();
    } else if (!m_runtime.isShortcutEditorPresented() && m_shortcutEditor) {
        m_shortcutEditor->dismiss();
        m_shortcutEditor = nullptr;
    }
}

void ProductMainContent::presentShortcutEditor()
{
    ProductRuntime* const host = &m_runtime;
    ProductShortcutEditorView::Actions actions;
    actions.updateShortcut = [host](const ProductShortcut& candidate) {
        // Where the editor may not open, the stored shortcut stays as it is.
        if (!host->shortcutEditorAvailable())
            return ShortcutUpdateResult::failed(ShortcutRegistrationFailure::unavailable);
        const ShortcutUpdateResult result = host->dictation().updateShortcut(candidate);
        // Everything that names the shortcut reads it through the coordinator: the status
        // centre's keycap, the onboarding's texts, the HUD, the tray panel.
        Q_EMIT host->coordinator().changed();
        return result;
    };
    actions.dismiss = [host] { host->setShortcutEditorPresented(false); };
    // The runtime keeps the global shortcut off while the editor is presented and arms it again
    // when it closes: nothing more to do here.
    actions.disarmShortcut = [] {};
    actions.rearmShortcut = [] {};
    const std::shared_ptr<const XkbKeyboardLayout> layout = XkbKeyboardLayout::fromApplicationDisplay();
    const ProductShortcut& current = m_runtime.dictation().shortcut();
    auto* editor = new ProductShortcutEditorView(current, layout, std::move(actions));
    // The Fn key of a keyboard that reports none is stored, not held: the editor does not name
    // it as the shortcut in force right after onboarding said it cannot be used.
    editor->setCurrentHeld(!(current.key().kind() == ProductShortcut::Key::Kind::function
        && m_runtime.coordinator().permissionSnapshot().hotkey == ProductSetupState::needsSetup));
    // X clients never receive the Fn key: while the field records, the keyboard tap that watches
    // it for the shortcut hands its events to the editor instead.
    connect(editor, &ProductShortcutEditorView::capturingChanged, this, [host, editor](bool capturing) {
        if (capturing)
            host->beginFunctionKeyCapture(editor->functionKeyDecisionHandler());
        else
            host->endFunctionKeyCapture();
    });
    m_shortcutEditor = new SheetWindow(m_window, editor, [host] { host->setShortcutEditorPresented(false); });
    m_shortcutEditor->present();
}

} // namespace vantro
