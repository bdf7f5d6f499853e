// A fake mirror receiver beside the main window showing a quiz card, for
// scenarios whose OCR stand-in answers whatever the picture: each search then
// copies a window the size of the picture box instead of the whole screen,
// which keeps runs under the sanitizers quick.
#pragma once

#include <QString>
#include <memory>

#include "fake_mirror_process.h"
#include "quiz_card.h"

namespace qa::test {

// Shows the card picture at `pngPath` in a fake mirror receiver right of the
// main window, exactly the size of the picture box; null when it did not
// start.
inline std::unique_ptr<FakeMirrorProcess> StartPictureMirror(const QString& pngPath) {
  FakeMirrorProcess::Options options;
  options.image = pngPath.toStdString();
  options.x = 700;
  options.y = 50;
  options.width = kCardWidth;
  options.height = kCardHeight;
  auto mirror = std::make_unique<FakeMirrorProcess>(options);
  if (!mirror->Ready()) return nullptr;
  return mirror;
}

// Writes the card to `pngPath` (the first call makes an offscreen
// QGuiApplication for the fonts) and shows it; null when either fails.
inline std::unique_ptr<FakeMirrorProcess> StartCardMirror(const QuizCard& card,
                                                          const QString& pngPath) {
  EnsureOffscreenGuiApplication();
  if (!SaveQuizCard(card, pngPath)) return nullptr;
  return StartPictureMirror(pngPath);
}

}  // namespace qa::test
