// The built-in provider catalog: which providers are offered, their fields, lookups at both
// levels, model card labels and the model descriptor's JSON form.
#include "CustomAI/CustomAIProviderCatalog.h"
#include "CustomAI/CustomAIServiceCategory.h"
#include "Support/JsonDecodingError.h"
#include "Support/JsonReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantro {
namespace {

using ASR = CustomAIASRProviderID;
using Optimization = CustomAIOptimizationProviderID;

// Turns the IDs into their raw strings in list order, so a comparison checks the order as well as
// the members.
template <typename Descriptor> std::vector<QString> idsOf(const QList<Descriptor>& list)
{
    std::vector<QString> ids;
    for (const auto& provider : list)
        ids.push_back(rawValue(provider.id));
    return ids;
}

// Each compatible list starts with the offered one and appends the rest: two offered speech
// providers out of five, and five offered optimisation providers out of six. A provider inserted
// in the middle fails here even if it is otherwise correct.
TEST(CustomAIProviderCatalogTest, OfferedAndCompatibleListsInOrder)
{
    using List = std::vector<QString>;
    EXPECT_EQ(idsOf(CustomAIProviderCatalog::asr()), (List { "alibaba-bailian", "volcengine" }));
    EXPECT_EQ(idsOf(CustomAIProviderCatalog::optimization()),
        (List { "alibaba-bailian", "volcengine", "deepseek", "kimi", "glm" }));
    EXPECT_EQ(idsOf(CustomAIProviderCatalog::compatibleASR()),
        (List { "alibaba-bailian", "volcengine", "tencent-cloud", "iflytek", "openai" }));
    EXPECT_EQ(idsOf(CustomAIProviderCatalog::compatibleOptimization()),
        (List { "alibaba-bailian", "volcengine", "deepseek", "kimi", "glm", "openai" }));
}

TEST(CustomAIProviderCatalogTest, LookupsOfferOnlyOfferedProvidersButKnowEveryCompatibleOne)
{
    struct Case {
        ASR id;
        bool offered;
    };
    // These are the same five IDs as in the compatible speech list. A new speech provider needs a
    // row here, since this loop, unlike the one below, doesn't walk an enumeration.
    for (const Case& c : std::vector<Case> { { ASR::alibabaBailian, true }, { ASR::volcengine, true },
             { ASR::tencentCloud, false }, { ASR::iflytek, false }, { ASR::openAI, false } }) {
        SCOPED_TRACE(rawValue(c.id).toStdString());
        EXPECT_EQ(CustomAIProviderCatalog::asrProvider(c.id).has_value(), c.offered);
        // Must be an ASSERT: the next line dereferences the result, which would be undefined on an
        // empty optional.
        ASSERT_TRUE(CustomAIProviderCatalog::compatibleASRProvider(c.id));
        EXPECT_EQ(CustomAIProviderCatalog::compatibleASRProvider(c.id)->id, c.id);
    }
    for (const Optimization id : allCustomAIOptimizationProviderIDs()) {
        SCOPED_TRACE(rawValue(id).toStdString());
        // The loop takes its IDs from the enumeration, so a new one is checked at once and is
        // expected to be offered unless it is added as an exception beside openAI.
        EXPECT_EQ(CustomAIProviderCatalog::optimizationProvider(id).has_value(), id != Optimization::openAI);
        ASSERT_TRUE(CustomAIProviderCatalog::compatibleOptimizationProvider(id));
        EXPECT_EQ(CustomAIProviderCatalog::compatibleOptimizationProvider(id)->id, id);
    }
}

TEST(CustomAIProviderCatalogTest, FieldsOfEveryProvider)
{
    // id, secret, required; in catalog order.
    using Field = std::tuple<QString, bool, bool>;
    using Fields = std::vector<Field>;
    // The expectation for a provider without special fields: one secret, required key. The
    // branches below replace it for the others.
    const Fields apiKey { { "api-key", true, true } };
    // Besides collecting the fields, this checks that none has a default value, so each call
    // covers that rule for a whole provider.
    auto fieldsOf = [](const QList<CustomAIFieldDescriptor>& fields) {
        Fields result;
        for (const auto& field : fields) {
            result.emplace_back(rawValue(field.id), field.isSecret, field.isRequired);
            EXPECT_FALSE(field.defaultValue.has_value()) << rawValue(field.id).toStdString();
        }
        return result;
    };
    // Walks the compatible list, not the offered one, so the fields of providers that can't be
    // chosen are held to the same rule.
    for (const auto& provider : CustomAIProviderCatalog::compatibleASR()) {
        SCOPED_TRACE(rawValue(provider.id).toStdString());
        Fields expected = apiKey;
        if (provider.id == ASR::tencentCloud)
            expected
                = { { "app-id", false, true }, { "secret-id", true, true }, { "secret-key", true, true } };
        // Order matters in the comparison: here the secret comes before the key.
        if (provider.id == ASR::iflytek)
            expected = { { "app-id", false, true }, { "api-secret", true, true }, { "api-key", true, true } };
        EXPECT_EQ(fieldsOf(provider.fields), expected);
    }
    for (const auto& provider : CustomAIProviderCatalog::compatibleOptimization()) {
        SCOPED_TRACE(rawValue(provider.id).toStdString());
        Fields expected = apiKey;
        // The endpoint is neither secret nor required, which matches the "optional" in its label
        // below.
        if (provider.id == Optimization::volcengine)
            expected = { { "api-key", true, true }, { "endpoint-id", false, false } };
        EXPECT_EQ(fieldsOf(provider.fields), expected);
    }
    const auto volcengine = CustomAIProviderCatalog::optimizationProvider(Optimization::volcengine);
    ASSERT_TRUE(volcengine);
    // Index 1 is the endpoint field, as the comparison above has just fixed.
    EXPECT_EQ(volcengine->fields.at(1).zhLabel, QStringLiteral("Endpoint ID（可选）"));
    EXPECT_EQ(volcengine->fields.at(1).enLabel, QStringLiteral("Endpoint ID (optional)"));
    // Taken from the compatible lookup because iflytek isn't offered: asrProvider would return an
    // empty optional.
    const auto iflytek = CustomAIProviderCatalog::compatibleASRProvider(ASR::iflytek);
    EXPECT_EQ(iflytek->fields.at(0).zhLabel, QStringLiteral("APPID"));
    EXPECT_EQ(iflytek->zhName, QStringLiteral("科大讯飞"));
}

// Flattens the models of all providers into one list per service, in catalog order. The speech
// list, for example, is made of 2, 1, 2, 1 and 2 models from its five providers, eight in all, so
// moving a provider or a model changes the result.
TEST(CustomAIProviderCatalogTest, ModelsOfEveryProvider)
{
    std::vector<QString> asrModels;
    for (const auto& provider : CustomAIProviderCatalog::compatibleASR())
        for (const auto& model : provider.models)
            asrModels.push_back(model.id);
    std::vector<QString> optimizationModels;
    for (const auto& provider : CustomAIProviderCatalog::compatibleOptimization())
        for (const auto& model : provider.models)
            optimizationModels.push_back(model.id);
    EXPECT_EQ(asrModels,
        (std::vector<QString> { "fun-asr-flash-2026-06-15", "qwen3-asr-flash-2026-02-10",
            "volc.bigasr.auc_turbo", "16k_zh_large", "16k_multi_lang", "iat-v2", "gpt-4o-transcribe",
            "gpt-4o-mini-transcribe" }));
    EXPECT_EQ(optimizationModels,
        (std::vector<QString> { "qwen3.7-plus", "qwen3.7-flash", "doubao-seed-2-0-lite-260215",
            "deepseek-v4-flash", "deepseek-v4-pro", "kimi-k3", "glm-5", "glm-5-turbo", "gpt-5.6-luna",
            "gpt-5.6-terra" }));
    const auto volcengine = CustomAIProviderCatalog::asrProvider(ASR::volcengine);
    // Compares the whole descriptor, so the ID and both names must match.
    EXPECT_EQ(volcengine->models.at(0),
        (CustomAIModelDescriptor {
            "volc.bigasr.auc_turbo", QStringLiteral("Seed-ASR 2.0 极速版"), "Seed-ASR 2.0 Turbo" }));
}

TEST(CustomAIProviderCatalogTest, CardNames)
{
    struct Case {
        QString modelID;
        QString chinese;
        QString english;
    };
    // One row per catalog model: eight for speech and ten for optimisation, keyed by the exact
    // model ID. Only three rows have a different label in Chinese and English.
    const std::vector<Case> cases {
        { "fun-asr-flash-2026-06-15", "Fun-ASR", "Fun-ASR" },
        { "qwen3-asr-flash-2026-02-10", "Qwen3-ASR", "Qwen3-ASR" },
        { "volc.bigasr.auc_turbo", "Seed 2.0", "Seed 2.0" },
        { "16k_zh_large", QStringLiteral("普方英"), "Mandarin Pro" },
        { "16k_multi_lang", QStringLiteral("多语种"), "Multilingual" },
        { "iat-v2", QStringLiteral("语音听写"), "Dictation" },
        { "gpt-4o-transcribe", "GPT-4o", "GPT-4o" },
        { "gpt-4o-mini-transcribe", "GPT-4o mini", "GPT-4o mini" },
        { "qwen3.7-plus", "Qwen3.7+", "Qwen3.7+" },
        { "qwen3.7-flash", "Qwen3.7 Flash", "Qwen3.7 Flash" },
        { "doubao-seed-2-0-lite-260215", "Seed 2.0 Lite", "Seed 2.0 Lite" },
        { "deepseek-v4-flash", "V4 Flash", "V4 Flash" },
        { "deepseek-v4-pro", "V4 Pro", "V4 Pro" },
        { "kimi-k3", "Kimi K3", "Kimi K3" },
        { "glm-5", "GLM-5", "GLM-5" },
        { "glm-5-turbo", "GLM-5-Turbo", "GLM-5-Turbo" },
        { "gpt-5.6-luna", "GPT-5.6 Luna", "GPT-5.6 Luna" },
        { "gpt-5.6-terra", "GPT-5.6 Terra", "GPT-5.6 Terra" },
    };
    // Counts the rows that met a model. Without it, a row whose model has left the catalog would
    // go unchecked and the test would still pass.
    std::size_t seen = 0;
    // std::for_each takes its function by value, but the captures are references, so every copy
    // adds to the same counter.
    auto check = [&](const CustomAIModelDescriptor& model) {
        for (const Case& c : cases) {
            if (c.modelID != model.id)
                continue;
            ++seen;
            EXPECT_EQ(model.cardName(VantroLanguage::simplifiedChinese), c.chinese) << model.id.toStdString();
            EXPECT_EQ(model.cardName(VantroLanguage::english), c.english) << model.id.toStdString();
        }
    };
    for (const auto& provider : CustomAIProviderCatalog::compatibleASR())
        std::for_each(provider.models.begin(), provider.models.end(), check);
    for (const auto& provider : CustomAIProviderCatalog::compatibleOptimization())
        std::for_each(provider.models.begin(), provider.models.end(), check);
    // Eighteen rows need eighteen matches; a missing model leaves the count short, and a model
    // listed twice pushes it over.
    EXPECT_EQ(seen, cases.size());

    // Exact comparison: another letter case gets the name, not the short label.
    const CustomAIModelDescriptor shouting { "16K_ZH_LARGE", QStringLiteral("大写"), "Upper" };
    EXPECT_EQ(shouting.cardName(VantroLanguage::simplifiedChinese), QStringLiteral("大写"));
    EXPECT_EQ(shouting.cardName(VantroLanguage::english), "Upper");
}

TEST(CustomAIProviderCatalogTest, ModelDescriptorJson)
{
    const auto read = [](const char* json) {
        return CustomAIModelDescriptor::decode(JsonReader::read(QByteArray(json), 4096));
    };
    EXPECT_EQ(read(R"({"id":"a","zhName":"甲","enName":"A"})"), (CustomAIModelDescriptor { "a", "甲", "A" }));
    // Every key is required: a missing enName throws instead of falling back to the Chinese name.
    EXPECT_THROW(read(R"({"id":"a","zhName":"甲"})"), JsonDecodingError);
    // A number isn't converted to text; the wrong type fails like a missing key.
    EXPECT_THROW(read(R"({"id":"a","zhName":"甲","enName":1})"), JsonDecodingError);
}

TEST(CustomAIProviderCatalogTest, IdentifiersReadOnlyTheirExactRawValues)
{
    // Going from ID to text and back covers each field ID, including any added later.
    for (const auto id : allCustomAIFieldIDs())
        EXPECT_EQ(customAIFieldIDFromRawValue(rawValue(id)), id);
    // The round trip would still pass if a raw value changed in both directions at once, so some
    // strings are also pinned literally.
    EXPECT_EQ(rawValue(CustomAIFieldID::endpointID), "endpoint-id");
    EXPECT_EQ(rawValue(ASR::tencentCloud), "tencent-cloud");
    EXPECT_EQ(rawValue(CustomAIServiceCategory::optimization), "optimization");
    // Matching is case-sensitive: the raw value is "openai".
    EXPECT_FALSE(customAIASRProviderIDFromRawValue(u"OpenAI"));
    // A valid speech provider, but unknown to optimisation: each service reads only its own set.
    EXPECT_FALSE(customAIOptimizationProviderIDFromRawValue(u"tencent-cloud"));
    // This is the enumerator's spelling in C++; the raw value is "api-key".
    EXPECT_FALSE(customAIFieldIDFromRawValue(u"apiKey"));
}

} // namespace
} // namespace vantro
