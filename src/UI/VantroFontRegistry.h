#pragma once

#include "Support/CodedError.h"

#include <QString>
#include <QStringList>

namespace vantro {

// Makes the interface font carried among the application's resources available to the process
// before the first view is drawn. The resources hold the three Noto Sans CJK SC faces the font
// roles use (Regular, Medium and Bold), one file each, under the bundle directory.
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
        // Whether the face of the interface family with this style ("Regular", "Medium", "Bold")
        // is available, installed on the system or registered by this process.
        virtual bool hasFace(const QString& style) const = 0;
        // Registers a font file for this process only; false when refused.
        virtual bool addApplicationFont(const QString& path) = 0;
    };

    // The database Qt keeps for the process (QFontDatabase).
    static FontDatabase& systemFontDatabase();

    // Where the resources keep the font files.
    static QString defaultBundle() { return QStringLiteral(":/fonts"); }
    // The file names the bundle holds, in the order Regular, Medium, Bold.
    static QStringList fontFileNames();

    // Returns true on every path that does not throw. When every face is already available it
    // returns at once without touching the bundle; otherwise it registers the bundle's files.
    // Throws RegistrationError. The application calls it once, before any window exists, and
    // ignores a thrown error: the roles keep naming the same family and the system's fallback
    // fonts take over.
    static bool registerBundledFont(const QString& bundle = defaultBundle());
    static bool registerBundledFont(const QString& bundle, FontDatabase& database);
};

} // namespace vantro
