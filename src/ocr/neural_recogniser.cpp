#include "ocr/neural_recogniser.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "ocr/ctc_decode.h"
#include "ocr/recognised_line.h"

#if QA_HAVE_ONNXRUNTIME
#include "ocr/onnx_runtime.h"
#endif

namespace qa {

namespace {

// The model's input: 3 x 48 x width, values (v / 255 - 0.5) / 0.5 in the
// order blue, green, red, as it was trained.
constexpr int kInputHeight = 48;

std::string InFolder(const std::string& folder, std::string_view file) {
  return (std::filesystem::path(folder) / file).string();
}

// The package's folder: lib/quizassist beside the bin folder the program
// runs from (/usr/bin/quizassist: /usr/lib/quizassist); empty for a program
// that does not run from a bin folder (a build folder, a test).
std::string PackageFolder() {
  std::error_code error;
  const std::filesystem::path bin =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (error || bin.filename() != "bin") return {};
  return (bin.parent_path() / "lib" / "quizassist").string();
}

}  // namespace

std::vector<std::string> NeuralRecogniser::Folders() {
  std::vector<std::string> folders;
  for (const std::string& folder : {PackageFolder(), std::string(QA_BUILD_NEURAL_FOLDER)}) {
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  return folders;
}

std::string NeuralRecogniser::InstalledFolder() {
  for (const std::string& folder : Folders()) {
    for (std::string_view file :
         {kOnnxRuntimeFile, kRecogniserModelFile, kRecogniserDictionaryFile}) {
      std::error_code ignored;
      if (std::filesystem::exists(InFolder(folder, file), ignored)) return folder;
    }
  }
  return {};
}

std::string NeuralRecogniser::RepairAdvice(const std::string& folder) {
  const bool packaged =
      !folder.empty() && folder == PackageFolder() && folder != QA_BUILD_NEURAL_FOLDER;
  return packaged ? "请重新安装本程序：sudo apt-get install --reinstall quizassist"
                  : "请在源码目录运行 scripts/install-deps";
}

#if QA_HAVE_ONNXRUNTIME

namespace {

// A row's text as the program shows it, cleaned up as Chinese text (the
// readings' doubts and the second opinion compare these).
std::string Shown(const std::string& text) {
  return CleanRecognisedLine(text, true);
}

// A row scaled to the model's height (32 bits per pixel), its width in
// proportion, stretched by `stretch`; null for a row without pixels.
PixPtr AtInputHeight(PIX* colour, double stretch) {
  if (!colour || pixGetHeight(colour) <= 0) return {};
  const double width = stretch * pixGetWidth(colour) * kInputHeight / pixGetHeight(colour);
  return PixPtr(
      pixScaleToSize(colour, std::max(1, static_cast<int>(std::ceil(width))), kInputHeight));
}

}  // namespace

struct NeuralRecogniser::Session {
  Ort::Session session{nullptr};
  Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  std::string inputName, outputName;
  std::vector<std::string> dictionary;
  std::size_t classes = 0;

  // Runs the model on rows already scaled to the input height (32 bits per
  // pixel), padded to the widest; the best path of each.
  std::vector<CtcReading> Run(const std::vector<PIX*>& rows, int minWidth) {
    int width = std::max(minWidth, 8);
    for (PIX* row : rows) width = std::max(width, row ? static_cast<int>(pixGetWidth(row)) : 0);
    const std::size_t plane = static_cast<std::size_t>(kInputHeight) * width;
    std::vector<float> input(rows.size() * 3 * plane, 0.0f);
    for (std::size_t n = 0; n < rows.size(); ++n) {
      PIX* row = rows[n];
      if (!row) continue;
      const int w = pixGetWidth(row), h = std::min<int>(pixGetHeight(row), kInputHeight);
      const int wpl = pixGetWpl(row);
      const l_uint32* data = pixGetData(row);
      float* blue = input.data() + n * 3 * plane;
      float* green = blue + plane;
      float* red = green + plane;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const l_uint32 word = data[y * wpl + x];
          const std::size_t at = static_cast<std::size_t>(y) * width + x;
          red[at] = static_cast<float>((word >> L_RED_SHIFT) & 0xFF) / 127.5f - 1.0f;
          green[at] = static_cast<float>((word >> L_GREEN_SHIFT) & 0xFF) / 127.5f - 1.0f;
          blue[at] = static_cast<float>((word >> L_BLUE_SHIFT) & 0xFF) / 127.5f - 1.0f;
        }
      }
    }
    const std::int64_t shape[] = {static_cast<std::int64_t>(rows.size()), 3, kInputHeight, width};
    Ort::Value tensor =
        Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape, 4);
    const char* inputNames[] = {inputName.c_str()};
    const char* outputNames[] = {outputName.c_str()};
    std::vector<Ort::Value> outputs =
        session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, outputNames, 1);
    const std::vector<std::int64_t> out = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    std::vector<CtcReading> readings(rows.size());
    if (out.size() != 3 || out[0] != static_cast<std::int64_t>(rows.size()) || out[1] < 0 ||
        out[2] <= 0) {
      return readings;
    }
    classes = static_cast<std::size_t>(out[2]);
    const std::size_t steps = static_cast<std::size_t>(out[1]);
    const float* scores = outputs[0].GetTensorData<float>();
    for (std::size_t n = 0; n < rows.size(); ++n) {
      readings[n] = DecodeBestPath({scores + n * steps * classes, steps * classes}, steps, classes,
                                   dictionary);
    }
    return readings;
  }

  // How sure the model was of a reading as the program shows it.
  float Sureness(const CtcReading& reading) const { return reading.Sureness(dictionary, Shown); }

  // Rows cut out in colour, scaled to the model's height and stretched by
  // `stretch`, run as one batch.
  std::vector<CtcReading> Read(const std::vector<PIX*>& cuts, double stretch, int minWidth) {
    std::vector<PixPtr> scaled;
    std::vector<PIX*> inputs;
    for (PIX* cut : cuts) {
      scaled.push_back(AtInputHeight(cut, stretch));
      inputs.push_back(scaled.back().get());
    }
    return Run(inputs, minWidth);
  }

  // One row cut out again and placed as `placement` says; none where it
  // cannot be cut or the model cannot take it.
  std::optional<CtcReading> ReadPlaced(const TextRow& row, const RowPlacement& placement,
                                       int minWidth) {
    const PixPtr cut = CutRow(row, placement.cut);
    if (!cut) return std::nullopt;
    try {
      return Read({cut.get()}, placement.stretch, minWidth)[0];
    } catch (const Ort::Exception&) {
      return std::nullopt;
    }
  }

  // The rows the model is unsure of are read by the second opinion, which
  // settles what the model hesitated over where it agrees. A row it does
  // not settle is read again placed otherwise: the reading the model is
  // surest of is kept, and offered the opinion once more. At most
  // `doubtfulRows` of them, the least sure first: a blurred picture, where
  // most rows are doubtful, costs no more than a few rows.
  void SettleDoubtfulRows(const std::vector<TextRow>& rows, std::vector<CtcReading>& readings,
                          const NeuralOptions& options, LineRecogniser* second) {
    std::vector<std::pair<float, std::size_t>> doubtful;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const float sureness = Sureness(readings[i]);
      if (sureness < options.doubtMargin) doubtful.emplace_back(sureness, i);
    }
    std::sort(doubtful.begin(), doubtful.end());
    if (doubtful.size() > options.doubtfulRows) doubtful.resize(options.doubtfulRows);
    std::vector<std::size_t> unsure;
    for (const auto& row : doubtful) unsure.push_back(row.second);
    std::sort(unsure.begin(), unsure.end());
    std::vector<std::string> opinions(unsure.size());
    if (second && !unsure.empty()) {
      std::vector<TextRow> unsureRows;
      for (const std::size_t i : unsure) unsureRows.push_back(SharedCopy(rows[i]));
      opinions = second->ReadRows(unsureRows);
      opinions.resize(unsure.size());
    }
    auto settle = [&](const CtcReading& reading, const std::string& opinion) {
      return opinion.empty() ? reading
                             : SettledBy(reading, opinion, options.doubtMargin, dictionary, Shown);
    };
    for (std::size_t k = 0; k < unsure.size(); ++k) {
      CtcReading& reading = readings[unsure[k]];
      const std::string before = reading.text;
      reading = settle(reading, opinions[k]);
      if (reading.text != before) continue;
      float sureness = Sureness(reading);
      for (const RowPlacement& placement : options.otherPlacements) {
        if (sureness >= options.doubtMargin) break;
        std::optional<CtcReading> again = ReadPlaced(rows[unsure[k]], placement, options.minWidth);
        if (!again) continue;
        if (const float againSureness = Sureness(*again); againSureness > sureness) {
          reading = std::move(*again);
          sureness = againSureness;
        }
      }
      reading = settle(reading, opinions[k]);
    }
  }
};

