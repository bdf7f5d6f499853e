/*
 * Draws a fixed quiz card with QPainter: a banner with the show's name, then the question lines
 * and option buttons stacked inside kQuestionArea, then a paler footer band. Everything is laid
 * out in card units and scaled as a whole.
 */
#include "quiz_card.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace qa::test {

namespace {

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kHeader(0xF4, 0x6A, 0x3C);
const QColor kText(0x22, 0x22, 0x22);
const QColor kOptionBorder(0xC8, 0xC8, 0xD2);

QFont CardFont(int pixels, bool bold) {
  QFont font(QStringLiteral("WenQuanYi Zen Hei"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  // Without antialiasing, each glyph pixel is either the pen colour or the background, with no
  // blended edges.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

}  // namespace

void EnsureOffscreenGuiApplication() {
  // These are static because QGuiApplication keeps referring to argc and argv for as long as it
  // exists.
  static int argc = 3;
  static char arg0[] = "quiz-cards", arg1[] = "-platform", arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  if (QGuiApplication::instance() == nullptr) new QGuiApplication(argc, argv);
}

QImage RenderQuizCard(const QuizCard& card, int scale) {
  QImage image(kCardWidth * scale, kCardHeight * scale, QImage::Format_RGB32);
  image.fill(kBackground);
  QPainter painter(&image);
  // After this, every coordinate below is in card units, so scale 2 doubles each rectangle and
  // font.
  painter.scale(scale, scale);

  // The show's banner above the question area.
  painter.fillRect(0, 0, kCardWidth, 86, kHeader);
  painter.setPen(Qt::white);
  painter.setFont(CardFont(20, true));
  painter.drawText(QRect(0, 20, kCardWidth, 40), Qt::AlignCenter, card.name);

  // Question lines, then the options as buttons, inside the question area.
  const int count = static_cast<int>(card.lines.size());
  // The lines share the area's height less 8 pixels of margin, at most 26 each: 5 lines give
  // min(26, 158 / 5 = 31) = 26, and 8 lines give 19 with a 14-pixel font.
  const int pitch = std::min(26, (kQuestionArea.height() - 8) / std::max(count, 1));
  int y = kQuestionArea.top() + 4;
  painter.setFont(CardFont(std::min(15, pitch - 5), false));
  for (int i = 0; i < count; ++i, y += pitch) {
    const bool option = i >= count - card.options;
    const QRect line(kQuestionArea.left() + 6, y, kQuestionArea.width() - 12, pitch - 2);
    if (option) {
      painter.setPen(kOptionBorder);
      // The rectangle is shrunk by one pixel so the outline stays inside the line's rectangle.
      painter.drawRect(line.adjusted(0, 0, -1, -1));
    }
    painter.setPen(kText);
    painter.drawText(line.adjusted(6, 0, -6, 0),
                     Qt::AlignVCenter | (option ? Qt::AlignHCenter : Qt::AlignLeft), card.lines[i]);
  }

  // The show's footer below it.
  painter.fillRect(0, kCardHeight - 60, kCardWidth, 60, kHeader.lighter(150));
  return image;
}

bool SaveQuizCard(const QuizCard& card, const QString& path, int scale) {
  return RenderQuizCard(card, scale).save(path, "PNG");
}

}  // namespace qa::test
