// The configuration document: its JSON form in both versions, the catalog check, the
// migration of version 1 and the switching-off of providers that are no longer offered.
#include "CustomAI/CustomAIConfiguration.h"
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "Support/JsonDecodingError.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using ASR = CustomAIASRProviderID;
using Optimization = CustomAIOptimizationProviderID;
using Field = CustomAIFieldID;

// Puts configuration documents through writing, reading, the catalog check, migration and the
// switch-off of unavailable providers. Documents are built in memory by configured() in the
// version 2 form and by untouchedVersionOne() in the version 1 form, or read from literal JSON
// through decode(), which passes this bound each time. The table tests build a fresh document per
// case, apply the case's change and compare the result, so one case cannot affect the next.
// Decoding and catalog validity are separate steps: a document may read without error and still be
// refused by isCatalogValid().
constexpr qsizetype bound = 16384;

CustomAIASRSelection asr(ASR provider, QString model, std::map<Field, QString> values = {})
{
    // The two string-and-map arguments are taken by value and moved on; leaving out values gives a
    // profile without plain values, which is written as an empty array.
    return { provider, std::move(model), std::move(values) };
}

CustomAIOptimizationSelection optimization(
    Optimization provider, QString model, std::map<Field, QString> values = {})
{
    return { provider, std::move(model), std::move(values) };
}

// Enabled, both Alibaba Bailian profiles selected, a Volcengine chat profile kept aside.
CustomAIConfiguration configured()
{
    // schemaVersion stays at its default, which the round trip below shows to be 2.
    CustomAIConfiguration document;
    document.isEnabled = true;
    document.selectedASRProviderID = ASR::alibabaBailian;
    document.selectedOptimizationProviderID = Optimization::alibabaBailian;
    // The map key repeats the provider's ID. The two must agree, because the catalog check refuses
    // a profile filed under another provider's key.
    document.asrProfiles.emplace("alibaba-bailian", asr(ASR::alibabaBailian, "qwen3-asr-flash-2026-02-10"));
    document.optimizationProfiles.emplace(
        "alibaba-bailian", optimization(Optimization::alibabaBailian, "qwen3.7-flash"));
    // This profile is not selected, so cases can spoil its values without touching either
    // selection. The slash in "ep/1" is there to exercise the escaping in the JSON form.
    document.optimizationProfiles.emplace("volcengine",
        optimization(
            Optimization::volcengine, "doubao-seed-2-0-lite-260215", { { Field::endpointID, "ep/1" } }));
    return document;
}

CustomAIConfiguration decode(const QByteArray& json)
{
    return CustomAIConfigurationCoding::decode(json, bound);
}

TEST(CustomAIConfigurationTest, DefaultDocumentIsWrittenByteForByte)
{
    // An exact byte comparison pins the member order and spacing as well as the content.
    // Selections that are not set are left out of the text instead of being written as null,
    // although reading accepts null too.
    const CustomAIConfiguration document = CustomAIConfiguration::defaultConfiguration();
    const QByteArray written = CustomAIConfigurationCoding::encode(document);
    EXPECT_EQ(written, R"({"asrProfiles":{},"isEnabled":false,"optimizationProfiles":{},"schemaVersion":2})");
    EXPECT_TRUE(document.isCatalogValid());
    EXPECT_EQ(decode(written), document);
    // Writing what was just read must give the same bytes again, so loading and saving an
    // unchanged document does not alter it.
    EXPECT_EQ(CustomAIConfigurationCoding::encode(decode(written)), written);
}

