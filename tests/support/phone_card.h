// Quiz cards as a phone draws them at its own resolution (1080 x 1920):
// a banner, the question in one to three lines and three option buttons, in
// a light or a dark theme, antialiased in a chosen font. The accuracy
// benchmark and the local engine's tests read them.
//
// Shown in 图片框1 (248 x 392) such a picture is scaled to 220 x 392, and the
// question frame (8, 98, 224 x 166) covers the question and the buttons.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qa::test {

inline constexpr int kPhoneWidth = 1080;
inline constexpr int kPhoneHeight = 1920;

enum class ButtonStyle {
  kFilled,    // the button's colour, white text
  kOutlined,  // a thin outline, text in the theme's colour
  kTinted,    // a pale (light theme) or deep (dark theme) fill, text in the theme's colour
};

struct PhoneCard {
  QString question;  // wrapped into lines by RenderPhoneCard
  QStringList options;
  QString font = QStringLiteral("Noto Sans CJK SC");
  bool dark = false;
  ButtonStyle buttons = ButtonStyle::kFilled;
  QColor buttonColour = QColor(0xF4, 0x6A, 0x3C);
  int number = 0;  // shown before the question as "n." when above 0
  // A coloured gradient behind everything, from `buttonColour` at the top to
  // a deeper colour at the foot, white text and white outlines (replaces the
  // theme's background).
  bool gradient = false;
  // A band of the banner's colour right above the question, with the time
  // left in it, its lower edge just inside the question frame.
  bool headerBand = false;
  // The options in bold too (a font without a bold face is thickened).
  bool boldOptions = false;
};

// The question's lines as drawn (the number included), then the options:
// what a reader of the card should give.
QStringList PhoneCardLines(const PhoneCard& card);

// Needs a QGuiApplication (fonts).
QImage RenderPhoneCard(const PhoneCard& card);

// The card as a receiver window `width` pixels wide shows it (smoothly
// scaled), as a 32-bit BMP.
QImage ShownByReceiver(const QImage& phone, int width);

// Which cards a PhoneCardMaker makes.
enum class CardSet {
  // Noto Sans CJK SC, Noto Serif CJK SC and AR PL UMing; light and dark
  // themes; filled, outlined and tinted buttons.
  kFirst,
  // Faces the first set never draws with (WenQuanYi Zen Hei, thickened as
  // bold throughout, WenQuanYi Micro Hei, AR PL UKai, LXGW WenKai, AR PL
  // SungtiL GB); the first set's themes, outlined buttons on a coloured
  // gradient and a header band above the question; every question holds a
  // piece with ℃, ·, 《》, “”, a Latin word or a number.
  kSecond,
};

// A seeded source of varied cards: questions of 8 to 30 characters strung
// from the pieces of quiz_words.h (Chinese words and names, years and
// numbers, Latin and mixed words and Chinese punctuation), three of its
// options (1 to 12 characters), fonts, themes and button styles in turn.
class PhoneCardMaker {
 public:
  explicit PhoneCardMaker(std::uint32_t seed, CardSet set = CardSet::kFirst)
      : state_(seed ? seed : 1), set_(set) {}
  PhoneCard Next();

 private:
  std::uint32_t Random(std::uint32_t below);
  QString Pick(const QStringList& from);
  std::uint32_t state_;
  CardSet set_;
};

}  // namespace qa::test
