/* A weston module for tests: a seat with a keyboard and a pointer for the
 * headless backend, which has no input devices of its own (SDL's Wayland
 * backend cannot start without a seat, and a player always has one).
 *
 * Keys are typed through the FIFO named by WESTON_TEST_SEAT_KEYS: the byte
 * 'f' presses and releases F1, 'F' does the same with Shift held. weston
 * delivers them to the surface with the keyboard focus, as it would from a
 * real keyboard. Loaded with --modules=/path/to/weston_test_seat.so. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <libweston/libweston.h>
#include <wayland-server-core.h>

/* libweston exports these; their declarations live in a header it does not install. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
int weston_seat_init_pointer(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]);

static struct weston_seat test_seat;

static void key(uint32_t code, enum wl_keyboard_key_state state) {
  struct timespec now;
  weston_compositor_get_time(&now);
  notify_key(&test_seat, &now, code, state, STATE_UPDATE_AUTOMATIC);
}

static int type_keys(int fd, uint32_t mask, void *data) {
  char bytes[64];
  ssize_t n;
  (void)mask;
  (void)data;
  while ((n = read(fd, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      const int shift = bytes[i] == 'F';
      if (bytes[i] != 'f' && !shift) continue;
      if (shift) key(KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_PRESSED);
      key(KEY_F1, WL_KEYBOARD_KEY_STATE_PRESSED);
      key(KEY_F1, WL_KEYBOARD_KEY_STATE_RELEASED);
      if (shift) key(KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
  }
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]) {
  const char *fifo = getenv("WESTON_TEST_SEAT_KEYS");
  (void)argc;
  (void)argv;
  memset(&test_seat, 0, sizeof test_seat);
  weston_seat_init(&test_seat, compositor, "default");
  weston_seat_init_pointer(&test_seat);
  if (weston_seat_init_keyboard(&test_seat, NULL) < 0) return -1;
  if (fifo != NULL && *fifo != '\0') {
    /* Read and write: the FIFO never reports an end while no writer is open. */
    const int fd = open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor->wl_display), fd,
                         WL_EVENT_READABLE, type_keys, NULL);
  }
  return 0;
}
