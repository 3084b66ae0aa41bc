/*
 * Turns release notes into a short list of plain lines. sanitize replaces or removes markup with
 * regular expressions, decodes a few entities, splits the text at line breaks and then tidies and
 * counts each line. The order matters: tags go before entities are decoded, so "&lt;b&gt;"
 * survives as the visible text "<b>". Absent or empty notes give an empty list.
 */
#include "Updates/SoftwareUpdateReleaseNotes.h"

#include "Support/Unicode.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace vantro {
namespace {

QString decodeEntities(QString text)
{
    // &amp; last, so "&amp;lt;" stays "&lt;" rather than turning into markup-looking "<".
    static const std::array<std::pair<QStringView, QStringView>, 7> entities { {
        { u"&nbsp;", u" " },
        { u"&lt;", u"<" },
        { u"&gt;", u">" },
        { u"&quot;", u"\"" },
        { u"&#39;", u"'" },
        { u"&apos;", u"'" },
        { u"&amp;", u"&" },
    } };
    for (const auto& [entity, character] : entities)
        text.replace(entity.toString(), character.toString());
    return text;
}

bool isLineBreak(QChar c)
{
    // The range covers line feed, vertical tab, form feed and carriage return. A CR LF pair yields
    // an extra empty line, which sanitize drops.
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString current;
    for (QChar c : text) {
        if (isLineBreak(c)) {
            lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    lines.append(current);
    return lines;
}

// The first `count` user-perceived characters of `line`, and how many it holds.
std::pair<QString, int> leadingGraphemes(const QString& line, int count)
{
    // Cutting between clusters keeps a combining mark or a joined emoji whole at the limit.
    const QStringList clusters = Unicode::graphemeClusters(line);
    const int taken = static_cast<int>(std::min<qsizetype>(count, clusters.size()));
    return { clusters.mid(0, taken).join(QString()), taken };
}

} // namespace

QStringList SoftwareUpdateReleaseNotes::sanitize(
    const std::optional<QString>& text, const std::optional<QString>&)
{
    if (!text || text->isEmpty())
        return {};
    constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression scriptOrStyle(
        QStringLiteral(R"(<(script|style)\b[^>]*>.*?</\1>)"), caseless);
    // Block tags become line breaks, so "<p>One</p><p>Two</p>" gives two lines and not "OneTwo".
    // The word boundary keeps "<pre>" from matching as "p".
    static const QRegularExpression blockTag(
        QStringLiteral(R"(</?(p|li|ul|ol|br|div|h[1-6])\b[^>]*>)"), caseless);
    static const QRegularExpression anyTag(QStringLiteral(R"(<[^>]+>)"), caseless);
    // With Unicode properties on, \s also matches no-break spaces.
    static const QRegularExpression whitespaceRun(
        QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);

    QString plain = *text;
    plain.replace(scriptOrStyle, QStringLiteral("\n"));
    plain.replace(blockTag, QStringLiteral("\n"));
    plain.remove(anyTag);
    plain = decodeEntities(std::move(plain));

    QStringList result;
    int budget = characterBudget;
    for (QString line : splitLines(plain)) {
        line.replace(whitespaceRun, QStringLiteral(" "));
        line = line.trimmed();
        // Blank lines use up neither a line nor any budget. Once either limit is reached, the
        // remaining lines are passed over.
        if (line.isEmpty() || budget < 1 || result.size() >= maximumLines)
            continue;
        // The line that crosses the budget is cut, not dropped: with 10 characters left, a line of
        // 12 keeps its first 10 and the budget falls to 0.
        auto [kept, count] = leadingGraphemes(line, budget);
        result.append(kept);
        budget -= count;
    }
    return result;
}

} // namespace vantro
