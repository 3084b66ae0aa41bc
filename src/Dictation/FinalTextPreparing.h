#pragma once

#include "Domain/DictationMode.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vantro {

// The last transformation of the final transcript before insertion. An error, or a
// result that is empty after trimming, makes the engine insert the transcript unchanged.
class FinalTextPreparing {
public:
    virtual ~FinalTextPreparing() = default;

    virtual QCoro::Task<QString> prepare(QString text, DictationMode mode) = 0;
};

} // namespace vantro
