#pragma once

#include "Platform/Keyboard/PasteCommandPosting.h"

#include <QList>

#include <functional>

namespace vantro {

// Records the chords it is asked to type and the guards they came with, and answers
// `outcome` (or what `onPost` answers, when it answers something).
class FakePasteCommandPoster final : public PasteCommandPosting {
public:
    PasteKeysOutcome send(PasteChord chord, const PasteGuard& guard) override
    {
        posted.append(chord);
        guards.append(guard);
        if (onPost) {
            if (const std::optional<PasteKeysOutcome> answered = onPost())
                return *answered;
        }
        return outcome;
    }

    QCoro::Task<PasteKeysOutcome> post(PasteChord chord, PasteGuard guard) override
    {
        ++postedAsync;
        co_return send(chord, guard);
    }

    QList<PasteChord> posted;
    QList<PasteGuard> guards;
    // How many of them came through post() rather than send().
    int postedAsync = 0;
    PasteKeysOutcome outcome = PasteKeysOutcome::sent;
    std::function<std::optional<PasteKeysOutcome>()> onPost;
};

} // namespace vantro
