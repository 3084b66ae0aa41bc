#pragma once

#include "UI/FittedText.h"
#include "UI/ThemedView.h"

#include <optional>

namespace vantro {

// A physical-looking keyboard key with a caption, in fixed colours that do not follow the
// appearance. At scale 1 it is 80 high and as wide as its caption plus 24 on each side, at least
// 80 and at most maximumWidth (a layout may stretch it up to that); at any other scale it is the
// 80-high key scaled about its centre and takes only the scaled room: square, unless it has a
// maximumWidth, when it widens up to that for a caption of several words. The caption stays
// within the key's face. Accessibility reads "快捷键 <label>" or "Shortcut <label>".
class VantroLargeKeycap : public ThemedView {
    Q_OBJECT

public:
    static constexpr qreal keySide = 80;
    static constexpr qreal captionInset = 24;

    struct Options {
        qreal scale = 1;
        std::optional<qreal> maximumWidth;
        int lineLimit = 1;
        qreal minimumScaleFactor = 1;
        qreal fontSize = 28;
        // Room kept free on each side of the caption; a key naming a whole combination in a
        // small square takes less so its names stay legible.
        qreal captionInset = VantroLargeKeycap::captionInset;
        // Draws a combination's names joined by a bare "+" ("Ctrl+Alt+Space"), which keeps it
        // on one line in a small key; the label (and accessibility) keeps " + ".
        bool tightJoins = false;
    };

    explicit VantroLargeKeycap(const QString& label, QWidget* parent = nullptr);
    VantroLargeKeycap(const QString& label, Options options, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    const Options& options() const { return m_options; }

    // The caption as it is drawn at the key's current size.
    FittedText caption() const;
    // The text drawn on the key: the label, its joins tightened when asked.
    QString legend() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QString accessibilityLabel(VantroLanguage language, const QString& label);

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The unscaled key's rectangle in its own coordinates.
    QRectF keyRect() const;
    // The unscaled width of a scaled key.
    qreal scaledKeyWidth() const;

    QString m_label;
    Options m_options;
};

} // namespace vantro
