/* Test-only library, preloaded into xdg-desktop-portal-wlr inside the tests'
 * Wayland session; never part of the program or its package.
 *
 * xdg-desktop-portal-wlr 0.7 starts a cast only once the compositor has
 * offered a dmabuf format for the screen copy, which a compositor rendering
 * in software (headless sway with pixman, as in the tests) never does: it
 * offers shared memory only, and the cast fails with "unable to receive a
 * valid format from wlr_screencopy". This library wraps the listener of every
 * zwlr_screencopy_frame_v1 so that each `buffer` (shared memory) event is
 * followed by a `linux_dmabuf` event of the same size and format. The portal
 * then streams the shared-memory frames through PipeWire, since without a GPU
 * it cannot allocate dmabufs anyway. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

/* zwlr_screencopy_frame_v1_listener, version 3, in its order of events. */
struct frame_listener {
  void (*buffer)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride);
  void (*flags)(void* data, struct wl_proxy* frame, uint32_t flags);
  void (*ready)(void* data, struct wl_proxy* frame, uint32_t sec_hi, uint32_t sec_lo,
                uint32_t nsec);
  void (*failed)(void* data, struct wl_proxy* frame);
  void (*damage)(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width,
                 uint32_t height);
  void (*linux_dmabuf)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                       uint32_t height);
  void (*buffer_done)(void* data, struct wl_proxy* frame);
};

/* The portal's own listener and data, which the wrapper forwards to. The
 * portal uses one listener and one data per cast, so a few slots, reused,
 * serve every frame. */
struct wrapped {
  const struct frame_listener* inner;
  void* data;
};
enum { kSlots = 64 };
static struct wrapped slots[kSlots];
static pthread_mutex_t slots_lock = PTHREAD_MUTEX_INITIALIZER;

static struct wrapped* slot_for(const struct frame_listener* inner, void* data) {
  struct wrapped* found = NULL;
  pthread_mutex_lock(&slots_lock);
  for (int i = 0; i < kSlots && found == NULL; ++i) {
    if (slots[i].inner == inner && slots[i].data == data) found = &slots[i];
  }
  for (int i = 0; i < kSlots && found == NULL; ++i) {
    if (slots[i].inner == NULL) {
      slots[i].inner = inner;
      slots[i].data = data;
      found = &slots[i];
    }
  }
  pthread_mutex_unlock(&slots_lock);
  return found;
}

/* The DRM fourcc of a wl_shm format: the two basic ones are numbered
 * differently, every other one is its fourcc already. */
static uint32_t drm_format(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241; /* ARGB8888, "AR24" */
  if (shm_format == 1) return 0x34325258; /* XRGB8888, "XR24" */
  return shm_format;
}

static void on_buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                      uint32_t height, uint32_t stride) {
  const struct wrapped* w = data;
  if (w->inner->buffer) w->inner->buffer(w->data, frame, format, width, height, stride);
  if (w->inner->linux_dmabuf)
    w->inner->linux_dmabuf(w->data, frame, drm_format(format), width, height);
}
static void on_flags(void* data, struct wl_proxy* frame, uint32_t flags) {
  const struct wrapped* w = data;
  if (w->inner->flags) w->inner->flags(w->data, frame, flags);
}
static void on_ready(void* data, struct wl_proxy* frame, uint32_t sec_hi, uint32_t sec_lo,
                     uint32_t nsec) {
  const struct wrapped* w = data;
  if (w->inner->ready) w->inner->ready(w->data, frame, sec_hi, sec_lo, nsec);
}
static void on_failed(void* data, struct wl_proxy* frame) {
  const struct wrapped* w = data;
  if (w->inner->failed) w->inner->failed(w->data, frame);
}
static void on_damage(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width,
                      uint32_t height) {
  const struct wrapped* w = data;
  if (w->inner->damage) w->inner->damage(w->data, frame, x, y, width, height);
}
static void on_linux_dmabuf(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width,
                            uint32_t height) {
  const struct wrapped* w = data;
  if (w->inner->linux_dmabuf) w->inner->linux_dmabuf(w->data, frame, format, width, height);
}
static void on_buffer_done(void* data, struct wl_proxy* frame) {
  const struct wrapped* w = data;
  if (w->inner->buffer_done) w->inner->buffer_done(w->data, frame);
}

static const struct frame_listener wrapper = {
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_linux_dmabuf, on_buffer_done,
};

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
  typedef int (*add_listener_fn)(struct wl_proxy*, void (**)(void), void*);
  static add_listener_fn next = NULL;
  if (next == NULL) next = (add_listener_fn)dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
    struct wrapped* w = slot_for((const struct frame_listener*)implementation, data);
    if (w != NULL) return next(proxy, (void (**)(void)) & wrapper, w);
  }
  return next(proxy, implementation, data);
}
