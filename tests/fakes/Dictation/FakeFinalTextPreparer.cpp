/*
 * Logs and records the call before waiting at the gate, then throws the set error or returns the
 * transformed text.
 */
#include "Dictation/FakeFinalTextPreparer.h"

namespace vantro::test {

QCoro::Task<QString> FakeFinalTextPreparer::prepare(QString text, DictationMode mode)
{
    m_log->add("preparer.prepare");
    calls.push_back({ text, mode });
    if (gate)
        co_await gate->wait();
    if (error)
        std::rethrow_exception(error);
    co_return transform(text);
}

} // namespace vantro::test
