#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace vantro {

// Applies the user's correction dictionary to a final transcript. May throw; the caller
// then inserts the transcript unchanged.
class DictionaryTextReplacing {
public:
    virtual ~DictionaryTextReplacing() = default;
    virtual QCoro::Task<QString> replaceFinalText(QString text) = 0;
};

} // namespace vantro
