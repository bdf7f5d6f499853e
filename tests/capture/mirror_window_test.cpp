/*
 * Tests the X11 side of receiver finding and capture: FindMirrorWindow, FindReceiverWindow,
 * ScreenshotWindow, ScreenshotReceiver, ScreenshotClientArea, ReceiverName and WindowPick, all run
 * against a 1280 x 1024 X server set up once for the whole program. Each test's SetUp writes a 100
 * x 150 four-block BMP to a temporary file, and StartMirror starts a fake receiver process that
 * shows it in a 160 x 240 picture; TearDown deletes the file. OwnWindows makes extra windows on
 * the test's own connection, and FakeInput sends clicks and keys through XTest. BmpProbe reads the
 * returned BMPs back pixel by pixel, and ImagePixel gives the colour each pixel should have.
 */
#include "capture/mirror_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bmp_probe.h"
#include "fake_mirror_process.h"
#include "private_x_server.h"
#include "x_server_environment.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with test headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qa {
namespace {

using test::BmpProbe;
using test::FakeMirrorProcess;
using test::Rgb;

// gtest takes ownership of the environment, which starts the server before any test runs. The
// pointer is kept only so that the call runs during static initialisation; the size must equal
// kScreenWidth and kScreenHeight.
const auto* const kXServer =
    ::testing::AddGlobalTestEnvironment(new test::XServerEnvironment(1280, 1024));

// Whole-screen shots are checked against these sizes, and the off-screen test uses them to move
// the picture into the bottom-right corner.
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
// The picture area shows this colour outside the 100 x 150 image, so ExpectPictureAt can probe it
// to the right of the image and below it.
constexpr Rgb kPictureBackground{0x20, 0x20, 0x20};
// Parts of a window that lie outside the screen come back in this colour.
constexpr Rgb kBlack{0, 0, 0};

// The image the fake receiver shows: 100 x 150 in four coloured blocks.
Rgb ImagePixel(int x, int y) {
  // The block edges are at x = 50 and y = 75: (49, 74) is still in the top-left block and (95,
  // 145) is in the bottom-right one.
  if (y < 75) return x < 50 ? Rgb{230, 40, 30} : Rgb{30, 200, 60};
  return x < 50 ? Rgb{40, 50, 220} : Rgb{250, 230, 20};
}

// Packs the colour as 0xRRGGBB for XCreateSimpleWindow; for example {1, 2, 3} gives 0x010203.
unsigned long PixelOf(Rgb c) {
  return (c.r << 16) | (c.g << 8) | c.b;
}

// Windows the test makes itself, on its own connection.
class OwnWindows {
 public:
  // Opens a second connection from DISPLAY, apart from the one the code under test uses. The
  // result is null when no server answers, and SetUp asserts against that. Closing the connection
  // lets the server destroy every window made on it, so one test's windows never reach the next
  // test.
  OwnWindows() : display_(XOpenDisplay(nullptr)) {}
  ~OwnWindows() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }
  Window Root() const { return DefaultRootWindow(display_); }

