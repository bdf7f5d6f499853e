// The settings a player can change beside the two keys, kept in the key file
// in sections of their own: which window shows the phone, where the question
// frame stands, the search key and which OCR engine reads the question.
//
// They are read once at start (anything missing or broken falls back to its
// default) and written at close together with the keys. A value that is at
// its default and not in the file yet is not written, so a player who never
// changes a setting keeps a key file with the two key sections only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_region.h"
#include "ocr/ocr_choices.h"
#include "settings/key_file.h"

namespace qa {

inline constexpr std::string_view kMirrorSection = "Mirror";
inline constexpr std::string_view kMirrorWindowName = "window";
inline constexpr std::string_view kMirrorCastTokenName = "cast_token";
inline constexpr std::string_view kFrameSection = "Frame";
inline constexpr std::string_view kHotkeySection = "Hotkey";
inline constexpr std::string_view kHotkeyKeyName = "key";
inline constexpr std::string_view kHotkeyGlobalName = "global";
inline constexpr std::string_view kOcrSection = "OCR";
inline constexpr std::string_view kOcrEngineName = "engine";
inline constexpr std::string_view kOcrRecogniserName = "recogniser";

struct Settings {
  // [Mirror] window: a WM_CLASS class or instance, else a part of the title
  // (UTF-8); empty looks for the known receivers.
  std::string mirrorWindow;
  // [Mirror] cast_token: in a Wayland session, the desktop's restore token
  // of the last screen cast, so the next start casts the same window (or
  // monitor) without asking.
  std::string castToken;
  // [Frame] left, top, width, height.
  CaptureRegion frame = kDefaultCaptureRegion;
  // [Hotkey] key: a key sequence in Qt's portable text form ("F9", "Ctrl+Alt+Q").
  std::string hotkey = "F9";
  // [Hotkey] global: grab the key on the X server so it works from any window.
  bool globalHotkey = true;
  // [OCR] engine: auto, cloud or local.
  OcrEngineChoice ocrEngine = OcrEngineChoice::kAuto;
  // [OCR] recogniser: what reads the rows in the local engine, auto, neural
  // or tesseract.
  RecogniserChoice recogniser = RecogniserChoice::kAuto;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings stored in the file; defaults for whatever is missing or broken.
Settings ReadSettings(const KeyFile& file);

// The values to write at close (with the keys, in one KeyFile::Write): every
// setting that differs from its default or from what the file holds now.
std::vector<KeyFileValue> SettingsToWrite(const KeyFile& file, const Settings& settings);

}  // namespace qa