TEST(CustomAIConfigurationTest, ConfiguredDocumentRoundTripsByteForByte)
{
    // Members appear in alphabetical order at each level. The plain values are a flat array in
    // which a field ID is followed by its value, so the map { endpointID: "ep/1" } becomes
    // ["endpoint-id","ep\/1"]. Because this is a raw string, the backslash really is part of the
    // expected bytes.
    const QByteArray expected
        = R"({"asrProfiles":{"alibaba-bailian":{"modelID":"qwen3-asr-flash-2026-02-10",)"
          R"("nonsecretValues":[],"providerID":"alibaba-bailian"}},"isEnabled":true,)"
          R"("optimizationProfiles":{"alibaba-bailian":{"modelID":"qwen3.7-flash",)"
          R"("nonsecretValues":[],"providerID":"alibaba-bailian"},"volcengine":)"
          R"({"modelID":"doubao-seed-2-0-lite-260215","nonsecretValues":["endpoint-id","ep\/1"],)"
          R"("providerID":"volcengine"}},"schemaVersion":2,)"
          R"("selectedASRProviderID":"alibaba-bailian",)"
          R"("selectedOptimizationProviderID":"alibaba-bailian"})";
    EXPECT_EQ(CustomAIConfigurationCoding::encode(configured()), expected);
    // Reading undoes the escape: "ep\/1" comes back as "ep/1", otherwise the documents would
    // differ.
    EXPECT_EQ(decode(expected), configured());
}

TEST(CustomAIConfigurationTest, ReadingTakesWhatItKnowsAndRefusesWhatIsBroken)
{
    // A well-formed version 1 profile, inserted as both "asr" and "optimization" in the
    // malformed-map case, so that nothing but the broken map can be the cause of the refusal
    // there.
    const QByteArray profile
        = R"({"providerID":"alibaba-bailian","modelID":"qwen3.7-plus","nonsecretValues":[]})";
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // In the malformed-map case asrProfiles is an array while a complete version 1 pair stands
    // beside it. The refusal shows that the form is chosen by the presence of both profile maps,
    // not by whether they parse. The odd array ["endpoint-id","a","b"] fails since "b" has no
    // partner, and "model" fails since it is not a known field ID.
    const std::vector<Case> cases {
        { "unknown members everywhere",
            R"({"schemaVersion":2,"isEnabled":false,"future":1,"asrProfiles":{},)"
            R"("optimizationProfiles":{"alibaba-bailian":{"providerID":"alibaba-bailian",)"
            R"("modelID":"qwen3.7-plus","nonsecretValues":[],"extra":[1]}}})",
            true },
        { "null selections mean none",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},)"
            R"("optimizationProfiles":{},"selectedASRProviderID":null})",
            true },
        { "schema version 7 reads",
            R"({"schemaVersion":7,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":{}})", true },
        { "missing isEnabled", R"({"schemaVersion":2,"asrProfiles":{},"optimizationProfiles":{}})", false },
        { "string schema version",
            R"({"schemaVersion":"2","isEnabled":false,"asrProfiles":{},"optimizationProfiles":{}})", false },
        { "unknown selected provider",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},)"
            R"("optimizationProfiles":{},"selectedASRProviderID":"whisper"})",
            false },
        { "malformed map, no fallback to version 1",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":[],"optimizationProfiles":{},"asr":)"
                + profile + R"(,"optimization":)" + profile + "}",
            false },
        { "odd value array",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":)"
            R"({"kimi":{"providerID":"kimi","modelID":"kimi-k3","nonsecretValues":["endpoint-id","a","b"]}}})",
            false },
        { "unknown field",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":)"
            R"({"kimi":{"providerID":"kimi","modelID":"kimi-k3","nonsecretValues":["model","a"]}}})",
            false },
        { "missing modelID",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":)"
            R"({"kimi":{"providerID":"kimi","nonsecretValues":[]}}})",
            false },
        { "speech provider in the chat map",
            R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},)"
            R"("optimizationProfiles":{"iflytek":{"providerID":"iflytek",)"
            R"("modelID":"iat-v2","nonsecretValues":[]}}})",
            false },
        { "not JSON", "{", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal has to be a JsonDecodingError; an exception of an unrelated type would fail
        // the case as well.
        if (c.decodes)
            EXPECT_NO_THROW(decode(c.json));
        else
            EXPECT_THROW(decode(c.json), JsonDecodingError);
    }
    // The checks from here on pick cases by index, 0 for the unknown members and 2 for schema
    // version 7. Inserting or moving entries at the head of the table means adjusting these
    // numbers.
    const auto tolerant = decode(cases[0].json);
    EXPECT_EQ(tolerant.optimizationProfiles.at("alibaba-bailian").modelID, "qwen3.7-plus");
    EXPECT_EQ(decode(cases[2].json).schemaVersion, 7);
    // The decoder takes the version number as it finds it, so refusing version 7 is left to the
    // catalog check. A caller that skips that check would accept a document of a newer form.
    EXPECT_FALSE(decode(cases[2].json).isCatalogValid());

    // The flat array can name a field twice. The pairs are applied in order and the later one
    // wins, so endpoint-id first becomes "first" and ends as "second".
    const auto repeated
        = decode(R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":)"
                 R"({"volcengine":{"providerID":"volcengine","modelID":"doubao-seed-2-0-lite-260215",)"
                 R"("nonsecretValues":["endpoint-id","first","endpoint-id","second"]}}})");
    EXPECT_EQ(repeated.optimizationProfiles.at("volcengine").nonsecretValues.at(Field::endpointID), "second");
}