  // The window starts unmapped, and a border adds twice its width to each outer dimension; nothing
  // is viewable until Map.
  Window Create(Window parent, int x, int y, int width, int height, Rgb colour, int border = 0,
                Rgb borderColour = {}) {
    const Window w = XCreateSimpleWindow(display_, parent, x, y, width, height, border,
                                         PixelOf(borderColour), PixelOf(colour));
    return w;
  }
  void SetClass(Window w, const char* instance, const char* klass) {
    // XClassHint holds non-const char pointers, so the const is cast away; XSetClassHint only
    // reads the strings.
    XClassHint hint{const_cast<char*>(instance), const_cast<char*>(klass)};
    XSetClassHint(display_, w, &hint);
  }
  void SetTitle(Window w, const char* title) { XStoreName(display_, w, title); }
  // Marks the window as this process's, as toolkits do.
  void SetOwnPid(Window w) {
    // Xlib takes format-32 property data as an array of long, which is why the pid is widened to
    // long rather than passed as pid_t.
    const long pid = getpid();
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  void Map(Window w) {
    // XSync makes the server finish the map before the code under test queries the tree on its own
    // connection.
    XMapWindow(display_, w);
    XSync(display_, False);
  }
  void Destroy(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// windows_ is rebuilt for each test, so OwnWindows' connection and all its windows last exactly
// one test.
class MirrorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(windows_.display(), nullptr);
    // The pid in the name keeps test processes that run at the same time from sharing one image
    // file.
    imagePath_ = std::filesystem::temp_directory_path() /
                 ("mirror_image_" + std::to_string(getpid()) + ".bmp");
    const Bytes bmp = test::MakeTestBmp32(100, 150, ImagePixel);
    std::ofstream(imagePath_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  }
  void TearDown() override { std::filesystem::remove(imagePath_); }

  // A receiver whose picture child is 160 x 240 at x, y, above a 30-pixel
  // toolbar; or, of the kinds without children, whose window is that picture.
  std::unique_ptr<FakeMirrorProcess> StartMirror(int x = 200, int y = 100,
                                                 const std::string& kind = "chwindow") {
    // A 160 x 240 picture over a 30-pixel toolbar gives the chwindow kind a 160 x 270 top-level
    // window, as ScreenshotOfTheFoundWindowShowsItsPicture checks.
    FakeMirrorProcess::Options options;
    options.kind = kind;
    options.image = imagePath_.string();
    options.x = x;
    options.y = y;
    options.width = 160;
    options.height = 240;
    options.toolbar = 30;
    auto mirror = std::make_unique<FakeMirrorProcess>(options);
    // A function that returns a value cannot use ASSERT, so this uses EXPECT, and each caller
    // asserts Ready again.
    EXPECT_TRUE(mirror->Ready());
    return mirror;
  }

  // Checks that the BMP shows the receiver's picture with its top-left corner at ox, oy.
  static void ExpectPictureAt(const BmpProbe& shot, int ox, int oy) {
    // Probes near the four image corners and at (49, 74), the last pixel before both block edges.
    // The ox, oy offset lets the same check run on framed and whole-screen shots.
    for (const auto& [x, y] : {std::pair{5, 5}, {95, 5}, {5, 145}, {95, 145}, {49, 74}}) {
      EXPECT_EQ(shot.At(ox + x, oy + y), ImagePixel(x, y)) << "image pixel " << x << "," << y;
    }
    EXPECT_EQ(shot.At(ox + 150, oy + 10), kPictureBackground);
    EXPECT_EQ(shot.At(ox + 10, oy + 230), kPictureBackground);
  }

  OwnWindows windows_;
  std::filesystem::path imagePath_;
};

// Three cases that must all give 0: no windows at all, a child under an unmatched class, and a
// CHWindow class with no child.
TEST_F(MirrorWindowTest, FindsNothingWithoutAReceiverWindowWithAChild) {
  EXPECT_EQ(FindMirrorWindow(), 0u);

  const Window other = windows_.Create(windows_.Root(), 0, 0, 50, 50, {1, 2, 3});
  windows_.SetClass(other, "other", "Other");
  windows_.Create(other, 0, 0, 10, 10, {4, 5, 6});
  windows_.Map(other);
  EXPECT_EQ(FindMirrorWindow(), 0u);

  const Window childless = windows_.Create(windows_.Root(), 60, 0, 50, 50, {1, 2, 3});
  windows_.SetClass(childless, "fake", "CHWindow");
  windows_.Map(childless);
  EXPECT_EQ(FindMirrorWindow(), 0u);
}

TEST_F(MirrorWindowTest, FindsTheTopChildOfTheReceiversWindow) {
  auto mirror = StartMirror();
  ASSERT_TRUE(mirror->Ready());
  EXPECT_EQ(FindMirrorWindow(), mirror->Picture());  // not the toolbar below it
  ASSERT_TRUE(mirror->Hide());                       // a window off the screen is still found
  EXPECT_EQ(FindMirrorWindow(), mirror->Picture());
  ASSERT_TRUE(mirror->Close());
  EXPECT_EQ(FindMirrorWindow(), 0u);
}

// Either the instance or the class must equal CHWindow exactly; longer strings that contain it and
// empty hints match nothing.
TEST_F(MirrorWindowTest, MatchesTheClassOrTheInstanceName) {
  const struct {
    const char* instance;
    const char* klass;
    bool found;
  } cases[] = {{"CHWindow", "Receiver", true},
               {"receiver", "CHWindow", true},
               {"CHWindowX", "XCHWindow", false},
               {"", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.instance) + "/" + c.klass);
    const Window top = windows_.Create(windows_.Root(), 0, 0, 50, 50, {1, 2, 3});
    windows_.SetClass(top, c.instance, c.klass);
    const Window child = windows_.Create(top, 0, 0, 10, 10, {4, 5, 6});
    windows_.Map(top);
    EXPECT_EQ(FindMirrorWindow(), c.found ? child : 0u);
    // Destroying each top-level window before the next case keeps earlier cases from affecting
    // what the search finds.
    windows_.Destroy(top);
  }
}

// The receiver mapped later stacks above the earlier one until Raise reorders them.
TEST_F(MirrorWindowTest, FindsTheReceiverNearestTheTop) {
  auto lower = StartMirror(0, 0);
  auto upper = StartMirror(300, 0);
  ASSERT_TRUE(lower->Ready() && upper->Ready());
  EXPECT_EQ(FindMirrorWindow(), upper->Picture());
  ASSERT_TRUE(lower->Raise());
  EXPECT_EQ(FindMirrorWindow(), lower->Picture());
}

// A reparenting window manager puts each top-level window into a frame that
// carries no class of its own.
TEST_F(MirrorWindowTest, FindsTheReceiverInsideAFrameAndCapturesTheFrameWithIt) {
  auto mirror = StartMirror();
  ASSERT_TRUE(mirror->Ready());
  constexpr Rgb kFrame{90, 140, 190}, kFrameBorder{10, 250, 10};
  // The frame is 168 x 294 (160 + 4 + 4 wide, 240 + 30 + 20 + 4 high) inside a 2-pixel border, so
  // it is 172 x 298 outside, and the picture lands at 2 + 4, 2 + 20.
  const Window frame =
      windows_.Create(windows_.Root(), 300, 200, 160 + 8, 240 + 30 + 24, kFrame, 2, kFrameBorder);
  windows_.Map(frame);
  XReparentWindow(windows_.display(), mirror->TopLevel(), frame, 4, 20);
  XSync(windows_.display(), False);

  EXPECT_EQ(FindMirrorWindow(), mirror->Picture());

  // Inside a frame, a shot of the top-level window covers the whole frame, border included, rather
  // than the receiver's own 160 x 270.
  const Bytes outer = ScreenshotWindow(mirror->TopLevel());
  const BmpProbe shot(outer);
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.Width(), 168 + 4);
  EXPECT_EQ(shot.Height(), 294 + 4);
  EXPECT_EQ(shot.At(0, 0), kFrameBorder);
  EXPECT_EQ(shot.At(5, 5), kFrame);
  ExpectPictureAt(shot, 2 + 4, 2 + 20);

