/*
 * Builds a script as a list of steps: each call appends one Step to m_steps and returns the same
 * object, so chained calls play in the order written. A step sets its kind and what that kind
 * needs, and other fields keep their defaults. Nothing is sent or checked here. A session copies
 * the list when it is created, so steps added afterwards do not reach it.
 */
#include "support/LoopbackWebSocketScript.h"

namespace vantro {

LoopbackWebSocketScript& LoopbackWebSocketScript::sendText(QString text)
{
    Step step;
    step.kind = Step::Kind::sendText;
    step.text = std::move(text);
    m_steps.append(std::move(step));
    return *this;
}

LoopbackWebSocketScript& LoopbackWebSocketScript::sendBinary(QByteArray data)
{
    Step step;
    step.kind = Step::Kind::sendBinary;
    step.data = std::move(data);
    m_steps.append(std::move(step));
    return *this;
}

LoopbackWebSocketScript& LoopbackWebSocketScript::delay(std::chrono::milliseconds delay)
{
    Step step;
    step.kind = Step::Kind::delay;
    step.delay = delay;
    m_steps.append(std::move(step));
    return *this;
}

LoopbackWebSocketScript& LoopbackWebSocketScript::waitForMessage(Matcher matches)
{
    Step step;
    step.kind = Step::Kind::waitForMessage;
    step.matches = std::move(matches);
    m_steps.append(std::move(step));
    return *this;
}

LoopbackWebSocketScript& LoopbackWebSocketScript::close(QWebSocketProtocol::CloseCode code, QString reason)
{
    Step step;
    step.kind = Step::Kind::close;
    step.closeCode = code;
    // The reason shares the text field with sendText(); the kind tells the two uses apart.
    step.text = std::move(reason);
    m_steps.append(std::move(step));
    return *this;
}

LoopbackWebSocketScript& LoopbackWebSocketScript::drop()
{
    Step step;
    step.kind = Step::Kind::drop;
    m_steps.append(std::move(step));
    return *this;
}

LoopbackWebSocketScript& LoopbackWebSocketScript::run(Action action)
{
    Step step;
    step.kind = Step::Kind::run;
    step.action = std::move(action);
    m_steps.append(std::move(step));
    return *this;
}

} // namespace vantro
