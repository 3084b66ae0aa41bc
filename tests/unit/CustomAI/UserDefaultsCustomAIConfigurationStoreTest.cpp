// The configuration store over an in-memory user-defaults domain: the two keys, the size
// bound on both sides, and what is refused on reading and on writing.
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "CustomAI/CustomAIConfigurationCoding.h"
#include "Platform/Defaults/InMemoryUserDefaults.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using Store = UserDefaultsCustomAIConfigurationStore;
using Code = CustomAIConfigurationStoreError::Code;

// A valid, disabled document padded by a plain value to exactly `size` bytes.
QByteArray documentOfSize(qsizetype size)
{
    CustomAIConfiguration document;
    document.optimizationProfiles.emplace("volcengine",
        CustomAIOptimizationSelection { CustomAIOptimizationProviderID::volcengine,
            "doubao-seed-2-0-lite-260215", { { CustomAIFieldID::endpointID, QString() } } });
    // The first encoding measures the document with the endpoint value present but empty, so its
    // key and quotes are already counted. Each ASCII 'e' then adds one byte: if the base were 200
    // bytes, a size of 16384 would need 16184 of them. The requested size must not be below the
    // base.
    const qsizetype base = CustomAIConfigurationCoding::encode(document).size();
    document.optimizationProfiles.at("volcengine").nonsecretValues[CustomAIFieldID::endpointID]
        = QString(size - base, QLatin1Char('e'));
    return CustomAIConfigurationCoding::encode(document);
}

class UserDefaultsCustomAIConfigurationStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryUserDefaults> defaults = std::make_shared<InMemoryUserDefaults>();
    // Shares the defaults object with the tests, which can so plant and inspect raw values behind
    // the store's back. It must stay declared after `defaults`, because members are initialised in
    // declaration order.
    Store store { defaults };

    // Runs a load that must fail and returns its code. Only the store's own error type is caught;
    // another exception escapes and fails the test by itself.
    Code loadFailure()
    {
        try {
            runUntilFinished(store.load());
        } catch (const CustomAIConfigurationStoreError& error) {
            return error.code();
        }
        ADD_FAILURE() << "load succeeded";
        // Reached only when nothing was thrown. The failure is already recorded, and this value
        // merely satisfies the return type.
        return Code::encodingFailed;
    }
    Code saveFailure(const CustomAIConfiguration& document)
    {
        try {
            runUntilFinished(store.save(document));
        } catch (const CustomAIConfigurationStoreError& error) {
            return error.code();
        }
        // This line is what exposes an unexpected success: the value returned below is also the
        // code one test expects, so comparing codes alone would not notice.
        ADD_FAILURE() << "save succeeded";
        return Code::encodingFailed;
    }
};

TEST_F(UserDefaultsCustomAIConfigurationStoreTest, NothingStoredGivesTheDefaultDocumentAndWritesNothing)
{
    // The default document is made up on the way out; neither key may appear as a side effect of
    // reading.
    EXPECT_EQ(runUntilFinished(store.load()), CustomAIConfiguration::defaultConfiguration());
    EXPECT_FALSE(defaults->object(Store::currentKey));
    EXPECT_FALSE(defaults->object(Store::legacyKey));
}

TEST_F(UserDefaultsCustomAIConfigurationStoreTest, SaveWritesSortedVersionTwoUnderTheCurrentKeyOnly)
{
    // These bytes are no valid document. That they survive the save shows the old key is neither
    // migrated nor removed, and the later load succeeds because it never reads them.
    defaults->setData(Store::legacyKey, "legacy");
    CustomAIConfiguration document;
    document.asrProfiles.emplace("volcengine",
        CustomAIASRSelection { CustomAIASRProviderID::volcengine, "volc.bigasr.auc_turbo", {} });
    document.selectASRProvider(CustomAIASRProviderID::volcengine);
    runUntilFinished(store.save(document));
    // Compared as exact text, so key order and spacing count too. No optimisation provider was
    // selected, and its key is left out instead of being written as null.
    EXPECT_EQ(defaults->data(Store::currentKey).value(),
        R"({"asrProfiles":{"volcengine":{"modelID":"volc.bigasr.auc_turbo","nonsecretValues":[],)"
        R"("providerID":"volcengine"}},"isEnabled":false,"optimizationProfiles":{},"schemaVersion":2,)"
        R"("selectedASRProviderID":"volcengine"})");
    EXPECT_EQ(defaults->data(Store::legacyKey).value(), "legacy");
    EXPECT_EQ(runUntilFinished(store.load()), document);
}

