#include "capture/cast_stream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace qa {

namespace {

void InitPipewire() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

struct LoopDeleter {
  void operator()(pw_thread_loop* loop) const { pw_thread_loop_destroy(loop); }
};
struct ContextDeleter {
  void operator()(pw_context* context) const { pw_context_destroy(context); }
};
struct CoreDeleter {
  void operator()(pw_core* core) const { pw_core_disconnect(core); }
};
struct StreamDeleter {
  void operator()(pw_stream* stream) const { pw_stream_destroy(stream); }
};

// Holds the PipeWire thread's lock while it lives.
class LoopLock {
 public:
  explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
  ~LoopLock() { pw_thread_loop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* loop_;
};

// Buffers between the desktop and this process: one held with the newest
// frame, one on its way back, at least one for the desktop to fill.
constexpr int kBuffers = 4;

// The raw formats the portals offer, each 4 bytes a pixel.
constexpr spa_video_format kFormats[] = {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                         SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA};

bool RedFirst(std::uint32_t format) {
  return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}

// Copies `width` x `height` pixels from `source` (rows `stride` apart) into
// `frame` as blue, green, red, 0.
void CopyFrame(const std::uint8_t* source, int stride, int width, int height, bool redFirst,
               CastFrame& frame) {
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = source + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = frame.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = redFirst ? in[2] : in[0];
      out[1] = in[1];
      out[2] = redFirst ? in[0] : in[2];
      out[3] = 0;
    }
  }
}

// Whether a buffer holds a picture this process can read.
bool Readable(const pw_buffer* buffer) {
  const spa_buffer* b = buffer->buffer;
  if (b->n_datas == 0) return false;
  const spa_data& data = b->datas[0];
  return data.data != nullptr && data.chunk != nullptr && data.chunk->size > 0 &&
         (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
}

}  // namespace

struct CastStream::Pipewire {
  std::unique_ptr<pw_thread_loop, LoopDeleter> loop;
  std::unique_ptr<pw_context, ContextDeleter> context;
  std::unique_ptr<pw_core, CoreDeleter> core;
  std::unique_ptr<pw_stream, StreamDeleter> stream;
  spa_hook coreListener{};
  spa_hook streamListener{};
  pw_core_events coreEvents{};
  pw_stream_events streamEvents{};

  // Ends the stream, then PipeWire's thread: nothing calls back afterwards.
  // The stream goes first, under the loop's lock, while the loop still
  // runs: its buffers arrive on PipeWire's data thread, which hands each to
  // the loop's thread, and to a stopped loop it would hand them by calling
  // the stream's callbacks itself, on the data thread.
  void Stop() {
    if (loop && stream) {
      pw_thread_loop_lock(loop.get());
      stream.reset();
      pw_thread_loop_unlock(loop.get());
    }
    if (loop) pw_thread_loop_stop(loop.get());
  }
  ~Pipewire() {
    Stop();
    core.reset();
    context.reset();
  }
};

CastStream::CastStream() : pw_(std::make_unique<Pipewire>()) {}

CastStream::~CastStream() {
  // PipeWire's threads end first: they call back into this object.
  pw_->Stop();
  pw_.reset();
}

