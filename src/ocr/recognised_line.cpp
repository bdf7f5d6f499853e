#include "ocr/recognised_line.h"

#include <algorithm>
#include <vector>

#include "encoding/codepage.h"

namespace qa {

namespace {

bool IsChineseChar(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, CJK punctuation, kana, ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) ||  // compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x2018 && c <= 0x201F) ||  // curly quotes
         c == 0x00B7 || c == 0x2014 || c == 0x2026 || c == 0x2025;  // · — …
}

bool IsIdeograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool IsDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// What the recogniser reads for the middle dot of 达·芬奇.
bool IsMiddleDotLookAlike(char32_t c) {
  return c == U'.' || c == U'\'' || c == U'`' || c == U'-' || c == U'。' || c == 0x30FB ||
         c == 0x2022 || c == 0x2219 || c == 0x22C5 || c == 0x2027 || c == 0xFF0E;
}

bool IsSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000;
}

// ASCII punctuation that Chinese text writes full-width.
char32_t FullWidth(char32_t c) {
  switch (c) {
    case U'?':
    case U'!':
    case U',':
    case U':':
    case U';':
      return c + 0xFEE0;
    default:
      return c;
  }
}

std::string Encode(const std::u32string& text) {
  std::u16string utf16;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      utf16.push_back(static_cast<char16_t>(c));
    }
  }
  return Utf16ToUtf8(utf16);
}

bool IsAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The Chinese models take letters in Latin words for the digits that look
// like them: "Wor1d", "Exce1", "NaC1" for World, Excel, NaCl, and "CE0",
// "C02" for CEO, CO2. In a word (letters and digits) with a small letter, a
// 1 with no digit beside it is an l; in a word of capitals, a 0 after a
// capital is an O. Digits beside digits stay: iPhone 15, G20, H20.
void LettersForDigits(std::u32string& text) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && (IsAsciiLetter(text[end]) || IsDigit(text[end]))) ++end;
    if (end == start) {
      ++start;
      continue;
    }
    const auto first = text.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = text.begin() + static_cast<std::ptrdiff_t>(end);
    const bool small = std::any_of(first, last, [](char32_t c) { return c >= U'a' && c <= U'z'; });
    const bool capital =
        std::any_of(first, last, [](char32_t c) { return c >= U'A' && c <= U'Z'; });
    // A word of digits and q's, or of q's before a percent sign, is a
    // number: some brush faces draw 9 like q ("COVID-1q", "qq%").
    const bool digit = std::any_of(first, last, IsDigit);
    const bool percent = end < text.size() && (text[end] == U'%' || text[end] == U'％');
    if (std::all_of(first, last, [](char32_t c) { return IsDigit(c) || c == U'q'; }) &&
        (digit || percent)) {
      std::replace(first, last, U'q', U'9');
      start = end;
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      const bool digitBefore = i > start && IsDigit(text[i - 1]);
      const bool digitAfter = i + 1 < end && IsDigit(text[i + 1]);
      if (text[i] == U'1' && small && !digitBefore && !digitAfter) text[i] = U'l';
      if (text[i] == U'0' && capital && !small && i > start && text[i - 1] >= U'A' &&
          text[i - 1] <= U'Z') {
        text[i] = U'O';
      }
    }
    start = end;
  }
}

}  // namespace