  const BmpProbe picture(ScreenshotWindow(mirror->Picture()));
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(picture.Width(), 160);
  EXPECT_EQ(picture.Height(), 240);
  ExpectPictureAt(picture, 0, 0);
}

TEST_F(MirrorWindowTest, ScreenshotOfTheFoundWindowShowsItsPicture) {
  auto mirror = StartMirror();
  ASSERT_TRUE(mirror->Ready());
  const Bytes bmp = ScreenshotWindow(FindMirrorWindow());
  const BmpProbe shot(bmp);
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.BitCount(), 32);
  EXPECT_EQ(shot.Width(), 160);
  EXPECT_EQ(shot.Height(), 240);
  // 54 is the 14-byte BMP file header plus the 40-byte info header, and 32-bit rows need no
  // padding, so 160 x 240 x 4 + 54 = 153654 bytes; offset 2 holds the file size.
  EXPECT_EQ(test::Field32(bmp, 2), bmp.size());
  EXPECT_EQ(bmp.size(), 54u + 160 * 240 * 4);
  ExpectPictureAt(shot, 0, 0);

  // The top-level window without a frame: picture on top, toolbar below.
  const BmpProbe whole(ScreenshotWindow(mirror->TopLevel()));
  ASSERT_TRUE(whole.Valid());
  EXPECT_EQ(whole.Width(), 160);
  EXPECT_EQ(whole.Height(), 270);
  ExpectPictureAt(whole, 0, 0);
  // The toolbar fills rows 240 to 269 of the top-level window, so (80, 255) falls inside it.
  EXPECT_EQ(whole.At(80, 255), (Rgb{0x5A, 0x5A, 0x78}));
}

