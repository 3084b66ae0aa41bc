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
// the caller (it is a key of a file this application wrote) but never enters what(); errors
// compare by code, so tests compare property() on its own.
class DiagnosticReportShapeError
    : public CodedError<DiagnosticReportShapeError, DiagnosticReportShapeErrorCode> {
public:
    static DiagnosticReportShapeError additionalProperty(QString key)
    {
        DiagnosticReportShapeError error(Code::additionalProperty);
        error.m_property = std::move(key);
        return error;
    }
    static DiagnosticReportShapeError invalidShape()
    {
        return DiagnosticReportShapeError(Code::invalidShape);
    }

    static const char* describe(Code code) noexcept;

    // The extra key of additionalProperty; empty for invalidShape.
    const QString& property() const { return m_property; }

private:
    using CodedError::CodedError;
    QString m_property;
};

} // namespace vantro
