#pragma once

#include "Platform/Secrets/SecretItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantro {

// A secret store in memory. Every operation finishes at a later turn of the event loop, as a
// real one does. A test can make every operation fail with a code (a locked keyring, say), or
// leave every operation waiting until its stop token stops, as behind an unlock prompt that
// nobody answers. Main thread only.
class FakeSecretItemStore final : public SecretItemStore {
public:
    QCoro::Task<std::optional<QByteArray>> load(SecretItemKey key, std::stop_token token) override;
    QCoro::Task<> replace(SecretItemKey key, SecretItemContent content, std::stop_token token) override;
    QCoro::Task<> remove(SecretItemKey key, std::stop_token token) override;

    // While set, every operation fails with it and changes nothing.
    std::optional<SecretStoreError::Code> failure;
    // While true, every operation waits until it is cancelled.
    bool unanswered = false;

    std::optional<SecretItemContent> item(const SecretItemKey& key) const;
    void setItem(const SecretItemKey& key, SecretItemContent content);
    std::size_t itemCount() const { return m_items.size(); }

    // "load", "replace", "remove", in the order they were called.
    std::vector<std::string> calls;
    // Operations that have started and not finished.
    int pendingCount() const { return m_pending; }

private:
    // Waits for the next turn of the event loop (or for ever while unanswered), then throws
    // the scripted failure if there is one.
    QCoro::Task<> answer(std::stop_token token);

    std::map<std::pair<QString, QString>, SecretItemContent> m_items;
    int m_pending = 0;
};

} // namespace vantro