TEST_F(MirrorWindowTest, ScreenshotShowsWhatCoversTheWindow) {
  auto mirror = StartMirror(200, 100);
  ASSERT_TRUE(mirror->Ready());
  constexpr Rgb kCover{200, 0, 200};
  // The cover spans screen x 260 to 559 and y 200 to 249, which is picture x 60 to 359 and y 100
  // to 149, clipped at the picture's edge to (159, 149). The neighbouring pixels (59, 100) and
  // (60, 99) still show the image.
  const Window cover = windows_.Create(windows_.Root(), 200 + 60, 100 + 100, 300, 50, kCover);
  windows_.Map(cover);

  const BmpProbe shot(ScreenshotWindow(mirror->Picture()));
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.At(60, 100), kCover);
  EXPECT_EQ(shot.At(159, 149), kCover);
  EXPECT_EQ(shot.At(59, 100), ImagePixel(59, 100));
  EXPECT_EQ(shot.At(60, 99), ImagePixel(60, 99));
  EXPECT_EQ(shot.At(5, 5), ImagePixel(5, 5));
}

TEST_F(MirrorWindowTest, ScreenshotOfAWindowReachingOffTheScreenIsPaddedWithBlack) {
  auto mirror = StartMirror();
  ASSERT_TRUE(mirror->Ready());
  // With the origin at (-30, -40), the first 30 columns and 40 rows of the picture are off the
  // screen and come back black, while (30, 40) keeps its place in the shot.
  ASSERT_TRUE(mirror->Move(-30, -40));
  BmpProbe shot(ScreenshotWindow(mirror->Picture()));
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.Width(), 160);
  EXPECT_EQ(shot.Height(), 240);
  EXPECT_EQ(shot.At(0, 0), kBlack);
  EXPECT_EQ(shot.At(29, 100), kBlack);
  EXPECT_EQ(shot.At(100, 39), kBlack);
  EXPECT_EQ(shot.At(30, 40), ImagePixel(30, 40));
  EXPECT_EQ(shot.At(95, 145), ImagePixel(95, 145));

  // At (1180, 824) only 100 x 200 of the picture remains on the screen: (99, 199) is the last
  // pixel on it and lies in the background, and x 100 or y 200 is black.
  ASSERT_TRUE(mirror->Move(kScreenWidth - 100, kScreenHeight - 200));
  const Bytes corner = ScreenshotWindow(mirror->Picture());
  const BmpProbe cornerShot(corner);
  ASSERT_TRUE(cornerShot.Valid());
  EXPECT_EQ(cornerShot.At(95, 145), ImagePixel(95, 145));
  EXPECT_EQ(cornerShot.At(99, 199), kPictureBackground);
  EXPECT_EQ(cornerShot.At(5, 5), ImagePixel(5, 5));
  EXPECT_EQ(cornerShot.At(100, 5), kBlack);
  EXPECT_EQ(cornerShot.At(5, 200), kBlack);

  ASSERT_TRUE(mirror->Move(-500, -500));  // wholly off the screen
  const BmpProbe gone(ScreenshotWindow(mirror->Picture()));
  ASSERT_TRUE(gone.Valid());
  // A shot keeps the window's full size even when no pixel of the window is visible.
  EXPECT_EQ(gone.Width(), 160);
  EXPECT_EQ(gone.At(80, 120), kBlack);
}

