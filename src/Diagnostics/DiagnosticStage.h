#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// The step that was under way when a diagnostic incident arose. Wire values, shared with the
// cloud service's report schema in the same order.
enum class DiagnosticStage {
    lifecycle,
    sessionRestore,
    sessionInstall,
    sessionDelete,
    capturePreflight,
    captureStart,
    streamStart,
    audioPump,
    streamFinish,
    finalPreparation,
    targetCapture,
    clipboardTransaction,
    eventDelivery,
    updateCheck,
    updateDownload,
    updateInstall,
    providerConfiguration,
    providerTest,
    providerRequest,
    providerResponse,
};

// Every value, in the order of the declaration; the order is part of the wire contract.
inline constexpr std::array<DiagnosticStage, 20> allDiagnosticStageCases = {
    DiagnosticStage::lifecycle,
    DiagnosticStage::sessionRestore,
    DiagnosticStage::sessionInstall,
    DiagnosticStage::sessionDelete,
    DiagnosticStage::capturePreflight,
    DiagnosticStage::captureStart,
    DiagnosticStage::streamStart,
    DiagnosticStage::audioPump,
    DiagnosticStage::streamFinish,
    DiagnosticStage::finalPreparation,
    DiagnosticStage::targetCapture,
    DiagnosticStage::clipboardTransaction,
    DiagnosticStage::eventDelivery,
    DiagnosticStage::updateCheck,
    DiagnosticStage::updateDownload,
    DiagnosticStage::updateInstall,
    DiagnosticStage::providerConfiguration,
    DiagnosticStage::providerTest,
    DiagnosticStage::providerRequest,
    DiagnosticStage::providerResponse,
};

QString rawValue(DiagnosticStage value);

// The value whose raw value is exactly the text (case-sensitive, no surrounding blanks);
// nothing for any other text.
std::optional<DiagnosticStage> diagnosticStageFromRawValue(QStringView raw);

} // namespace vantro
