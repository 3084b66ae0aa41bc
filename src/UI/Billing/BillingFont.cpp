/*
 * Picks the face for a weight and rounds the size to whole pixels, at least 1: 13.6 gives 14.
 */
#include "UI/Billing/BillingFont.h"

#include "UI/VantroTheme.h"

#include <algorithm>
#include <cmath>

namespace vantro {

QFont BillingFont::font(qreal size, QFont::Weight weight)
{
    return VantroTheme::font(
        VantroTheme::postScriptName(weight), std::max(1, static_cast<int>(std::lround(size))));
}

} // namespace vantro
