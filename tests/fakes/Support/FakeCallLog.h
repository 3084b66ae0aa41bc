#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vantro::test {

// The calls several fakes received, in the order they arrived, so a test can check the
// order across collaborators ("capture.cancel" before "client.cancel").
class FakeCallLog {
public:
    void add(std::string entry) { m_entries.push_back(std::move(entry)); }
    const std::vector<std::string>& entries() const { return m_entries; }
    // The entries from position `from` on.
    std::vector<std::string> since(std::size_t from) const
    {
        return { m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_entries.size())), m_entries.end() };
    }
    std::size_t count(const std::string& entry) const
    {
        return static_cast<std::size_t>(std::count(m_entries.begin(), m_entries.end(), entry));
    }
    std::size_t size() const { return m_entries.size(); }

private:
    std::vector<std::string> m_entries;
};

} // namespace vantro::test
