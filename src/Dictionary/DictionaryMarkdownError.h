/*
 * Describes a failed read or write of the dictionary file by a code and one integer, the payload,
 * whose meaning depends on the code. Errors are made through the named factories, which pair a
 * code with its payload, and read through accessors that give 0 when the payload means something
 * else.
 */
#pragma once

#include "Support/CodedError.h"

#include <QtGlobal>

namespace vantro {

// Codes without a payload note are built with 0. A new code also needs a factory and a text in
// describe.
enum class DictionaryMarkdownErrorCode {
    unsupportedSchema, // payload: the declared version
    invalidEntry, // payload: index of the entry being written
    duplicateWrong, // payload: index of the entry being written
    oversizedFile,
    invalidUTF8,
    missingSchema,
    invalidStructure,
    tooManyEntries,
    encodingFailed,
};

// The closed error set of the dictionary file codec. Compared by code and payload.
class DictionaryMarkdownError
    : public CodedError<DictionaryMarkdownError, DictionaryMarkdownErrorCode, qint64> {
public:
    static DictionaryMarkdownError unsupportedSchema(qint64 version)
    {
        return { Code::unsupportedSchema, version };
    }
    // The index counts from 0 in the list given to encode.
    static DictionaryMarkdownError invalidEntry(qsizetype index) { return { Code::invalidEntry, index }; }
    static DictionaryMarkdownError duplicateWrong(qsizetype index) { return { Code::duplicateWrong, index }; }
    static DictionaryMarkdownError oversizedFile() { return { Code::oversizedFile, 0 }; }
    static DictionaryMarkdownError invalidUTF8() { return { Code::invalidUTF8, 0 }; }
    static DictionaryMarkdownError missingSchema() { return { Code::missingSchema, 0 }; }
    static DictionaryMarkdownError invalidStructure() { return { Code::invalidStructure, 0 }; }
    static DictionaryMarkdownError tooManyEntries() { return { Code::tooManyEntries, 0 }; }
    static DictionaryMarkdownError encodingFailed() { return { Code::encodingFailed, 0 }; }

    // The declared version of unsupportedSchema; 0 for every other code.
    qint64 schemaVersion() const noexcept { return code() == Code::unsupportedSchema ? detail() : 0; }
    // The entry index of invalidEntry and duplicateWrong; 0 for every other code.
    qsizetype index() const noexcept
    {
        // One stored number serves both accessors, so the code is tested first: for an unsupported
        // schema 2 this gives 0, not 2. As 0 is also the index of the first entry, callers must
        // check the code before they use the result.
        return code() == Code::invalidEntry || code() == Code::duplicateWrong
            ? static_cast<qsizetype>(detail())
            : 0;
    }

    static const char* describe(Code code) noexcept
    {
        // There is no default case, so compilers that warn about unhandled enumerators can point
        // at a new code without a text.
        switch (code) {
        case Code::unsupportedSchema:
            return "dictionary file declares an unsupported schema";
        case Code::invalidEntry:
            return "dictionary entry is not valid";
        case Code::duplicateWrong:
            return "dictionary entry repeats an earlier term";
        case Code::oversizedFile:
            return "dictionary file is too large";
        case Code::invalidUTF8:
            return "dictionary file is not UTF-8";
        case Code::missingSchema:
            return "dictionary file has no schema comment";
        case Code::invalidStructure:
            return "dictionary file has no table header";
        case Code::tooManyEntries:
            return "dictionary has too many entries";
        case Code::encodingFailed:
            return "dictionary text cannot be encoded";
        }
        return "dictionary file error";
    }

private:
    DictionaryMarkdownError(Code code, qint64 payload) noexcept
        : CodedError(code, payload)
    {
    }
};

} // namespace vantro
