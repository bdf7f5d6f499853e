#include "commands/search_command.h"

#include "capture/capture_window.h"
#include "capture/crop_bitmap.h"
#include "capture/picture_crop.h"
#include "commands/question_cleanup.h"
#include "commands/recognition_stage.h"

namespace qa {

namespace {

// The frame's rectangle at `ratio` device pixels per logical pixel: its
// edges rounded to the device pixels they fall on.
CaptureRegion InDevicePixels(const CaptureRegion& logical, double ratio) {
  const int left = DevicePixels(logical.left, ratio);
  const int top = DevicePixels(logical.top, ratio);
  return {left, top, DevicePixels(logical.left + logical.width, ratio) - left,
          DevicePixels(logical.top + logical.height, ratio) - top};
}

}  // namespace

OcrReading SearchCommand(SearchCommandContext& context) {
  ControlOperations& controls = context.controls;
  // Nothing of an earlier search may land in this search's rows.
  context.scoring.CancelAll();
  // The result pages follow the recognition: have their connections opened
  // while the picture is taken and uploaded.
  context.scoring.PrepareForSearch();
  controls.DeleteAllRows();
  controls.SetText(EditBox::Recognition, {});

  const WindowHandle mirror = context.findMirrorWindow();
  Bytes screen = context.screenshotWindow(mirror);
  controls.SetPicture(PictureBox::Screen, screen);
  controls.PumpEvents(1);

  // A picture the box shows scaled down is cut at its own resolution; one
  // shown at its own size is cut from the box's capture, as it shows there.
  // Both in the box's device pixels, where it draws the picture.
  const double ratio = controls.ScreenBoxPixelRatio();
  const CaptureRegion region = InDevicePixels(controls.GetCaptureRegion(), ratio);
  std::optional<Bytes> receiverCrop =
      CropAtPictureResolution(screen, DeviceSize(controls.ScreenBoxSize(), ratio), region.left,
                              region.top, region.width, region.height);
  screen.clear();
  Bytes crop = receiverCrop ? std::move(*receiverCrop)
                            : CropBitmap(CaptureWindow(controls.ScreenBoxWindow()), region.left,
                                         region.top, region.width, region.height);
  controls.SetPicture(PictureBox::Crop, crop);
  crop.clear();

  Bytes image = controls.GetPicture(PictureBox::Crop);
  OcrReading reading =
      RecognitionStage(controls, context.state, context.endpoints, image, context.ocr);

  // A question asked in the negative got the advice to take the option found
  // least often: that is the row to mark.
  const Text question = context.state.QuestionText();
  context.scoring.Start(question, !NegationAdvice(question).empty());
  return reading;
}

}  // namespace qa
