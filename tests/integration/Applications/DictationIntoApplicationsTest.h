#pragma once

#include "DesktopApplicationHarness.h"
#include "SpokenPhrase.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vantro::test {

// The base of the fixtures whose cases dictate into real applications: the real Vantro, signed
// in against the local service (its transcript scripted: recognition is not the point here)
// and shared by every case, with the user's clipboard (plain text, HTML and a PNG) held by a
// program of its own.
class DictationIntoApplicationsTest : public ::testing::Test {
protected:
    // Once for the suite, from its SetUpTestSuite: the tools checked, a scratch directory (named
    // from `scratchPattern`) holding the phrase every dictation plays, and Vantro signed in and
    // on its ready screen, its shortcut armed. The applications start after it, as a person
    // opens them while it runs. `missing` or `startError` say why not, when not.
    static void startSuite(const QString& scratchPattern);

    // The user copies: plain text, HTML and a PNG, held by a program of its own from now on.
    void holdUserClipboard();

    static inline QString missing;
    static inline QString startError;
    static inline QTemporaryDir* scratch = nullptr;
    static inline SpokenPhrase phrase;
    static inline DesktopApplicationHarness* harness = nullptr;

    std::unique_ptr<ChildProgram> holder;
    QMap<QString, QByteArray> userClipboard;
};

} // namespace vantro::test
