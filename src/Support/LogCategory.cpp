/*
 * Builds the dotted channel name first, because the Qt category is then constructed from its
 * characters.
 */
#include "Support/LogCategory.h"

namespace vantro {

LogCategory::LogCategory(LogLiteral subsystem, LogLiteral category)
    : m_subsystem(subsystem)
    , m_category(category)
    , m_name(std::string(subsystem.view()) + '.' + std::string(category.view()))
    , m_qtCategory(m_name.c_str())
{
}

} // namespace vantro
