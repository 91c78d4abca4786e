/*
 * Opens xcb connections and reads window properties over them. X11::open and X11::open_socket
 * differ in how they connect; both then pass through set_up, so an X11 they return has its root,
 * size and atoms filled in. A property read goes from request_property to property_reply, then to
 * card32_values or property_bytes, which both rely on checked_value and return views into the
 * reply, so the PropertyReply must outlive them. read_card32 and read_text return copies instead.
 */
#include "platform_linux/x11.hpp"

#include <unistd.h>

#include <array>
#include <cstring>
#include <span>
#include <string_view>

#include <X11/Xauth.h>
#include <fmt/format.h>

#include "platform_linux/text_rules.hpp"

namespace {

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the connection to the X server failed or was refused";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an X11 extension is not supported";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "request too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be parsed";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the display has no such screen";
    case XCB_CONN_CLOSED_FDPASSING_FAILED: return "file descriptor passing failed";
    default: return fmt::format("X11 connection error {}", code);
  }
}

// Serves the error text only: for an empty name, xcb_connect is given null and looks up DISPLAY
// itself.
std::string display_name(const std::string& display) {
  if (!display.empty()) return display;
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

}  // namespace

std::expected<std::vector<xcb_atom_t>, std::string> intern_atoms(
    xcb_connection_t* c, std::span<const std::string_view> names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (const std::string_view name : names) {
    // The 0 turns only_if_exists off: a name the server does not know yet is created, not answered
    // with XCB_NONE.
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()));
  }
  std::vector<xcb_atom_t> atoms;
  atoms.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], &error));
    if (error != nullptr || !reply) {
      // Built before the error is freed, since it reads error_code. No reply and no error means
      // the connection broke, so its own state gives the reason.
      const std::string text =
          error ? fmt::format("interning the atom {} failed (X11 error {})", names[i], error->error_code)
                : fmt::format("interning the atom {} failed: {}", names[i],
                              connection_error_text(xcb_connection_has_error(c)));
      std::free(error);
      // The replies still to come are not wanted.
      for (std::size_t rest = i + 1; rest < cookies.size(); ++rest) {
        // Unread replies would otherwise be kept in the connection's memory until it closes.
        xcb_discard_reply(c, cookies[rest].sequence);
      }
      return std::unexpected(text);
    }
    atoms.push_back(reply->atom);
  }
  return atoms;
}

namespace {

// The screen's size and root, and the atoms interned, on a connection made.
std::expected<X11, std::string> set_up(XcbConnection connection, int screen_number) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // Running past the last screen leaves rem at 0: with two screens, number 2 takes rem from 2 to 1
  // to 0, and the next line refuses it.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::unexpected(std::string("the X11 display has no screen"));

  X11 x11;
  x11.root = screens.data->root;
  x11.screen_width = screens.data->width_in_pixels;
  x11.screen_height = screens.data->height_in_pixels;
  // Built from the same macro list that declares the X11Atoms fields, so an atom added there gets
  // its field and its interning together.
  static constexpr std::pair<std::string_view, xcb_atom_t X11Atoms::*> listed[] = {
#define OVERLAY_X11_ATOM_ENTRY(field, name) {name, &X11Atoms::field},
      OVERLAY_X11_ATOMS(OVERLAY_X11_ATOM_ENTRY)
#undef OVERLAY_X11_ATOM_ENTRY
  };
  // names keeps only a view of this string, so it must live until intern_atoms has returned.
  // Screen 1 gives _NET_WM_CM_S1.
  const std::string cm_selection = fmt::format("_NET_WM_CM_S{}", screen_number);
  std::vector<std::string_view> names;
  for (const auto& [name, field] : listed) names.push_back(name);
  names.push_back(cm_selection);
  const auto atoms = intern_atoms(connection.get(), names);
  if (!atoms) return std::unexpected(atoms.error());
  // Atoms come back in the order of names: the 11 listed ones at 0 to 10, the selection at 11. A
  // name pushed after the selection would make back() pick the wrong atom.
  for (std::size_t i = 0; i < std::size(listed); ++i) x11.atoms.*listed[i].second = (*atoms)[i];
  x11.atoms.net_wm_cm_selection = atoms->back();
  // Moved only once nothing can fail; on the earlier returns the parameter's destructor closes the
  // connection.
  x11.connection = std::move(connection);
  return x11;
}

struct XauthDispose {
  void operator()(Xauth* auth) const { XauDisposeAuth(auth); }
};

// The cookie the authority file holds for a local connection to this
// host's display number, looked up as xcb_connect looks it up; nothing
// without one (a server without access control takes none).
std::unique_ptr<Xauth, XauthDispose> local_cookie(const std::string& number) {
  // Zero-filled and offered one byte short, so strlen finds an end even when the host name is cut
  // off.
  std::array<char, 256> host{};
  if (::gethostname(host.data(), host.size() - 1) != 0) return nullptr;
  char method[] = "MIT-MAGIC-COOKIE-1";
  char* methods[] = {method};
  // The length leaves out the closing NUL: 18 for this name.
  int method_lengths[] = {static_cast<int>(sizeof method - 1)};
  return std::unique_ptr<Xauth, XauthDispose>(
      XauGetBestAuthByAddr(FamilyLocal, static_cast<unsigned>(std::strlen(host.data())), host.data(),
                           static_cast<unsigned>(number.size()), number.data(), 1, methods, method_lengths));
}

}  // namespace

