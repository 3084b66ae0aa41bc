#pragma once

#include "Dictionary/DictionarySettingsServicing.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <functional>

namespace vantro::test {

class Gate;

// The dictionary runtime as the settings surface sees it, scripted by the test: each operation
// answers the document (or location) set for it, or throws the error set for it, after waiting
// on its gate when one is set. Calls are logged by name; saved lists are kept in order.
class FakeDictionarySettingsService final : public DictionarySettingsServicing {
public:
    QUrl fileURL() const override { return location; }
    QCoro::Task<VantroDictionaryDocument> loadForEditing() override;
    QCoro::Task<VantroDictionaryDocument> reload() override;
    QCoro::Task<VantroDictionaryDocument> save(QList<VantroDictionaryEntry> entries) override;
    QCoro::Task<QUrl> ensureFileExists() override;

    QUrl location = QUrl::fromLocalFile(QStringLiteral("/data/Vantro/Dictionary/Vantro-Dictionary.md"));
    VantroDictionaryDocument loaded;
    VantroDictionaryDocument reloaded;
    // Each failure is thrown by every call of its operation until cleared.
    std::exception_ptr loadError;
    std::exception_ptr reloadError;
    std::exception_ptr saveError;
    std::exception_ptr ensureError;
    // Each operation waits here first when set.
    Gate* gate = nullptr;

    QStringList calls;
    QList<QList<VantroDictionaryEntry>> savedLists;

private:
    QCoro::Task<> pass();
};

} // namespace vantro::test
