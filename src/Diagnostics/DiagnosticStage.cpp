/*
 * Converts stages to and from their fixed texts through a single table, so the two directions
 * cannot drift apart.
 */
#include "Diagnostics/DiagnosticStage.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// Entries name no enumerator, so position alone ties them: the third text, "session_install",
// belongs to the third enumerator, sessionInstall. Reordering either side changes the meaning.
constexpr RawValueTable<DiagnosticStage, 20> table { {
    u"lifecycle",
    u"session_restore",
    u"session_install",
    u"session_delete",
    u"capture_preflight",
    u"capture_start",
    u"stream_start",
    u"audio_pump",
    u"stream_finish",
    u"final_preparation",
    u"target_capture",
    u"clipboard_transaction",
    u"event_delivery",
    u"update_check",
    u"update_download",
    u"update_install",
    u"provider_configuration",
    u"provider_test",
    u"provider_request",
    u"provider_response",
} };

} // namespace

QString rawValue(DiagnosticStage value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticStage> diagnosticStageFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
