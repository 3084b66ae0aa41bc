#include "UI/VantroFontRegistry.h"

#include "UI/VantroTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QResource>

#include <algorithm>

namespace vantro {

namespace {

const QStringList faceStyles
    = { QStringLiteral("Regular"), QStringLiteral("Medium"), QStringLiteral("Bold") };

class QtFontDatabase final : public VantroFontRegistry::FontDatabase {
public:
    bool hasFace(const QString& family, const QString& style) const override
    {
        return QFontDatabase::styles(family).contains(style);
    }
    bool addApplicationFont(const QString& path) override
    {
        // A face kept uncompressed among the resources is handed over where it lies, in the
        // mapped executable: the font database and FreeType then read only the pages they
        // need. Registered by name, each file would first be copied whole onto the heap (and
        // again when a face is opened to draw).
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
            && resource.size() > 0 && resource.data() != nullptr) {
            return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                       reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())))
                != -1;
        }
        return QFontDatabase::addApplicationFont(path) != -1;
    }
};

bool allFacesAvailable(const VantroFontRegistry::FontDatabase& database, const QString& family)
{
    return std::ranges::all_of(
        faceStyles, [&](const QString& style) { return database.hasFace(family, style); });
}

} // namespace

VantroFontRegistry::FontDatabase& VantroFontRegistry::systemFontDatabase()
{
    static QtFontDatabase database;
    return database;
}

QStringList VantroFontRegistry::interfaceFontFileNames()
{
    QStringList names;
    for (const QString& style : faceStyles)
        names << QStringLiteral("VantroInterfaceSansSC-%1.otf").arg(style);
    return names;
}

bool VantroFontRegistry::registerBundledFont(const QString& bundle)
{
    return registerBundledFont(bundle, systemFontDatabase());
}

bool VantroFontRegistry::registerBundledFont(const QString& bundle, FontDatabase& database)
{
    const QString family = VantroTheme::interfaceFontFamily();
    if (allFacesAvailable(database, family))
        return true;

    const QDir directory(bundle);
    QStringList paths;
    for (const QString& name : interfaceFontFileNames()) {
        const QString path = directory.filePath(name);
        if (!QFileInfo(path).isFile())
            throw RegistrationError(RegistrationError::Code::resourceMissing);
        paths << path;
    }

    bool anyRefused = false;
    for (const QString& path : paths) {
        if (!database.addApplicationFont(path))
            anyRefused = true;
    }
    if (anyRefused && !allFacesAvailable(database, family))
        throw RegistrationError(RegistrationError::Code::registrationFailed);
    return true;
}

} // namespace vantro
