/*
 * Builds the provider tables in code and answers lookups by identifier. The two make functions
 * write out the full compatible lists; the offered lists are filtered copies of those, so a
 * provider's names, models and fields are written once. Every list is a function-local static, and
 * building an offered list first builds the compatible one it draws from. The single-provider
 * lookups differ only in which list they search, and hand back copies.
 */
#include "CustomAI/CustomAIProviderCatalog.h"

#include <algorithm>

namespace vantro {

namespace {

// The field shared by the providers that need just a key, with the same label in both languages.
// The members are filled by position, so reordering the descriptor's members would silently swap
// the two flags.
CustomAIFieldDescriptor apiKeyField()
{
    return { CustomAIFieldID::apiKey, QStringLiteral("API Key"), QStringLiteral("API Key"), true, true, {} };
}

// Each argument must be a null-terminated UTF-16 literal, since fromUtf16 is given no length and
// reads up to the terminator.
CustomAIModelDescriptor model(const char16_t* id, const char16_t* zhName, const char16_t* enName)
{
    return { QString::fromUtf16(id), QString::fromUtf16(zhName), QString::fromUtf16(enName) };
}

// Model identifiers here are tied to the request builder. alibabaASR picks the body format by the
// prefixes "fun-asr-flash" and "qwen3-asr-flash", so an Alibaba model with another prefix would be
// refused with invalidConfiguration. volcengineASR sends its resource identifier as a literal, so
// changing the Volcengine model here does not change what is sent.
QList<CustomAIASRProviderDescriptor> makeCompatibleASR()
{
    using ID = CustomAIASRProviderID;
    return {
        { ID::alibabaBailian, QStringLiteral("阿里云百炼"), QStringLiteral("Alibaba Bailian"),
            { model(u"fun-asr-flash-2026-06-15", u"Fun-ASR Flash", u"Fun-ASR Flash"),
                model(u"qwen3-asr-flash-2026-02-10", u"Qwen3-ASR Flash", u"Qwen3-ASR Flash") },
            { apiKeyField() } },
        { ID::volcengine, QStringLiteral("火山引擎"), QStringLiteral("Volcengine"),
            { model(u"volc.bigasr.auc_turbo", u"Seed-ASR 2.0 极速版", u"Seed-ASR 2.0 Turbo") },
            { apiKeyField() } },
        { ID::tencentCloud, QStringLiteral("腾讯云"), QStringLiteral("Tencent Cloud"),
            { model(u"16k_zh_large", u"普方英大模型", u"Mandarin, Dialects & English"),
                model(u"16k_multi_lang", u"多语种大模型", u"Multilingual Large Model") },
            { { CustomAIFieldID::appID, QStringLiteral("AppID"), QStringLiteral("AppID"), false, true, {} },
                { CustomAIFieldID::secretID, QStringLiteral("SecretID"), QStringLiteral("SecretID"), true,
                    true, {} },
                { CustomAIFieldID::secretKey, QStringLiteral("SecretKey"), QStringLiteral("SecretKey"), true,
                    true, {} } } },
        { ID::iflytek, QStringLiteral("科大讯飞"), QStringLiteral("iFLYTEK"),
            { model(u"iat-v2", u"语音听写（流式版）", u"Voice Dictation (Streaming)") },
            { { CustomAIFieldID::appID, QStringLiteral("APPID"), QStringLiteral("APPID"), false, true, {} },
                { CustomAIFieldID::apiSecret, QStringLiteral("APISecret"), QStringLiteral("APISecret"), true,
                    true, {} },
                { CustomAIFieldID::apiKey, QStringLiteral("API Key"), QStringLiteral("API Key"), true, true,
                    {} } } },
        { ID::openAI, QStringLiteral("OpenAI"), QStringLiteral("OpenAI"),
            { model(u"gpt-4o-transcribe", u"GPT-4o Transcribe", u"GPT-4o Transcribe"),
                model(u"gpt-4o-mini-transcribe", u"GPT-4o mini Transcribe", u"GPT-4o mini Transcribe") },
            { apiKeyField() } },
    };
}

// Holds one entry for each of the six enumerators of CustomAIOptimizationProviderID. The compiler
// does not check this: an enumerator added without an entry would make
// compatibleOptimizationProvider answer nullopt for it. Volcengine alone has a second field, the
// endpoint ID, whose value replaces the model name in the request when it is set.
QList<CustomAIOptimizationProviderDescriptor> makeCompatibleOptimization()
{
    using ID = CustomAIOptimizationProviderID;
    return {
        { ID::alibabaBailian, QStringLiteral("阿里云百炼"), QStringLiteral("Alibaba Bailian"),
            { model(u"qwen3.7-plus", u"Qwen3.7 Plus", u"Qwen3.7 Plus"),
                model(u"qwen3.7-flash", u"Qwen3.7 Flash", u"Qwen3.7 Flash") },
            { apiKeyField() } },
        { ID::volcengine, QStringLiteral("火山引擎"), QStringLiteral("Volcengine"),
            { model(u"doubao-seed-2-0-lite-260215", u"Doubao Seed 2.0 Lite", u"Doubao Seed 2.0 Lite") },
            { apiKeyField(),
                { CustomAIFieldID::endpointID, QStringLiteral("Endpoint ID（可选）"),
                    QStringLiteral("Endpoint ID (optional)"), false, false, {} } } },
        { ID::deepSeek, QStringLiteral("DeepSeek"), QStringLiteral("DeepSeek"),
            { model(u"deepseek-v4-flash", u"DeepSeek V4 Flash", u"DeepSeek V4 Flash"),
                model(u"deepseek-v4-pro", u"DeepSeek V4 Pro", u"DeepSeek V4 Pro") },
            { apiKeyField() } },
        { ID::kimi, QStringLiteral("Kimi"), QStringLiteral("Kimi"),
            { model(u"kimi-k3", u"Kimi K3", u"Kimi K3") }, { apiKeyField() } },
        { ID::glm, QStringLiteral("GLM"), QStringLiteral("GLM"),
            { model(u"glm-5", u"GLM-5", u"GLM-5"), model(u"glm-5-turbo", u"GLM-5-Turbo", u"GLM-5-Turbo") },
            { apiKeyField() } },
        { ID::openAI, QStringLiteral("OpenAI"), QStringLiteral("OpenAI"),
            { model(u"gpt-5.6-luna", u"GPT-5.6 Luna", u"GPT-5.6 Luna"),
                model(u"gpt-5.6-terra", u"GPT-5.6 Terra", u"GPT-5.6 Terra") },
            { apiKeyField() } },
    };
}

// A linear search, which suits lists of a handful of entries. If an identifier were listed twice,
// the first entry would win.
template <typename Descriptor, typename ID>
std::optional<Descriptor> lookup(const QList<Descriptor>& list, ID id)
{
    const auto found
        = std::find_if(list.begin(), list.end(), [id](const Descriptor& d) { return d.id == id; });
    if (found == list.end())
        return std::nullopt;
    // Returns a copy, so a caller may keep or change the result without touching the shared list.
    return *found;
}

} // namespace

const QList<CustomAIASRProviderDescriptor>& CustomAIProviderCatalog::compatibleASR()
{
    static const QList<CustomAIASRProviderDescriptor> list = makeCompatibleASR();
    return list;
}

const QList<CustomAIOptimizationProviderDescriptor>& CustomAIProviderCatalog::compatibleOptimization()
{
    static const QList<CustomAIOptimizationProviderDescriptor> list = makeCompatibleOptimization();
    return list;
}

// Names the providers to let through, so one newly added to the compatible list stays hidden until
// it is named here too. Of the five compatible entries two pass, in their original order.
const QList<CustomAIASRProviderDescriptor>& CustomAIProviderCatalog::asr()
{
    static const QList<CustomAIASRProviderDescriptor> list = [] {
        QList<CustomAIASRProviderDescriptor> offered;
        for (const auto& provider : compatibleASR()) {
            if (provider.id == CustomAIASRProviderID::alibabaBailian
                || provider.id == CustomAIASRProviderID::volcengine)
                offered.append(provider);
        }
        return offered;
    }();
    return list;
}

// Works the other way round from asr(): everything passes except openAI, leaving five of six
// entries. A provider added to the compatible list is therefore offered at once, and
// optimizationRequest needs an address for it or will throw unsupportedProvider.
const QList<CustomAIOptimizationProviderDescriptor>& CustomAIProviderCatalog::optimization()
{
    static const QList<CustomAIOptimizationProviderDescriptor> list = [] {
        QList<CustomAIOptimizationProviderDescriptor> offered;
        for (const auto& provider : compatibleOptimization()) {
            if (provider.id != CustomAIOptimizationProviderID::openAI)
                offered.append(provider);
        }
        return offered;
    }();
    return list;
}

// For tencentCloud this gives nullopt, while compatibleASRProvider still finds its descriptor.
std::optional<CustomAIASRProviderDescriptor> CustomAIProviderCatalog::asrProvider(CustomAIASRProviderID id)
{
    return lookup(asr(), id);
}

// Likewise openAI is absent here but present through compatibleOptimizationProvider.
std::optional<CustomAIOptimizationProviderDescriptor> CustomAIProviderCatalog::optimizationProvider(
    CustomAIOptimizationProviderID id)
{
    return lookup(optimization(), id);
}

std::optional<CustomAIASRProviderDescriptor> CustomAIProviderCatalog::compatibleASRProvider(
    CustomAIASRProviderID id)
{
    return lookup(compatibleASR(), id);
}

std::optional<CustomAIOptimizationProviderDescriptor> CustomAIProviderCatalog::compatibleOptimizationProvider(
    CustomAIOptimizationProviderID id)
{
    return lookup(compatibleOptimization(), id);
}

} // namespace vantro
