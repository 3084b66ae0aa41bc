/*
 * Maps each stage to its fixed log text, independent of the enum's numeric values.
 */
#include "Dictionary/DictionaryDiagnosticStage.h"

namespace vantro {

QString logText(DictionaryDiagnosticStage stage)
{
    // Without a default label, the compiler can warn about a stage that has no text.
    switch (stage) {
    case DictionaryDiagnosticStage::load:
        return QStringLiteral("load");
    case DictionaryDiagnosticStage::reload:
        return QStringLiteral("reload");
    case DictionaryDiagnosticStage::save:
        return QStringLiteral("save");
    case DictionaryDiagnosticStage::prepare:
        return QStringLiteral("prepare");
    case DictionaryDiagnosticStage::openFile:
        return QStringLiteral("openFile");
    }
    // Reaching this with a value outside the enum is undefined behaviour.
    Q_UNREACHABLE();
    return {};
}

} // namespace vantro
