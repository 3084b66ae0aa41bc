// Makes KeePassXC the session's Secret Service for the whole run of a suite whose tests hold
// for any Secret Service (the store contracts, the items shared with libsecret's clients).
// "Confirm access" is off: these tests are not about it (the KeePassXC suite is); where
// KeePassXC 2.7.4 asks anyway (replacing an item another client wrote), the run grants it.
#include "KeePassXC.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantro::test {
namespace {

class KeePassXCSession final : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_keepass = std::make_unique<KeePassXC>(KeePassXC::Settings { .confirmAccess = false });
        if (m_keepass->failure().isEmpty()) {
            m_keepass->grantEveryAccessRequest();
            return;
        }
        // As tests/integration/desktop-session does with a facility that cannot start.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "KeePassXC: " << m_keepass->failure().toStdString();
        GTEST_SKIP() << "KeePassXC: " << m_keepass->failure().toStdString();
    }

    void TearDown() override { m_keepass.reset(); }

private:
    std::unique_ptr<KeePassXC> m_keepass;
};

[[maybe_unused]] const ::testing::Environment* const session
    = ::testing::AddGlobalTestEnvironment(new KeePassXCSession);

} // namespace
} // namespace vantro::test
