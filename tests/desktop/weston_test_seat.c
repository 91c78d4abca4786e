/* A weston module for tests: a seat with a keyboard and a pointer for the
 * headless backend, which has no input devices of its own (SDL's Wayland
 * backend cannot start without a seat, and a player always has one).
 *
 * Input is typed through the FIFO named by WESTON_TEST_SEAT_KEYS: the byte
 * 'f' presses and releases F1, 'F' does the same with Shift held, and
 * "cX,Y;" moves the pointer to (X, Y) on the output and clicks the left
 * button there. weston delivers them as it would from a real keyboard and
 * mouse. Loaded with --modules=/path/to/weston_test_seat.so. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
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
void notify_motion_absolute(struct weston_seat *seat, const struct timespec *time, double x, double y);
void notify_button(struct weston_seat *seat, const struct timespec *time, int32_t button,
                   enum wl_pointer_button_state state);
void notify_pointer_frame(struct weston_seat *seat);

WL_EXPORT int wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[]);

static struct weston_seat test_seat;

static void key(uint32_t code, enum wl_keyboard_key_state state) {
  struct timespec now;
  weston_compositor_get_time(&now);
  notify_key(&test_seat, &now, code, state, STATE_UPDATE_AUTOMATIC);
}

static void click(double x, double y) {
  struct timespec now;
  weston_compositor_get_time(&now);
  notify_motion_absolute(&test_seat, &now, x, y);
  notify_pointer_frame(&test_seat);
  notify_button(&test_seat, &now, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
  notify_pointer_frame(&test_seat);
  weston_compositor_get_time(&now);
  notify_button(&test_seat, &now, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
  notify_pointer_frame(&test_seat);
}

/* A click command being read: "c" seen, then the text up to ";". */
static char command[32];
static size_t command_length;
static int in_command;

static void take_byte(char byte) {
  if (in_command) {
    if (byte == ';') {
      int x = 0, y = 0;
      command[command_length] = '\0';
      if (sscanf(command, "%d,%d", &x, &y) == 2) click(x, y);
      in_command = 0;
    } else if (command_length + 1 < sizeof command) {
      command[command_length++] = byte;
    }
    return;
  }
  if (byte == 'c') {
    in_command = 1;
    command_length = 0;
    return;
  }
  const int shift = byte == 'F';
  if (byte != 'f' && !shift) return;
  if (shift) key(KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_PRESSED);
  key(KEY_F1, WL_KEYBOARD_KEY_STATE_PRESSED);
  key(KEY_F1, WL_KEYBOARD_KEY_STATE_RELEASED);
  if (shift) key(KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_RELEASED);
}

static int type_input(int fd, uint32_t mask, void *data) {
  char bytes[64];
  ssize_t n;
  (void)mask;
  (void)data;
  while ((n = read(fd, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) take_byte(bytes[i]);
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
                         WL_EVENT_READABLE, type_input, NULL);
  }
  return 0;
}
