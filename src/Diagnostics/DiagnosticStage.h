#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace vantro {

// Which step was under way when a diagnostic incident arose.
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

// Every value, in the order of the vocabulary (shared with the report schema).
inline constexpr std::array<DiagnosticStage, 20> allDiagnosticStageValues {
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
// Exact, case-sensitive match of a raw value, or nothing.
std::optional<DiagnosticStage> diagnosticStageFromRawValue(QStringView raw);

} // namespace vantro
