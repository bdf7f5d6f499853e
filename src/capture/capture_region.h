// The question frame (透明标签1): the rectangle of the phone picture that a
// search cuts out, in the picture box's logical pixels, as the window shows
// it, the key file keeps it and the search reads it.
#pragma once

namespace qa {

struct CaptureRegion {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const CaptureRegion&, const CaptureRegion&) = default;
};

// Where the form places the frame: the window starts with it, a double-click
// puts it back, and a key file without a usable frame keeps it.
inline constexpr CaptureRegion kDefaultCaptureRegion{8, 98, 224, 166};

}  // namespace qa