std::string CleanRecognisedLine(std::string_view utf8, bool chinese, bool lettersForDigits) {
  std::u32string text = CodePointsOf(utf8);
  for (char32_t& c : text) {
    if (c == U'\n' || c == U'\r') c = U' ';
  }
  // Spaces next to Chinese or a number's point go; runs of other spaces
  // become one.
  std::u32string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsSpace(text[i])) {
      joined.push_back(text[i]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsSpace(text[end])) ++end;
    const bool atEdge = joined.empty() || end == text.size();
    const bool byChinese = !atEdge && (IsChineseChar(joined.back()) || IsChineseChar(text[end]));
    const bool inNumber = !atEdge && ((IsDigit(joined.back()) && text[end] == U'.') ||
                                      (joined.back() == U'.' && IsDigit(text[end])));
    // Nor before a mark that ends a clause: "NBA ?" is "NBA?".
    const bool beforeMark =
        !atEdge && std::u32string_view(U"?!,.;:").find(text[end]) != std::u32string_view::npos;
    if (!atEdge && !byChinese && !inNumber && !beforeMark) joined.push_back(U' ');
    i = end - 1;
  }
  if (lettersForDigits) LettersForDigits(joined);
  if (!chinese) return Encode(joined);

  // Stray strokes at the start of a line ("|", "]", "'") are the edge of
  // what was cut out, or a speck, not text.
  while (!joined.empty() &&
         std::u32string_view(U"|]'`").find(joined.front()) != std::u32string_view::npos) {
    joined.erase(joined.begin());
  }
  // Characters the recogniser gives for others that Chinese text writes:
  // the radical 丶 for the enumeration comma 、, the variant 眞 for 真.
  for (char32_t& c : joined) {
    if (c == U'丶') c = U'、';
    if (c == U'眞') c = U'真';
  }
  // A question's number: "12," or "12、" is "12." read badly.
  std::size_t digits = 0;
  while (digits < joined.size() && IsDigit(joined[digits])) ++digits;
  if (digits > 0 && digits <= 2 && digits + 1 < joined.size() &&
      std::u32string_view(U",，、．。").find(joined[digits]) != std::u32string_view::npos &&
      IsChineseChar(joined[digits + 1])) {
    joined[digits] = U'.';
  }

  // Degrees Celsius: the recognisers read ℃ as a degree sign and ℃, as °C
  // or as ℃ twice; and a zero before it, not after a letter, as O or o.
  for (std::size_t i = 0; i + 1 < joined.size();) {
    const bool degree = joined[i] == U'°' || joined[i] == U'℃';
    if (degree && (joined[i + 1] == U'℃' || (joined[i] == U'°' && joined[i + 1] == U'C'))) {
      joined[i] = U'℃';
      joined.erase(i + 1, 1);
    } else {
      ++i;
    }
  }
  for (std::size_t i = 0; i + 1 < joined.size(); ++i) {
    const bool afterLetter = i > 0 && IsAsciiLetter(joined[i - 1]);
    if ((joined[i] == U'O' || joined[i] == U'o') && joined[i + 1] == U'℃' && !afterLetter) {
      joined[i] = U'0';
    }
  }

  bool quoteOpen = false;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    char32_t& c = joined[i];
    const bool betweenDigits =
        i > 0 && IsDigit(joined[i - 1]) && i + 1 < joined.size() && IsDigit(joined[i + 1]);
    const bool afterIdeograph = i > 0 && IsIdeograph(joined[i - 1]);
    const bool betweenIdeographs =
        afterIdeograph && i + 1 < joined.size() && IsIdeograph(joined[i + 1]);
    // After a Chinese character, a dot, apostrophe or backquote that ends the
    // line or stands before Chinese punctuation is a middle dot too: 达· at
    // the end of a wrapped line.
    const bool asciiDot = c == U'.' || c == U'\'' || c == U'`';
    const bool beforeEndOrMark =
        i + 1 == joined.size() || (IsChineseChar(joined[i + 1]) && !IsIdeograph(joined[i + 1]));
    if (asciiDot && afterIdeograph && beforeEndOrMark) {
      c = U'·';
      continue;
    }
    // An opening mark while one is open is the closing one read the wrong
    // way: Chinese text does not nest double quotes.
    if (c == U'“' && quoteOpen) c = U'”';
    if (c == U'“') quoteOpen = true;
    if (c == U'”') quoteOpen = false;
    if (c == U'"') {
      c = quoteOpen ? U'”' : U'“';
      quoteOpen = !quoteOpen;
    } else if (betweenIdeographs && IsMiddleDotLookAlike(c)) {
      c = U'·';
    } else if (!betweenDigits) {
      c = FullWidth(c);
    }
  }
  return Encode(joined);
}

std::u32string CodePointsOf(std::string_view utf8) {
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  std::u32string out;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t next =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

bool HasChineseText(std::string_view utf8) {
  const std::u32string text = CodePointsOf(utf8);
  return std::any_of(text.begin(), text.end(), IsIdeograph);
}

}  // namespace qa
