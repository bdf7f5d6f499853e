// The text a line recogniser gives, made to look like a line of the cloud
// service's reply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qa {

// `utf8` is the recogniser's text of one line. Line breaks and surrounding
// spaces go; a space next to a Chinese character or Chinese punctuation
// (the recogniser puts one between every pair) goes too, and so does one
// beside the point of a number ("2 .5"), while a space between two Latin
// words or numbers stays. Digits read in Latin words where letters stand are
// made letters again: "Wor1d" is World, "CE0" is CEO (unless
// `lettersForDigits` is false).
//
// With `chinese` (the text around the line is Chinese), the marks the
// recogniser gives in their ASCII look-alikes are written as Chinese text
// writes them: ? ! , ; : full-width (not between two digits, as in 1,000),
// a straight double quote as an opening or closing curly one, and a dot,
// apostrophe or backquote between two Chinese characters as the middle dot
// of foreign names (达·芬奇); a question's number read with a comma, an
// enumeration comma or a full stop after it ("12，", "3、") gets its dot; a
// degree sign before ℃ or C ("37°℃", "37°C") makes one ℃, and an O before
// ℃ is a zero; the radical 丶 is the enumeration comma 、 and the variant 眞
// is 真; a stray "|", "]", "'" or "`" at the start goes.
std::string CleanRecognisedLine(std::string_view utf8, bool chinese, bool lettersForDigits = true);

// The code points of a UTF-8 text.
std::u32string CodePointsOf(std::string_view utf8);

// How many characters must be inserted, dropped or replaced to make one text
// the other (Levenshtein distance over code points).
std::size_t EditDistance(const std::u32string& a, const std::u32string& b);

// Whether the text holds a Chinese character.
bool HasChineseText(std::string_view utf8);

}  // namespace qa
