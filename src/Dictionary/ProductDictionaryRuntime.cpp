/*
 * Keeps the dictionary entries used for replacing text in step with the store. Loads and saves
 * take a generation number before they start and pass their result to install(), which drops
 * results older than the active one. Store work runs through recording(), which reports a failure
 * to the diagnostics and then throws it on. The first transcript triggers a load if nothing has
 * been installed yet.
 */
#include "Dictionary/ProductDictionaryRuntime.h"

#include "Dictionary/DictionaryMarkdownError.h"
#include "Dictionary/DictionaryStoreError.h"
#include "Support/Attempt.h"
#include "Support/CancellationError.h"

namespace vantro {
namespace {

// The schema version is set only for an unsupported schema; other failures leave it empty.
struct FailureMetadata {
    DictionaryDiagnosticCategory category;
    std::optional<qint64> schemaVersion;
};

// Sorts an exception into a category by rethrowing it and catching it by type. The pointer must
// not be null, since rethrowing a null one is undefined.
FailureMetadata metadata(const std::exception_ptr& error)
{
    using Category = DictionaryDiagnosticCategory;
    try {
        std::rethrow_exception(error);
    } catch (const DictionaryStoreError& storeError) {
        switch (storeError.code()) {
        case DictionaryStoreError::Code::readFailed:
            return { Category::readFailed, std::nullopt };
        case DictionaryStoreError::Code::directoryCreationFailed:
            return { Category::directoryCreationFailed, std::nullopt };
        case DictionaryStoreError::Code::writeFailed:
            return { Category::writeFailed, std::nullopt };
        }
    } catch (const DictionaryMarkdownError& codecError) {
        switch (codecError.code()) {
        case DictionaryMarkdownError::Code::unsupportedSchema:
            return { Category::unsupportedSchema, codecError.schemaVersion() };
        // These codes concern the entries rather than the file's format, so they share one
        // category.
        case DictionaryMarkdownError::Code::invalidEntry:
        case DictionaryMarkdownError::Code::duplicateWrong:
        case DictionaryMarkdownError::Code::tooManyEntries:
        case DictionaryMarkdownError::Code::encodingFailed:
            return { Category::validationFailed, std::nullopt };
        case DictionaryMarkdownError::Code::oversizedFile:
            return { Category::oversizedFile, std::nullopt };
        case DictionaryMarkdownError::Code::invalidUTF8:
            return { Category::invalidUTF8, std::nullopt };
        case DictionaryMarkdownError::Code::missingSchema:
            return { Category::missingSchema, std::nullopt };
        case DictionaryMarkdownError::Code::invalidStructure:
            return { Category::invalidStructure, std::nullopt };
        }
    } catch (...) {
    }
    // Reached by foreign exception types and by codes that no case handles.
    return { Category::unknown, std::nullopt };
}

} // namespace

ProductDictionaryRuntime::ProductDictionaryRuntime(
    std::shared_ptr<DictionaryStoring> store, std::shared_ptr<DictionaryDiagnosticRecording> diagnostics)
    : m_store(std::move(store))
    , m_diagnostics(std::move(diagnostics))
{
}

QUrl ProductDictionaryRuntime::fileURL() const
{
    return m_store->fileURL();
}

QCoro::Task<VantroDictionaryDocument> ProductDictionaryRuntime::loadForEditing()
{
    co_return co_await loadAndActivate(DictionaryDiagnosticStage::load);
}

QCoro::Task<VantroDictionaryDocument> ProductDictionaryRuntime::reload()
{
    co_return co_await loadAndActivate(DictionaryDiagnosticStage::reload);
}

// Awaits the work and records a failure under the given stage before passing it on. A cancellation
// is passed on without an event.
template <typename T>
QCoro::Task<T> ProductDictionaryRuntime::recording(QCoro::Task<T> work, DictionaryDiagnosticStage stage)
{
    // The failure is held as a value because C++ does not allow co_await inside a catch handler,
    // and recording it has to await.
    QCoro::Task<Attempt<T>> attempting = attempt(std::move(work));
    Attempt<T> outcome = co_await std::move(attempting);
    if (outcome.failed() && !outcome.cancelled()) {
        QCoro::Task<> recordingFailure = recordFailure(stage, outcome.error());
        co_await std::move(recordingFailure);
    }
    // A void task has no value to return, so only a possible failure is passed on.
    if constexpr (std::is_void_v<T>)
        outcome.rethrow();
    else
        co_return std::move(outcome).value();
}

QCoro::Task<VantroDictionaryDocument> ProductDictionaryRuntime::loadAndActivate(
    DictionaryDiagnosticStage stage)
{
    // Numbered before the store is asked, so the order of requests decides, not the order of
    // completion. If a load takes 1 and a later save takes 2 and finishes first, the load's late
    // result is dropped. Were the save to fail, the load would still be installed.
    const quint64 generation = ++m_issuedGeneration;
    QCoro::Task<VantroDictionaryDocument> loading = recording(m_store->load(), stage);
    const VantroDictionaryDocument document = co_await std::move(loading);
    // Installed before the event is recorded, so a slow recorder does not delay the new entries.
    // The caller gets the document read even if install() dropped it.
    install(generation, document.entries);
    if (document.skippedLineCount >= 1) {
        QCoro::Task<> recording
            = m_diagnostics->record({ stage, DictionaryDiagnosticCategory::partialRowsSkipped,
                static_cast<qint64>(document.skippedLineCount), document.schemaVersion });
        co_await std::move(recording);
    }
    co_return document;
}

QCoro::Task<VantroDictionaryDocument> ProductDictionaryRuntime::save(QList<VantroDictionaryEntry> entries)
{
    const quint64 generation = ++m_issuedGeneration;
    // The store receives a copy, because the list is needed again for install() and the returned
    // document.
    QCoro::Task<> saving = recording(m_store->save(entries), DictionaryDiagnosticStage::save);
    co_await std::move(saving);
    // Must come before the return below, which moves the list away.
    install(generation, entries);
    co_return VantroDictionaryDocument { 1, std::move(entries), 0 };
}

QCoro::Task<QUrl> ProductDictionaryRuntime::ensureFileExists()
{
    QCoro::Task<QUrl> opening = recording(m_store->ensureFileExists(), DictionaryDiagnosticStage::openFile);
    co_return co_await std::move(opening);
}

QCoro::Task<QString> ProductDictionaryRuntime::replaceFinalText(QString text)
{
    // A failed load leaves the flag false, so the error reaches the caller and the next transcript
    // tries again. An installed empty dictionary counts as loaded.
    if (!m_hasLoadedSnapshot) {
        co_await loadAndActivate(DictionaryDiagnosticStage::prepare);
    }
    co_return m_replacer.replace(text);
}

void ProductDictionaryRuntime::install(quint64 generation, const QList<VantroDictionaryEntry>& entries)
{
    // Issued numbers start at 1 and the installed one at 0, so the first result passes.
    if (generation <= m_installedGeneration) {
        return; // a later load or save has installed its result already
    }
    m_installedGeneration = generation;
    m_entries = entries;
    m_replacer = DictionaryReplacer(entries);
    m_hasLoadedSnapshot = true;
}

QCoro::Task<> ProductDictionaryRuntime::recordFailure(
    DictionaryDiagnosticStage stage, std::exception_ptr error)
{
    const FailureMetadata failure = metadata(error);
    QCoro::Task<> recording
        = m_diagnostics->record({ stage, failure.category, std::nullopt, failure.schemaVersion });
    co_await std::move(recording);
}

} // namespace vantro
