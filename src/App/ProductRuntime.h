#pragma once

#include <QJsonObject>
#include <QObject>
#include <QProcessEnvironment>

#include <memory>

namespace vantro {

class ProductCoordinator;
class ProductionDictationRuntime;
class ProductUnavailableSession;
class UserDefaultsStoring;

// The object graph the application runs on: the dictation runtime and the product
// coordinator with everything they work through, built once at start and torn down at exit.
// Main thread.
class ProductRuntime final : public QObject {
    Q_OBJECT

public:
    ~ProductRuntime() override;

    // The runtime of a build without a service configuration: every service that would
    // reach the cloud, the microphone, another application's text field or a global key
    // event is a placeholder that answers at once; the preference stores, the calibration
    // service, the coordinator and the engine are real. The coordinator is in the phase
    // setupUnavailable before anyone can observe it. `userDefaults` absent: the standard
    // preferences.
    static std::unique_ptr<ProductRuntime> unavailable(
        std::shared_ptr<UserDefaultsStoring> userDefaults = {});

    ProductCoordinator& coordinator() { return *m_coordinator; }
    ProductionDictationRuntime& dictation() { return *m_dictation; }

    // What must happen before the process exits: the shortcut is released.
    void terminate();

private:
    ProductRuntime() = default;

    std::shared_ptr<UserDefaultsStoring> m_userDefaults;
    std::unique_ptr<ProductionDictationRuntime> m_dictation;
    std::unique_ptr<ProductCoordinator> m_coordinator;
    bool m_terminated = false;
};

} // namespace vantro