std::expected<X11, std::string> X11::open(const std::string& display) {
  int screen_number = 0;
  XcbConnection connection(xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number));
  // xcb_connect returns an object even on failure, so the error code is the test, not a null
  // pointer, and that object still has to be disconnected.
  if (const int error = xcb_connection_has_error(connection.get()); error != 0) {
    return std::unexpected(fmt::format("cannot open X11 display \"{}\": {}", display_name(display),
                                       connection_error_text(error)));
  }
  return set_up(std::move(connection), screen_number);
}

std::expected<X11, std::string> X11::open_socket(int fd, const std::string& display) {
  // ":5" or ":5.0": the display number picks the cookie.
  const std::string number = display.substr(1, display.find('.') - 1);
  // ":5.0" has its dot at 2, so one character is taken: "5". Without a dot the count is huge and
  // substr stops at the end of the text.
  const auto cookie = local_cookie(number);
  xcb_auth_info_t auth{};
  if (cookie) {
    // auth only points into the cookie, which must stay alive until xcb_connect_to_fd has
    // returned.
    auth = {.namelen = cookie->name_length, .name = cookie->name, .datalen = cookie->data_length, .data = cookie->data};
  }
  XcbConnection connection(xcb_connect_to_fd(fd, cookie ? &auth : nullptr));
  if (const int error = xcb_connection_has_error(connection.get()); error != 0) {
    return std::unexpected(fmt::format("cannot open X11 display \"{}\": {}", display, connection_error_text(error)));
  }
  return set_up(std::move(connection), 0);
}

X11* X11Link::get() {
  // A connection whose server went away stays broken for good: drop it so
  // this call opens a new one.
  if (x11 && xcb_connection_has_error(x11->c()) != 0) x11.reset();
  if (!x11) {
    auto opened = X11::open(display);
    if (!opened) return nullptr;
    x11 = std::move(*opened);
  }
  // Points into the link itself: a later get() that finds the connection broken destroys this X11,
  // so fetch it anew for each use and keep no ids or atoms from it.
  return &*x11;
}

xcb_client_message_event_t client_message(xcb_window_t window, xcb_atom_t type,
                                          const std::array<std::uint32_t, 5>& data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
  return event;
}

void send_to_window_manager(const X11& x11, xcb_window_t window, xcb_atom_t type,
                            const std::array<std::uint32_t, 5>& data) {
  const xcb_client_message_event_t event = client_message(window, type, data);
  // Only queued in xcb's buffer; the caller has to flush before the window manager can see it.
  xcb_send_event(x11.c(), 0, x11.root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
}

namespace {

// The value bytes of a reply of the type asked for (any type when none was)
// and, when one is given, of format, in place; empty for anything else. The
// server names the type it has when it differs (with no value), and the
// length is checked against what the reply holds.
std::span<const std::uint8_t> checked_value(const PropertyReply& r,
                                            std::optional<std::uint8_t> format) {
  const xcb_get_property_reply_t* reply = r.reply.get();
  if (reply == nullptr) return {};
  if (r.type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != r.type) return {};
  if (format && reply->format != *format) return {};
  // A missing property is answered with format 0 and ends here when any type was asked for.
  if (reply->format != 8 && reply->format != 16 && reply->format != 32) return {};
  // Counted in 64 bits, as value_len times 4 can overflow 32. Five format-8 items make 5 bytes,
  // which fit a reply length of 2 units, or 8 bytes.
  const std::uint64_t length = std::uint64_t{reply->value_len} * (reply->format / 8u);
  if (length > std::uint64_t{reply->length} * 4) return {};
  return {static_cast<const std::uint8_t*>(xcb_get_property_value(reply)),
          static_cast<std::size_t>(length)};
}

}  // namespace

PropertyRequest request_property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                 xcb_atom_t type, std::uint32_t long_length) {
  return {xcb_get_property(c, 0, window, property, type, 0, long_length), type};
}

PropertyReply property_reply(xcb_connection_t* c, const PropertyRequest& request) {
  return {await_reply(c, request.cookie, xcb_get_property_reply), request.type};
}

std::span<const std::uint32_t> card32_values(const PropertyReply& r) {
  const std::span<const std::uint8_t> bytes = checked_value(r, 32);
  return {reinterpret_cast<const std::uint32_t*>(bytes.data()), bytes.size() / 4};
}

std::string_view property_bytes(const PropertyReply& r) {
  const std::span<const std::uint8_t> bytes = checked_value(r, std::nullopt);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::vector<std::uint32_t> X11::read_card32(xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type) const {
  // Waits for a full round trip per call; to read several properties, send all the requests first
  // and collect the replies afterwards.
  const PropertyReply reply = property_reply(c(), request_property(c(), window, property, type));
  const std::span<const std::uint32_t> values = card32_values(reply);
  return std::vector<std::uint32_t>(values.begin(), values.end());
}

std::string X11::read_text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
  // The temporary reply lives until the whole expression ends, so the view is still valid while
  // lower_lossy reads it.
  return lower_lossy(property_bytes(property_reply(c(), request_property(c(), window, property, type))));
}

XcbReply<xcb_query_tree_reply_t> query_tree(xcb_connection_t* c, xcb_window_t window) {
  return await_reply(c, xcb_query_tree(c, window), xcb_query_tree_reply);
}