TEST_F(MirrorWindowTest, ScreenshotIncludesTheWindowsBorder) {
  constexpr Rgb kInside{10, 20, 30}, kBorder{250, 120, 0};
  const Window top = windows_.Create(windows_.Root(), 10, 10, 100, 100, {0, 0, 0});
  // A 40 x 30 window with a 3-pixel border gives a 46 x 36 shot, with the inside running from (3,
  // 3) to (42, 32).
  const Window child = windows_.Create(top, 20, 20, 40, 30, kInside, 3, kBorder);
  // XMapSubwindows maps the child first, so that one Map of the top-level window makes both
  // viewable.
  XMapSubwindows(windows_.display(), top);
  windows_.Map(top);

  const BmpProbe shot(ScreenshotWindow(child));
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.Width(), 46);
  EXPECT_EQ(shot.Height(), 36);
  EXPECT_EQ(shot.At(0, 0), kBorder);
  EXPECT_EQ(shot.At(45, 35), kBorder);
  EXPECT_EQ(shot.At(3, 3), kInside);
  EXPECT_EQ(shot.At(42, 32), kInside);
}

// A destroyed window, an unused id and a value wider than 32 bits must all give empty bytes; the
// calls after them show that the X errors did not end the process.
TEST_F(MirrorWindowTest, ScreenshotOfAStaleHandleIsEmpty) {
  const Window gone = windows_.Create(windows_.Root(), 0, 0, 20, 20, {1, 1, 1});
  windows_.Map(gone);
  ASSERT_FALSE(ScreenshotWindow(gone).empty());
  windows_.Destroy(gone);
  EXPECT_TRUE(ScreenshotWindow(gone).empty());
  EXPECT_TRUE(ScreenshotWindow(0x7FFFFFFF).empty());
  EXPECT_TRUE(ScreenshotWindow(0xFFFFFFFFFFull).empty());

  // The process lives on and the next calls work.
  auto mirror = StartMirror();
  ASSERT_TRUE(mirror->Ready());
  EXPECT_EQ(FindMirrorWindow(), mirror->Picture());
  EXPECT_FALSE(ScreenshotWindow(mirror->Picture()).empty());
}

TEST_F(MirrorWindowTest, ScreenshotOfHandleZeroIsTheWholeScreen) {
  auto mirror = StartMirror(200, 100);
  ASSERT_TRUE(mirror->Ready());
  const Bytes bmp = ScreenshotWindow(0);
  const BmpProbe shot(bmp);
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.Width(), kScreenWidth);
  EXPECT_EQ(shot.Height(), kScreenHeight);
  // 1280 x 1024 x 4 + 54 = 5242934 bytes. Without a window manager, the picture's top-left corner
  // is at the receiver's position of 200, 100.
  EXPECT_EQ(bmp.size(), 54u + kScreenWidth * kScreenHeight * 4);
  ExpectPictureAt(shot, 200, 100);
}