std::unique_ptr<CastStream> CastStream::Open(int fd, std::uint32_t node, std::string& problem) {
  InitPipewire();
  std::unique_ptr<CastStream> cast(new CastStream);
  Pipewire& pw = *cast->pw_;
  pw.loop.reset(pw_thread_loop_new("quizassist-cast", nullptr));
  if (!pw.loop) {
    ::close(fd);
    problem = "cannot make PipeWire's thread";
    return nullptr;
  }
  pw.context.reset(pw_context_new(pw_thread_loop_get_loop(pw.loop.get()), nullptr, 0));
  if (!pw.context) {
    ::close(fd);
    problem = "cannot make a PipeWire context";
    return nullptr;
  }
  if (pw_thread_loop_start(pw.loop.get()) < 0) {
    ::close(fd);
    problem = "cannot start PipeWire's thread";
    return nullptr;
  }
  const LoopLock lock(pw.loop.get());
  // From here PipeWire owns the descriptor, also when connecting fails.
  pw.core.reset(pw_context_connect_fd(pw.context.get(), fd, nullptr, 0));
  if (!pw.core) {
    problem = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
    return nullptr;
  }
  pw.coreEvents.version = PW_VERSION_CORE_EVENTS;
  pw.coreEvents.error = [](void* data, std::uint32_t id, int, int, const char*) {
    // The connection itself failed (PipeWire or the portal went away).
    if (id == PW_ID_CORE) static_cast<CastStream*>(data)->OnEnded();
  };
  pw_core_add_listener(pw.core.get(), &pw.coreListener, &pw.coreEvents, cast.get());

  pw.stream.reset(
      pw_stream_new(pw.core.get(), "quizassist",
                    pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                      PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
  if (!pw.stream) {
    problem = "cannot make a PipeWire stream";
    return nullptr;
  }
  pw.streamEvents.version = PW_VERSION_STREAM_EVENTS;
  pw.streamEvents.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                                     const char*) {
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      static_cast<CastStream*>(data)->OnEnded();
    }
  };
  pw.streamEvents.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
    if (id != SPA_PARAM_Format || param == nullptr) return;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
      return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    auto* self = static_cast<CastStream*>(data);
    self->OnFormat(info.format, static_cast<int>(info.size.width),
                   static_cast<int>(info.size.height));
    // Buffers in memory this process can read, with the region of the
    // frame that holds the picture.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[3];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(kBuffers, kBuffers, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_region)))));
    pw_stream_update_params(self->pw_->stream.get(), params, 3);
  };
  pw.streamEvents.process = [](void* data) { static_cast<CastStream*>(data)->OnProcess(); };
  pw.streamEvents.remove_buffer = [](void* data, pw_buffer* buffer) {
    static_cast<CastStream*>(data)->OnRemoveBuffer(buffer);
  };
  pw_stream_add_listener(pw.stream.get(), &pw.streamListener, &pw.streamEvents, cast.get());

  std::uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_rectangle sizeDefault{1280, 720}, sizeMin{1, 1}, sizeMax{16384, 16384};
  spa_fraction rateDefault{30, 1}, rateMin{0, 1}, rateMax{1000, 1};
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, kFormats[0], kFormats[0], kFormats[1], kFormats[2], kFormats[3]),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
  // Inactive from the start: a search activates it for its frame.
  const auto flags =
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                   PW_STREAM_FLAG_INACTIVE | PW_STREAM_FLAG_DONT_RECONNECT);
  if (pw_stream_connect(pw.stream.get(), PW_DIRECTION_INPUT, node, flags, &format, 1) < 0) {
    problem = "cannot connect the PipeWire stream to the cast";
    return nullptr;
  }
  // Connected inactive and then started: connected active at once, the
  // stream stayed paused here (PipeWire 0.3.65).
  pw_stream_set_active(pw.stream.get(), true);
  return cast;
}

void CastStream::OnFormat(std::uint32_t format, int width, int height) {
  const std::lock_guard lock(mutex_);
  format_ = format;
  width_ = width;
  height_ = height;
}

void CastStream::OnEnded() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_all();
}

void CastStream::OnProcess() {
  pw_stream* stream = pw_->stream.get();
  // The newest readable buffer is held; every other goes straight back.
  pw_buffer* newest = nullptr;
  while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
    if (!Readable(next)) {
      pw_stream_queue_buffer(stream, next);
      continue;
    }
    if (newest != nullptr) pw_stream_queue_buffer(stream, newest);
    newest = next;
  }
  if (newest == nullptr) return;
  pw_buffer* previous = nullptr;
  {
    const std::lock_guard lock(mutex_);
    previous = held_.buffer;
    held_ = {newest, format_, width_, height_};
  }
  if (previous != nullptr) pw_stream_queue_buffer(stream, previous);
  arrived_.notify_all();
}

void CastStream::OnRemoveBuffer(pw_buffer* buffer) {
  // Waits for a copy out of it to end.
  const std::lock_guard lock(mutex_);
  if (held_.buffer == buffer) held_ = {};
}

bool CastStream::CopyHeld(CastFrame& frame) const {
  if (held_.buffer == nullptr || held_.width <= 0 || held_.height <= 0) return false;
  const spa_buffer* buffer = held_.buffer->buffer;
  const spa_data& data = buffer->datas[0];
  // The picture may fill only part of the frame.
  int left = 0, top = 0, width = held_.width, height = held_.height;
  auto* crop = static_cast<spa_meta_region*>(
      spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
  if (crop != nullptr && spa_meta_region_is_valid(crop)) {
    left = std::clamp(crop->region.position.x, 0, held_.width);
    top = std::clamp(crop->region.position.y, 0, held_.height);
    width = std::min(static_cast<int>(crop->region.size.width), held_.width - left);
    height = std::min(static_cast<int>(crop->region.size.height), held_.height - top);
  }
  const int stride = data.chunk->stride > 0 ? data.chunk->stride : held_.width * 4;
  const std::size_t needed =
      static_cast<std::size_t>(data.chunk->offset) +
      static_cast<std::size_t>(stride) * static_cast<std::size_t>(top + height);
  if (width <= 0 || height <= 0 || stride < held_.width * 4 || needed > data.maxsize) return false;
  const auto* pixels = static_cast<const std::uint8_t*>(data.data) + data.chunk->offset +
                       static_cast<std::size_t>(stride) * top + 4 * left;
  CopyFrame(pixels, stride, width, height, RedFirst(held_.format), frame);
  return true;
}

CastStream::Take CastStream::TakeFrame(std::chrono::milliseconds patience, CastFrame& frame) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, patience, [this] { return held_.buffer != nullptr || ended_; });
  if (ended_) return Take::kEnded;
  return CopyHeld(frame) ? Take::kFrame : Take::kNoFrame;
}

bool CastStream::Ended() const {
  const std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace qa
