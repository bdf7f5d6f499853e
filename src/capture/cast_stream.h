// The frames of a screen cast, over PipeWire: a stream on the PipeWire
// remote the screen-cast portal opened, connected to the cast's node.
//
// The desktops send a frame only when something on the screen changed (a
// still screen costs nothing), and a frame sent while a stream is paused is
// lost and not sent again. So the stream runs, and of the frames that come
// it holds the newest buffer, untouched, giving the older one back: a search
// copies its picture out of the held buffer at once, and between searches
// nothing is copied. PipeWire calls back on a thread of its own; the held
// buffer changes hands under a mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pw_buffer;

namespace qa {

// One frame: width x height pixels, top row first, 4 bytes a pixel in the
// order blue, green, red, 0.
struct CastFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

class CastStream {
 public:
  // Connects to the PipeWire remote on `fd` (which it takes over) and to
  // the cast's `node`. Null, with `problem` set (English, for the log of a
  // failed cast), when that fails.
  static std::unique_ptr<CastStream> Open(int fd, std::uint32_t node, std::string& problem);
  ~CastStream();
  CastStream(const CastStream&) = delete;
  CastStream& operator=(const CastStream&) = delete;

  enum class Take { kFrame, kNoFrame, kEnded };
  // The newest frame, copied out; waits at most `patience` for the first
  // one of a new stream. kNoFrame: none came in time; kEnded: the cast is
  // over (its window closed, the portal or PipeWire went away) and this
  // stream gives no more frames.
  Take TakeFrame(std::chrono::milliseconds patience, CastFrame& frame);
  bool Ended() const;

 private:
  struct Pipewire;
  // The held buffer and the format it was filled in.
  struct Held {
    pw_buffer* buffer = nullptr;
    std::uint32_t format = 0;
    int width = 0, height = 0;
  };
  CastStream();
  void OnFormat(std::uint32_t format, int width, int height);
  void OnProcess();
  void OnRemoveBuffer(pw_buffer* buffer);
  void OnEnded();
  bool CopyHeld(CastFrame& frame) const;

  std::unique_ptr<Pipewire> pw_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  bool ended_ = false;
  std::uint32_t format_ = 0;  // the negotiated spa_video_format
  int width_ = 0, height_ = 0;
  Held held_;
};

}  // namespace qa
