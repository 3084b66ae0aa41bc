/*
 * Finds the short label for a model's card in a fixed table searched by id, and reads a descriptor
 * from JSON. A model without an entry shows its own name, so the table need not cover them all.
 */
#include "CustomAI/CustomAIModelDescriptor.h"

#include "Support/JsonKeyedContainer.h"

#include <array>

namespace vantro {

namespace {

struct CardLabel {
    QStringView modelID;
    QStringView chinese;
    QStringView english;
};

// Ids are compared exactly, so a model whose id changes in its date suffix alone loses its label
// until the table follows. The array size must grow with each added entry.
constexpr std::array<CardLabel, 13> cardLabels { {
    { u"fun-asr-flash-2026-06-15", u"Fun-ASR", u"Fun-ASR" },
    { u"qwen3-asr-flash-2026-02-10", u"Qwen3-ASR", u"Qwen3-ASR" },
    { u"volc.bigasr.auc_turbo", u"Seed 2.0", u"Seed 2.0" },
    { u"16k_zh_large", u"普方英", u"Mandarin Pro" },
    { u"16k_multi_lang", u"多语种", u"Multilingual" },
    { u"iat-v2", u"语音听写", u"Dictation" },
    { u"gpt-4o-transcribe", u"GPT-4o", u"GPT-4o" },
    { u"gpt-4o-mini-transcribe", u"GPT-4o mini", u"GPT-4o mini" },
    { u"qwen3.7-plus", u"Qwen3.7+", u"Qwen3.7+" },
    { u"qwen3.7-flash", u"Qwen3.7 Flash", u"Qwen3.7 Flash" },
    { u"doubao-seed-2-0-lite-260215", u"Seed 2.0 Lite", u"Seed 2.0 Lite" },
    { u"deepseek-v4-flash", u"V4 Flash", u"V4 Flash" },
    { u"deepseek-v4-pro", u"V4 Pro", u"V4 Pro" },
} };

} // namespace

// For 16k_zh_large this gives "Mandarin Pro" in English and the Chinese label for any other
// language value.
QString CustomAIModelDescriptor::cardName(VantroLanguage language) const
{
    for (const CardLabel& label : cardLabels) {
        if (label.modelID == id)
            return (language == VantroLanguage::english ? label.english : label.chinese).toString();
    }
    return vantroText(language, zhName, enName);
}

CustomAIModelDescriptor CustomAIModelDescriptor::decode(const JsonDecoder& decoder)
{
    // Braces evaluate in order, so id is read first, then zhName, then enName.
    const JsonKeyedContainer object = decoder.keyedContainer();
    return { object.decodeString(QStringLiteral("id")), object.decodeString(QStringLiteral("zhName")),
        object.decodeString(QStringLiteral("enName")) };
}

} // namespace vantro
