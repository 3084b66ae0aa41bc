#pragma once

#include "CustomAI/CustomAIASRServing.h"
#include "CustomAI/CustomAIOptimizationServing.h"

#include "support/Gate.h"

#include <exception>
#include <vector>

namespace vantro::test {

// Speech recognition that answers with a set transcript or error, optionally held at a gate.
class FakeCustomAIASR final : public CustomAIASRServing {
public:
    QCoro::Task<QString> transcribe(
        QByteArray wavAudio, CustomAIRuntimeSelection selection, std::stop_token token) override
    {
        wavs.push_back(wavAudio);
        selections.push_back(selection);
        if (gate)
            co_await gate->wait(token);
        if (error)
            std::rethrow_exception(error);
        co_return QString(transcript); // a copy: QCoro moves from a returned member
    }

    QString transcript = QStringLiteral("raw transcript");
    std::exception_ptr error;
    Gate* gate = nullptr;
    std::vector<QByteArray> wavs;
    std::vector<CustomAIRuntimeSelection> selections;
};

// Text optimisation that answers with a set text or error, optionally held at a gate (and
// then, like a request that ignores its token, answering anyway when `ignoresCancellation`).
class FakeCustomAIOptimizer final : public CustomAIOptimizationServing {
public:
    QCoro::Task<QString> optimize(QString rawText, TextOptimizationPrompt prompt,
        CustomAIRuntimeSelection selection, std::stop_token token) override
    {
        rawTexts.push_back(rawText);
        prompts.push_back(prompt);
        selections.push_back(selection);
        if (gate)
            co_await gate->wait(ignoresCancellation ? std::stop_token() : token);
        if (error)
            std::rethrow_exception(error);
        co_return QString(refined); // a copy: QCoro moves from a returned member
    }

    QString refined = QStringLiteral("refined text");
    std::exception_ptr error;
    Gate* gate = nullptr;
    bool ignoresCancellation = false;
    std::vector<QString> rawTexts;
    std::vector<TextOptimizationPrompt> prompts;
    std::vector<CustomAIRuntimeSelection> selections;
};

} // namespace vantro::test
