#pragma once

#include "Platform/Keyboard/PasteCommandPosting.h"

#include <QList>

#include <functional>

namespace vantro {

// Records the chords it is asked to post and answers `succeeds`.
class FakePasteCommandPoster final : public PasteCommandPosting {
public:
    QCoro::Task<bool> post(PasteChord chord) override
    {
        posted.append(chord);
        if (onPost)
            onPost();
        co_return succeeds;
    }

    QList<PasteChord> posted;
    bool succeeds = true;
    std::function<void()> onPost;
};

} // namespace vantro
