/*
 * Lets operations on one bus connection take turns at prompting the user. A caller waits in
 * untilNoneOpen, then registers its own prompt with open, which passes that prompt's changed and
 * destroyed signals on to wake the waiters. Only weak pointers are held here, so neither gates nor
 * prompts are kept alive.
 */
#include "Platform/Secrets/SecretServicePromptGate.h"

#include "Platform/Secrets/SecretServicePrompt.h"
#include "Support/AwaitSignal.h"

#include <map>

namespace vantro {

std::shared_ptr<SecretServicePromptGate> SecretServicePromptGate::forConnection(const QString& connectionName)
{
    static std::map<QString, std::weak_ptr<SecretServicePromptGate>> gates;
    std::erase_if(gates, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<SecretServicePromptGate>& entry = gates[connectionName];
    std::shared_ptr<SecretServicePromptGate> gate = entry.lock();
    if (!gate) {
        gate = std::make_shared<SecretServicePromptGate>();
        entry = gate;
    }
    return gate;
}

void SecretServicePromptGate::open(const std::shared_ptr<SecretServicePrompt>& prompt)
{
    std::erase_if(m_prompts, [](const auto& held) { return held.expired(); });
    m_prompts.push_back(prompt);
    connect(prompt.get(), &SecretServicePrompt::changed, this, &SecretServicePromptGate::changed);
    // A prompt dropped without completing must wake the waiters too; its weak pointer has expired
    // by then, so openPurpose skips it.
    connect(prompt.get(), &QObject::destroyed, this, &SecretServicePromptGate::changed);
}

const char* SecretServicePromptGate::openPurpose() const
{
    for (const std::weak_ptr<SecretServicePrompt>& held : m_prompts) {
        const std::shared_ptr<SecretServicePrompt> prompt = held.lock();
        if (prompt && !prompt->outcome())
            return prompt->purpose();
    }
    return nullptr;
}

QCoro::Task<> SecretServicePromptGate::untilNoneOpen(std::stop_token token)
{
    // changed also fires for a prompt merely woken, so the list is checked again each time.
    while (openPurpose())
        co_await awaitSignal(this, &SecretServicePromptGate::changed, token);
}

} // namespace vantro
