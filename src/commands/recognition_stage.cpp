/*
 * Turns the picture of the question area into the question and its three options. RecognitionStage
 * has ReadQuestionArea read the picture, passing whether a cloud token is held, then re-encodes
 * the picture as JPEG in place and shows any engine notice. With 4 to 6 lines,
 * SplitQuestionAndOptions makes the leading lines the question and the last three the options. The
 * cleaned question goes to the shared state, the edit box after any negation advice, and the
 * browser, and each option gets a list row.
 */
#include "commands/recognition_stage.h"

#include "capture/reencode_image.h"
#include "commands/format_text.h"
#include "commands/question_cleanup.h"
#include "ocr/cloud_ocr.h"
#include "ocr/read_question_area.h"

namespace qa {

namespace {

// 未找到返回数组,请确认已将iphone投屏至pc
constexpr std::string_view kNoLines =
    "\xCE\xB4\xD5\xD2\xB5\xBD\xB7\xB5\xBB\xD8\xCA\xFD\xD7\xE9,\xC7\xEB\xC8\xB7\xC8\xCF\xD2\xD1\xBD"
    "\xABiphone\xCD\xB6\xC6\xC1\xD6\xC1pc";
constexpr std::string_view kLineBreak = "\r\n";
constexpr int kOptionCount = 3;

}  // namespace

bool SplitQuestionAndOptions(const TextArray& lines, Text& question, TextArray& options) {
  const std::size_t m = lines.size();
  // The range is checked first, so the default branch only ever sees 6 lines.
  if (m < 4 || m > 6) return false;
  switch (m) {
    case 4:
      question = FormatText(lines[0]);
      break;
    case 5:
      question = FormatText(lines[0]) + TrimText(FormatText(lines[1]));
      break;
    default:
      question =
          FormatText(lines[0]) + TrimText(FormatText(lines[1]) + TrimText(FormatText(lines[2])));
      break;
  }
  options.clear();
  for (std::size_t i = m - kOptionCount; i < m; ++i) options.push_back(FormatText(lines[i]));
  return true;
}

OcrReading RecognitionStage(ControlOperations& controls, ProcessState& state,
                            const Endpoints& endpoints, Bytes& image,
                            const RecognitionEngines& engines) {
  CloudOcr cloud(endpoints, state.accessToken);
  OcrReading reading =
      ReadQuestionArea({engines.choice, !state.accessToken.empty(), cloud, engines.local}, image);
  // The JPEG form replaces the bytes after they were read, so recognition worked on the original
  // picture.
  ReencodeImage(image, kImageJpeg, {}, &image);
  const TextArray& lines = reading.lines;

  if (!reading.notice.empty()) controls.ShowMessage(reading.notice, kMessageExclamation);
  if (lines.size() < 4) {
    // When a notice was shown and no engine answered, the notice stands alone; otherwise the
    // nothing-found message follows.
    if (reading.notice.empty() || !reading.failed) controls.ShowMessage(Text(kNoLines), kMessageOk);
    return reading;
  }
  Text question;
  TextArray options;
  if (!SplitQuestionAndOptions(lines, question, options)) return reading;  // 7 lines or more

  question = CleanQuestion(question);
  // Stored before anything is shown, because SearchCommand reads it back to start the scoring.
  state.SetQuestionText(question);
  if (const Text advice = NegationAdvice(question); !advice.empty()) controls.AppendText(advice);
  controls.AppendText(question + Text(kLineBreak));
  controls.SetAddress(endpoints.BrowserSearchUrl(question));
  for (const Text& option : options) {
    const int row = controls.InsertRow();
    controls.SetCellText(row, 0, option);
  }
  return reading;
}

}  // namespace qa
