/*
 * Takes an archive through a fixed series of checks and hands back the directory it was unpacked
 * into. Until that directory exists, prepare can simply return or throw; from then on each refusal
 * or cancellation must discard it first. On success the directory is left in place for the caller.
 */
#include "Updates/SoftwareUpdateStaging.h"

#include "Support/CancellationError.h"
#include "Updates/SoftwareUpdateArchive.h"
#include "Updates/SoftwareUpdateInstaller.h"
#include "Updates/SoftwareUpdateSignature.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace vantro {
namespace {

// The whole archive is the signed message; it is read from the file, mapped.
bool verified(const SoftwareUpdateStaging::Request& request)
{
    QFile file(request.archivePath);
    // The size must match exactly because archiveBytes is also the length mapped and verified
    // below.
    if (request.archiveBytes <= 0 || !file.open(QIODevice::ReadOnly) || file.size() != request.archiveBytes)
        return false;
    uchar* mapped = file.map(0, request.archiveBytes);
    if (!mapped)
        return false;
    // fromRawData does not copy, so the mapping has to last until verify has returned.
    const bool valid = SoftwareUpdateSignature::verify(
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), request.archiveBytes),
        request.signature, request.publicKey);
    file.unmap(mapped);
    return valid;
}

// The release's build number file in an unpacked tree (a regular file, not a link).
std::optional<std::int64_t> releaseBuildOf(const QString& tree)
{
    const QFileInfo info(tree + u'/' + SoftwareUpdateInstaller::releaseBuildPath);
    QFile file(info.filePath());
    // isFile follows links, so a link to a regular file would pass without the separate isSymLink
    // test.
    if (info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most 64 bytes, however large the file in the tree is.
    return SoftwareUpdateInstaller::parseReleaseBuild(file.read(64));
}

} // namespace

std::expected<QString, SoftwareUpdateErrorCode> SoftwareUpdateStaging::prepare(
    const Request& request, SoftwareUpdateInstaller& installer, std::stop_token token)
{
    // Only an empty signature counts as missing; one of the wrong length fails in verify and is
    // reported as invalid.
    if (request.signature.isEmpty())
        return std::unexpected(SoftwareUpdateErrorCode::signatureMissing);
    if (!verified(request))
        return std::unexpected(SoftwareUpdateErrorCode::signatureInvalid);
    // Verification does not watch the token, so a stop made meanwhile is noticed here, before a
    // directory is created.
    if (token.stop_requested())
        throw CancellationError();

    const std::optional<QString> staging = installer.makeStagingDirectory();
    if (!staging)
        return std::unexpected(SoftwareUpdateErrorCode::installLocationNotWritable);
    const auto refuse = [&](SoftwareUpdateErrorCode code) {
        installer.discard(*staging);
        return std::unexpected(code);
    };
    switch (SoftwareUpdateArchive::unpack(
        request.archivePath, *staging, SoftwareUpdateArchive::unpackLimit(request.archiveBytes), token)) {
    case SoftwareUpdateArchive::Outcome::unpacked:
        break;
    case SoftwareUpdateArchive::Outcome::cancelled:
        installer.discard(*staging);
        throw CancellationError();
    case SoftwareUpdateArchive::Outcome::refused:
    case SoftwareUpdateArchive::Outcome::unreadable:
        return refuse(SoftwareUpdateErrorCode::unpackRefused);
    }
    const QFileInfo binary(*staging + u'/' + QLatin1String(executablePath));
    if (!binary.isFile() || binary.isSymLink() || !binary.isExecutable())
        return refuse(SoftwareUpdateErrorCode::unpackRefused);
    const std::optional<std::int64_t> released = releaseBuildOf(*staging);
    // With build 110 running and 120 offered, a tree that says 105 fails the match with the offer.
    // If both the offer and the tree say 110, the last test refuses it, since the release must be
    // newer than the running build.
    if (!released || *released != request.offeredBuild || *released <= request.runningBuild)
        return refuse(SoftwareUpdateErrorCode::releaseBuildRefused);
    return *staging;
}

} // namespace vantro
