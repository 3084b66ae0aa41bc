#pragma once

#include <QList>
#include <QString>

namespace vantro {

// How the sign-in screen reformats what is typed into its two fields. Counts are in
// user-perceived characters. Formatting a formatted text returns it unchanged.
class VantroLoginInputFormatter {
public:
    VantroLoginInputFormatter() = delete;

    // Only the numeric characters (any Unicode number); a leading "86" is dropped from 12 or
    // more of them (a country code typed in front); the first 11, grouped 3-4-4.
    static QString phone(const QString& text);
    // Only the numeric characters; the first 6, grouped 3-3.
    static QString credential(const QString& text);
    // Cuts the text into groups of the given lengths, in order, and joins them with one space;
    // text left after the last length is dropped; no group is empty.
    static QString grouped(const QString& text, const QList<int>& lengths);
};

} // namespace vantro
