/*
 * Checks that dictation states and effects behave as plain values and that modes convert exactly
 * to and from their text form. Two states or effects are equal only when both their case and their
 * payload match. A mode is recognised from its exact raw string, in plain text or JSON, and other
 * input gives an empty optional instead of a default mode.
 */
#include "Domain/DictationEffect.h"
#include "Domain/DictationMode.h"
#include "Domain/DictationState.h"

#include "support/DictationPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(DictationDomainTest, StatesCompareByCaseAndPayload)
{
    const auto a = TranscriptSnapshot { QStringLiteral("A") };
    const auto b = TranscriptSnapshot { QStringLiteral("B") };
    EXPECT_EQ(DictationState::listening(a), DictationState::listening(a));
    EXPECT_NE(DictationState::listening(a), DictationState::listening(b));
    // Same payload, different case: comparing the snapshot alone would wrongly call these equal.
    EXPECT_NE(DictationState::listening(a), DictationState::finalizing(a));
    EXPECT_EQ(DictationState::failed(DictationFailure::serviceUnavailable),
        DictationState::failed(DictationFailure::serviceUnavailable));
    EXPECT_NE(DictationState::failed(DictationFailure::serviceUnavailable),
        DictationState::failed(DictationFailure::finalTimeout));
    EXPECT_NE(DictationState::inserting(QStringLiteral("T")), DictationState::resultFallback(QStringLiteral("T")));
    EXPECT_EQ(DictationState(), DictationState::idle());
    EXPECT_NE(DictationState::idle(), DictationState::completed());
}

TEST(DictationDomainTest, EffectsCompareByCaseAndText)
{
    const QString t = QStringLiteral("text");
    EXPECT_EQ(DictationEffect::insert(t), DictationEffect::insert(t));
    EXPECT_NE(DictationEffect::insert(t), DictationEffect::prepareFinal(t));
    EXPECT_NE(DictationEffect::insert(t), DictationEffect::insert(QStringLiteral("other")));
    EXPECT_EQ(DictationEffect::cancelSession(), DictationEffect::cancelSession());
    EXPECT_NE(DictationEffect::cancelSession(), DictationEffect::releaseSession());
}

TEST(DictationDomainTest, ModeIsBuiltOnlyFromItsExactRawValues)
{
    EXPECT_EQ(dictationModeFromRawValue(u"smart"), DictationMode::smart);
    EXPECT_EQ(dictationModeFromRawValue(u"verbatim"), DictationMode::verbatim);
    // Near misses in case and surrounding spaces must fail, so the lookup neither trims nor folds
    // case.
    for (const char16_t* raw : { u"Smart", u"VERBATIM", u" smart", u"verbatim ", u"", u"dictation" })
        EXPECT_EQ(dictationModeFromRawValue(raw), std::nullopt) << QString::fromUtf16(raw).toStdString();
    EXPECT_EQ(rawValue(DictationMode::smart), QStringLiteral("smart"));
    EXPECT_EQ(rawValue(DictationMode::verbatim), QStringLiteral("verbatim"));
}

TEST(DictationDomainTest, ModeEncodesAsItsRawStringInJson)
{
    // The mode is wrapped in an array because a QJsonDocument is built from an array or an object,
    // not from a bare string.
    const QByteArray json = QJsonDocument(QJsonArray { toJson(DictationMode::verbatim) }).toJson(QJsonDocument::Compact);
    EXPECT_EQ(json, QByteArray(R"(["verbatim"])"));
    EXPECT_EQ(dictationModeFromJson(QJsonValue(QStringLiteral("smart"))), DictationMode::smart);
    EXPECT_EQ(dictationModeFromJson(QJsonValue(1)), std::nullopt);
}

} // namespace
} // namespace vantro
