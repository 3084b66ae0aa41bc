/*
 * Turns the feed's bytes into a list of usable items and picks the one to offer. One forward-only
 * reader passes through the rss, channel and item levels, and readItem has to leave it at the end
 * of its item, because the loops in parse go on from there. An unusable item is dropped alone,
 * while an XML error discards the whole document. The choice of the newest item reads builds with
 * the same parseBuild that admitted them.
 */
#include "Updates/SoftwareUpdateFeedParser.h"

#include "Updates/SoftwareUpdateItemFactory.h"

#include <QXmlStreamReader>

namespace vantro {
namespace {

// The two flags are separate so that an invalid first enclosure still counts as seen and a later
// one cannot take its place.
struct ItemDraft {
    SoftwareUpdateFeedItem item;
    bool hasEnclosure = false;
    bool enclosureValid = false;
};

void readEnclosure(QXmlStreamReader& xml, ItemDraft& draft)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    draft.hasEnclosure = true;
    const QUrl url(attributes.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    bool lengthValid = false;
    const qulonglong length = attributes.value(QLatin1String("length")).toULongLong(&lengthValid);
    // With this option a character outside the alphabet makes the result test false, instead of
    // being skipped while the rest decodes.
    const auto signature = QByteArray::fromBase64Encoding(
        attributes.value(SoftwareUpdateFeedParser::updateNamespace, QLatin1String("edSignature")).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // A missing length attribute converts as an empty string and leaves lengthValid false; a
    // length of 0 converts but is refused by the next test.
    draft.enclosureValid = url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && lengthValid
        && length > 0 && signature && signature.decoded.size() == 64;
    // The three fields are filled together or not at all, so an information-only item with a bad
    // enclosure keeps an empty address and a length of 0.
    if (draft.enclosureValid) {
        draft.item.archiveURL = url;
        draft.item.contentLength = length;
        draft.item.edSignature = signature.decoded;
    }
}

std::optional<SoftwareUpdateFeedItem> readItem(QXmlStreamReader& xml)
{
    ItemDraft draft;
    while (xml.readNextStartElement()) {
        const bool ours = xml.namespaceUri() == SoftwareUpdateFeedParser::updateNamespace;
        const QStringView name = xml.name();
        if (ours && name == u"version") {
            draft.item.displayVersion = xml.readElementText().trimmed();
        } else if (ours && name == u"build") {
            draft.item.version = xml.readElementText().trimmed();
        } else if (ours && name == u"critical") {
            draft.item.isCritical = true;
            xml.skipCurrentElement();
        } else if (ours && name == u"informationOnly") {
            draft.item.isInformationOnly = true;
            xml.skipCurrentElement();
        } else if (ours && name == u"releaseNotesFormat") {
            draft.item.descriptionFormat = xml.readElementText().trimmed();
        } else if (xml.namespaceUri().isEmpty() && name == u"description") {
            // Markup has to arrive escaped or in CDATA: a real child element here makes
            // readElementText raise a reader error, and parse then returns nothing for the whole
            // document.
            draft.item.itemDescription = xml.readElementText();
        } else if (xml.namespaceUri().isEmpty() && name == u"enclosure") {
            if (!draft.hasEnclosure)
                readEnclosure(xml, draft);
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    const bool buildValid = SoftwareUpdateItemFactory::parseBuild(draft.item.version).has_value();
    if (draft.item.displayVersion.isEmpty() || !buildValid)
        return std::nullopt;
    // An information-only item has nothing to download; any other needs a valid archive.
    if (!draft.item.isInformationOnly && !draft.enclosureValid)
        return std::nullopt;
    return draft.item;
}

} // namespace

std::optional<std::vector<SoftwareUpdateFeedItem>> SoftwareUpdateFeedParser::parse(const QByteArray& document)
{
    QXmlStreamReader xml(document);
    std::vector<SoftwareUpdateFeedItem> items;
    if (!xml.readNextStartElement() || xml.name() != u"rss"
        || xml.attributes().value(QLatin1String("version")) != u"2.0")
        return std::nullopt;
    bool sawChannel = false;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"channel" || sawChannel) {
            xml.skipCurrentElement();
            continue;
        }
        // Only the first channel is read; the test above skips later ones.
        sawChannel = true;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"item" && xml.namespaceUri().isEmpty()) {
                if (auto item = readItem(xml))
                    items.push_back(std::move(*item));
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    // Reading on to the end reports a document that is cut short or malformed after the items.
    while (!xml.atEnd())
        xml.readNext();
    // An error inside the loops merely ends them, so it is caught here, even when items were
    // already collected. A channel without usable items gives an empty list, not nothing.
    if (xml.hasError() || !sawChannel)
        return std::nullopt;
    return items;
}

std::optional<SoftwareUpdateFeedItem> SoftwareUpdateFeedParser::newest(
    const std::vector<SoftwareUpdateFeedItem>& items, std::int64_t currentBuild,
    std::optional<std::int64_t> skippedBuild)
{
    std::optional<SoftwareUpdateFeedItem> best;
    // Starting from the running build lets one comparison cover both "newer than this build" and
    // "newer than the best so far". With build 200 running, 210 skipped and items 205, 220, 215,
    // the first falls to the skip, 220 is taken and 215 is below it. Of two items with equal
    // builds the earlier one stays.
    std::int64_t bestBuild = currentBuild;
    for (const SoftwareUpdateFeedItem& item : items) {
        const auto build = SoftwareUpdateItemFactory::parseBuild(item.version);
        // Nothing at or below a skipped build is offered again: skipping the newest build
        // must not bring back an older one.
        if (!build || *build <= bestBuild || (skippedBuild && *build <= *skippedBuild))
            continue;
        best = item;
        bestBuild = *build;
    }
    return best;
}

} // namespace vantro
