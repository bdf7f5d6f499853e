// The neural backend of the line recogniser: PaddleOCR's PP-OCRv4 Chinese
// recogniser on ONNX Runtime. One session, created once on the thread that
// starts it and used only there; each row is given to the model as it was
// trained (the colour cut, 48 pixels high) and its best path read. A row the
// model is unsure of is settled by a second opinion (another recogniser's
// reading) or else read again cut out otherwise.
//
// The runtime, the model and its dictionary lie in one folder of the
// program's own: the package's (lib/quizassist beside the program's bin
// folder: /usr/lib/quizassist) or the one scripts/install-deps fills
// (/usr/local/lib/quizassist).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/line_recogniser.h"
#include "ocr/prepare_line_images.h"

namespace qa {

inline constexpr std::string_view kOnnxRuntimeFile = "libonnxruntime.so.1";
inline constexpr std::string_view kRecogniserModelFile = "ch_PP-OCRv4_rec_infer.onnx";
inline constexpr std::string_view kRecogniserDictionaryFile = "ppocr_keys_v1.txt";

// How a row is given to the model: cut out with these margins, scaled to
// the model's height and its width stretched by `stretch`.
struct RowPlacement {
  RowCut cut;
  double stretch = 1.0;
};

// The rows the model is unsure of are read again in these ways, in turn:
// wider at the sides, taller, and stretched.
inline const std::vector<RowPlacement> kOtherPlacements = {
    {{.above = 0.25, .below = 0.25, .left = 0.5, .right = 0.5}, 1.0},
    {{.above = 0.4, .below = 0.4, .left = 0.25, .right = 0.25}, 1.0},
    {{}, 1.25},
};

struct NeuralOptions {
  // ONNX Runtime's threads for one row (or batch).
  int threads = 1;
  // The rows of a card run as one batch (padded to the widest); off: one by one.
  bool batch = false;
  // Narrower rows are padded to this width, as in training (a row of
  // 6.7 : 1 at the model's height of 48).
  int minWidth = 320;
  // A row whose reading the model is unsure of (a step where a rival that
  // would change the text came within this margin, CtcReading::Sureness) is
  // read by the second opinion (SetSecondOpinion), which settles the steps
  // the model was unsure of (SettledBy). A row it does not settle is read
  // again placed in the `otherPlacements`, in turn, until one is sure; the
  // surest reading is kept and offered the opinion once more. 0: each row
  // is read once.
  float doubtMargin = 0.5f;
  // At most this many rows of a card, the least sure first, are read so.
  std::size_t doubtfulRows = 2;
  std::vector<RowPlacement> otherPlacements = kOtherPlacements;
  // Mend each reading by the marks the row's image shows (MendedByMarks).
  bool mendByMarks = true;
};

class NeuralRecogniser : public LineRecogniser {
 public:
  // Whether this program was built with ONNX Runtime's headers.
  static bool Built();
  // The folders the files are looked for in, best first.
  static std::vector<std::string> Folders();
  // The first of them holding any of the three files, empty for none: the
  // recogniser is not installed.
  static std::string InstalledFolder();
  // What the player runs to put the files of `folder` right (UTF-8): the
  // package's reinstall for the package's folder, else scripts/install-deps.
  static std::string RepairAdvice(const std::string& folder);

  explicit NeuralRecogniser(NeuralOptions options = {});
  ~NeuralRecogniser() override;
  NeuralRecogniser(const NeuralRecogniser&) = delete;
  NeuralRecogniser& operator=(const NeuralRecogniser&) = delete;

  // Loads the runtime, the model and the dictionary from `folder` and checks
  // that they fit each other (the model gives one class per dictionary
  // entry, plus the blank and the space); false, with `error` (UTF-8, for
  // the player, naming the file at fault), when any is missing, damaged or
  // does not fit.
  bool Start(const std::string& folder, std::string& error);

  // Another recogniser, asked about the rows the model is unsure of; its
  // reading only chooses among the classes the model hesitated between.
  // None: those rows are only read again placed otherwise.
  void SetSecondOpinion(std::unique_ptr<LineRecogniser> second);

  std::vector<std::string> ReadRows(const std::vector<TextRow>& rows) override;

 private:
  struct Session;
  const NeuralOptions options_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<LineRecogniser> second_;
};

}  // namespace qa
