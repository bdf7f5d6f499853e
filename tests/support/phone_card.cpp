/*
 * Draws synthetic quiz cards at phone resolution and produces the text lines a reader of the card
 * is expected to return. PhoneCardMaker::Next builds a card deterministically from its xorshift
 * state and card set. RenderPhoneCard paints a card with a theme chosen from its flags.
 * PhoneCardLines wraps the numbered question with the same font and width the renderer uses, so
 * the expected lines break where the drawn ones do. ShownByReceiver scales a rendered card to a
 * given width.
 */
#include "phone_card.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <utility>

#include "quiz_words.h"

namespace qa::test {

namespace {

// Layout in phone pixels: question lines are 62 px bold text on an 88 px pitch from row 530,
// wrapped at 760 px; options are 110 px high rounded buttons 28 px apart.
constexpr int kQuestionPixels = 62;
constexpr int kQuestionLeft = 100;
constexpr int kQuestionWidth = 760;
constexpr int kQuestionTop = 530;
constexpr int kQuestionPitch = 88;
constexpr int kOptionPixels = 50;
constexpr int kOptionLeft = 100;
constexpr int kOptionWidth = 880;
constexpr int kOptionHeight = 110;
constexpr int kOptionGap = 28;

QFont CardFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

bool IsLatin(QChar c) {
  // Only ASCII letters, digits, '.' and '-' count, so a run such as 3.14 or A-10 is one
  // unbreakable piece, while every other character is a piece of its own.
  return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.' || c == u'-');
}

// The question split where it would pass the line's width; Latin words and
// numbers stay whole.
QStringList WrapQuestion(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size();) {
    // A piece is one character, or the whole Latin run that starts here; for example "第2023年"
    // gives the pieces 第, 2023 and 年.
    qsizetype end = i + 1;
    while (IsLatin(text[i]) && end < text.size() && IsLatin(text[end])) ++end;
    const QString piece = text.mid(i, end - i);
    // Closing punctuation never starts a line: it goes with the character before.
    const bool closing = QStringLiteral("？”》、·，。").contains(text[i]);
    // Breaks before the piece that would pass 760 px, unless the line is empty (an over-wide first
    // piece stays on it) or the piece is closing punctuation, which may overflow instead.
    if (!line.isEmpty() && !closing && metrics.horizontalAdvance(line + piece) > kQuestionWidth) {
      lines.push_back(line);
      line.clear();
    }
    line += piece;
    i = end;
  }
  if (!line.isEmpty()) lines.push_back(line);
  return lines;
}

// Whether the face draws every character of `text` with some ink: a font can
// hold a blank glyph for a character (WenQuanYi Micro Hei's ℃), which no
// reader can be asked to read.
bool DrawsAll(const QString& text, const QString& family) {
  const QFont font = CardFont(family, kOptionPixels, false);
  for (const QChar c : text) {
    if (c.isSpace()) continue;
    QPainterPath path;
    // An empty outline means the glyph has no ink, and one such character fails the whole text;
    // spaces are skipped because they never have ink.
    path.addText(0, 0, font, QString(c));
    if (path.isEmpty()) return false;
  }
  return true;
}

QString NumberedQuestion(const PhoneCard& card) {
  // A number of 0 means unnumbered; number 3 with question Q gives "3.Q".
  return card.number > 0 ? QString::number(card.number) + u'.' + card.question : card.question;
}

struct Theme {
  QColor background, text, banner, outline, tint;
};

Theme ThemeOf(const PhoneCard& card) {
  // A gradient card takes all its colours from buttonColour and ignores the dark flag.
  if (card.gradient) {
    return {card.buttonColour, QColor(0xFF, 0xFF, 0xFF), card.buttonColour.darker(160),
            QColor(0xFF, 0xFF, 0xFF), card.buttonColour.lighter(130)};
  }
  if (card.dark) {
    return {QColor(0x1B, 0x1C, 0x2A), QColor(0xF2, 0xF2, 0xF5), QColor(0x6A, 0x3C, 0xF4),
            QColor(0x8A, 0x8C, 0xA0), QColor(0x34, 0x36, 0x4E)};
  }
  return {QColor(0xFF, 0xFF, 0xFF), QColor(0x22, 0x22, 0x2A), QColor(0xF4, 0x6A, 0x3C),
          QColor(0xC8, 0xC8, 0xD2), QColor(0xEC, 0xF1, 0xFB)};
}

}  // namespace