// The error handler is process-wide: calls on several threads, some of them
// with stale handles, must each get their own answer.
TEST_F(MirrorWindowTest, CallsOnSeveralThreadsAtOnceKeepTheirErrorsApart) {
  auto mirror = StartMirror();
  ASSERT_TRUE(mirror->Ready());
  const Window gone = windows_.Create(windows_.Root(), 0, 0, 20, 20, {1, 1, 1});
  windows_.Destroy(gone);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  // Four threads run 20 rounds each: the even ones shoot the destroyed window and must always get
  // nothing, and the odd ones must find and shoot the live picture. Any answer that crosses
  // between them is counted in wrong.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (t % 2 == 0) {
          if (!ScreenshotWindow(gone).empty()) ++wrong;
        } else {
          if (FindMirrorWindow() != mirror->Picture()) ++wrong;
          if (BmpProbe(ScreenshotWindow(mirror->Picture())).Width() != 160) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A 16-bit screen holds 5 or 6 bits per colour: the copy scales them back
// to 8 bits.
TEST_F(MirrorWindowTest, ScreenshotOfA16BitScreenKeepsTheColours) {
  // The receiver started after this point runs on the 640 x 480 depth-16 server. Five bits give 32
  // levels 8 apart, and six bits give levels 4 apart, hence the tolerance of 8 in near.
  test::PrivateXServer shallow(640, 480, 16);  // DISPLAY points at it meanwhile
  ASSERT_TRUE(shallow.Running());
  auto mirror = StartMirror(20, 30);
  ASSERT_TRUE(mirror->Ready());
  const BmpProbe shot(ScreenshotWindow(FindMirrorWindow()));
  ASSERT_TRUE(shot.Valid());
  EXPECT_EQ(shot.Width(), 160);
  auto near = [](Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
  };
  for (const auto& [x, y] : {std::pair{5, 5}, {95, 5}, {5, 145}, {95, 145}}) {
    EXPECT_TRUE(near(shot.At(x, y), ImagePixel(x, y))) << x << "," << y;
  }
  EXPECT_TRUE(near(shot.At(150, 200), kPictureBackground));
  const BmpProbe screen(ScreenshotWindow(0));
  ASSERT_TRUE(screen.Valid());
  EXPECT_EQ(screen.Width(), 640);
  EXPECT_EQ(screen.Height(), 480);
  mirror->Close();
}

// The receivers players run, each found without a name and by the names it
// is known by; a receiver without children is copied without anything around it.
TEST_F(MirrorWindowTest, FindsEachKindOfReceiverByDefaultAndByName) {
  // Each name finds the receiver through its class, its instance or a part of its title; the
  // uxplay kind has an empty class and is found only by its title.
  const struct {
    const char* kind;
    std::vector<std::string> names;  // each finds it; "" is the default search
    const char* windowClass;
    const char* title;
  } cases[] = {
      {"chwindow", {"", "CHWindow", "fake_mirror", "Fake mir"}, "CHWindow", "Fake mirror"},
      {"scrcpy", {"", "scrcpy", "Pixel 7", "xel"}, "scrcpy", "Pixel 7"},
      {"uxplay", {"", "UxPlay@host", "@host"}, "", "UxPlay@host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto mirror = StartMirror(200, 100, c.kind);
    ASSERT_TRUE(mirror->Ready());
    // Only the chwindow kind has a picture child; the other kinds are copied as their client area.
    const bool hasChild = std::string(c.kind) == "chwindow";
    for (const std::string& name : c.names) {
      SCOPED_TRACE("name \"" + name + "\"");
      const ReceiverWindow found = FindReceiverWindow(name);
      EXPECT_EQ(found.window, mirror->Picture());
      EXPECT_EQ(found.topLevel, mirror->TopLevel());
      EXPECT_EQ(found.clientArea, !hasChild);
      EXPECT_EQ(found.windowClass, c.windowClass);
      EXPECT_EQ(found.title, c.title);
      const BmpProbe shot(ScreenshotReceiver(found));
      ASSERT_TRUE(shot.Valid());
      EXPECT_EQ(shot.Width(), 160);
      EXPECT_EQ(shot.Height(), 240);
      ExpectPictureAt(shot, 0, 0);
    }
    // Names it does not carry, in part or in a different case, find nothing.
    for (const char* name : {"scrcp", "CHWindowX", "pixel 7", "uxplay@host"}) {
      if (std::string(c.title).find(name) != std::string::npos) continue;
      EXPECT_EQ(FindReceiverWindow(name).window, 0u) << name;
    }
    ASSERT_TRUE(mirror->Close());
  }
  // Once every receiver is closed, the default search finds nothing, and ScreenshotReceiver of
  // that empty result copies the whole screen.
  const ReceiverWindow none = FindReceiverWindow("");
  EXPECT_EQ(none.window, 0u);
  EXPECT_EQ(none.topLevel, 0u);
  const BmpProbe screen(ScreenshotReceiver(none));
  EXPECT_EQ(screen.Width(), kScreenWidth);
}

TEST_F(MirrorWindowTest, ANameMatchesClassesBeforeTitlesAndTheTopWindowFirst) {
  auto scrcpy = StartMirror(0, 0, "scrcpy");
  ASSERT_TRUE(scrcpy->Ready());
  // Above it, a window whose title names the class of the one below.
  const Window titled = windows_.Create(windows_.Root(), 300, 0, 50, 50, {1, 2, 3});
  windows_.SetClass(titled, "editor", "Editor");
  windows_.SetTitle(titled, "notes on scrcpy");
  windows_.Map(titled);
  // A class match wins over a title match even when the titled window lies above.
  EXPECT_EQ(FindReceiverWindow("scrcpy").topLevel, scrcpy->TopLevel());
  EXPECT_EQ(FindReceiverWindow("notes").topLevel, titled);

  auto upper = StartMirror(600, 0, "scrcpy");
  ASSERT_TRUE(upper->Ready());
  // Among class matches, the receiver nearest the top wins, and Raise changes which one that is.
  EXPECT_EQ(FindReceiverWindow("scrcpy").topLevel, upper->TopLevel());
  ASSERT_TRUE(scrcpy->Raise());
  EXPECT_EQ(FindReceiverWindow("scrcpy").topLevel, scrcpy->TopLevel());
}

TEST_F(MirrorWindowTest, DefaultSearchTakesCHWindowFirstAsBefore) {
  auto chwindow = StartMirror(0, 0, "chwindow");
  auto uxplay = StartMirror(300, 0, "uxplay");  // above it
  ASSERT_TRUE(chwindow->Ready() && uxplay->Ready());
  // CHWindow is taken even though UxPlay stacks above it.
  EXPECT_EQ(FindReceiverWindow("").window, chwindow->Picture());
  ASSERT_TRUE(chwindow->Close());
  EXPECT_EQ(FindReceiverWindow("").window, uxplay->Picture());

  // A "CHWindow" without a child means the whole screen, as it always did,
  // even with another receiver running.
  const Window childless = windows_.Create(windows_.Root(), 600, 0, 50, 50, {1, 2, 3});
  windows_.SetClass(childless, "receiver", "CHWindow");
  windows_.Map(childless);
  EXPECT_EQ(FindMirrorWindow(), 0u);
  // A childless CHWindow turns the default search into 0 although UxPlay runs, but a name still
  // finds UxPlay by its title, and case counts.
  EXPECT_EQ(FindReceiverWindow("").window, 0u);
  EXPECT_EQ(FindReceiverWindow("uxplay").window, 0u);  // names match exactly
  EXPECT_EQ(FindReceiverWindow("UxPlay").window, uxplay->Picture());
}

TEST_F(MirrorWindowTest, NeverTakesAWindowOfThisProcess) {
  // The class, the title and the pid property are each set, so that every kind of match is tried
  // against a window marked as this process's own.
  const Window own = windows_.Create(windows_.Root(), 0, 0, 50, 50, {1, 2, 3});
  windows_.SetClass(own, "scrcpy", "scrcpy");
  windows_.SetTitle(own, "UxPlay@here");
  windows_.SetOwnPid(own);
  windows_.Map(own);
  EXPECT_EQ(FindReceiverWindow("").window, 0u);
  EXPECT_EQ(FindReceiverWindow("scrcpy").window, 0u);
  EXPECT_EQ(FindReceiverWindow("here").window, 0u);
}

// Inside a window manager's frame: the receiver's own area, not the frame.
TEST_F(MirrorWindowTest, CopiesAFramedReceiverWithoutChildrenWithoutItsFrame) {
  for (const char* kind : {"scrcpy", "uxplay"}) {
    SCOPED_TRACE(kind);
    auto mirror = StartMirror(200, 100, kind);
    ASSERT_TRUE(mirror->Ready());
    // The frame is 168 x 264, and nothing is drawn inside it around the receiver, which has no
    // toolbar in these kinds.
    const Window frame = windows_.Create(windows_.Root(), 300, 200, 160 + 8, 240 + 24,
                                         {90, 140, 190}, 2, {10, 250, 10});
    windows_.Map(frame);
    XReparentWindow(windows_.display(), mirror->TopLevel(), frame, 4, 20);
    XSync(windows_.display(), False);

    const ReceiverWindow found = FindReceiverWindow("");
    // For these kinds the found window is the top-level window itself, and ScreenshotReceiver
    // copies just its 160 x 240 area.
    EXPECT_EQ(found.window, mirror->TopLevel());
    const BmpProbe shot(ScreenshotReceiver(found));
    ASSERT_TRUE(shot.Valid());
    EXPECT_EQ(shot.Width(), 160);
    EXPECT_EQ(shot.Height(), 240);
    ExpectPictureAt(shot, 0, 0);
    // Unlike ScreenshotWindow, ScreenshotClientArea gives nothing for handle 0.
    EXPECT_TRUE(ScreenshotClientArea(0).empty());
    mirror->Close();
    windows_.Destroy(frame);
  }
}

// Clicks and keys as a player makes them, through the X server.
class FakeInput {
 public:
  explicit FakeInput(Display* display) : display_(display) {}
  void Click(int x, int y, unsigned button = 1) {
    // XTest takes -1 as the current screen; the pointer moves before the press and the release, so
    // the button event lands at x, y.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
  }
  void Key(KeySym key) {
    // Sends the press and the release of the key code bound to the keysym, then syncs so that both
    // reach the server.
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

// The pick handles its connection's events only when polled, and shows no
// descriptor to wait on: this polls it every few milliseconds.
WindowPick::State AwaitPick(WindowPick& pick) {
  // Up to 1000 polls 5 ms apart, about 5 seconds in all. The last Poll reports the state after the
  // loop, whether the pick finished or the time ran out.
  for (int i = 0; i < 1000 && pick.Poll() == WindowPick::State::kWaiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pick.Poll();
}

TEST_F(MirrorWindowTest, PicksTheWindowClickedOrCancels) {
  auto chwindow = StartMirror(0, 0, "chwindow");
  auto scrcpy = StartMirror(300, 0, "scrcpy");
  auto uxplay = StartMirror(600, 0, "uxplay");
  ASSERT_TRUE(chwindow->Ready() && scrcpy->Ready() && uxplay->Ready());
  const Window own = windows_.Create(windows_.Root(), 900, 0, 100, 100, {1, 2, 3});
  windows_.SetClass(own, "quizassist", "quizassist");
  windows_.Map(own);
  FakeInput input(windows_.display());

  const struct {
    const char* name;
    int x, y;
    unsigned button;
    bool picked;
    unsigned long topLevel, window;
    const char* receiverName;
  } cases[] = {
      {"scrcpy", 350, 50, 1, true, scrcpy->TopLevel(), scrcpy->Picture(), "scrcpy"},
      {"uxplay", 650, 200, 1, true, uxplay->TopLevel(), uxplay->Picture(), "UxPlay@host"},
      // On the toolbar child: the top-level window, and its first child to copy.
      {"chwindow", 80, 255, 1, true, chwindow->TopLevel(), chwindow->Picture(), "CHWindow"},
      {"own window", 950, 50, 1, false, 0, 0, ""},
      {"no window", 1200, 900, 1, false, 0, 0, ""},
      {"right button", 350, 50, 3, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pick is given the own window; a click on it ends in kCancelled, just like a click on the
    // bare root or with the right button.
    WindowPick pick({own});
    ASSERT_TRUE(pick.Started());
    // Until some input arrives, the pick stays in kWaiting.
    EXPECT_EQ(pick.Poll(), WindowPick::State::kWaiting);
    input.Click(c.x, c.y, c.button);
    ASSERT_EQ(AwaitPick(pick),
              c.picked ? WindowPick::State::kPicked : WindowPick::State::kCancelled);
    if (!c.picked) continue;
    EXPECT_EQ(pick.Picked().topLevel, c.topLevel);
    EXPECT_EQ(pick.Picked().window, c.window);
    EXPECT_EQ(ReceiverName(pick.Picked()), c.receiverName);
  }

  WindowPick escaped({});
  ASSERT_TRUE(escaped.Started());
  input.Key(XK_Escape);
  EXPECT_EQ(AwaitPick(escaped), WindowPick::State::kCancelled);

  // The grabs are gone after each pick: another program can grab the pointer.
  EXPECT_EQ(XGrabPointer(windows_.display(), windows_.Root(), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, 0, 0, CurrentTime),
            GrabSuccess);
  // While it holds the pointer, a pick cannot start.
  WindowPick blocked({});
  EXPECT_FALSE(blocked.Started());
  // A pick that could not start reports kCancelled at once, and never kWaiting.
  EXPECT_EQ(blocked.Poll(), WindowPick::State::kCancelled);
  XUngrabPointer(windows_.display(), CurrentTime);
  XSync(windows_.display(), False);
}

TEST_F(MirrorWindowTest, GivesNothingWithoutADisplay) {
  const std::string display = std::getenv("DISPLAY");
  // No server answers there, so every connection attempt fails. EXPECT does not return early, so
  // DISPLAY is always restored for the tests that follow.
  setenv("DISPLAY", ":65000", 1);  // no server there
  EXPECT_EQ(FindMirrorWindow(), 0u);
  EXPECT_TRUE(ScreenshotWindow(0).empty());
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace qa
