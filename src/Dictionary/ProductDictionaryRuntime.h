#pragma once

#include "Dictionary/DictionaryDiagnosticRecording.h"
#include "Dictionary/DictionaryReplacer.h"
#include "Dictionary/DictionarySettingsServicing.h"
#include "Dictionary/DictionaryStoring.h"
#include "Dictionary/DictionaryTextReplacing.h"

#include <exception>
#include <memory>

namespace vantro {

// Owns the active dictionary snapshot of the running application: serves every final
// transcript of a dictation and the settings surface's load, reload, save and file
// creation. Runs on the main thread; operations interleave only while they wait for the
// store or the recorder. Every failure is recorded once as a content-free event and then
// thrown unchanged; no failure alters the active snapshot.
class ProductDictionaryRuntime final : public DictionaryTextReplacing, public DictionarySettingsServicing {
public:
    ProductDictionaryRuntime(
        std::shared_ptr<DictionaryStoring> store, std::shared_ptr<DictionaryDiagnosticRecording> diagnostics);

    QUrl fileURL() const override;
    QCoro::Task<VantroDictionaryDocument> loadForEditing() override;
    QCoro::Task<VantroDictionaryDocument> reload() override;
    QCoro::Task<VantroDictionaryDocument> save(QList<VantroDictionaryEntry> entries) override;
    QCoro::Task<QUrl> ensureFileExists() override;
    QCoro::Task<QString> replaceFinalText(QString text) override;

    // The active entry list, as last installed.
    const QList<VantroDictionaryEntry>& entries() const { return m_entries; }
    bool hasLoadedSnapshot() const { return m_hasLoadedSnapshot; }

private:
    QCoro::Task<VantroDictionaryDocument> loadAndActivate(DictionaryDiagnosticStage stage);
    // Installs a result unless a newer operation has installed one already, so a slow read
    // that finishes late cannot bring back older entries.
    void install(quint64 generation, const QList<VantroDictionaryEntry>& entries);
    QCoro::Task<> recordFailure(DictionaryDiagnosticStage stage, std::exception_ptr error);
    // What `work` gives; a failure other than a cancellation is recorded before it is thrown.
    template <typename T> QCoro::Task<T> recording(QCoro::Task<T> work, DictionaryDiagnosticStage stage);

    std::shared_ptr<DictionaryStoring> m_store;
    std::shared_ptr<DictionaryDiagnosticRecording> m_diagnostics;
    QList<VantroDictionaryEntry> m_entries;
    DictionaryReplacer m_replacer;
    bool m_hasLoadedSnapshot = false;
    quint64 m_issuedGeneration = 0;
    quint64 m_installedGeneration = 0;
};

} // namespace vantro
