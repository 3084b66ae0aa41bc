/*
 * Turns billing numbers into display text with integer arithmetic only. An amount is split into
 * sign, whole units and two digits and assembled with the language's locale; a remaining time is
 * rounded up to seconds and worded in Chinese or English. Neither path keeps state between calls.
 */
#include "Billing/BillingFormatting.h"

#include <QLocale>

namespace vantro {

namespace {

QLocale numberLocale(VantroLanguage language)
{
    QLocale locale(rawValue(language));
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString currencyPrefix(const QString& currency)
{
    const QString code = currency.toUpper();
    if (code == QLatin1String("CNY"))
        return QStringLiteral("\u00A5");
    if (code == QLatin1String("USD"))
        return QStringLiteral("$");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("\u20AC");
    return code + QLatin1Char(' ');
}

} // namespace

BillingAmountParts BillingFormatting::amountParts(
    qint64 minorUnits, const QString& currency, VantroLanguage language)
{
    const QLocale locale = numberLocale(language);
    // The magnitude as unsigned, so the most negative amount has one too.
    const bool negative = minorUnits < 0;
    // Negation in unsigned arithmetic wraps, where negating the smallest qint64 would overflow.
    // For -1234 this gives 1234, split below into 12 and 34.
    const quint64 magnitude = negative ? quint64(0) - quint64(minorUnits) : quint64(minorUnits);
    const quint64 whole = magnitude / 100;
    const quint64 hundredths = magnitude % 100;

    QString value = locale.toString(whole);
    value += locale.decimalPoint();
    // Writing the two digits one by one keeps the leading zero: 5 minor units become "0", the
    // decimal point, "0" and "5".
    value += locale.toString(hundredths / 10);
    value += locale.toString(hundredths % 10);
    if (negative)
        value.prepend(locale.negativeSign());
    if (value.isEmpty())
        value = QStringLiteral("\u2014");
    return BillingAmountParts { currencyPrefix(currency), value };
}

QString BillingFormatting::allowanceText(const std::optional<BillingStatus>& status, VantroLanguage language)
{
    if (!status || status->state == BillingEntitlementState::unavailable)
        return vantroText(language, QStringLiteral("用量暂不可用"), QStringLiteral("Usage unavailable"));
    const qint64 milliseconds = status->remainingDurationMilliseconds;
    if (milliseconds <= 0)
        return vantroText(language, QStringLiteral("无可用时长"), QStringLiteral("No time available"));

    // Rounds up, so 1 ms and 1000 ms give 1 and 1001 ms gives 2. Subtracting before dividing
    // avoids the overflow that adding 999 could cause.
    const qint64 seconds = (milliseconds - 1) / 1000 + 1;
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds - 60 * minutes;
    const QString prefix = QStringLiteral("剩余 ");
    if (rest == 0) {
        return vantroText(language, prefix + QString::number(minutes) + QStringLiteral(" 分钟可用"),
            QString::number(minutes) + QStringLiteral(" min remaining"));
    }
    // Values from 59,001 to 60,000 ms round up to a full minute and have returned above, so the
    // minutes are zero here and at least 1 in the last case: 60,001 ms gives 1m 1s.
    if (milliseconds <= 59'000) {
        return vantroText(language, prefix + QString::number(rest) + QStringLiteral(" 秒可用"),
            QString::number(rest) + QStringLiteral("s remaining"));
    }
    return vantroText(language,
        prefix + QString::number(minutes) + QStringLiteral(" 分 ") + QString::number(rest)
            + QStringLiteral(" 秒可用"),
        QString::number(minutes) + QStringLiteral("m ") + QString::number(rest)
            + QStringLiteral("s remaining"));
}

} // namespace vantro