QStringList PhoneCardLines(const PhoneCard& card) {
  QStringList lines =
      WrapQuestion(NumberedQuestion(card), CardFont(card.font, kQuestionPixels, true));
  lines += card.options;
  return lines;
}

QImage RenderPhoneCard(const PhoneCard& card) {
  const Theme theme = ThemeOf(card);
  QImage image(kPhoneWidth, kPhoneHeight, QImage::Format_RGB32);
  image.fill(theme.background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (card.gradient) {
    QLinearGradient gradient(0, 0, kPhoneWidth * 0.3, kPhoneHeight);
    gradient.setColorAt(0, card.buttonColour.lighter(115));
    gradient.setColorAt(1, card.buttonColour.darker(170));
    painter.fillRect(image.rect(), gradient);
  }

  // The show's banner, white on its colour, above the question frame.
  painter.fillRect(0, 140, kPhoneWidth, 260, theme.banner);
  painter.setPen(Qt::white);
  painter.setFont(CardFont(card.font, 64, true));
  // The banner shows 1 when the card is unnumbered.
  painter.drawText(QRect(0, 140, kPhoneWidth, 260), Qt::AlignCenter,
                   QStringLiteral("百万答题 第%1题").arg(card.number > 0 ? card.number : 1));

  if (card.headerBand) {
    // Its foot reaches just inside the question frame (phone row 481).
    painter.fillRect(0, 410, kPhoneWidth, 95, theme.banner.lighter(120));
    painter.setPen(Qt::white);
    painter.setFont(CardFont(card.font, 38, false));
    painter.drawText(QRect(kQuestionLeft, 414, kQuestionWidth, 50),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("倒计时 10 秒"));
  }

  const QFont questionFont = CardFont(card.font, kQuestionPixels, true);
  // Wrapped by the same function with the same font as PhoneCardLines, so the drawn lines equal
  // the expected ones.
  const QStringList question = WrapQuestion(NumberedQuestion(card), questionFont);
  painter.setFont(questionFont);
  painter.setPen(theme.text);
  int y = kQuestionTop;
  for (const QString& line : question) {
    // The rect is 100 px wider than the wrap width, so closing punctuation that is allowed past
    // 760 px is drawn without clipping.
    painter.drawText(QRect(kQuestionLeft, y, kQuestionWidth + 100, kQuestionPitch),
                     Qt::AlignLeft | Qt::AlignVCenter, line);
    y += kQuestionPitch;
  }

  // Options start 40 px below the last question line; for example a two-line question puts the
  // first button at 530 + 2*88 + 40 = 746.
  y += 40;
  painter.setFont(CardFont(card.font, kOptionPixels, card.boldOptions));
  for (const QString& option : card.options) {
    const QRectF button(kOptionLeft, y, kOptionWidth, kOptionHeight);
    QPainterPath path;
    path.addRoundedRect(button, kOptionHeight / 2.0, kOptionHeight / 2.0);
    QColor textColour = theme.text;
    switch (card.buttons) {
      case ButtonStyle::kFilled:
        // Filled buttons get white text, while outlined and tinted ones keep the theme's text
        // colour.
        painter.fillPath(path, card.buttonColour);
        textColour = Qt::white;
        break;
      case ButtonStyle::kOutlined:
        painter.setPen(QPen(theme.outline, 4));
        painter.drawPath(path);
        break;
      case ButtonStyle::kTinted:
        painter.fillPath(path, theme.tint);
        break;
    }
    painter.setPen(textColour);
    painter.drawText(button, Qt::AlignCenter, option);
    y += kOptionHeight + kOptionGap;
  }
  return image;
}

QImage ShownByReceiver(const QImage& phone, int width) {
  // Converted to RGB32, the format OcrStandIn stores its cards in, so the two compare pixel for
  // pixel.
  return phone.scaledToWidth(width, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

std::uint32_t PhoneCardMaker::Random(std::uint32_t below) {
  // xorshift32: the same cards for the same seed on every machine.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The result lies in [0, below); for example below 3 gives 0, 1 or 2.
  return below ? state_ % below : 0;
}

QString PhoneCardMaker::Pick(const QStringList& from) {
  return from[Random(static_cast<std::uint32_t>(from.size()))];
}

PhoneCard PhoneCardMaker::Next() {
  static const std::array<const char*, 4> kFonts = {"Noto Sans CJK SC", "Noto Serif CJK SC",
                                                    "AR PL UMing CN", "Noto Sans CJK SC"};
  static const std::array<const char*, 5> kSecondFonts = {"WenQuanYi Zen Hei",
                                                          "WenQuanYi Micro Hei", "AR PL UKai CN",
                                                          "LXGW WenKai", "AR PL SungtiL GB"};
  static const std::array<QColor, 5> kColours = {QColor(0xF4, 0x6A, 0x3C), QColor(0x2D, 0x7D, 0xF6),
                                                 QColor(0x1E, 0xA8, 0x5C), QColor(0x8E, 0x44, 0xD6),
                                                 QColor(0xE0, 0x3A, 0x6A)};
  // The order of Random calls below fixes the cards for a seed; reordering or adding a call
  // changes every card that follows.
  const bool second = set_ == CardSet::kSecond;
  PhoneCard card;
  // The second set picks its face first, and only text the face draws.
  if (second) card.font = QString::fromUtf8(kSecondFonts[Random(kSecondFonts.size())]);
  auto pick = [&](const QStringList& from) {
    // Redraws until a piece draws fully; for the first set the first draw is always taken.
    for (;;) {
      QString piece = Pick(from);
      if (!second || DrawsAll(piece, card.font)) return piece;
    }
  };
  // Random(23) gives 0 to 22, so the length runs from 8 to 30.
  const int length = 8 + static_cast<int>(Random(23));  // 8 to 30 characters with the "？"
  // The second set's questions hold a marked piece, first or last.
  const QString marked = second ? pick(QuizMarkedPieces()) : QString();
  const bool markedFirst = second && Random(2) == 1;
  QString question;
  // Room left for the plain part after the question mark and the marked piece, at least 2; for
  // example length 20 with a 5-character marked piece gives 14.
  const qsizetype plain = std::max<qsizetype>(length - 1 - marked.size(), 2);
  while (question.size() < plain) question += pick(QuizQuestionPieces());
  // Pieces are added whole and then cut, so the last piece may end mid-word.
  question.truncate(plain);
  // A piece cut short keeps its closing mark: a show never prints a quote or
  // a title left open (“一带 is “一带”).
  for (const auto& [open, close] : {std::pair{u'“', u'”'}, std::pair{u'《', u'》'}}) {
    // Only an unbalanced pair is repaired: a dangling opening mark at the end is dropped, and
    // otherwise a closing mark is appended, which makes the question one character longer than
    // plain.
    if (question.count(QChar(open)) <= question.count(QChar(close))) continue;
    if (question.endsWith(QChar(open))) {
      question.chop(1);
    } else {
      question += QChar(close);
    }
  }
  question = markedFirst ? marked + question : question + marked;
  card.question = question + QStringLiteral("？");
  // A duplicate option is drawn again until three distinct options exist.
  while (card.options.size() < 3) {
    const QString option =
        second && Random(3) == 0 ? pick(QuizMarkedOptions()) : pick(QuizOptions());
    if (!card.options.contains(option)) card.options.push_back(option);
  }
  // One face appears twice in the first set's list, so it comes up for half of those cards.
  if (!second) card.font = QString::fromUtf8(kFonts[Random(kFonts.size())]);
  card.dark = Random(2) == 1;
  card.buttons = static_cast<ButtonStyle>(Random(3));
  card.buttonColour = kColours[Random(kColours.size())];
  // Half the cards are unnumbered (0), and the rest get a number from 1 to 12.
  card.number = Random(2) ? 1 + static_cast<int>(Random(12)) : 0;
  if (second) {
    card.gradient = Random(3) == 0;
    // Gradient cards always use outlined buttons, whatever style was drawn above.
    if (card.gradient) card.buttons = ButtonStyle::kOutlined;
    card.headerBand = Random(2) == 1;
    // Options are bold only in the one face this comparison names, so the option weight follows
    // the font.
    card.boldOptions = card.font == QStringLiteral("WenQuanYi Zen Hei");
  }
  return card;
}

}  // namespace qa::test
