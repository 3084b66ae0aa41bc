#include "UI/Billing/QRCodeImageRenderer.h"
#include "UI/Billing/QRCodeImage.h"
#include "UI/LanguageScope.h"
#include "support/WidgetScreenshot.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <qrencode.h>

#include <cmath>
#include <limits>

namespace vantro {
namespace {

const QString link = QStringLiteral("weixin://wxpay/bizpayurl?pr=Ab3dEf9");

// What a QR reader from the distribution reads in the image; empty when it finds no code.
QString decode(const QImage& image)
{
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (reader.isEmpty()) {
        ADD_FAILURE() << "zbarimg is not installed (package zbar-tools)";
        return {};
    }
    QTemporaryDir directory;
    const QString file = directory.filePath(QStringLiteral("code.png"));
    if (!image.save(file)) {
        ADD_FAILURE() << "could not write the image";
        return {};
    }
    QProcess process;
    process.start(reader, { QStringLiteral("--raw"), QStringLiteral("-q"), file });
    process.waitForFinished(30'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The symbol's width in modules without any margin, as the encoder makes it.
int symbolWidth(const QString& payload)
{
    const QByteArray bytes = payload.toUtf8();
    QRcode* code = QRcode_encodeData(static_cast<int>(bytes.size()),
        reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M);
    const int width = code ? code->width : 0;
    QRcode_free(code);
    return width;
}

// The smallest rectangle holding every dark pixel.
QRect darkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

TEST(QRCodeImageRendererTest, RenderedCodesDecodeBackToThePayload)
{
    struct Row {
        qreal size;
        int pixels;
    };
    // The reader is asked about the smallest side and the dialog's; the rounded sizes are checked
    // by their geometry (at one pixel per module the reader itself misses some placements).
    for (const Row& row : { Row { 64, 64 }, Row { 200, 200 }, Row { 64.4, 64 }, Row { 64.5, 65 } }) {
        SCOPED_TRACE(row.size);
        const std::optional<QImage> image = QRCodeImageRenderer::image(link, row.size);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), QSize(row.pixels, row.pixels));
        if (row.size == 64 || row.size == 200)
            EXPECT_EQ(decode(*image).toStdString(), link.toStdString());

        // Whole pixels per module, centred, with at least four modules of white on each side.
        const int width = symbolWidth(link);
        const int scale = row.pixels / (width + 8);
        ASSERT_GE(scale, 1);
        const QRect bounds = darkBounds(*image);
        EXPECT_EQ(bounds.width(), scale * width);
        EXPECT_EQ(bounds.height(), scale * width);
        EXPECT_EQ(bounds.left(), (row.pixels - scale * width) / 2);
        EXPECT_EQ(bounds.top(), (row.pixels - scale * width) / 2);
        EXPECT_GE(bounds.left(), 4 * scale);
        EXPECT_GE(row.pixels - 1 - bounds.right(), 4 * scale);
        // Only pure black and pure white: nothing is smoothed.
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                const QRgb pixel = image->pixel(x, y);
                ASSERT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
}

TEST(QRCodeImageRendererTest, WhiteSpaceAtTheEndsIsTrimmedAndTheSameInputGivesTheSamePixels)
{
    const std::optional<QImage> plain = QRCodeImageRenderer::image(link, 200);
    ASSERT_TRUE(plain.has_value());
    const std::optional<QImage> padded
        = QRCodeImageRenderer::image(QStringLiteral(" \t\n") + link + QStringLiteral("\r\n "), 200);
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(*padded, *plain);
    EXPECT_EQ(*QRCodeImageRenderer::image(link, 200), *plain);
}

TEST(QRCodeImageRendererTest, RefusedPayloadsAndSizesGiveNoImage)
{
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal infinity = std::numeric_limits<qreal>::infinity();
    struct Row {
        const char* name;
        QString payload;
        qreal size;
    };
    const Row rows[] {
        { "empty", QString(), 200 },
        { "only white space", QStringLiteral(" \t\n "), 200 },
        { "white space inside", QStringLiteral("weixin://wxpay/bizpay url?pr=1"), 200 },
        { "wrong scheme", QStringLiteral("https://wxpay/bizpayurl?pr=1"), 200 },
        { "user part", QStringLiteral("weixin://user:secret@wxpay/bizpayurl?pr=1"), 200 },
        { "bad percent escape", QStringLiteral("weixin://wxpay/bizpayurl?pr=%zz"), 200 },
        { "too long", QStringLiteral("weixin://wxpay/bizpayurl?pr=") + QString(2100, u'a'), 2000 },
        { "lone surrogate", QStringLiteral("weixin://wxpay/bizpayurl?pr=") + QChar(0xD800), 200 },
        { "below 64", link, 63.9 },
        { "not a number", link, nan },
        { "infinite", link, infinity },
        { "negative", link, -200 },
        { "too large", link, 1e9 },
        // Too many modules for one pixel each with the quiet zone at 64 (it fits at 200).
        { "too dense for its side", QStringLiteral("weixin://wxpay/bizpayurl?pr=") + QString(300, u'x'), 64 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(QRCodeImageRenderer::image(row.payload, row.size).has_value());
    }
    EXPECT_TRUE(
        QRCodeImageRenderer::image(QStringLiteral("weixin://wxpay/bizpayurl?pr=") + QString(300, u'x'), 200));
}

TEST(QRCodeImageTest, ShowsTheCodeOrAWhiteSquareAndNamesItInEachLanguage)
{
    for (VantroLanguage language : allVantroLanguages) {
        QWidget root;
        LanguageScope::apply(&root, language);
        auto* image = new QRCodeImage(link, 200, &root);
        EXPECT_EQ(image->size(), QSize(200, 200));
        EXPECT_TRUE(image->rendersCode());
        EXPECT_EQ(image->accessibleName(),
            vantroText(language, QStringLiteral("微信支付二维码"), QStringLiteral("WeChat payment QR code")));
        EXPECT_EQ(decode(image->grab().toImage()).toStdString(), link.toStdString());

        image->setPayload(QStringLiteral("https://example.com"));
        EXPECT_FALSE(image->rendersCode());
        EXPECT_EQ(image->accessibleName(), QString());
        const QImage blank = image->grab().toImage();
        EXPECT_EQ(darkBounds(blank), QRect());
        EXPECT_EQ(blank.pixel(100, 100), qRgb(255, 255, 255));
    }
}

} // namespace
} // namespace vantro