TEST_F(UserDefaultsCustomAIConfigurationStoreTest, CurrentKeyShadowsTheLegacyKey)
{
    const QByteArray legacy
        = R"({"schemaVersion":1,"isEnabled":false,)"
          R"("asr":{"providerID":"alibaba-bailian","modelID":"fun-asr-flash-2026-06-15","nonsecretValues":[]},)"
          R"("optimization":{"providerID":"kimi","modelID":"kimi-k3","nonsecretValues":[]}})";
    defaults->setData(Store::legacyKey, legacy);
    // With nothing under the current key the version 1 layout is read. Its single `optimization`
    // entry becomes the selected provider, while the version number stays 1.
    const CustomAIConfiguration fromLegacy = runUntilFinished(store.load());
    EXPECT_EQ(fromLegacy.schemaVersion, 1);
    EXPECT_EQ(fromLegacy.selectedOptimizationProviderID, CustomAIOptimizationProviderID::kimi);

    // A value of another type under the current key is no document: the legacy key is read.
    defaults->setString(Store::currentKey, "not data");
    EXPECT_EQ(runUntilFinished(store.load()), fromLegacy);

    // Data under the current key is read even when it is broken; the legacy value is not tried.
    defaults->setData(Store::currentKey, "{");
    EXPECT_EQ(loadFailure(), Code::invalidConfiguration);
    // An empty document differs from the legacy one, which names Kimi, so the comparison below
    // also proves which key was read.
    defaults->setData(Store::currentKey, CustomAIConfigurationCoding::encode(CustomAIConfiguration()));
    EXPECT_EQ(runUntilFinished(store.load()), CustomAIConfiguration());
}

TEST_F(UserDefaultsCustomAIConfigurationStoreTest, StoredSizeBound)
{
    // The bound is inclusive: 16,384 bytes load and one byte more is refused.
    const QByteArray largest = documentOfSize(16384);
    ASSERT_EQ(largest.size(), 16384);
    defaults->setData(Store::currentKey, largest);
    EXPECT_EQ(runUntilFinished(store.load()).optimizationProfiles.size(), 1u);

    const QByteArray tooLarge = documentOfSize(16385);
    ASSERT_EQ(tooLarge.size(), 16385);
    defaults->setData(Store::currentKey, tooLarge);
    EXPECT_EQ(loadFailure(), Code::oversizedConfiguration);

    // Empty data is not the same as no data: it gives an error, where a missing key would give the
    // default document. The size check answers for it, so the code is the oversized one.
    defaults->setData(Store::currentKey, QByteArray());
    EXPECT_EQ(loadFailure(), Code::oversizedConfiguration);

    // The same bound on writing, and nothing is written past it.
    defaults->setData(Store::currentKey, "before");
    auto document = CustomAIConfigurationCoding::decode(largest, 16384);
    runUntilFinished(store.save(document));
    EXPECT_EQ(defaults->data(Store::currentKey).value(), largest);
    // The decoder takes its limit as an argument. Raising it by one yields the document that the
    // store itself would refuse to load, so that saving it can be tried.
    document = CustomAIConfigurationCoding::decode(tooLarge, 16385);
    EXPECT_EQ(saveFailure(document), Code::oversizedConfiguration);
    // The refused save must leave the previous document whole, not cleared or cut short.
    EXPECT_EQ(defaults->data(Store::currentKey).value(), largest);
}

TEST_F(UserDefaultsCustomAIConfigurationStoreTest, RefusesDocumentsThatAreNotCatalogValid)
{
    // Stored: decodes, but a secret value sits among the plain ones.
    defaults->setData(Store::currentKey,
        R"({"schemaVersion":2,"isEnabled":false,"asrProfiles":{},"optimizationProfiles":{"kimi":)"
        R"({"providerID":"kimi","modelID":"kimi-k3","nonsecretValues":["api-key","sk"]}}})");
    EXPECT_EQ(loadFailure(), Code::invalidConfiguration);
    // loadDecoded() lets it through for the resolver, which decides.
    EXPECT_EQ(runUntilFinished(store.loadDecoded()).optimizationProfiles.size(), 1u);

    // Starts from an empty domain, so that the absent key at the end proves neither refused save
    // wrote anything.
    defaults->removeAll();
    CustomAIConfiguration versionOne;
    // Version 1 is accepted when read from the legacy key but never written: a save takes the
    // current version only.
    versionOne.schemaVersion = 1;
    EXPECT_EQ(saveFailure(versionOne), Code::invalidConfiguration);
    CustomAIConfiguration enabledWithoutSelection;
    // Enabled while no provider is selected, which makes the document contradict itself; a
    // disabled one may lack selections.
    enabledWithoutSelection.isEnabled = true;
    EXPECT_EQ(saveFailure(enabledWithoutSelection), Code::invalidConfiguration);
    EXPECT_FALSE(defaults->object(Store::currentKey));
}

TEST_F(UserDefaultsCustomAIConfigurationStoreTest, TextTheWriterRefusesIsAnEncodingFailure)
{
    // U+D800 is half of a surrogate pair and has no UTF-8 form on its own. The save must report
    // that as an encoding failure, not as an invalid document, and must store nothing.
    CustomAIConfiguration document;
    document.optimizationProfiles.emplace("volcengine",
        CustomAIOptimizationSelection { CustomAIOptimizationProviderID::volcengine,
            "doubao-seed-2-0-lite-260215", { { CustomAIFieldID::endpointID, QString(QChar(0xD800)) } } });
    EXPECT_EQ(saveFailure(document), Code::encodingFailed);
    EXPECT_FALSE(defaults->object(Store::currentKey));
}

} // namespace
} // namespace vantro
