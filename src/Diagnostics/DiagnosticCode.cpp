/*
 * Converts diagnostic codes to and from their report text, using one table for both directions so
 * that they cannot disagree.
 */
#include "Diagnostics/DiagnosticCode.h"

#include "Support/RawValueTable.h"

namespace vantro {
namespace {

// Strings carry no enumerator beside them, so position alone ties them together: swapping two
// lines would silently swap the text of two codes.
constexpr RawValueTable<DiagnosticCode, 18> table { {
    u"ABNORMAL_EXIT",
    u"LOCAL_STATE_READ_FAILED",
    u"LOCAL_STATE_WRITE_FAILED",
    u"LOCAL_STATE_DELETE_FAILED",
    u"PROTOCOL_VIOLATION",
    u"AUDIO_CONVERSION_FAILED",
    u"AUDIO_BUFFER_OVERFLOW",
    u"CAPTURE_INTERNAL_FAILURE",
    u"INSERTION_TRANSACTION_BUSY",
    u"PASTEBOARD_SNAPSHOT_FAILED",
    u"PASTEBOARD_WRITE_FAILED",
    u"PASTE_EVENT_FAILED",
    u"UPDATE_METADATA_INVALID",
    u"UPDATE_SIGNATURE_INVALID",
    u"UPDATE_INSTALL_FAILED",
    u"PROVIDER_CONFIGURATION_INVALID",
    u"PROVIDER_PROTOCOL_VIOLATION",
    u"INTERNAL_ERROR",
} };

} // namespace

QString rawValue(DiagnosticCode value)
{
    return table.rawValue(value);
}

std::optional<DiagnosticCode> diagnosticCodeFromRawValue(QStringView raw)
{
    return table.fromRawValue(raw);
}

} // namespace vantro
