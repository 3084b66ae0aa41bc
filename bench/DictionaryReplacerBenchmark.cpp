// Correction dictionary applied to one long final transcript: 1000 entries (the most a
// dictionary holds) over 20,000 characters of mixed Chinese and English text in which some
// terms occur. The goal is well under a millisecond per transcript.
#include "Dictionary/DictionaryReplacer.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vantro;

QList<VantroDictionaryEntry> thousandEntries()
{
    QList<VantroDictionaryEntry> entries;
    for (int index = 0; index < 1000; ++index) {
        // Terms of 2 to 12 characters with shared prefixes, as real dictionaries have.
        const QString stem = index % 2 ? QStringLiteral("因该") : QStringLiteral("vantro");
        entries.append(
            { stem + QString::number(index), QStringLiteral("correct") + QString::number(index), true });
    }
    return entries;
}

QString transcript(qsizetype length)
{
    const QString words[] = { QStringLiteral("我们"), QStringLiteral("明天"), QStringLiteral("开会"),
        QStringLiteral("project "), QStringLiteral("因该"), QStringLiteral("vantro"),
        QStringLiteral("因该17"), QStringLiteral("vantro42 "), QStringLiteral("，"),
        QStringLiteral("the meeting ") };
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(words)) - 1);
    QString text;
    while (text.size() < length) {
        text += words[pick(random)];
    }
    text.truncate(length);
    return text;
}

void BM_DictionaryReplacerThousandEntries(benchmark::State& state)
{
    const DictionaryReplacer replacer(thousandEntries());
    const QString text = transcript(20'000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replacer.replace(text));
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_DictionaryReplacerThousandEntries)->Unit(benchmark::kMicrosecond);

void BM_DictionaryReplacerBuild(benchmark::State& state)
{
    const QList<VantroDictionaryEntry> entries = thousandEntries();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DictionaryReplacer(entries));
    }
}
BENCHMARK(BM_DictionaryReplacerBuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
