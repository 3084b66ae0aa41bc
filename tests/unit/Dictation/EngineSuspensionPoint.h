/*
 * Pauses a test's dictation at a chosen collaborator by wiring a gate into the fake that answers
 * there. A test picks a HeldAt value and hands holdAt its gate along with the options and fakes
 * that may need it. holdAt then stores the gate's address in exactly one of them, and name turns
 * the same value into text.
 */
#pragma once

#include "Domain/FakeDictationAudioCapture.h"
#include "Domain/FakeDictationStreamingClient.h"
#include "Dictation/FakeFinalTextPreparer.h"
#include "Domain/FakeDictationTargetHandler.h"
#include "support/Gate.h"

namespace vantro::test {

// The places where a dictation waits on a collaborator, for tests that hold it there and
// then cancel or destroy what runs it.
enum class HeldAt {
    targetCapture,
    preflight,
    sessionFactory,
    captureStart,
    clientStart,
    clientSend,
    captureStop,
    finishResult,
    prepare,
    captureCancel,
    clientCancel,
};

inline const char* name(HeldAt point)
{
    switch (point) {
    case HeldAt::targetCapture:
        return "targetCapture";
    case HeldAt::preflight:
        return "preflight";
    case HeldAt::sessionFactory:
        return "sessionFactory";
    case HeldAt::captureStart:
        return "captureStart";
    case HeldAt::clientStart:
        return "clientStart";
    case HeldAt::clientSend:
        return "clientSend";
    case HeldAt::captureStop:
        return "captureStop";
    case HeldAt::finishResult:
        return "finishResult";
    case HeldAt::prepare:
        return "prepare";
    case HeldAt::captureCancel:
        return "captureCancel";
    case HeldAt::clientCancel:
        return "clientCancel";
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return "";
}

// Makes the fake that answers at `point` wait at `gate`.
inline void holdAt(HeldAt point, Gate& gate, FakeDictationAudioCapture::Options& capture,
    FakeDictationStreamingClient::Options& client, Gate*& sessionGate,
    FakeFinalTextPreparer* preparer = nullptr, FakeDictationTargetHandler* target = nullptr)
{
    // Only the address of the gate is stored, so the gate must outlive the waits on it.
    switch (point) {
    case HeldAt::targetCapture:
        // A caller that holds this point must pass target; its null default suits only the other
        // points.
        target->captureGate = &gate;
        break;
    case HeldAt::preflight:
        capture.preflightGate = &gate;
        break;
    case HeldAt::sessionFactory:
        // The parameter is a reference to a pointer, so this sets the caller's own variable.
        sessionGate = &gate;
        break;
    case HeldAt::captureStart:
        capture.startGate = &gate;
        break;
    case HeldAt::clientStart:
        client.startGate = &gate;
        break;
    case HeldAt::clientSend:
        client.sendGate = &gate;
        break;
    case HeldAt::captureStop:
        capture.stopGate = &gate;
        break;
    case HeldAt::finishResult:
        client.finishGate = &gate;
        break;
    case HeldAt::prepare:
        // The preparer is likewise required for this point alone.
        preparer->gate = &gate;
        break;
    case HeldAt::captureCancel:
        capture.cancelGate = &gate;
        break;
    case HeldAt::clientCancel:
        client.cancelGate = &gate;
        break;
    }
}

} // namespace vantro::test
