#pragma once

#include "Domain/DictationMode.h"
#include "Domain/DictationState.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace vantro {

// The product flow's handle on dictation. Main thread only.
class ProductDictationControlling {
public:
    virtual ~ProductDictationControlling() = default;

    virtual const DictationState& state() const = 0;
    virtual DictationMode mode() const = 0;
    virtual const std::optional<QString>& voiceTestResultText() const = 0;
    virtual void clearVoiceTestResult() = 0;
    // Switches the engine to `mode` and stores it; a mode that cannot be stored is taken
    // back, so mode() always tells the mode in force.
    virtual void setMode(DictationMode mode) = 0;

    virtual QCoro::Task<> toggle() = 0;
    virtual QCoro::Task<> toggleVoiceTest() = 0;
    virtual QCoro::Task<bool> cancel() = 0;
    virtual QCoro::Task<bool> retryInsertion() = 0;

    // Calls `handler` after every change of what this handle reads (the engine's state, mode
    // and voice-test text, and the shortcut in force), on the main thread, for as long as
    // `receiver` exists. Changes of the dictation do not pass through the product flow: a
    // view that shows them observes them here.
    virtual void observeChanges(QObject* receiver, std::function<void()> handler) = 0;
};

} // namespace vantro
