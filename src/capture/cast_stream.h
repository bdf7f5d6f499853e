// The frames of a screen cast, over PipeWire: a stream on the PipeWire
// remote the screen-cast portal opened, connected to the cast's node and
// kept inactive (taking nothing, costing nothing) except while a search
// waits for its picture. PipeWire calls back on a thread of its own; a frame
// is handed to the caller's thread under a mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
  // the cast's `node`. Null, with `problem` set
  // (English, for the log of a failed cast), when that fails.
  static std::unique_ptr<CastStream> Open(int fd, std::uint32_t node, std::string& problem);
  ~CastStream();
  CastStream(const CastStream&) = delete;
  CastStream& operator=(const CastStream&) = delete;

  enum class Take { kFrame, kNoFrame, kEnded };
  // Lets the stream run until a frame arrives, at most `patience`, and
  // pauses it again. kNoFrame: none came in time (the stream goes on);
  // kEnded: the cast is over (its window closed, the portal or PipeWire went
  // away) and this stream will give no more frames.
  Take TakeFrame(std::chrono::milliseconds patience, CastFrame& frame);
  // The last frame taken, kept for when the desktop sends none because
  // nothing changed on the screen since (false before the first).
  bool LastFrame(CastFrame& frame) const;
  bool Ended() const;

 private:
  struct Pipewire;
  CastStream();
  void OnFormat(std::uint32_t format, int width, int height);
  void OnProcess();
  void OnEnded();

  std::unique_ptr<Pipewire> pw_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  bool wanted_ = false;  // a search waits for a frame
  bool fresh_ = false;   // one arrived since it began waiting
  bool ended_ = false;
  std::uint32_t format_ = 0;  // the negotiated spa_video_format
  int width_ = 0, height_ = 0;
  CastFrame frame_;  // the last frame taken
  bool haveFrame_ = false;
};

}  // namespace qa