bool NeuralRecogniser::Built() {
  return true;
}

NeuralRecogniser::NeuralRecogniser(NeuralOptions options) : options_(options) {}
NeuralRecogniser::~NeuralRecogniser() = default;

bool NeuralRecogniser::Start(const std::string& folder, std::string& error) {
  Ort::Env* env = LoadOnnxRuntime(InFolder(folder, kOnnxRuntimeFile), error);
  if (!env) return false;
  const std::string model = InFolder(folder, kRecogniserModelFile);
  const std::string dictionaryFile = InFolder(folder, kRecogniserDictionaryFile);
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(model, ignored)) {
    error = "找不到 " + model;
    return false;
  }
  auto session = std::make_unique<Session>();
  if (!ReadRecogniserDictionary(dictionaryFile, session->dictionary)) {
    error = "找不到 " + dictionaryFile;
    return false;
  }
  try {
    Ort::SessionOptions settings;
    settings.SetIntraOpNumThreads(options_.threads);
    settings.SetInterOpNumThreads(1);
    settings.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    session->session = Ort::Session(*env, model.c_str(), settings);
    Ort::AllocatorWithDefaultOptions allocator;
    if (session->session.GetInputCount() != 1 || session->session.GetOutputCount() != 1) {
      error = model + " 不是文字行识别模型";
      return false;
    }
    session->inputName = session->session.GetInputNameAllocated(0, allocator).get();
    session->outputName = session->session.GetOutputNameAllocated(0, allocator).get();
    // One empty row: it checks that the model runs, and gives its classes.
    session->Run({nullptr}, options_.minWidth);
  } catch (const Ort::Exception& e) {
    // The runtime's own words, on the one line the player is shown.
    std::string why = e.what();
    why = why.substr(0, why.find_first_of("\r\n"));
    error = model + " 无法加载（" + why + "）";
    return false;
  }
  if (session->classes != session->dictionary.size() + 2) {
    error = dictionaryFile + " 与 " + model + " 不符（" +
            std::to_string(session->dictionary.size()) + " 个字，模型有 " +
            std::to_string(session->classes) + " 类）";
    return false;
  }
  session_ = std::move(session);
  return true;
}

