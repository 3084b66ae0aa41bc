#pragma once

#include "Support/CodedError.h"

#include <QString>

namespace vantro {

enum class DiagnosticReportShapeErrorCode {
    // An object holds a key outside its key set; property() names it.
    additionalProperty,
    // A value that must be an object is missing or is not one, or the event list is missing,
    // not an array or longer than 20 entries.
    invalidShape,
};

// The failure of the strict shape check of a stored report. The offending key is kept for
// the caller (it is a key of a file this application wrote) but never enters what().
class DiagnosticReportShapeError
    : public CodedError<DiagnosticReportShapeError, DiagnosticReportShapeErrorCode, QString> {
public:
    static DiagnosticReportShapeError additionalProperty(QString key)
    {
        return DiagnosticReportShapeError(Code::additionalProperty, std::move(key));
    }
    static DiagnosticReportShapeError invalidShape()
    {
        return DiagnosticReportShapeError(Code::invalidShape);
    }

    static const char* describe(Code code) noexcept;

    // The extra key of additionalProperty; empty for invalidShape.
    const QString& property() const { return detail(); }

private:
    using CodedError::CodedError;
};

} // namespace vantro
