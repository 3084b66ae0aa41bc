/*
 * Gives each error kind a fixed English text that names the problem but not the index or version
 * involved. The texts are string literals, so nothing is allocated and the call can be noexcept.
 */
#include "Dictionary/DictionaryMarkdownError.h"

namespace vantro {

const char* DictionaryMarkdownError::what() const noexcept
{
    switch (m_kind) {
    case Kind::unsupportedSchema:
        return "dictionary file declares an unsupported schema";
    case Kind::invalidEntry:
        return "dictionary entry is not valid";
    case Kind::duplicateWrong:
        return "dictionary entry repeats an earlier term";
    case Kind::oversizedFile:
        return "dictionary file is too large";
    case Kind::invalidUTF8:
        return "dictionary file is not UTF-8";
    case Kind::missingSchema:
        return "dictionary file has no schema comment";
    case Kind::invalidStructure:
        return "dictionary file has no table header";
    case Kind::tooManyEntries:
        return "dictionary has too many entries";
    case Kind::encodingFailed:
        return "dictionary text cannot be encoded";
    }
    // Reached only for a value that matches no case.
    return "dictionary file error";
}

} // namespace vantro
