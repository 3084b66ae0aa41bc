/*
 * Measures how well label text stands out from what is painted behind it. textContrastProblems()
 * makes the labels transparent, renders the tree once into an image and then restores them. For
 * each label, the commonest colour in its visible rectangle counts as the background, and
 * contrastRatio() compares it with the label's resolved colours.
 */
#include "support/TextContrast.h"

#include "UI/Appearance.h"
#include "UI/TextLabel.h"

#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantro::test {

namespace {

// Undoes the sRGB curve for one component from 0 to 1: a straight line near black, a power curve
// above. 0.03 gives about 0.0023, and 1 stays 1.
double linear(double component)
{
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// The colour most pixels of `area` have.
QColor dominantColour(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    // With no pixel counted, best stays 0, which fromRgb turns into opaque black. On a tie the
    // colour the hash yields first wins.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

QString name(const QColor& colour) { return colour.name(QColor::HexRgb); }

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The 0.05 keeps the divisor above zero: white and black give 1.05 / 0.05 = 21, in either
    // order.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QStringList textContrastProblems(QWidget* root, double minimum)
{
    std::vector<TextLabel*> labels;
    for (TextLabel* label : root->findChildren<TextLabel*>())
        if (label->isVisibleTo(root) && !label->text().trimmed().isEmpty())
            labels.push_back(label);

    // The tree without its texts: each label drawn fully transparent, nothing moved.
    std::vector<QGraphicsOpacityEffect*> hidden;
    for (TextLabel* label : labels) {
        // setGraphicsEffect deletes the effect it replaces, so a label's own effect is left in
        // place.
        if (label->graphicsEffect())
            continue;
        auto* effect = new QGraphicsOpacityEffect(label);
        effect->setOpacity(0);
        label->setGraphicsEffect(effect);
        hidden.push_back(effect);
    }
    QImage background(root->size(), QImage::Format_ARGB32_Premultiplied);
    background.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&background);
        root->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    // Each effect's parent is the label it was made for; setting null takes the effect off and
    // deletes it.
    for (QGraphicsOpacityEffect* effect : hidden)
        static_cast<QWidget*>(effect->parent())->setGraphicsEffect(nullptr);

    QStringList problems;
    for (TextLabel* label : labels) {
        // Only what shows of a label inside a scrolled body counts.
        QRect area(label->mapTo(root, QPoint(0, 0)), label->size());
        // Each ancestor below root trims the rectangle: a label 20 high at y 90 in a parent 100
        // high keeps 10 rows.
        for (QWidget* ancestor = label->parentWidget(); ancestor && ancestor != root; ancestor = ancestor->parentWidget())
            area &= QRect(ancestor->mapTo(root, QPoint(0, 0)), ancestor->size());
        if (area.isEmpty())
            continue;
        const QColor under = dominantColour(background, area);
        const auto check = [&](const QString& what, const QColor& text) {
            const double ratio = contrastRatio(text, under);
            if (ratio < minimum)
                problems << QStringLiteral("%1 \"%2\": %3 on %4 is %5:1, below %6:1")
                                .arg(label->objectName(), what.left(40), name(text), name(under))
                                .arg(ratio, 0, 'f', 2)
                                .arg(minimum, 0, 'f', 1);
        };
        check(label->text(), Appearance::resolve(label->color(), label));
        // A link has its own colour, so it is checked separately against the same background.
        if (label->hasLink())
            check(label->linkText(), Appearance::resolve(label->linkColor(), label));
    }
    return problems;
}

} // namespace vantro::test
