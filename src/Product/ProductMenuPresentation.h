#pragma once

#include <QString>

namespace vantro {

enum class ProductMenuStatusKind {
    success,
    attention,
};

// The content of the tray panel.
struct ProductMenuPresentation {
    QString statusTitle;
    QString statusDetail;
    double panelHeight = 0; // points
    bool showsBrandMark = false;
    ProductMenuStatusKind statusKind = ProductMenuStatusKind::attention;

    friend bool operator==(const ProductMenuPresentation&, const ProductMenuPresentation&) = default;
};

} // namespace vantro
