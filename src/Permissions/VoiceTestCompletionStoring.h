#pragma once

namespace vantro {

// Whether the onboarding voice test was completed.
class VoiceTestCompletionStoring {
public:
    virtual ~VoiceTestCompletionStoring() = default;

    virtual bool isCompleted() const = 0;
    // Whether the mark is stored now.
    virtual bool markCompleted() = 0;
};

} // namespace vantro
