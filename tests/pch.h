// Precompiled header shared by the test suites.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore>
#include <QtGui>
#include <QtTest>
#include <QtWidgets>
#include <QtNetwork>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>
