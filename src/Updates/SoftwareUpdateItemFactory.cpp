/*
 * Builds the update item from feed values or from the same values passed one by one. The feed
 * overload of make only picks fields and hands them to the longer one, which formats the size, has
 * the release notes sanitized and derives the requirement. The functions are static and share no
 * state. A size or build number that cannot be used comes back absent instead of failing the item.
 */
#include "Updates/SoftwareUpdateItemFactory.h"

#include "Updates/SoftwareUpdateReleaseNotes.h"

#include <cmath>
#include <limits>

namespace vantro {

std::optional<QString> SoftwareUpdateItemFactory::displaySize(std::uint64_t contentLength)
{
    if (contentLength < 1
        || contentLength > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    // Kilobytes whole, megabytes to one decimal, gigabytes to two; trailing zeros dropped. A
    // size that rounds to 1,000 of a unit is shown in the next one ("1 MB", not "1000 KB").
    struct Unit {
        double size;
        const char* name;
        int decimals;
    };
    static constexpr Unit units[] = { { 1e3, "KB", 0 }, { 1e6, "MB", 1 }, { 1e9, "GB", 2 } };
    const double bytes = static_cast<double>(contentLength);
    const Unit* unit = &units[0];
    // Stops at the first unit whose rounded value stays below 1,000. For 999,600 bytes, KB rounds
    // to 1000 and is passed over; MB gives 1.0 and is taken, so the text is "1 MB". If no unit
    // passes, the last one, GB, stays selected.
    for (const Unit& candidate : units) {
        unit = &candidate;
        const double scale = std::pow(10.0, candidate.decimals);
        if (std::round(bytes / candidate.size * scale) / scale < 1000.0)
            break;
    }
    QString number = QString::number(bytes / unit->size, 'f', unit->decimals);
    // Zeros may be dropped only after a decimal point: "15.0" becomes "15." and then "15", while
    // "100" must keep its zeros.
    if (number.contains(u'.')) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
    }
    if (number == u"0")
        number = QStringLiteral("1"); // below half a kilobyte still reads as something to download
    return number + u' ' + QLatin1String(unit->name);
}

std::optional<std::int64_t> SoftwareUpdateItemFactory::parseBuild(const QString& build)
{
    qsizetype index = 0;
    bool negative = false;
    if (index < build.size() && (build[index] == u'+' || build[index] == u'-')) {
        negative = build[index] == u'-';
        ++index;
    }
    if (index == build.size())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive.
    std::int64_t value = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (; index < build.size(); ++index) {
        const char16_t c = build[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates towards
        // zero, so the bound is exact: with value at -922337203685477580, a digit of 8 passes and
        // lands on the minimum, while 9 gives a bound of -922337203685477579 and is refused.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so negating it would overflow; the same digits with
    // a minus sign were accepted above.
    if (value == minimum)
        return std::nullopt;
    return -value;
}

SoftwareUpdateItem SoftwareUpdateItemFactory::make(const QString& version, const QString& build,
    std::uint64_t contentLength, const std::optional<QString>& releaseNotes,
    const std::optional<QString>& releaseNotesFormat, bool isCritical)
{
    SoftwareUpdateItem item;
    item.version = version;
    item.build = build;
    item.displaySize = displaySize(contentLength);
    item.releaseNotes = SoftwareUpdateReleaseNotes::sanitize(releaseNotes, releaseNotesFormat);
    // A critical item stays required even when its build cannot be parsed; only the minimum build
    // then falls back to unknownMinimumBuild.
    item.requirement = isCritical ? SoftwareUpdateRequirement::required(
                           parseBuild(build).value_or(SoftwareUpdateRequirement::unknownMinimumBuild))
                                  : SoftwareUpdateRequirement::regular();
    return item;
}

SoftwareUpdateItem SoftwareUpdateItemFactory::make(const SoftwareUpdateFeedItem& item)
{
    // The feed item's version is passed as the build, and its displayVersion as the version.
    return make(item.displayVersion, item.version, item.contentLength, item.itemDescription,
        item.descriptionFormat, item.isCritical);
}

} // namespace vantro
