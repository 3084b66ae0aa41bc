#pragma once

#include "Dictionary/DictionaryDiagnosticEvent.h"

#include <QCoro/QCoroTask>

namespace vantro {

// Where the dictionary runtime reports its events. Never throws.
class DictionaryDiagnosticRecording {
public:
    virtual ~DictionaryDiagnosticRecording() = default;
    virtual QCoro::Task<> record(DictionaryDiagnosticEvent event) = 0;
};

} // namespace vantro
