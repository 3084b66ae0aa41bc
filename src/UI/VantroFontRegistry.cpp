#include "UI/VantroFontRegistry.h"

#include "UI/VantroTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QResource>

#include <optional>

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

QStringList fileNames(const QString& prefix)
{
    QStringList names;
    for (const QString& style : faceStyles)
        names << QStringLiteral("%1-%2.otf").arg(prefix, style);
    return names;
}

// Registers one set of faces unless all of them are available already; the error it failed
// with otherwise.
std::optional<VantroFontRegistry::RegistrationError::Code> registerFaces(const QString& family,
    const QStringList& names, const QString& bundle, VantroFontRegistry::FontDatabase& database)
{
    using Code = VantroFontRegistry::RegistrationError::Code;
    if (allFacesAvailable(database, family))
        return std::nullopt;

    const QDir directory(bundle);
    QStringList paths;
    for (const QString& name : names) {
        const QString path = directory.filePath(name);
        if (!QFileInfo(path).isFile())
            return Code::resourceMissing;
        paths << path;
    }

    bool anyRefused = false;
    for (const QString& path : paths) {
        if (!database.addApplicationFont(path))
            anyRefused = true;
    }
    if (!anyRefused || allFacesAvailable(database, family))
        return std::nullopt;
    return Code::registrationFailed;
}

} // namespace

VantroFontRegistry::FontDatabase& VantroFontRegistry::systemFontDatabase()
{
    static QtFontDatabase database;
    return database;
}

QStringList VantroFontRegistry::interfaceFontFileNames()
{
    return fileNames(QStringLiteral("VantroInterfaceSansSC"));
}

QStringList VantroFontRegistry::fontFileNames()
{
    return fileNames(QStringLiteral("NotoSansCJKsc"));
}

bool VantroFontRegistry::registerBundledFont(const QString& bundle)
{
    return registerBundledFont(bundle, systemFontDatabase());
}

bool VantroFontRegistry::registerBundledFont(const QString& bundle, FontDatabase& database)
{
    const std::optional<RegistrationError::Code> interfaceFailure
        = registerFaces(VantroTheme::interfaceFontFamily(), interfaceFontFileNames(), bundle, database);
    const std::optional<RegistrationError::Code> fallbackFailure
        = registerFaces(VantroTheme::fontFamily(), fontFileNames(), bundle, database);
    if (interfaceFailure)
        throw RegistrationError(*interfaceFailure);
    if (fallbackFailure)
        throw RegistrationError(*fallbackFailure);
    return true;
}

} // namespace vantro