void NeuralRecogniser::SetSecondOpinion(std::unique_ptr<LineRecogniser> second) {
  second_ = std::move(second);
}

std::vector<std::string> NeuralRecogniser::ReadRows(const std::vector<TextRow>& rows) {
  std::vector<std::string> texts(rows.size());
  if (!session_ || rows.empty()) return texts;
  std::vector<CtcReading> readings(rows.size());
  try {
    if (options_.batch) {
      std::vector<PIX*> cuts;
      for (const TextRow& row : rows) cuts.push_back(row.colour.get());
      readings = session_->Read(cuts, 1.0, options_.minWidth);
    } else {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        readings[i] = session_->Read({rows[i].colour.get()}, 1.0, options_.minWidth)[0];
      }
    }
  } catch (const Ort::Exception&) {
    // A row the model cannot take is read as nothing.
    return texts;
  }
  session_->SettleDoubtfulRows(rows, readings, options_, second_.get());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    texts[i] = std::move(readings[i].text);
    if (options_.mendByMarks) texts[i] = MendedByMarks(texts[i], PrepareRowImage(rows[i]).marks);
  }
  return texts;
}

#else  // built without ONNX Runtime

struct NeuralRecogniser::Session {};

bool NeuralRecogniser::Built() {
  return false;
}

NeuralRecogniser::NeuralRecogniser(NeuralOptions options) : options_(options) {}
NeuralRecogniser::~NeuralRecogniser() = default;

bool NeuralRecogniser::Start(const std::string&, std::string& error) {
  error = "本程序编译时没有 ONNX Runtime";
  return false;
}

void NeuralRecogniser::SetSecondOpinion(std::unique_ptr<LineRecogniser> second) {
  second_ = std::move(second);
}

std::vector<std::string> NeuralRecogniser::ReadRows(const std::vector<TextRow>& rows) {
  return std::vector<std::string>(rows.size());
}

#endif

}  // namespace qa
