#pragma once

namespace vantro {

// Records, on this computer, that the user accepted that dictation is processed by the cloud
// service. Nothing about the account is stored, and nothing reads the record to decide a
// step: sign-in accepts the disclosure by itself.
class CloudDisclosureAcceptanceStoring {
public:
    virtual ~CloudDisclosureAcceptanceStoring() = default;

    // Whether the acceptance is stored now.
    virtual bool markAccepted() = 0;
};

} // namespace vantro
