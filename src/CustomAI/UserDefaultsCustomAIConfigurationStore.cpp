/*
 * Reads and writes the custom-AI configuration as one JSON value in user defaults. Both ways of
 * loading share one decoding path, but load also demands catalog validity, while loadDecoded
 * returns a document that decodes and would fail that check. Saving validates and encodes before
 * it touches the defaults, so a refused configuration leaves the stored value as it was.
 */
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"

#include "CustomAI/CustomAIConfigurationCoding.h"
#include "Platform/Defaults/UserDefaultsStoring.h"
#include "Support/JsonDecodingError.h"
#include "Support/JsonEncodingError.h"

namespace vantro {

namespace {

using Code = CustomAIConfigurationStoreError::Code;

} // namespace

UserDefaultsCustomAIConfigurationStore::UserDefaultsCustomAIConfigurationStore(
    std::shared_ptr<UserDefaultsStoring> defaults)
    : m_defaults(std::move(defaults))
{
}

CustomAIConfiguration UserDefaultsCustomAIConfigurationStore::decodeStored() const
{
    auto stored = m_defaults->data(currentKey);
    // The fallback depends on absence alone: an empty or undecodable value under the current key
    // is an error and does not lead to the legacy one.
    if (!stored)
        stored = m_defaults->data(legacyKey);
    if (!stored)
        return CustomAIConfiguration::defaultConfiguration();
    const QByteArray& data = *stored;
    if (data.isEmpty() || data.size() > maximumBytes)
        throw CustomAIConfigurationStoreError(Code::oversizedConfiguration);
    try {
        return CustomAIConfigurationCoding::decode(data, maximumBytes);
    } catch (const JsonDecodingError&) {
        throw CustomAIConfigurationStoreError(Code::invalidConfiguration);
    }
}

void UserDefaultsCustomAIConfigurationStore::saveNow(const CustomAIConfiguration& configuration)
{
    if (configuration.schemaVersion != 2 || !configuration.isCatalogValid())
        throw CustomAIConfigurationStoreError(Code::invalidConfiguration);
    QByteArray data;
    try {
        data = CustomAIConfigurationCoding::encode(configuration);
    } catch (const JsonEncodingError&) {
        throw CustomAIConfigurationStoreError(Code::encodingFailed);
    }
    // The same bounds as in decodeStored, so a document that load would refuse for its size is not
    // written.
    if (data.isEmpty() || data.size() > maximumBytes)
        throw CustomAIConfigurationStoreError(Code::oversizedConfiguration);
    m_defaults->setData(currentKey, data);
}

QCoro::Task<CustomAIConfiguration> UserDefaultsCustomAIConfigurationStore::load()
{
    CustomAIConfiguration configuration = decodeStored();
    if (!configuration.isCatalogValid())
        throw CustomAIConfigurationStoreError(Code::invalidConfiguration);
    co_return configuration;
}

QCoro::Task<CustomAIConfiguration> UserDefaultsCustomAIConfigurationStore::loadDecoded()
{
    co_return decodeStored();
}

QCoro::Task<> UserDefaultsCustomAIConfigurationStore::save(CustomAIConfiguration configuration)
{
    saveNow(configuration);
    // Makes this function a coroutine, so an exception from saveNow reaches the caller through the
    // awaited task.
    co_return;
}

} // namespace vantro
