#pragma once

#include "Support/CodedError.h"

#include <QString>
#include <QStringList>

namespace vantro {

// Makes the interface font carried among the application's resources available to the process
// before the first view is drawn. The resources hold two sets of three faces (Regular, Medium
// and Bold), one file each, under the bundle directory:
// - the interface faces, family VantroTheme::interfaceFontFamily(): Noto Sans CJK SC cut down
//   to the characters of the interface's own texts. Always registered; the roles draw with them.
// - the fallback faces, family VantroTheme::fontFamily(): Noto Sans CJK SC with the GB 2312
//   ideographs, registered only where the system lacks its own Noto Sans CJK SC faces. They
//   draw what the interface faces lack.
class VantroFontRegistry {
public:
    VantroFontRegistry() = delete;

    enum class RegistrationErrorCode {
        // The font database refused a file and the faces of its set are still not all available.
        registrationFailed,
        // The bundle lacks one of the font files of a set it had to register.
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
    // The file names of the fallback faces in the bundle, in the order Regular, Medium, Bold.
    static QStringList fontFileNames();

    // Returns true on every path that does not throw. Each set whose faces are all available
    // already (the interface faces once registered, the fallback faces when the system has
    // them) is left alone; the bundle's files of every other set are registered. A set with a
    // file missing from the bundle registers none of its files, and the other set is still
    // registered before the first failure is thrown as RegistrationError. The application calls
    // it once, before any window exists, and ignores a thrown error: without the interface
    // faces the roles draw with Noto Sans CJK SC, and without that the system's fallback fonts
    // take over.
    static bool registerBundledFont(const QString& bundle = defaultBundle());
    static bool registerBundledFont(const QString& bundle, FontDatabase& database);
};

} // namespace vantro
