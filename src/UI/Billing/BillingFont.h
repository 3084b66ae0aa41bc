#pragma once

#include <QFont>

namespace vantro {

// The font every billing view draws its texts in: the application's face for the weight at a
// fixed pixel size that the desktop's text scaling does not change.
class BillingFont {
public:
    BillingFont() = delete;

    static QFont font(qreal size, QFont::Weight weight);
};

} // namespace vantro
