#pragma once

#include "UI/ThemeColor.h"
#include "UI/ColorScheme.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <optional>

class QPalette;
class QWidget;

namespace vantro {

class ColorSchemeSource;

// Light or dark: the desktop portal's colour-scheme preference when it states one, else the
// lightness of the application palette's window colour. The installed appearance is the one
// every view follows; when it changes, each widget receives changeEventType() and views re-resolve
// their adaptive colours and repaint.
class Appearance : public QObject {
    Q_OBJECT

public:
    explicit Appearance(ColorSchemeSource* source = nullptr, QObject* parent = nullptr);
    ~Appearance() override;

    ColorScheme colorScheme() const { return m_colorScheme; }

    // Makes this the appearance the views follow (replacing any other) until it is destroyed.
    void install();
    static Appearance* installed();

    // The scheme a widget draws with: one forced on it or on an ancestor with force(), else the
    // installed appearance's, else the application palette's lightness.
    static ColorScheme colorSchemeOf(const QWidget* widget);
    static QColor resolve(const ThemeColor& colour, const QWidget* widget)
    {
        return colour.resolve(colorSchemeOf(widget));
    }
    // Forces a scheme on a widget tree (nullopt lifts it), for previews and screenshots.
    static void force(QWidget* root, std::optional<ColorScheme> scheme);

    static ColorScheme fromPalette(const QPalette& palette);
    // The event type every widget receives after the scheme it draws with may have changed.
    static QEvent::Type changeEventType();

Q_SIGNALS:
    void colorSchemeChanged(vantro::ColorScheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reevaluate();
    static void notifyTree(QWidget* root);
    static void notifyAllWidgets();

    QPointer<ColorSchemeSource> m_source;
    ColorScheme m_colorScheme;
};

} // namespace vantro
