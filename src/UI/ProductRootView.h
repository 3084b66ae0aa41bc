#pragma once

#include "Documents/BundledVantroTextDocumentRepository.h"
#include "Documents/VantroTextDocument.h"
#include "Domain/DictationMode.h"
#include "Product/PermissionRepairPresentation.h"
#include "Product/ProductReadySurface.h"
#include "Product/ProductWindowActivity.h"
#include "Support/Task.h"
#include "UI/ThemedView.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class ContinuousClock;
class ProductCoordinator;
class SheetWindow;
class VantroTextReaderView;

// The whole content of the main window. It holds no product logic: it follows the product
// coordinator and the dictation behind it, and shows one screen per phase (loading, sign-in, onboarding, an
// ended session, the ready surface, the build without a service), wires each screen to the coordinator, owns
// the window's sheets (permission repair and the text reader, window-modal sheets of the
// window that holds the root), and runs the window's
// background work while it is shown: the host's launch, the permission poll every 0.75 s
// (during onboarding and the ready phase, or while the repair sheet is up), the sign-in
// countdown, and a permission refresh whenever the application becomes active. Hidden (the
// window closed), it runs nothing.
//
// The interface language is the coordinator's: the root keeps its own language scope in step
// with it, so every screen re-texts at once when it changes.
class ProductRootView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize canvasSize { 720, 560 };

    // What the host does for the root.
    struct HostActions {
        // Awaited each time the root is shown.
        std::function<QCoro::Task<>()> launch;
        std::function<void()> showCustomAISettings;
        std::function<void()> showDictionary;
        std::function<void()> showMembership;
        std::function<void()> dismissMembership;
        std::function<void()> showShortcutEditor;
        std::function<QCoro::Task<>()> logout;
    };

    // The surfaces of other parts of the application, each built by a factory from the part's
    // own coordinator. A factory left out means that coordinator is absent: custom AI settings
    // and the dictionary then fall back to the status centre; membership and the usage summary
    // show a placeholder.
    struct Surfaces {
        std::function<std::unique_ptr<QWidget>()> membership;
        std::function<std::unique_ptr<QWidget>()> customAISettings;
        std::function<std::unique_ptr<QWidget>()> dictionary;
        std::function<std::unique_ptr<QWidget>()> usageSummary;
    };

    // The screens the root chooses between.
    enum class Screen {
        loading,
        login,
        onboarding,
        sessionInterruption,
        statusCenter,
        membership,
        customAISettings,
        dictionary,
        setupUnavailable,
    };

    // `clock` is what the permission poll sleeps on (the system's continuous clock when absent).
    ProductRootView(ProductCoordinator& coordinator, HostActions actions, Surfaces surfaces,
        BundledVantroTextDocumentRepository textDocuments, std::shared_ptr<ContinuousClock> clock = {},
        QWidget* parent = nullptr);
    ~ProductRootView() override;

    ProductReadySurface readySurface() const { return m_readySurface; }
    // The host's ready surface, as it changes.
    void setReadySurface(ProductReadySurface surface);

    // The screen the current phase and ready surface call for.
    static Screen screenFor(
        const ProductCoordinator& coordinator, ProductReadySurface surface, const Surfaces& surfaces);
    Screen screen() const { return m_screen; }
    QWidget* currentScreen() const { return m_current; }

    // Loads a document in the interface language into the reader sheet; one that cannot be
    // loaded opens nothing.
    void presentDocument(VantroTextDocumentKind kind);
    // ... or in a given language (a link from one document to another keeps the first's).
    void presentDocument(VantroTextDocumentKind kind, VantroLanguage language);
    const std::optional<VantroTextDocument>& selectedDocument() const { return m_selectedDocument; }
    void closeDocument();

    // The sheets as shown; nullptr while not presented.
    QWidget* permissionRepairSheet() const;
    VantroTextReaderView* readerSheet() const;

    bool isLaunchRunning() const { return m_activity.isLaunchRunning(); }
    bool isPermissionPollRunning() const { return m_activity.isPermissionPollRunning(); }
    bool isLoginCountdownRunning() const { return m_activity.isLoginCountdownRunning(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    // Renders on the next turn of the event loop (once, however often it is asked).
    void scheduleRender();
    void renderScreen();
    void renderSheets();
    std::unique_ptr<QWidget> makeScreen(Screen screen);
    std::unique_ptr<QWidget> makeLoginScreen();
    std::unique_ptr<QWidget> makeOnboardingScreen();
    std::unique_ptr<QWidget> makeHomeScreen();
    std::unique_ptr<QWidget> makeSurface(Screen screen);
    // What the screens' language switch does.
    std::function<void()> languageToggle();
    void presentRepairSheet(const std::optional<PermissionRepairPresentation>& repair);
    void updateScreen();
    void setMode(DictationMode mode);
    QString accountLabel() const;

    ProductCoordinator& m_coordinator;
    HostActions m_actions;
    Surfaces m_surfaces;
    BundledVantroTextDocumentRepository m_textDocuments;
    ProductReadySurface m_readySurface = ProductReadySurface::statusCenter;

    Screen m_screen = Screen::loading;
    QWidget* m_current = nullptr;
    std::optional<VantroTextDocument> m_selectedDocument;
    QPointer<SheetWindow> m_repairSheet;
    bool m_repairSheetHasPresentation = false;
    QPointer<SheetWindow> m_readerSheet;

    ProductWindowActivity m_activity;
    bool m_rendering = false;
    bool m_renderAgain = false;
    bool m_renderScheduled = false;
};

} // namespace vantro
