#pragma once

#include "Platform/FileManager/DictionaryFileRevealing.h"

#include <memory>

namespace vantro {

// The desktop's file manager on the session bus, else the folder's default handler.
std::shared_ptr<DictionaryFileRevealing> makeSystemDictionaryFileRevealer();

} // namespace vantro
