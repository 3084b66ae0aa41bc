#pragma once

#include "Support/CodedError.h"

#include <QString>
#include <QStringList>

namespace vantro {

// Makes the interface font carried among the application's resources available to the process
// before the first view is drawn: three faces (Regular, Medium and Bold), one file each, under
// the bundle directory, of the family VantroTheme::interfaceFontFamily(), Noto Sans CJK SC cut
// down to the characters of the interface's own texts. The roles draw with them; what they lack
// comes from the system's fonts, Noto Sans CJK SC (VantroTheme::fontFamily()) first.
class VantroFontRegistry {
public:
    VantroFontRegistry() = delete;

    enum class RegistrationErrorCode {
        // The font database refused a file and the faces are still not all available.
        registrationFailed,
        // The bundle lacks one of the font files.
        resourceMissing,
    };
    class RegistrationError : public CodedError<RegistrationError, RegistrationErrorCode> {
    public:
        using CodedError::CodedError;
        static const char* describe(Code code) noexcept
        {
            return code == Code::resourceMissing ? "the interface font is missing from the resources"
                                                 : "the interface font could not be registered";
        }
    };

    // The process's font database, behind an interface so the registration's paths can be tested.
    class FontDatabase {
    public:
        virtual ~FontDatabase() = default;
        // Whether the face of this family with this style ("Regular", "Medium", "Bold") is
        // available, installed on the system or registered by this process.
        virtual bool hasFace(const QString& family, const QString& style) const = 0;
        // Registers a font file for this process only; false when refused.
        virtual bool addApplicationFont(const QString& path) = 0;
    };

    // The database Qt keeps for the process (QFontDatabase).
    static FontDatabase& systemFontDatabase();

    // Where the resources keep the font files.
    static QString defaultBundle() { return QStringLiteral(":/fonts"); }
    // The file names of the interface faces in the bundle, in the order Regular, Medium, Bold.
    static QStringList interfaceFontFileNames();

    // Returns true on every path that does not throw. Faces that are all available already
    // (registered before) are left alone; otherwise the bundle's files are registered. With a
    // file missing from the bundle none is registered and resourceMissing is thrown; a refused
    // file that leaves a face missing throws registrationFailed. The application calls it once,
    // before any window exists, and ignores a thrown error: without the interface faces the
    // roles draw with the system's Noto Sans CJK SC, and without that with whatever fontconfig
    // chooses.
    static bool registerBundledFont(const QString& bundle = defaultBundle());
    static bool registerBundledFont(const QString& bundle, FontDatabase& database);
};

} // namespace vantro
