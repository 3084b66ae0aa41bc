// Precompiled header shared by the test suites: the core set every source includes and the
// test frameworks. Kept small on purpose (see src/pch.h).
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
