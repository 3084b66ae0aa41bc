#pragma once

#include <QString>

namespace vantro::test {

// How many threads of this process carry `name` (their /proc/self/task/*/comm).
int threadsNamed(const QString& name);

} // namespace vantro::test
