/*
 * Maps each kind of file access failure to a fixed English text that contains neither the path nor
 * the system's error.
 */
#include "Dictionary/DictionaryStoreError.h"

namespace vantro {

const char* DictionaryStoreError::what() const noexcept
{
    switch (m_kind) {
    case Kind::readFailed:
        return "dictionary file could not be read";
    case Kind::directoryCreationFailed:
        return "dictionary directory could not be created";
    case Kind::writeFailed:
        return "dictionary file could not be written";
    }
    return "dictionary store error";
}

} // namespace vantro
