#pragma once

#include "CustomAI/CustomAISettingsCoordinator.h"

#include "FakeCustomAISettingsStores.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vantro::test {

// The secret accounts of the keys enabledDocument() needs.
inline const QString asrKey = QStringLiteral("asr.alibaba-bailian.api-key");
inline const QString chatKey = QStringLiteral("optimization.volcengine.api-key");

// A settings coordinator over in-memory stores and tester, with one log of every write the
// stores receive, and a count of the coordinator's close requests.
class CustomAISettingsCoordinatorFixture : public ::testing::Test {
public: // the tables' steps reach the fixture
    std::vector<QString> log;
    std::shared_ptr<FakeCustomAIConfigurationStore> documents
        = std::make_shared<FakeCustomAIConfigurationStore>();
    std::shared_ptr<FakeCustomAISecretStore> secrets = std::make_shared<FakeCustomAISecretStore>();
    std::shared_ptr<FakeCustomAIConfigurationTester> tester
        = std::make_shared<FakeCustomAIConfigurationTester>();
    int closeCount = 0;
    CustomAISettingsCoordinator coordinator { documents, secrets, tester, [this] { ++closeCount; } };

    void SetUp() override
    {
        documents->log = &log;
        secrets->log = &log;
    }

    // Stores `document` with `keys` and loads it, whatever the load ends in.
    void load(CustomAIConfiguration document = enabledDocument(),
        std::map<QString, QString> keys = { { asrKey, "sk-asr" }, { chatKey, "sk-chat" } })
    {
        documents->stored = std::move(document);
        secrets->items = std::move(keys);
        runUntilFinished(coordinator.load());
    }

    // Loads as load() does, which must leave the coordinator ready, then clears the log and
    // the secret store's counts so that a test sees only what follows.
    void loadStored(CustomAIConfiguration document = enabledDocument(),
        std::map<QString, QString> keys = { { asrKey, "sk-asr" }, { chatKey, "sk-chat" } })
    {
        load(std::move(document), std::move(keys));
        ASSERT_EQ(coordinator.loadState(), CustomAISettingsLoadState::ready);
        log.clear();
        secrets->writeCount = 0;
        secrets->loadCount = 0;
    }

    bool save() { return runUntilFinished(coordinator.save()); }
    void runTest(CustomAITestScope scope) { runUntilFinished(coordinator.test(scope)); }
};

} // namespace vantro::test
