#pragma once

#include "UI/ThemeColor.h"

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The buttons of the billing views, one look per kind:
// - plan: a plan card's button, filled in the membership accent when filledWhenEnabled and
//   enabled, otherwise on the raised colour with an outline (title in the accent when
//   accentWhenDisabled, else secondary); an optional 24-point icon before the title;
// - inverse: the Back and Close buttons, light text on the inverse surface;
// - quota: the usage card's button, like inverse with corner radius 8 and an 18-point icon;
// - link: text only, in the warm accent.
// Every fill dims while pressed; a disabled button takes no input and looks as its kind says.
class BillingButton final : public ThemedButton {
    Q_OBJECT

public:
    enum class Kind { plan, inverse, quota, link };

    BillingButton(Kind kind, const QString& objectName, QWidget* parent);

    Kind kind() const { return m_kind; }
    void setFilledWhenEnabled(bool value);
    void setAccentWhenDisabled(bool value);
    // An image asset drawn as a template before the title; empty for none.
    void setIconAsset(const QString& name);
    const QString& iconAsset() const { return m_iconAsset; }

    // Whether the button is drawn filled in its kind's accent (plan buttons only).
    bool isFilled() const;
    ThemeColor labelColor() const;
    ThemeColor fillColor() const;
    qreal fillOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Kind m_kind;
    bool m_filledWhenEnabled = false;
    bool m_accentWhenDisabled = false;
    QString m_iconAsset;
};

} // namespace vantro
