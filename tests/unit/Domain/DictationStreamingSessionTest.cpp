#include "Domain/DictationStreamingSession.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <sstream>

namespace vantro {
namespace {

// Every way of printing a session (a log line, a debugger print, a failed assertion) shows
// its back end and never the bearer token it carries.
TEST(DictationStreamingSessionTest, EveryPrintedFormHidesTheToken)
{
    const QString token = QStringLiteral("eyJ.secret-bearer-token.sig");
    struct Case {
        DictationBackend backend;
        QString expected;
    };
    const Case cases[] = {
        { DictationBackend::vantroCloud,
            QStringLiteral("DictationStreamingSession(backend: vantroCloud, accessToken: (redacted))") },
        { DictationBackend::custom,
            QStringLiteral("DictationStreamingSession(backend: custom, accessToken: (redacted))") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const DictationStreamingSession session { nullptr, token, c.backend };

        std::ostringstream streamed;
        streamed << session;
        QString debugged;
        QDebug(&debugged) << session;
        const std::vector<QString> printed { session.toString(), QString::fromStdString(streamed.str()),
            QString::fromStdString(testing::PrintToString(session)), debugged.trimmed() };
        for (const QString& text : printed) {
            EXPECT_EQ(text, c.expected);
            EXPECT_FALSE(text.contains(QStringLiteral("secret")));
        }
    }
}

} // namespace
} // namespace vantro
