// How well the local engine reads quiz cards: generated phone cards (seeded,
// the same every run) of two sets (tests/support/phone_card.h: the first set's
// faces and themes, and a second set of faces and themes the first never
// uses), shown by a receiver window, cut out two ways (from 图片框1's
// scaled-down picture, and from the receiver's picture at its own
// resolution), read by each line recogniser, and compared with what the card
// says.
//
//   ocr_accuracy [--cards N] [--seed S] [--set 1|2|both] [--recogniser neural|tesseract|both]
//                [--receiver-width W] [--receiver-only] [--dump DIR]
//                [--threads N] [--batch] [--min-width W] [--doubt M] [--no-second-opinion]
//                [--corrections] [--single] [--padding F] [--heights 40,30] [--steps N]
//
// The rows are read as the program reads them. Neural: --threads sets ONNX
// Runtime's threads (1), --batch runs a card's rows as one batch padded to
// the widest instead of one at a time, --min-width pads narrower rows (320); --doubt sets the
// margin under which a row is read again placed otherwise and then settled by Tesseract's reading
// (0.5; 0 reads each row once), --no-second-opinion leaves Tesseract out of it; --corrections also
// shows, on the receiver's crop, what each correction of the readings buys (each left out in turn),
// how many cards the Tesseract reading would have put right, and how the marks the models misread
// fare. Tesseract: by the engine on the best Chinese model installed, checked against a second
// engine on another one where there is one; --single reads with the first engine alone; --steps N
// also reads the first N cards with each preparation step switched off or changed in turn. --dump
// writes the cuts and what was read for the cards read wrongly.
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/make_bitmap.h"
#include "capture/picture_crop.h"
#include "capture/picture_fit.h"
#include "ocr/line_recogniser.h"
#include "ocr/neural_recogniser.h"
#include "ocr/recognised_line.h"
#include "ocr/row_marks.h"
#include "ocr/tesseract_recogniser.h"
#include "phone_card.h"

namespace {

using qa::Bytes;
using qa::LinePreparation;
using qa::LineRecogniser;

constexpr qa::PictureSize kBox{248, 392};
constexpr int kFrameLeft = 8, kFrameTop = 98, kFrameWidth = 224, kFrameHeight = 166;

Bytes ToBitmap(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  return qa::MakeBitmap32(rgb.width(), rgb.height(), rgb.constBits(),
                          static_cast<std::size_t>(rgb.bytesPerLine()));
}

// What the capture of 图片框1 gives under the frame: the picture scaled into
// the box the way the box draws it, on the box's background.
Bytes BoxCrop(const QImage& picture) {
  QImage box(kBox.width, kBox.height, QImage::Format_RGB32);
  box.fill(QColor(0xEF, 0xEF, 0xEF));
  const qa::PictureSize fitted = qa::FitPicture({picture.width(), picture.height()}, kBox);
  QPainter painter(&box);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(0, 0, fitted.width, fitted.height), picture);
  painter.end();
  return ToBitmap(box.copy(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight));
}

// The resident memory of this process, in KiB.
long ResidentKib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Sample {
  std::string look;                // font and theme
  std::vector<std::string> truth;  // question lines, then three options
  Bytes boxCrop, receiverCrop;
};

using Reading = std::vector<std::string>;

struct Tally {
  int cards = 0, cardsExact = 0, options = 0, optionsExact = 0;
  // Cards whose question number stayed in front of the question: the number
  // read without its dot, or with a mark the clean-up does not take.
  int numberInFront = 0;
  long long questionChars = 0, questionErrors = 0;
  std::vector<double> ms;

  void Add(const Reading& truth, const Reading& read, double t = 0) {
    ++cards;
    ms.push_back(t);
    if (read == truth) ++cardsExact;
    const std::size_t questionLines = truth.size() - 3;
    for (std::size_t i = 0; i < 3; ++i) {
      ++options;
      if (read.size() >= 3 - i && read[read.size() - 3 + i] == truth[questionLines + i]) {
        ++optionsExact;
      }
    }
    std::string question, readQuestion;
    for (std::size_t i = 0; i < questionLines; ++i) question += truth[i];
    for (std::size_t i = 0; i + 3 < read.size(); ++i) readQuestion += read[i];
    const std::u32string expected = qa::CodePointsOf(question);
    questionChars += static_cast<long long>(expected.size());
    questionErrors += std::min<long long>(
        static_cast<long long>(qa::EditDistance(expected, qa::CodePointsOf(readQuestion))),
        static_cast<long long>(expected.size()));
    const std::size_t dot = question.find('.');
    if (dot != std::string::npos && dot <= 2 &&
        readQuestion.compare(0, dot + 1, question, 0, dot + 1) &&
        !readQuestion.compare(0, dot, question, 0, dot)) {
      ++numberInFront;
    }
  }

