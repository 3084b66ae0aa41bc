#pragma once

#include <QString>

namespace vantro {

// The dictionary operation during which a diagnostic event arose.
enum class DictionaryDiagnosticStage {
    load, // loading for the settings surface
    reload, // reloading from the settings surface
    save, // saving from the settings surface
    prepare, // the first load on behalf of a dictation
    openFile, // creating the file before revealing it
};

// The text written to the log for the stage.
QString logText(DictionaryDiagnosticStage stage);

} // namespace vantro
