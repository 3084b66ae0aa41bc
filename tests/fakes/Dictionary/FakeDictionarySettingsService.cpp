/*
 * Plays every asynchronous operation in one order: log the name, wait in pass(), throw the
 * operation's error if set, then answer. The error is read after the wait, so a test can still set
 * or clear it while a call is held at the gate.
 */
#include "Dictionary/FakeDictionarySettingsService.h"

#include "support/Gate.h"

namespace vantro::test {

QCoro::Task<> FakeDictionarySettingsService::pass()
{
    if (gate) {
        QCoro::Task<> wait = gate->wait();
        co_await wait;
    }
}

QCoro::Task<VantroDictionaryDocument> FakeDictionarySettingsService::loadForEditing()
{
    calls << QStringLiteral("loadForEditing");
    QCoro::Task<> passing = pass();
    co_await passing;
    if (loadError)
        std::rethrow_exception(loadError);
    // An explicit copy, so `loaded` keeps its content for later calls.
    co_return VantroDictionaryDocument(loaded);
}

QCoro::Task<VantroDictionaryDocument> FakeDictionarySettingsService::reload()
{
    calls << QStringLiteral("reload");
    QCoro::Task<> passing = pass();
    co_await passing;
    if (reloadError)
        std::rethrow_exception(reloadError);
    co_return VantroDictionaryDocument(reloaded);
}

QCoro::Task<VantroDictionaryDocument> FakeDictionarySettingsService::save(
    QList<VantroDictionaryEntry> entries)
{
    calls << QStringLiteral("save");
    savedLists << entries;
    QCoro::Task<> passing = pass();
    co_await passing;
    if (saveError)
        std::rethrow_exception(saveError);
    // Answers the entries just given; `loaded` and `reloaded` stay as the test set them.
    co_return VantroDictionaryDocument { 1, entries, 0 };
}

QCoro::Task<QUrl> FakeDictionarySettingsService::ensureFileExists()
{
    calls << QStringLiteral("ensureFileExists");
    QCoro::Task<> passing = pass();
    co_await passing;
    if (ensureError)
        std::rethrow_exception(ensureError);
    co_return QUrl(location);
}

} // namespace vantro::test
