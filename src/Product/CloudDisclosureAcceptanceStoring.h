#pragma once

namespace vantro {

// Whether the user accepted, on this computer, that dictation is processed by the cloud
// service. Nothing about the account is stored.
class CloudDisclosureAcceptanceStoring {
public:
    virtual ~CloudDisclosureAcceptanceStoring() = default;

    virtual bool isAccepted() const = 0;
    // Whether the acceptance is stored now.
    virtual bool markAccepted() = 0;
};

} // namespace vantro