TEST(CustomAIConfigurationTest, VersionOneFormBecomesProfilesAndSelections)
{
    // The version 1 form holds a single profile per category under "asr" and "optimization". The
    // stray selectedASRProviderID names iflytek while the profile names volcengine, to show which
    // of the two decides.
    const QByteArray json
        = R"({"schemaVersion":1,"isEnabled":true,"selectedASRProviderID":"iflytek",)"
          R"("asr":{"providerID":"volcengine","modelID":"volc.bigasr.auc_turbo",)"
          R"("nonsecretValues":["app-id","42","resource-id","r"]},)"
          R"("optimization":{"providerID":"deepseek","modelID":"deepseek-v4-pro","nonsecretValues":[]}})";
    const CustomAIConfiguration document = decode(json);
    EXPECT_EQ(document.schemaVersion, 1);
    EXPECT_TRUE(document.isEnabled);
    // The selection comes from the profile's own providerID; the iflytek member in the text has no
    // effect.
    EXPECT_EQ(document.selectedASRProviderID, ASR::volcengine);
    EXPECT_EQ(document.selectedOptimizationProviderID, Optimization::deepSeek);
    EXPECT_EQ(document.asrProfiles.size(), 1u);
    // The four array elements form two pairs: "app-id" with "42" and "resource-id" with "r".
    EXPECT_EQ(document.asrProfiles.at("volcengine").nonsecretValues,
        (std::map<Field, QString> { { Field::appID, "42" }, { Field::resourceID, "r" } }));
    EXPECT_EQ(document.optimizationProfiles.at("deepseek").modelID, "deepseek-v4-pro");
    // The legacy Volcengine values are admitted in version 1 only.
    EXPECT_TRUE(document.isCatalogValid());
    // Only the version number changes in this copy, so the different verdict can come from nothing
    // else.
    CustomAIConfiguration asVersionTwo = document;
    asVersionTwo.schemaVersion = 2;
    EXPECT_FALSE(asVersionTwo.isCatalogValid());
    // No stored keys are passed in, yet the selections can stay because the document is enabled.
    // Migration drops app-id and resource-id from the profile, and without that the result would
    // fail the version 2 check just shown.
    const CustomAIConfiguration migrated = document.migrated({});
    EXPECT_EQ(migrated.schemaVersion, 2);
    EXPECT_TRUE(migrated.asrProfiles.at("volcengine").nonsecretValues.empty());
    EXPECT_TRUE(migrated.isCatalogValid());

    // Only one profile map: the version 1 form, whose members are then required.
    EXPECT_THROW(decode(R"({"schemaVersion":1,"isEnabled":false,"asrProfiles":{}})"), JsonDecodingError);
    // Here one map is null and "asr" comes without "optimization", so neither form is complete and
    // reading fails.
    EXPECT_THROW(
        decode(
            R"({"schemaVersion":1,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":null,)"
            R"("asr":{"providerID":"volcengine","modelID":"volc.bigasr.auc_turbo","nonsecretValues":[]}})"),
        JsonDecodingError);
}

