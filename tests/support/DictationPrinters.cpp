/*
 * Prints dictation values by their debug names, so that a failed expectation reads as words rather
 * than raw bytes. States and effects that carry data add it in parentheses, with text in quotes.
 */
#include "support/DictationPrinters.h"

namespace vantro {

void PrintTo(const DictationState& state, std::ostream* os)
{
    using Kind = DictationState::Kind;
    *os << debugName(state.kind());
    // The kind decides which accessor is read: a listening state with partial text "hel" ends in
    // ("hel"), while a failed one ends in its failure's name.
    switch (state.kind()) {
    case Kind::unavailable:
        *os << "(" << debugName(state.availability()) << ")";
        break;
    case Kind::listening:
    case Kind::finalizing:
        *os << "(\"" << state.snapshot().partialText.toStdString() << "\")";
        break;
    case Kind::inserting:
    case Kind::resultFallback:
        *os << "(\"" << state.text().toStdString() << "\")";
        break;
    case Kind::failed:
        *os << "(" << debugName(state.failure()) << ")";
        break;
    // The remaining kinds print as the bare name.
    default:
        break;
    }
}

void PrintTo(const DictationEffect& effect, std::ostream* os)
{
    *os << debugName(effect.kind());
    // The text is read for these two kinds alone; other effects print just their name.
    if (effect.kind() == DictationEffect::Kind::prepareFinal || effect.kind() == DictationEffect::Kind::insert)
        *os << "(\"" << effect.text().toStdString() << "\")";
}

void PrintTo(DictationFailure failure, std::ostream* os)
{
    *os << debugName(failure);
}

void PrintTo(DictationAvailability availability, std::ostream* os)
{
    *os << debugName(availability);
}

} // namespace vantro