  double Percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
  }

  void Print(const std::string& name, bool timed = true) const {
    std::printf("%-44s cards exact %5.1f %%  options exact %5.1f %%  question chars %6.2f %%",
                name.c_str(), 100.0 * cardsExact / std::max(cards, 1),
                100.0 * optionsExact / std::max(options, 1),
                100.0 * (1.0 - static_cast<double>(questionErrors) /
                                   static_cast<double>(std::max(questionChars, 1LL))));
    if (timed) std::printf("  median %4.0f ms  p95 %4.0f ms", Percentile(0.5), Percentile(0.95));
    if (numberInFront) std::printf("  number in front %d", numberInFront);
    std::printf("\n");
  }
};

std::string Joined(const Reading& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + " | ";
  return out;
}

// Reads every sample's crop, timing each card; what was read, card by card.
Tally Measure(LineRecogniser& recogniser, const std::vector<Sample>& samples, bool receiver,
              const QString& dump, const std::string& tag, std::vector<Reading>* reads = nullptr) {
  Tally tally;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Bytes& crop = receiver ? samples[i].receiverCrop : samples[i].boxCrop;
    const auto start = std::chrono::steady_clock::now();
    const Reading read = qa::ReadTextLines(recogniser, crop);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    tally.Add(samples[i].truth, read, ms);
    if (reads) reads->push_back(read);
    if (!dump.isEmpty() && read != samples[i].truth) {
      const QString base = dump + QStringLiteral("/%1_card%2_%3")
                                      .arg(QString::fromStdString(tag))
                                      .arg(i)
                                      .arg(receiver ? "rx" : "box");
      QImage::fromData(crop.data(), static_cast<int>(crop.size())).save(base + ".png");
      int n = 0;
      for (const qa::TextRow& row : qa::FindTextRows(crop)) {
        pixWrite((base + QStringLiteral("_row%1.png").arg(n++)).toLocal8Bit().constData(),
                 row.colour.get(), IFF_PNG);
      }
      std::printf("%s card %zu (%s) %s\n  want %s\n  read %s\n", tag.c_str(), i,
                  receiver ? "receiver" : "box", samples[i].look.c_str(),
                  Joined(samples[i].truth).c_str(), Joined(read).c_str());
    }
  }
  return tally;
}

std::vector<Sample> MakeSamples(qa::test::CardSet set, int cards, unsigned seed,
                                int receiverWidth) {
  qa::test::PhoneCardMaker maker(seed, set);
  std::vector<Sample> samples;
  for (int i = 0; i < cards; ++i) {
    const qa::test::PhoneCard card = maker.Next();
    Sample sample;
    sample.look = card.font.toStdString() +
                  (card.gradient ? ", gradient"
                   : card.dark   ? ", dark"
                                 : ", light") +
                  (card.headerBand ? ", header band" : "") + ", buttons " +
                  std::to_string(static_cast<int>(card.buttons));
    for (const QString& line : qa::test::PhoneCardLines(card)) {
      sample.truth.push_back(line.toStdString());
    }
    const QImage receiver =
        qa::test::ShownByReceiver(qa::test::RenderPhoneCard(card), receiverWidth);
    sample.boxCrop = BoxCrop(receiver);
    sample.receiverCrop = qa::CropAtPictureResolution(ToBitmap(receiver), kBox, kFrameLeft,
                                                      kFrameTop, kFrameWidth, kFrameHeight)
                              .value_or(Bytes());
    samples.push_back(std::move(sample));
  }
  return samples;
}

