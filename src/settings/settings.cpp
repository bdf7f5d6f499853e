/*
 * Converts between the Settings struct and the key file's text values. ReadSettings starts from a
 * default Settings and overwrites a field only when its stored text is acceptable, turning the
 * file's ANSI text into UTF-8. SettingsToWrite turns each setting back into the file's encoding
 * and compares it with both the stored text and the default, so it returns only the values that
 * need writing. FrameField lets both functions walk the four frame numbers in the order of
 * kFrameNames, so that array and FrameField's pointer array must list the same fields in the same
 * order.
 */
#include "settings/settings.h"

#include <charconv>

#include "encoding/codepage.h"

namespace qa {

namespace {

// Index i names the same field here and in FrameField, so the two orders must stay matched.
constexpr std::string_view kFrameNames[] = {"left", "top", "width", "height"};

// A decimal integer and nothing else; false for anything else.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  int parsed = 0;
  // from_chars takes a leading minus but no plus sign or white space, and reports an error on
  // overflow; "12a" stops at 'a', so end falls short of the text's end and it is rejected.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // The value is written only on success, so a failed parse leaves the caller's default in place.
  value = parsed;
  return true;
}

// Only these four spellings count; "True" or "yes" return false and leave value untouched.
bool ParseBool(std::string_view text, bool& value) {
  if (text == "1" || text == "true") {
    value = true;
  } else if (text == "0" || text == "false") {
    value = false;
  } else {
    return false;
  }
  return true;
}

int* FrameField(CaptureRegion& frame, std::size_t i) {
  int* fields[] = {&frame.left, &frame.top, &frame.width, &frame.height};
  return fields[i];
}

Text Utf8ToGbk(std::string_view utf8) {
  return Utf16ToGbk(Utf8ToUtf16(utf8));
}

}  // namespace

Settings ReadSettings(const KeyFile& file) {
  Settings settings;
  settings.mirrorWindow = AnsiToUtf8(file.Read(kMirrorSection, kMirrorWindowName));
  settings.castToken = AnsiToUtf8(file.Read(kMirrorSection, kMirrorCastTokenName));

  // The frame is taken whole or not at all: a broken value keeps the default
  // rectangle instead of mixing the default with stored numbers.
  CaptureRegion frame;
  bool frameOk = true;
  for (std::size_t i = 0; i < std::size(kFrameNames); ++i) {
    // The && short-circuits: after the first failure the later fields are neither read nor parsed.
    // If left is "10" and top is "x", width and height keep their default values, but the whole
    // frame is dropped anyway.
    frameOk = frameOk && ParseInt(file.Read(kFrameSection, kFrameNames[i]), *FrameField(frame, i));
  }
  // A value that parses can still be refused: a width of "0" or a left of "-1" keeps the default
  // rectangle.
  if (frameOk && frame.left >= 0 && frame.top >= 0 && frame.width > 0 && frame.height > 0) {
    settings.frame = frame;
  }

  // An empty key keeps "F9"; a non-empty one is taken as stored, without checking that it forms a
  // key sequence.
  if (const Text key = file.Read(kHotkeySection, kHotkeyKeyName); !key.empty()) {
    settings.hotkey = AnsiToUtf8(key);
  }
  // The result is ignored because a text it does not accept leaves the default true in place.
  ParseBool(file.Read(kHotkeySection, kHotkeyGlobalName), settings.globalHotkey);
  ParseOcrEngine(file.Read(kOcrSection, kOcrEngineName), settings.ocrEngine);
  ParseRecogniser(file.Read(kOcrSection, kOcrRecogniserName), settings.recogniser);
  return settings;
}

std::vector<KeyFileValue> SettingsToWrite(const KeyFile& file, const Settings& settings) {
  const Settings defaults;
  std::vector<KeyFileValue> values;
  // Written when the file holds something else, except a default value that
  // the file does not hold at all.
  auto add = [&](std::string_view section, std::string_view key, const Text& value,
                 const Text& defaultValue) {
    const Text stored = file.Read(section, key);
    // With the hotkey at "F9" and no stored key, nothing is added. If the file holds "F10" and the
    // player sets "F9" again, the value differs from the stored text, so it is written.
    if (value == stored || (value == defaultValue && stored.empty())) return;
    values.push_back({std::string(section), std::string(key), value});
  };
  add(kMirrorSection, kMirrorWindowName, Utf8ToGbk(settings.mirrorWindow), {});
  add(kMirrorSection, kMirrorCastTokenName, Utf8ToGbk(settings.castToken), {});
  for (std::size_t i = 0; i < std::size(kFrameNames); ++i) {
    // These are copies because FrameField takes a non-const reference, while settings and defaults
    // are const.
    CaptureRegion frame = settings.frame;
    CaptureRegion defaultFrame = defaults.frame;
    add(kFrameSection, kFrameNames[i], IntToText(*FrameField(frame, i)),
        IntToText(*FrameField(defaultFrame, i)));
  }
  add(kHotkeySection, kHotkeyKeyName, Utf8ToGbk(settings.hotkey), Utf8ToGbk(defaults.hotkey));
  // Booleans are written as "1" and "0", which ParseBool reads back.
  add(kHotkeySection, kHotkeyGlobalName, settings.globalHotkey ? "1" : "0",
      defaults.globalHotkey ? "1" : "0");
  add(kOcrSection, kOcrEngineName, Text(OcrEngineName(settings.ocrEngine)),
      Text(OcrEngineName(defaults.ocrEngine)));
  add(kOcrSection, kOcrRecogniserName, Text(RecogniserName(settings.recogniser)),
      Text(RecogniserName(defaults.recogniser)));
  return values;
}

}  // namespace qa
