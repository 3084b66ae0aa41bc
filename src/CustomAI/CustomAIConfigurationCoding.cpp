/*
 * Turns the configuration document into JSON and back. Encoding builds from the inside out,
 * selection, then profile map, then document, and leaves the bytes to JsonWriter; decoding walks
 * down the same structure and reports a bad identifier through the decoder that read it. Both
 * categories share the templates, and the raw-identifier function passed in picks the provider
 * enum. Models, profile keys and the version number are not checked against the catalog here, so a
 * decoded document still has to pass isCatalogValid.
 */
#include "CustomAI/CustomAIConfigurationCoding.h"

#include "Support/JsonArrayContainer.h"
#include "Support/JsonKeyedContainer.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QJsonArray>

namespace vantro {

namespace {

// Encoder and decoder share these names, which are the stored format: renaming one would keep
// documents already written from being read as they were.
const QString schemaVersionKey = QStringLiteral("schemaVersion");
const QString isEnabledKey = QStringLiteral("isEnabled");
const QString selectedASRKey = QStringLiteral("selectedASRProviderID");
const QString selectedOptimizationKey = QStringLiteral("selectedOptimizationProviderID");
const QString asrProfilesKey = QStringLiteral("asrProfiles");
const QString optimizationProfilesKey = QStringLiteral("optimizationProfiles");
// These two members are only read. A version 1 document that is encoded again gets the two profile
// maps instead, with its schemaVersion still 1.
const QString legacyASRKey = QStringLiteral("asr");
const QString legacyOptimizationKey = QStringLiteral("optimization");
const QString providerIDKey = QStringLiteral("providerID");
const QString modelIDKey = QStringLiteral("modelID");
const QString nonsecretValuesKey = QStringLiteral("nonsecretValues");

template <typename Selection> QJsonObject encodeSelection(const Selection& selection)
{
    // Each field adds two elements, the identifier and then its value, so two fields give an array
    // of four. The pairs follow the map's key order, so equal selections encode alike.
    QJsonArray values;
    for (const auto& [field, value] : selection.nonsecretValues) {
        values.append(rawValue(field));
        values.append(value);
    }
    return QJsonObject { { providerIDKey, rawValue(selection.providerID) }, { modelIDKey, selection.modelID },
        { nonsecretValuesKey, values } };
}

template <typename Selection> QJsonObject encodeProfiles(const std::map<QString, Selection>& profiles)
{
    QJsonObject object;
    for (const auto& [key, selection] : profiles)
        object.insert(key, encodeSelection(selection));
    return object;
}

template <typename ProviderID>
ProviderID decodeProvider(const JsonDecoder& decoder, std::optional<ProviderID> (*fromRaw)(QStringView))
{
    const QString raw = decoder.decodeString();
    const auto provider = fromRaw(raw);
    // The dereference below relies on fail() throwing for an unknown identifier.
    if (!provider)
        decoder.fail(JsonDecodingError::Code::dataCorrupted, QStringLiteral("not a provider of the catalog"));
    return *provider;
}

// Selection cannot be deduced from the arguments, so callers name it; ProviderID follows from the
// function they pass.
template <typename Selection, typename ProviderID>
Selection decodeSelection(const JsonDecoder& decoder, std::optional<ProviderID> (*fromRaw)(QStringView))
{
    const JsonKeyedContainer object = decoder.keyedContainer();
    // providerID has no initial value of its own, so the selection is not usable until the next
    // line has set it.
    Selection selection;
    selection.providerID = decodeProvider(object.decoder(providerIDKey), fromRaw);
    selection.modelID = object.decodeString(modelIDKey);
    const JsonDecoder valuesDecoder = object.decoder(nonsecretValuesKey);
    JsonArrayContainer values = valuesDecoder.arrayContainer();
    // The loop takes two elements per turn and looks for the end only between turns, so the count
    // must be even: four elements make two turns, while three are refused here.
    if (values.count() % 2 != 0)
        valuesDecoder.fail(JsonDecodingError::Code::dataCorrupted,
            QStringLiteral("field identifiers and values must pair up"));
    while (!values.isAtEnd()) {
        const JsonDecoder fieldDecoder = values.nextDecoder();
        const auto field = customAIFieldIDFromRawValue(fieldDecoder.decodeString());
        if (!field)
            fieldDecoder.fail(
                JsonDecodingError::Code::dataCorrupted, QStringLiteral("not a field of the catalog"));
        // A field named twice keeps its later value.
        selection.nonsecretValues[*field] = values.nextDecoder().decodeString();
    }
    return selection;
}

template <typename Selection, typename ProviderID>
std::map<QString, Selection> decodeProfiles(
    const JsonDecoder& decoder, std::optional<ProviderID> (*fromRaw)(QStringView))
{
    const JsonKeyedContainer object = decoder.keyedContainer();
    std::map<QString, Selection> profiles;
    // The key is taken as it stands, even when it differs from the providerID inside the profile;
    // isCatalogValid is what refuses such a mismatch.
    for (const QString& key : object.allKeys())
        profiles.emplace(key, decodeSelection<Selection>(object.decoder(key), fromRaw));
    return profiles;
}

bool isPresent(const JsonKeyedContainer& object, const QString& key)
{
    return object.decoderIfPresent(key).has_value();
}

} // namespace

QJsonObject CustomAIConfigurationCoding::encodeObject(const CustomAIConfiguration& configuration)
{
    // Both maps are written even when empty, because decode needs both to choose the version 2
    // form. Without them a default configuration would be read in the older form and fail for want
    // of "asr".
    QJsonObject object { { schemaVersionKey, configuration.schemaVersion },
        { isEnabledKey, configuration.isEnabled },
        { asrProfilesKey, encodeProfiles(configuration.asrProfiles) },
        { optimizationProfilesKey, encodeProfiles(configuration.optimizationProfiles) } };
    // With nothing selected the member is left out altogether, and decode then leaves the optional
    // empty.
    if (configuration.selectedASRProviderID)
        object.insert(selectedASRKey, rawValue(*configuration.selectedASRProviderID));
    if (configuration.selectedOptimizationProviderID)
        object.insert(selectedOptimizationKey, rawValue(*configuration.selectedOptimizationProviderID));
    return object;
}

QByteArray CustomAIConfigurationCoding::encode(const CustomAIConfiguration& configuration)
{
    return JsonWriter::write(encodeObject(configuration), JsonWriter::Options { .escapeSlashes = true });
}

CustomAIConfiguration CustomAIConfigurationCoding::decode(const QByteArray& data, qsizetype maximumBytes)
{
    const JsonKeyedContainer object = JsonReader::read(data, maximumBytes).keyedContainer();
    CustomAIConfiguration configuration;
    // The number is stored unchecked, so a document with schemaVersion 3 decodes and is refused
    // only by isCatalogValid.
    configuration.schemaVersion = object.decodeInteger(schemaVersionKey);
    configuration.isEnabled = object.decodeBool(isEnabledKey);
    configuration.selectedASRProviderID.reset();
    configuration.selectedOptimizationProviderID.reset();

    // The members present decide the form, not schemaVersion. A document with only one of the maps
    // falls through to the older form and fails unless it also has "asr" and "optimization".
    if (isPresent(object, asrProfilesKey) && isPresent(object, optimizationProfilesKey)) {
        configuration.asrProfiles = decodeProfiles<CustomAIASRSelection>(
            object.decoder(asrProfilesKey), &customAIASRProviderIDFromRawValue);
        configuration.optimizationProfiles = decodeProfiles<CustomAIOptimizationSelection>(
            object.decoder(optimizationProfilesKey), &customAIOptimizationProviderIDFromRawValue);
        // The selected provider must be a known identifier, but whether it has a profile is not
        // looked at here.
        if (const auto selected = object.decoderIfPresent(selectedASRKey))
            configuration.selectedASRProviderID
                = decodeProvider(*selected, &customAIASRProviderIDFromRawValue);
        if (const auto selected = object.decoderIfPresent(selectedOptimizationKey))
            configuration.selectedOptimizationProviderID
                = decodeProvider(*selected, &customAIOptimizationProviderIDFromRawValue);
        return configuration;
    }

    // In this form both profiles are required, so a document without either one fails instead of
    // giving a half-filled configuration.
    const auto asr = decodeSelection<CustomAIASRSelection>(
        object.decoder(legacyASRKey), &customAIASRProviderIDFromRawValue);
    const auto optimization = decodeSelection<CustomAIOptimizationSelection>(
        object.decoder(legacyOptimizationKey), &customAIOptimizationProviderIDFromRawValue);
    // The older form has no map keys, so the key comes from the profile and the two agree from the
    // start. An "asr" profile for "volcengine" is filed under "volcengine" and becomes the
    // selected provider.
    configuration.asrProfiles.emplace(rawValue(asr.providerID), asr);
    configuration.optimizationProfiles.emplace(rawValue(optimization.providerID), optimization);
    configuration.selectedASRProviderID = asr.providerID;
    configuration.selectedOptimizationProviderID = optimization.providerID;
    return configuration;
}

} // namespace vantro