// How often a mark stands in the truth's lines, and in how many of those
// lines the reading has it another number of times.
void PrintMarks(const std::vector<Sample>& samples, const std::vector<Reading>& reads) {
  const char* marks[] = {"·", "“", "”", "《", "》", "℃", "？", "、"};
  std::printf("  marks (lines holding it / read with another count of it):");
  for (const char* mark : marks) {
    int lines = 0, wrong = 0;
    auto count = [mark](const std::string& line) {
      int n = 0;
      for (std::size_t at = line.find(mark); at != std::string::npos;
           at = line.find(mark, at + 1)) {
        ++n;
      }
      return n;
    };
    for (std::size_t i = 0; i < samples.size() && i < reads.size(); ++i) {
      const Reading& truth = samples[i].truth;
      for (std::size_t l = 0; l < truth.size(); ++l) {
        const int want = count(truth[l]);
        if (want == 0) continue;
        ++lines;
        if (reads[i].size() != truth.size() || count(reads[i][l]) != want) ++wrong;
      }
    }
    std::printf("  %s %d/%d", mark, lines, wrong);
  }
  std::printf("\n");
}

// What each correction of the neural readings buys on the receiver's crops:
// the rows read once, then mended and cleaned with each correction left out
// in turn.
void PrintCorrections(qa::NeuralOptions options, const std::vector<Sample>& samples,
                      const std::vector<Reading>* tesseractReads) {
  options.mendByMarks = false;
  qa::NeuralRecogniser raw(options);
  std::string error;
  if (!raw.Start(qa::NeuralRecogniser::InstalledFolder(), error)) return;
  struct Row {
    std::string text;
    qa::RowMarks marks;
  };
  std::vector<std::vector<Row>> cards;
  for (const Sample& sample : samples) {
    const std::vector<qa::TextRow> rows = qa::FindTextRows(sample.receiverCrop);
    const std::vector<std::string> texts = raw.ReadRows(rows);
    std::vector<Row> card;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      card.push_back({texts[r], qa::PrepareRowImage(rows[r]).marks});
    }
    cards.push_back(std::move(card));
  }
  struct Variant {
    const char* name;
    bool quotes, rings, lastMark, letters;
  };
  const Variant variants[] = {
      {"every correction", true, true, true, true},
      {"  without quote shapes", false, true, true, true},
      {"  without wide rings as O", true, false, true, true},
      {"  without the last mark's shape", true, true, false, true},
      {"  without letters for digits in Latin words", true, true, true, false},
      {"  none", false, false, false, false},
  };
  std::vector<Reading> allReads;
  for (const Variant& v : variants) {
    Tally tally;
    std::vector<Reading> reads;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      std::vector<std::string> texts;
      for (const Row& row : cards[i]) {
        qa::RowMarks marks = row.marks;
        if (!v.quotes) marks.doubleQuotes.clear();
        if (!v.rings) marks.rings.clear();
        if (!v.lastMark) marks.last = qa::LastMark::kOther;
        texts.push_back(qa::MendedByMarks(row.text, marks));
      }
      reads.push_back(qa::CleanedLines(texts, v.letters));
      tally.Add(samples[i].truth, reads.back());
    }
    tally.Print(v.name, false);
    if (allReads.empty()) allReads = reads;
  }
  PrintMarks(samples, allReads);
  if (tesseractReads && tesseractReads->size() == samples.size()) {
    int neuralWrong = 0, tesseractRight = 0, neuralRightTesseractWrong = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const bool neuralExact = allReads[i] == samples[i].truth;
      const bool tesseractExact = (*tesseractReads)[i] == samples[i].truth;
      if (!neuralExact) ++neuralWrong;
      if (!neuralExact && tesseractExact) ++tesseractRight;
      if (neuralExact && !tesseractExact) ++neuralRightTesseractWrong;
    }
    std::printf(
        "  Tesseract as a second engine: of the %d cards read wrongly, Tesseract read %d exactly "
        "(and %d wrongly that the neural recogniser reads right)\n",
        neuralWrong, tesseractRight, neuralRightTesseractWrong);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int cards = 200, receiverWidth = 540, steps = 0;
  bool receiverOnly = false, single = false, corrections = false, secondOpinion = true;
  bool firstSet = true, secondSet = true, neural = true, tesseract = true;
  qa::NeuralOptions neuralOptions;
  LinePreparation best;
  unsigned seed = 13;
  QString dump;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--receiver-only")) {
      receiverOnly = true;
    } else if (!std::strcmp(argv[i], "--single")) {
      single = true;
    } else if (!std::strcmp(argv[i], "--corrections")) {
      corrections = true;
    } else if (!std::strcmp(argv[i], "--batch")) {
      neuralOptions.batch = true;
    } else if (hasValue && !std::strcmp(argv[i], "--min-width")) {
      neuralOptions.minWidth = std::atoi(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--doubt")) {
      neuralOptions.doubtMargin = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--no-second-opinion")) {
      secondOpinion = false;
    } else if (hasValue && !std::strcmp(argv[i], "--threads")) {
      neuralOptions.threads = std::max(1, std::atoi(argv[++i]));
    } else if (hasValue && !std::strcmp(argv[i], "--set")) {
      const std::string set = argv[++i];
      firstSet = set != "2";
      secondSet = set != "1";
    } else if (hasValue && !std::strcmp(argv[i], "--recogniser")) {
      const std::string which = argv[++i];
      neural = which != "tesseract";
      tesseract = which != "neural";
    } else if (hasValue && !std::strcmp(argv[i], "--cards")) {
      cards = std::max(1, std::atoi(argv[++i]));
    } else if (hasValue && !std::strcmp(argv[i], "--seed")) {
      seed = static_cast<unsigned>(std::atol(argv[++i]));
    } else if (hasValue && !std::strcmp(argv[i], "--receiver-width")) {
      receiverWidth = std::atoi(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--steps")) {
      steps = std::atoi(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--dump")) {
      dump = QString::fromLocal8Bit(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--padding")) {
      best.padding = std::atof(argv[++i]);
    } else if (hasValue && !std::strcmp(argv[i], "--heights")) {
      // The first height, then those each row is read again at.
      const QStringList heights = QString::fromLocal8Bit(argv[++i]).split(',');
      best.textHeight = heights.front().toInt();
      best.retryHeights.clear();
      for (qsizetype h = 1; h < heights.size(); ++h)
        best.retryHeights.push_back(heights[h].toInt());
    } else {
      std::fprintf(stderr, "ocr_accuracy: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (!dump.isEmpty()) QDir().mkpath(dump);

  // The recognisers, each started once; its resident memory is what the
  // process grew by while it started and read the first card.
  std::unique_ptr<qa::NeuralRecogniser> neuralRecogniser;
  std::unique_ptr<qa::TesseractRecogniser> tesseractRecogniser;
  const std::vector<Sample> warmUp = MakeSamples(qa::test::CardSet::kFirst, 1, seed, receiverWidth);
  auto start = [&](LineRecogniser& recogniser, auto&& startIt, const char* name) {
    const long before = ResidentKib();
    const auto t0 = std::chrono::steady_clock::now();
    if (!startIt()) return false;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    (void)qa::ReadTextLines(recogniser, warmUp.front().receiverCrop);
    std::printf("%s started in %.0f ms, %ld MiB resident after its first card\n", name, ms,
                (ResidentKib() - before) / 1024);
    return true;
  };
  std::string error;
  if (neural) {
    neuralRecogniser = std::make_unique<qa::NeuralRecogniser>(neuralOptions);
    const std::string folder = qa::NeuralRecogniser::InstalledFolder();
    const std::string name = "neural recogniser (PP-OCRv4 from " + folder + ", " +
                             std::to_string(neuralOptions.threads) + " thread(s), " +
                             (neuralOptions.batch ? "rows in one batch" : "rows one by one") +
                             (secondOpinion && neuralOptions.doubtMargin > 0
                                  ? ", Tesseract's second opinion on doubtful rows)"
                                  : ")");
    // As the local engine starts it: Tesseract on the best Chinese model,
    // one reading a row, as the second opinion.
    auto startNeural = [&] {
      if (!neuralRecogniser->Start(folder, error)) return false;
      if (!secondOpinion || neuralOptions.doubtMargin <= 0) return true;
      LinePreparation once;
      once.retryHeights.clear();
      auto second = std::make_unique<qa::TesseractRecogniser>(once);
      if (!second->Start(qa::TesseractReader::DefaultDataFolder(), "", error)) return false;
      neuralRecogniser->SetSecondOpinion(std::move(second));
      return true;
    };
    if (!start(*neuralRecogniser, startNeural, name.c_str())) {
      std::fprintf(stderr, "ocr_accuracy: %s\n", error.c_str());
      return 1;
    }
  }
  if (tesseract) {
    tesseractRecogniser = std::make_unique<qa::TesseractRecogniser>(best);
    const std::string folder = qa::TesseractReader::DefaultDataFolder();
    const std::string second =
        single ? std::string() : qa::TesseractReader::SecondDataFolder(folder);
    const std::string name = "Tesseract (chi_sim from " + folder +
                             (second.empty() ? ")" : ", checked by " + second + ")");
    if (!start(
            *tesseractRecogniser, [&] { return tesseractRecogniser->Start(folder, second, error); },
            name.c_str())) {
      std::fprintf(stderr, "ocr_accuracy: %s (install %s)\n", error.c_str(),
                   std::string(qa::kChineseDataPackage).c_str());
      return 1;
    }
  }

  for (int setNumber : {1, 2}) {
    if ((setNumber == 1 && !firstSet) || (setNumber == 2 && !secondSet)) continue;
    const std::vector<Sample> samples =
        MakeSamples(setNumber == 1 ? qa::test::CardSet::kFirst : qa::test::CardSet::kSecond, cards,
                    seed, receiverWidth);
    std::printf(
        "\nSet %d: %d cards (seed %u), phone 1080 x 1920 shown %d px wide by the receiver\n",
        setNumber, cards, seed, receiverWidth);
    std::vector<Reading> tesseractReads;
    struct Entry {
      const char* name;
      LineRecogniser* recogniser;
      std::vector<Reading>* reads;
    };
    const Entry entries[] = {{"neural", neuralRecogniser.get(), nullptr},
                             {"tesseract", tesseractRecogniser.get(), &tesseractReads}};
    for (const Entry& entry : entries) {
      if (!entry.recogniser) continue;
      const std::string tag = "set" + std::to_string(setNumber) + "_" + entry.name;
      const long before = ResidentKib();
      Measure(*entry.recogniser, samples, true, dump, tag, entry.reads)
          .Print(std::string(entry.name) + ", receiver's crop");
      if (!receiverOnly) {
        Measure(*entry.recogniser, samples, false, dump, tag)
            .Print(std::string(entry.name) + ", picture box crop (224 x 166)");
      }
      std::printf("  (the process grew by %ld MiB while it read them)\n",
                  (ResidentKib() - before) / 1024);
    }
    if (corrections && neuralRecogniser) {
      std::printf("What each correction buys on the neural path (receiver's crop):\n");
      PrintCorrections(neuralOptions, samples, tesseractRecogniser ? &tesseractReads : nullptr);
    }

    if (steps > 0 && tesseractRecogniser) {
      std::printf("\nWhat each Tesseract preparation step buys, on the first %d cards:\n", steps);
      const std::vector<Sample> first(
          samples.begin(), samples.begin() + std::min<std::size_t>(samples.size(), steps));
      struct Variant {
        const char* name;
        LinePreparation preparation;
      };
      std::vector<Variant> variants;
      variants.push_back({"all steps", best});
      LinePreparation v = best;
      v.retryHeights.clear();
      variants.push_back({"one reading per row (40 px)", v});
      for (int height : {30, 50}) {
        v = best;
        v.textHeight = height;
        v.retryHeights.clear();
        variants.push_back(
            {height == 30 ? "one reading per row (30 px)" : "one reading per row (50 px)", v});
      }
      v = best;
      v.normaliseColour = false;
      variants.push_back({"luminance instead of colour distance", v});
      v = best;
      v.scale = false;
      v.retryHeights.clear();
      variants.push_back({"no scaling", v});
      v = best;
      v.padding = 0;
      variants.push_back({"no padding", v});
      v = best;
      v.binarisation = qa::Binarisation::kOtsu;
      variants.push_back({"binarised, Otsu", v});
      v = best;
      v.binarisation = qa::Binarisation::kSauvola;
      variants.push_back({"binarised, Sauvola", v});
      const std::string folder = qa::TesseractReader::DefaultDataFolder();
      const std::string second =
          single ? std::string() : qa::TesseractReader::SecondDataFolder(folder);
      for (const Variant& variant : variants) {
        qa::TesseractRecogniser recogniser(variant.preparation);
        if (!recogniser.Start(folder, second, error)) return 1;
        for (bool receiver : {false, true}) {
          Measure(recogniser, first, receiver, {}, "steps")
              .Print(std::string(variant.name) + (receiver ? " (receiver)" : " (box)"));
        }
      }
    }
  }
  return 0;
}
