#pragma once

#include "UI/ThemedView.h"
#include "Updates/SoftwareUpdatePhase.h"
#include "Updates/SoftwareUpdateViewContent.h"

#include "UI/Controls/ThemedButton.h"

#include <cstdint>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vantro {

// One of the update window's two buttons: a rounded 44-high label button in the window's own
// colours (filled for the primary action, outlined for the secondary one).
class SoftwareUpdateActionButton final : public ThemedButton {
    Q_OBJECT

public:
    SoftwareUpdateActionButton(bool primary, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_primary;
};

// The 560 × 360 card the update window shows for one phase: heading, version line, a status
// card (notes, progress or a line with a caption) and one or two buttons at the right. It does
// nothing itself: the buttons run the two actions it is given.
class SoftwareUpdateView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize viewSize { 560, 360 };

    SoftwareUpdateView(SoftwareUpdatePhase phase, std::uint64_t downloadedBytes,
        std::function<void()> secondary, std::function<void()> primary, QWidget* parent = nullptr);

    const SoftwareUpdatePhase& phase() const { return m_phase; }
    SoftwareUpdateViewContent content() const;

    SoftwareUpdateActionButton* primaryButton() const { return m_primaryButton; }
    SoftwareUpdateActionButton* secondaryButton() const { return m_secondaryButton; }

protected:
    void applyTexts() override;
    void applyAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintStatusCard(QPainter& painter, const SoftwareUpdateViewContent& content) const;

    SoftwareUpdatePhase m_phase;
    std::uint64_t m_downloadedBytes;
    SoftwareUpdateActionButton* m_primaryButton;
    SoftwareUpdateActionButton* m_secondaryButton;
    QScrollArea* m_notes;
    QWidget* m_notesBody;
    QVBoxLayout* m_notesLayout;
};

} // namespace vantro
