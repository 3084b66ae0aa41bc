/*
 * Turns a text into test speech by running espeak-ng and then sox, and compares a transcript with
 * that text word by word. render() passes a file from one program to the next and loads the result
 * into memory; a step that fails ends it early with pcm still empty. Transcript and phrase go
 * through the same word splitting, so case and punctuation do not affect the comparison.
 */
#include "SpokenPhrase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vantro::test {
namespace {

bool run(const QString& program, const QStringList& arguments, QString* error)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *error = program + QStringLiteral(" is not installed");
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not start or ran past 30 seconds. The
    // exit code has a meaning only after a normal exit, so it is looked at last.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error
            = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

QStringList wordsOf(const QString& text)
{
    // Lower-casing comes first because the pattern knows only a-z: "Don't stop, 2 times" gives
    // don't, stop and times.
    static const QRegularExpression separators(QStringLiteral("[^a-z']+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

} // namespace

SpokenPhrase SpokenPhrase::render(const QString& text, const QString& directory, QString* error)
{
    SpokenPhrase phrase;
    phrase.text = text;
    // The file names are fixed, so a second render into the same directory replaces the first
    // one's files.
    phrase.wavPath = QDir(directory).filePath(QStringLiteral("phrase.wav"));
    const QString rawPath = QDir(directory).filePath(QStringLiteral("phrase.raw"));
    // A slightly slower voice than the default, which the recogniser follows better.
    if (!run(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("140"),
                QStringLiteral("-w"), phrase.wavPath, text },
            error))
        return phrase;
    if (!run(QStringLiteral("sox"),
            { phrase.wavPath, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), rawPath },
            error))
        return phrase;
    QFile raw(rawPath);
    if (!raw.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the resampled phrase");
        return phrase;
    }
    phrase.pcm = raw.readAll();
    return phrase;
}

QStringList SpokenPhrase::words() const
{
    return wordsOf(text);
}

bool SpokenPhrase::sharesAWordWith(const QString& transcript) const
{
    const QStringList spoken = words();
    // Short words ("a", "the", "is") match by chance; only a real word counts.
    for (const QString& word : wordsOf(transcript)) {
        // Whole words are compared: "meetings" does not match "meeting".
        if (word.size() >= 4 && spoken.contains(word))
            return true;
    }
    return false;
}

} // namespace vantro::test