TEST(CustomAIConfigurationTest, CatalogValidity)
{
    // Each case describes one change to the valid document from configured() and the verdict
    // expected afterwards.
    struct Case {
        const char* name;
        std::function<void(CustomAIConfiguration&)> change;
        bool valid;
    };
    // Versions 1 and 2 pass, while their neighbours 0 and 3 do not. The model checks cover a model
    // no longer in the catalog and one that belongs to another provider. A secret field such as
    // apiKey is refused among the plain values, which keeps keys out of the stored document.
    const std::vector<Case> cases {
        { "configured", [](auto&) {}, true },
        { "disabled, nothing selected, no profiles",
            [](auto& d) { d = CustomAIConfiguration::defaultConfiguration(); }, true },
        { "schema version 1", [](auto& d) { d.schemaVersion = 1; }, true },
        { "schema version 0", [](auto& d) { d.schemaVersion = 0; }, false },
        { "schema version 3", [](auto& d) { d.schemaVersion = 3; }, false },
        { "selected speech provider without profile",
            [](auto& d) {
                // Being disabled does not excuse a selection that points nowhere. configured()
                // does hold a Volcengine profile, but in the chat map, and that does not count for
                // speech.
                d.isEnabled = false;
                d.selectedASRProviderID = ASR::volcengine;
            },
            false },
        { "selected chat provider without profile",
            [](auto& d) { d.selectedOptimizationProviderID = Optimization::kimi; }, false },
        { "enabled with one selection", [](auto& d) { d.selectedOptimizationProviderID.reset(); }, false },
        { "disabled with one selection",
            [](auto& d) {
                // Both selections are required only while the document is enabled; the case before
                // this one makes the same change without disabling and is refused.
                d.isEnabled = false;
                d.selectedOptimizationProviderID.reset();
            },
            true },
        { "profile keyed by another provider",
            [](auto& d) {
                // The key says volcengine and the profile says alibaba-bailian. The entry is not
                // selected, so this also shows that unselected profiles are checked.
                d.asrProfiles.emplace("volcengine", asr(ASR::alibabaBailian, "fun-asr-flash-2026-06-15"));
            },
            false },
        { "retired model",
            [](auto& d) { d.optimizationProfiles.at("alibaba-bailian").modelID = "qwen3.5-plus"; }, false },
        { "model of another provider",
            [](auto& d) { d.asrProfiles.at("alibaba-bailian").modelID = "volc.bigasr.auc_turbo"; }, false },
        { "secret value in the document",
            [](auto& d) { d.optimizationProfiles.at("volcengine").nonsecretValues[Field::apiKey] = "sk"; },
            false },
        { "field of no such provider",
            [](auto& d) { d.optimizationProfiles.at("volcengine").nonsecretValues[Field::appID] = "1"; },
            false },
        { "plain field of a compatible provider",
            [](auto& d) {
                // Tencent Cloud counts as unavailable once it is selected, as the last but one
                // test shows, yet its profile remains valid in the catalog. Validity and
                // availability are thus separate questions.
                d.asrProfiles.emplace(
                    "tencent-cloud", asr(ASR::tencentCloud, "16k_zh_large", { { Field::appID, "1" } }));
            },
            true },
        { "legacy Volcengine values in version 2",
            [](auto& d) {
                // The resource-id value that the version 1 test accepts is refused here because
                // the document has version 2.
                d.asrProfiles.emplace("volcengine",
                    asr(ASR::volcengine, "volc.bigasr.auc_turbo", { { Field::resourceID, "r" } }));
            },
            false },
        { "empty required value is not examined",
            [](auto& d) {
                // The check looks at whether a field is allowed, not at whether it is filled in,
                // so a half-completed profile can still be saved.
                d.asrProfiles.emplace(
                    "tencent-cloud", asr(ASR::tencentCloud, "16k_zh_large", { { Field::appID, "" } }));
            },
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomAIConfiguration document = configured();
        c.change(document);
        EXPECT_EQ(document.isCatalogValid(), c.valid);
    }
}

// A version 1 document exactly as the earlier release wrote it untouched.
CustomAIConfiguration untouchedVersionOne()
{
    CustomAIConfiguration document;
    // The maps are filled directly, as they would be after reading a version 1 text. isEnabled is
    // left at its default, so nothing but the providers and models below can speak for the user.
    document.schemaVersion = 1;
    document.selectedASRProviderID = ASR::alibabaBailian;
    document.selectedOptimizationProviderID = Optimization::alibabaBailian;
    // Provider and model together mark the untouched state. Changing only the chat model from
    // qwen3.7-plus to qwen3.7-flash is enough for migration to treat that side as the user's own.
    document.asrProfiles.emplace("alibaba-bailian", asr(ASR::alibabaBailian, "fun-asr-flash-2026-06-15"));
    document.optimizationProfiles.emplace(
        "alibaba-bailian", optimization(Optimization::alibabaBailian, "qwen3.7-plus"));
    return document;
}

TEST(CustomAIConfigurationTest, MigrationKeepsOnlySelectionsThatShowTheUsersOwnSetup)
{
    // These references name the API keys of the two preselected providers. They differ in category
    // alone, so a stored speech key must not save the chat selection, nor the reverse.
    const CustomAISecretReference asrKey { CustomAIServiceCategory::asr, "alibaba-bailian", Field::apiKey };
    const CustomAISecretReference optimizationKey { CustomAIServiceCategory::optimization, "alibaba-bailian",
        Field::apiKey };
    struct Case {
        const char* name;
        std::function<void(CustomAIConfiguration&)> change;
        std::set<CustomAISecretReference> stored;
        bool keepsASR;
        bool keepsOptimization;
    };
    // Speech and chat are judged separately, except that an enabled document keeps both. The
    // fourth case stores the secretKey field of the speech provider; that is not its apiKey, so it
    // is no sign of a setup and both selections are dropped.
    const std::vector<Case> cases {
        { "untouched defaults, no keys", [](auto&) {}, {}, false, false },
        { "speech key stored", [](auto&) {}, { asrKey }, true, false },
        { "chat key stored", [](auto&) {}, { optimizationKey }, false, true },
        { "a key of another category does not count", [](auto&) {},
            { { CustomAIServiceCategory::asr, "alibaba-bailian", Field::secretKey } }, false, false },
        { "enabled", [](auto& d) { d.isEnabled = true; }, {}, true, true },
        { "another speech provider",
            [](auto& d) {
                // Assigning the map replaces the preselected profile instead of adding to it. The
                // chat side stays untouched and therefore still loses its selection.
                d.asrProfiles = { { "volcengine", asr(ASR::volcengine, "volc.bigasr.auc_turbo") } };
                d.selectedASRProviderID = ASR::volcengine;
            },
            {}, true, false },
        { "another model",
            [](auto& d) { d.optimizationProfiles.at("alibaba-bailian").modelID = "qwen3.7-flash"; }, {},
            false, true },
        { "plain values present",
            [](auto& d) {
                // The new chat profile differs from the untouched one in provider and also carries
                // a plain value, so the chat selection stays while speech is dropped.
                d.optimizationProfiles = { { "volcengine",
                    optimization(Optimization::volcengine, "doubao-seed-2-0-lite-260215",
                        { { Field::endpointID, "e" } }) } };
                d.selectedOptimizationProviderID = Optimization::volcengine;
            },
            {}, false, true },
        { "selection without profile",
            [](auto& d) {
                // Enabling would keep both selections, but a speech selection without a profile
                // cannot be kept: the version 2 catalog check would refuse the result.
                d.isEnabled = true;
                d.asrProfiles.clear();
            },
            {}, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomAIConfiguration document = untouchedVersionOne();
        c.change(document);
        const CustomAIConfiguration migrated = document.migrated(c.stored);
        EXPECT_EQ(migrated.schemaVersion, 2);
        EXPECT_EQ(migrated.isEnabled, document.isEnabled);
        EXPECT_EQ(migrated.selectedASRProviderID.has_value(), c.keepsASR);
        // The selections are compared only when one is kept; a dropped one is empty in the result
        // while the source document still holds it.
        if (c.keepsASR)
            EXPECT_EQ(migrated.selectedASRProviderID, document.selectedASRProviderID);
        EXPECT_EQ(migrated.selectedOptimizationProviderID.has_value(), c.keepsOptimization);
        if (c.keepsOptimization)
            EXPECT_EQ(migrated.selectedOptimizationProviderID, document.selectedOptimizationProviderID);
        // Profiles survive either way.
        EXPECT_EQ(migrated.asrProfiles, document.asrProfiles);
        EXPECT_EQ(migrated.optimizationProfiles, document.optimizationProfiles);
    }
    // A version 2 document is left alone.
    EXPECT_EQ(configured().migrated({}), configured());
}

TEST(CustomAIConfigurationTest, ProvidersNoLongerOfferedSwitchTheDocumentOff)
{
    // Both Alibaba Bailian selections are still offered, so the switch-off must return an equal
    // document, with isEnabled still true.
    CustomAIConfiguration document = configured();
    EXPECT_FALSE(document.hasUnavailableSelectedProvider());
    EXPECT_EQ(document.disablingUnavailableProviderSelection(), document);

    // The profile has to be added first, because selecting a provider that has none is ignored.
    document.asrProfiles.emplace("tencent-cloud", asr(ASR::tencentCloud, "16k_zh_large"));
    document.selectASRProvider(ASR::tencentCloud);
    EXPECT_EQ(document.selectedASRProviderID, ASR::tencentCloud);
    EXPECT_TRUE(document.hasUnavailableSelectedProvider());
    const CustomAIConfiguration switchedOff = document.disablingUnavailableProviderSelection();
    // Only the enabled flag falls. The selection and the profiles stay, so the user's setup is not
    // lost with the switch-off.
    EXPECT_FALSE(switchedOff.isEnabled);
    EXPECT_EQ(switchedOff.selectedASRProviderID, ASR::tencentCloud);
    EXPECT_EQ(switchedOff.asrProfiles, document.asrProfiles);

    // The same on the chat side, with the speech provider still offered: one unavailable selection
    // is enough to switch the whole document off.
    CustomAIConfiguration chat = configured();
    chat.optimizationProfiles.emplace("openai", optimization(Optimization::openAI, "gpt-5.6-luna"));
    chat.selectOptimizationProvider(Optimization::openAI);
    EXPECT_TRUE(chat.hasUnavailableSelectedProvider());
    EXPECT_FALSE(chat.disablingUnavailableProviderSelection().isEnabled);

    // Selecting a provider without a profile changes nothing.
    CustomAIConfiguration unchanged = configured();
    // configured() has no OpenAI speech profile and no GLM chat profile. Taking over such a
    // selection would leave a document that the catalog check refuses.
    unchanged.selectASRProvider(ASR::openAI);
    unchanged.selectOptimizationProvider(Optimization::glm);
    EXPECT_EQ(unchanged, configured());
}

TEST(CustomAIConfigurationTest, SecretReferenceAccounts)
{
    // The account name joins category, provider ID and field ID with dots. Keys are looked up by
    // this name, so changing its form would leave keys already stored out of reach.
    EXPECT_EQ((CustomAISecretReference { CustomAIServiceCategory::asr, "tencent-cloud", Field::secretKey }
                      .account()),
        "asr.tencent-cloud.secret-key");
    EXPECT_EQ((CustomAISecretReference { CustomAIServiceCategory::optimization, "volcengine", Field::apiKey }
                      .account()),
        "optimization.volcengine.api-key");
    const CustomAISecretReference a { CustomAIServiceCategory::asr, "volcengine", Field::apiKey };
    CustomAISecretReference b = a;
    EXPECT_EQ(a, b);
    // One provider ID can serve both categories, so the category has to take part in comparison.
    // The set checks the ordering as well: of a, b and a, the repeated a is merged and two entries
    // remain.
    b.category = CustomAIServiceCategory::optimization;
    EXPECT_NE(a, b);
    EXPECT_EQ((std::set<CustomAISecretReference> { a, b, a }).size(), 2u);
}

} // namespace
} // namespace vantro
