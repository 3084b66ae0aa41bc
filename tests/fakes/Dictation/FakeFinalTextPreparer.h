#pragma once

#include "Dictation/FinalTextPreparing.h"
#include "Support/FakeCallLog.h"
#include "support/Gate.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace vantro::test {

// A FinalTextPreparing that can be held at a gate, fail, or transform the text; logs
// "preparer.prepare".
class FakeFinalTextPreparer final : public FinalTextPreparing {
public:
    explicit FakeFinalTextPreparer(std::shared_ptr<FakeCallLog> log)
        : m_log(std::move(log))
    {
    }

    QCoro::Task<QString> prepare(QString text, DictationMode mode) override;

    Gate* gate = nullptr;
    std::exception_ptr error;
    std::function<QString(const QString&)> transform = [](const QString& text) { return text + QStringLiteral("!"); };

    struct Call {
        QString text;
        DictationMode mode;
    };
    std::vector<Call> calls;

private:
    std::shared_ptr<FakeCallLog> m_log;
};

} // namespace vantro::test
