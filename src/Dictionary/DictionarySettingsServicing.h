/*
 * Lets the settings surface read, save and locate the dictionary through an abstract interface,
 * with file work returned as awaitable tasks.
 */
#pragma once

#include "Dictionary/VantroDictionaryDocument.h"

#include <QUrl>

#include <QCoro/QCoroTask>

namespace vantro {

// What the dictionary settings surface asks of the runtime.
class DictionarySettingsServicing {
public:
    virtual ~DictionarySettingsServicing() = default;

    virtual QUrl fileURL() const = 0;
    virtual QCoro::Task<VantroDictionaryDocument> loadForEditing() = 0;
    virtual QCoro::Task<VantroDictionaryDocument> reload() = 0;
    // Taken by value, so a suspended save does not depend on the caller's list.
    virtual QCoro::Task<VantroDictionaryDocument> save(QList<VantroDictionaryEntry> entries) = 0;
    virtual QCoro::Task<QUrl> ensureFileExists() = 0;
};

} // namespace vantro
