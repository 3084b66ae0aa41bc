#pragma once

#include "Support/LogLiteral.h"

#include <QLoggingCategory>
#include <string>

namespace vantro {

// One log channel, named after a subsystem (a reverse-DNS name) and a category inside it,
// like the system log of the product's original platform. The Qt category is called
// "<subsystem>.<category>", so the usual QT_LOGGING_RULES filters apply to it.
// Instances live for the whole run: declare them as function-local statics.
class LogCategory {
public:
    LogCategory(LogLiteral subsystem, LogLiteral category);
    LogCategory(const LogCategory&) = delete;
    LogCategory& operator=(const LogCategory&) = delete;

    std::string_view subsystem() const { return m_subsystem.view(); }
    std::string_view category() const { return m_category.view(); }
    const char* name() const { return m_name.c_str(); }

    const QLoggingCategory& qtCategory() const { return m_qtCategory; }
    QLoggingCategory& qtCategory() { return m_qtCategory; }

private:
    LogLiteral m_subsystem;
    LogLiteral m_category;
    // Declared before the Qt category, which keeps a pointer to this text.
    std::string m_name;
    QLoggingCategory m_qtCategory;
};

} // namespace vantro
