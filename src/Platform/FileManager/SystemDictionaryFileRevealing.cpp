/*
 * Creates a new SystemDictionaryFileRevealer on each call and hands it out through its interface
 * with shared ownership.
 */
#include "Platform/FileManager/SystemDictionaryFileRevealing.h"

#include "Platform/FileManager/SystemDictionaryFileRevealer.h"

namespace vantro {

std::shared_ptr<DictionaryFileRevealing> makeSystemDictionaryFileRevealer()
{
    return std::make_shared<SystemDictionaryFileRevealer>();
}

} // namespace vantro
