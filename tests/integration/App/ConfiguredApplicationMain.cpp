// The application as a configured build runs it, for the integration suite: the same entry with
// an information dictionary that names service origins on the loopback address, where nothing
// answers.
#include "ApplicationEntry.h"

#include <QJsonObject>

int main(int argc, char** argv)
{
    return vantro::runApplication(argc, argv, [] {
        vantro::ApplicationOptions options;
        options.information = QJsonObject {
            { QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.halvorane.Vantro") },
            { QStringLiteral("CFBundleName"), QStringLiteral("Vantro") },
            { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0.0") },
            { QStringLiteral("HALVORANE_API_BASE_URL"), QStringLiteral("https://127.0.0.1:9") },
            { QStringLiteral("HALVORANE_REALTIME_BASE_URL"), QStringLiteral("wss://127.0.0.1:9") },
        };
        return options;
    });
}
