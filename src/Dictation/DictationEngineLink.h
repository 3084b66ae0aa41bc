#pragma once

#include "Dictation/DictationStepOutcome.h"
#include "Domain/DictationEvent.h"
#include "Domain/DictationMode.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>

namespace vantro {

// The engine as its parts see it: they learn things about a dictation (the service
// started it, a partial text came, the recording reached its limit, a collaborator failed)
// and hand them to the engine, which decides. Main thread only.
class DictationEngineLink {
public:
    // Whether `sessionIdentifier` names the dictation that is current now.
    virtual bool isCurrent(QUuid sessionIdentifier) const = 0;
    // The mode a dictation starting now streams in.
    virtual DictationMode streamingMode() const = 0;
    // Enters `event`; returns whether it was handled.
    virtual QCoro::Task<bool> send(DictationEvent event) = 0;
    // A collaborator's error of the dictation `sessionIdentifier`.
    virtual QCoro::Task<> handle(DictationStepFailure failure, QUuid sessionIdentifier) = 0;
    // The capture's input level of the dictation `sessionIdentifier`.
    virtual void receiveAudioLevel(double level, QUuid sessionIdentifier) = 0;

protected:
    ~DictationEngineLink() = default;
};

// A link that knows whether its engine still exists: a report that comes after the engine
// was destroyed finds it null and is dropped.
class DictationEngineReference {
public:
    DictationEngineReference(QObject* engine, DictationEngineLink* link)
        : m_engine(engine)
        , m_link(link)
    {
    }

    // The engine's link, or null once the engine is gone.
    DictationEngineLink* get() const { return m_engine ? m_link : nullptr; }

private:
    QPointer<QObject> m_engine;
    DictationEngineLink* m_link;
};

} // namespace vantro
