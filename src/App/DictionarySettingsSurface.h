#pragma once

#include "App/ProductSettingsSurface.h"

#include <memory>

namespace vantro {

class DictionarySettingsCoordinator;

// The dictionary settings as a surface of the ready screen: showing it loads the dictionary;
// the coordinator's own close (after a save or a cancel) reaches the runtime's handler.
class DictionarySettingsSurface final : public ProductSettingsSurface {
public:
    explicit DictionarySettingsSurface(std::shared_ptr<DictionarySettingsCoordinator> coordinator);

    QCoro::Task<> beginEditing() override;
    // Leaving the surface keeps what was loaded; the next showing loads again.
    void dismiss() override { }
    void setCloseHandler(std::function<void()> handler) override;

    const std::shared_ptr<DictionarySettingsCoordinator>& coordinator() const { return m_coordinator; }

private:
    const std::shared_ptr<DictionarySettingsCoordinator> m_coordinator;
};

} // namespace vantro
