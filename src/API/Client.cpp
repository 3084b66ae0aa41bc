#include "API/Client.h"

#include "API/APICallRunner.h"

namespace vantro {

// The operation methods are generated with the operations (API/Generated/Operations/<Name>.cpp).

Client::Client(QUrl serverURL, APIClientConfiguration configuration, std::shared_ptr<APITransport> transport,
    std::vector<std::shared_ptr<APIMiddleware>> middlewares)
    : m_runner(std::make_shared<const APICallRunner>(
        std::move(serverURL), std::move(configuration), std::move(transport), std::move(middlewares)))
{
}

const QUrl& Client::serverURL() const
{
    return m_runner->serverURL();
}

} // namespace vantro
