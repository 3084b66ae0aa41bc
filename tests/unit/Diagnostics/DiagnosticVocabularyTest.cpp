/*
 * Checks seven diagnostic enumerations against literal tables of their cases and wire strings.
 * Each table has one row per case, and expectVocabulary compares it with three things from the
 * production headers: the array of all cases, rawValue, and the parser that turns a string back
 * into a case. The first test runs that helper for each enumeration under its own trace; the
 * second spells out single values and sizes, so it doesn't depend on the tables. A case that is
 * added, removed, moved or given another wire string on one side only makes a test fail.
 */
#include "Diagnostics/DiagnosticArchitecture.h"
#include "Diagnostics/DiagnosticCategory.h"
#include "Diagnostics/DiagnosticCode.h"
#include "Diagnostics/DiagnosticLocale.h"
#include "Diagnostics/DiagnosticPermissionState.h"
#include "Diagnostics/DiagnosticServiceMode.h"
#include "Diagnostics/DiagnosticStage.h"

#include <gtest/gtest.h>
#include <vector>

namespace vantro {
namespace {

// The documented vocabulary, row by row in the documented order: the value, its wire
// value and the value's own name in the code.
template <typename E> struct Row {
    E value;
    // Both views point at string literals, which live as long as the program, so a row needs no
    // copy of its own. A view of a temporary QString would dangle here.
    QStringView raw;
    QStringView name;
};

// The order of the rows is part of the test: row i has to match entry i of
// allDiagnosticCategoryCases. A new case needs its row at the same position as in that array.
const std::vector<Row<DiagnosticCategory>> diagnosticCategoryRows = {
    { DiagnosticCategory::application, u"application", u"application" },
    { DiagnosticCategory::authentication, u"authentication", u"authentication" },
    { DiagnosticCategory::dictation, u"dictation", u"dictation" },
    { DiagnosticCategory::insertion, u"insertion", u"insertion" },
    { DiagnosticCategory::update, u"update", u"update" },
    { DiagnosticCategory::customASR, u"custom_asr", u"customASR" },
    { DiagnosticCategory::customOptimization, u"custom_optimization", u"customOptimization" },
};

const std::vector<Row<DiagnosticStage>> diagnosticStageRows = {
    { DiagnosticStage::lifecycle, u"lifecycle", u"lifecycle" },
    { DiagnosticStage::sessionRestore, u"session_restore", u"sessionRestore" },
    { DiagnosticStage::sessionInstall, u"session_install", u"sessionInstall" },
    { DiagnosticStage::sessionDelete, u"session_delete", u"sessionDelete" },
    { DiagnosticStage::capturePreflight, u"capture_preflight", u"capturePreflight" },
    { DiagnosticStage::captureStart, u"capture_start", u"captureStart" },
    { DiagnosticStage::streamStart, u"stream_start", u"streamStart" },
    { DiagnosticStage::audioPump, u"audio_pump", u"audioPump" },
    { DiagnosticStage::streamFinish, u"stream_finish", u"streamFinish" },
    { DiagnosticStage::finalPreparation, u"final_preparation", u"finalPreparation" },
    { DiagnosticStage::targetCapture, u"target_capture", u"targetCapture" },
    { DiagnosticStage::clipboardTransaction, u"clipboard_transaction", u"clipboardTransaction" },
    { DiagnosticStage::eventDelivery, u"event_delivery", u"eventDelivery" },
    { DiagnosticStage::updateCheck, u"update_check", u"updateCheck" },
    { DiagnosticStage::updateDownload, u"update_download", u"updateDownload" },
    { DiagnosticStage::updateInstall, u"update_install", u"updateInstall" },
    { DiagnosticStage::providerConfiguration, u"provider_configuration", u"providerConfiguration" },
    { DiagnosticStage::providerTest, u"provider_test", u"providerTest" },
    { DiagnosticStage::providerRequest, u"provider_request", u"providerRequest" },
    { DiagnosticStage::providerResponse, u"provider_response", u"providerResponse" },
};

// These wire strings are upper case, so raw.toUpper() gives back the row's own string and the
// inequality check in expectVocabulary skips it. Lower-case forms such as abnormal_exit are what
// must be refused here.
const std::vector<Row<DiagnosticCode>> diagnosticCodeRows = {
    { DiagnosticCode::abnormalExit, u"ABNORMAL_EXIT", u"abnormalExit" },
    { DiagnosticCode::localStateReadFailed, u"LOCAL_STATE_READ_FAILED", u"localStateReadFailed" },
    { DiagnosticCode::localStateWriteFailed, u"LOCAL_STATE_WRITE_FAILED", u"localStateWriteFailed" },
    { DiagnosticCode::localStateDeleteFailed, u"LOCAL_STATE_DELETE_FAILED", u"localStateDeleteFailed" },
    { DiagnosticCode::protocolViolation, u"PROTOCOL_VIOLATION", u"protocolViolation" },
    { DiagnosticCode::audioConversionFailed, u"AUDIO_CONVERSION_FAILED", u"audioConversionFailed" },
    { DiagnosticCode::audioBufferOverflow, u"AUDIO_BUFFER_OVERFLOW", u"audioBufferOverflow" },
    { DiagnosticCode::captureInternalFailure, u"CAPTURE_INTERNAL_FAILURE", u"captureInternalFailure" },
    { DiagnosticCode::insertionTransactionBusy, u"INSERTION_TRANSACTION_BUSY", u"insertionTransactionBusy" },
    { DiagnosticCode::pasteboardSnapshotFailed, u"PASTEBOARD_SNAPSHOT_FAILED", u"pasteboardSnapshotFailed" },
    { DiagnosticCode::pasteboardWriteFailed, u"PASTEBOARD_WRITE_FAILED", u"pasteboardWriteFailed" },
    { DiagnosticCode::pasteEventFailed, u"PASTE_EVENT_FAILED", u"pasteEventFailed" },
    { DiagnosticCode::updateMetadataInvalid, u"UPDATE_METADATA_INVALID", u"updateMetadataInvalid" },
    { DiagnosticCode::updateSignatureInvalid, u"UPDATE_SIGNATURE_INVALID", u"updateSignatureInvalid" },
    { DiagnosticCode::updateInstallFailed, u"UPDATE_INSTALL_FAILED", u"updateInstallFailed" },
    { DiagnosticCode::providerConfigurationInvalid, u"PROVIDER_CONFIGURATION_INVALID",
        u"providerConfigurationInvalid" },
    { DiagnosticCode::providerProtocolViolation, u"PROVIDER_PROTOCOL_VIOLATION",
        u"providerProtocolViolation" },
    { DiagnosticCode::internalError, u"INTERNAL_ERROR", u"internalError" },
};

// notDetermined is the one row whose wire value and name differ; for the other four the name is
// the raw string itself and is skipped as a wrong spelling.
const std::vector<Row<DiagnosticPermissionState>> diagnosticPermissionStateRows = {
    { DiagnosticPermissionState::authorized, u"authorized", u"authorized" },
    { DiagnosticPermissionState::denied, u"denied", u"denied" },
    { DiagnosticPermissionState::notDetermined, u"not_determined", u"notDetermined" },
    { DiagnosticPermissionState::restricted, u"restricted", u"restricted" },
    { DiagnosticPermissionState::unknown, u"unknown", u"unknown" },
};

// zh-Hans is mixed case with a hyphen, so four spellings close to it must be refused: zh-hans,
// ZH-HANS, Zh-Hans and zhHans.
const std::vector<Row<DiagnosticLocale>> diagnosticLocaleRows = {
    { DiagnosticLocale::zhHans, u"zh-Hans", u"zhHans" },
    { DiagnosticLocale::en, u"en", u"en" },
};

const std::vector<Row<DiagnosticArchitecture>> diagnosticArchitectureRows = {
    { DiagnosticArchitecture::arm64, u"arm64", u"arm64" },
    { DiagnosticArchitecture::x86_64, u"x86_64", u"x86_64" },
    { DiagnosticArchitecture::unknown, u"unknown", u"unknown" },
};

const std::vector<Row<DiagnosticServiceMode>> diagnosticServiceModeRows = {
    { DiagnosticServiceMode::vantroCloud, u"vantro_cloud", u"vantroCloud" },
    { DiagnosticServiceMode::custom, u"custom", u"custom" },
};

// E is deduced from all three arguments, so mixing the table, array or parser of two enumerations
// doesn't compile. The parser comes in as a function pointer because its name differs per
// enumeration, while rawValue is one name for all of them, resolved from E.
template <typename E, std::size_t N>
void expectVocabulary(const std::vector<Row<E>>& rows, const std::array<E, N>& allCases,
    std::optional<E> (*fromRawValue)(QStringView))
{
    // Has to come first and be fatal: the loop runs over rows but also indexes allCases, which
    // would be read past its end if it were shorter. ASSERT leaves only this helper, so the caller
    // goes on with the next enumeration.
    ASSERT_EQ(allCases.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row<E>& row = rows[i];
        SCOPED_TRACE(row.raw.toString().toStdString());
        EXPECT_EQ(allCases[i], row.value) << "order of the cases";
        EXPECT_EQ(rawValue(row.value), row.raw.toString());
        EXPECT_EQ(fromRawValue(row.raw), row.value);

        // Only the exact raw string names the value.
        const QString raw = row.raw.toString();
        // For custom_asr this yields CUSTOM_ASR, custom_asr, the string with a space after and
        // before it, Custom_asr, customASR and a null string.
        for (const QString& other : { raw.toUpper(), raw.toLower(), raw + u' ', u' ' + raw,
                 raw.left(1).toUpper() + raw.mid(1), row.name.toString(), QString() }) {
            // Some variants equal the raw string, such as toLower() of custom_asr or the name of
            // application; they do name the value and must not be expected to fail.
            if (other != raw) {
                EXPECT_EQ(fromRawValue(other), std::nullopt) << other.toStdString();
            }
        }
    }
    // A plausible string from no row must give no value instead of a fallback case, even for the
    // enumerations that have an unknown case.
    EXPECT_EQ(fromRawValue(u"not_a_value"), std::nullopt);
}

TEST(DiagnosticVocabularyTest, EveryRawValueRoundTripsInTheDocumentedOrderAndOnlyExactly)
{
    {
        // The trace lasts until its block closes, so a failure names just the enumeration it
        // belongs to.
        SCOPED_TRACE("DiagnosticCategory");
        expectVocabulary(diagnosticCategoryRows, allDiagnosticCategoryCases, &diagnosticCategoryFromRawValue);
    }
    {
        SCOPED_TRACE("DiagnosticStage");
        expectVocabulary(diagnosticStageRows, allDiagnosticStageCases, &diagnosticStageFromRawValue);
    }
    {
        SCOPED_TRACE("DiagnosticCode");
        expectVocabulary(diagnosticCodeRows, allDiagnosticCodeCases, &diagnosticCodeFromRawValue);
    }
    {
        SCOPED_TRACE("DiagnosticPermissionState");
        expectVocabulary(diagnosticPermissionStateRows, allDiagnosticPermissionStateCases,
            &diagnosticPermissionStateFromRawValue);
    }
    {
        SCOPED_TRACE("DiagnosticLocale");
        expectVocabulary(diagnosticLocaleRows, allDiagnosticLocaleCases, &diagnosticLocaleFromRawValue);
    }
    {
        SCOPED_TRACE("DiagnosticArchitecture");
        expectVocabulary(
            diagnosticArchitectureRows, allDiagnosticArchitectureCases, &diagnosticArchitectureFromRawValue);
    }
    {
        SCOPED_TRACE("DiagnosticServiceMode");
        expectVocabulary(
            diagnosticServiceModeRows, allDiagnosticServiceModeCases, &diagnosticServiceModeFromRawValue);
    }
}

// Uses literals in place of the tables, so a mistake made alike in a table and in the production
// code still fails for these values.
TEST(DiagnosticVocabularyTest, NotableValues)
{
    EXPECT_EQ(diagnosticCategoryFromRawValue(u"custom_asr"), DiagnosticCategory::customASR);
    EXPECT_EQ(diagnosticCategoryFromRawValue(u"customASR"), std::nullopt);
    EXPECT_EQ(diagnosticCategoryFromRawValue(u"Custom_asr"), std::nullopt);
    EXPECT_EQ(diagnosticCategoryFromRawValue(u"application "), std::nullopt);
    EXPECT_EQ(rawValue(DiagnosticStage::clipboardTransaction), QStringLiteral("clipboard_transaction"));
    EXPECT_EQ(rawValue(DiagnosticCode::pasteEventFailed), QStringLiteral("PASTE_EVENT_FAILED"));
    EXPECT_EQ(rawValue(DiagnosticCode::pasteboardWriteFailed), QStringLiteral("PASTEBOARD_WRITE_FAILED"));
    // The size is pinned apart from the table, so growing the array and the table together still
    // calls for a change here.
    EXPECT_EQ(allDiagnosticCodeCases.size(), 18u);
    EXPECT_EQ(allDiagnosticCodeCases.front(), DiagnosticCode::abnormalExit);
    EXPECT_EQ(allDiagnosticCodeCases.back(), DiagnosticCode::internalError);
    EXPECT_EQ(allDiagnosticStageCases.size(), 20u);
    EXPECT_EQ(allDiagnosticStageCases.back(), DiagnosticStage::providerResponse);
    EXPECT_EQ(diagnosticLocaleFromRawValue(u"zh-hans"), std::nullopt);
    EXPECT_EQ(diagnosticLocaleFromRawValue(u"zh-Hans"), DiagnosticLocale::zhHans);
    EXPECT_EQ(diagnosticArchitectureFromRawValue(u"x86_64"), DiagnosticArchitecture::x86_64);
}

} // namespace
} // namespace vantro
