// Precompiled header: only what nearly every source includes anyway. Kept small on purpose:
// a large one costs every file (even an empty one) more to load than it saves, and whatever
// it holds becomes visible to code that never asked for it (no widgets for the domain).
#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>
