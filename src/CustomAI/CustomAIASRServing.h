#pragma once

#include "CustomAI/CustomAIRuntimeSelection.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace vantro {

// Speech recognition by the user's provider: one WAV recording in, its transcript out.
class CustomAIASRServing {
public:
    virtual ~CustomAIASRServing() = default;

    virtual QCoro::Task<QString> transcribe(
        QByteArray wavAudio, CustomAIRuntimeSelection selection, std::stop_token token)
        = 0;
};

} // namespace vantro
