/*
 * Holds the presentation and audio level and announces their changes. Each setter compares, stores
 * and only then emits, so a slot that reads the getters sees the new value and an equal value
 * emits nothing. Separate signals let a listener handle a level change without redoing the
 * presentation.
 */
#pragma once

#include "Product/OverlayPresentation.h"

#include <QObject>

#include <optional>

namespace vantro {

// What the hosted HUD view shows: the presentation and the engine's audio level. The view
// follows every change.
class VantroHUDModel final : public QObject {
    Q_OBJECT

public:
    VantroHUDModel(
        OverlayPresentation presentation, std::optional<double> audioLevel, QObject* parent = nullptr)
        : QObject(parent)
        , m_presentation(std::move(presentation))
        , m_audioLevel(audioLevel)
    {
    }

    const OverlayPresentation& presentation() const { return m_presentation; }
    std::optional<double> audioLevel() const { return m_audioLevel; }

    void setPresentation(OverlayPresentation presentation)
    {
        if (presentation == m_presentation)
            return;
        m_presentation = std::move(presentation);
        Q_EMIT presentationChanged();
    }
    void setAudioLevel(std::optional<double> audioLevel)
    {
        // Two empty levels are equal, while an empty level differs from 0 and so counts as a
        // change.
        if (audioLevel == m_audioLevel)
            return;
        m_audioLevel = audioLevel;
        Q_EMIT audioLevelChanged();
    }

Q_SIGNALS:
    void presentationChanged();
    void audioLevelChanged();

private:
    OverlayPresentation m_presentation;
    std::optional<double> m_audioLevel;
};

} // namespace vantro
