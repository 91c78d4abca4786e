/*
 * Reads JSON text into typed values in one pass. Reader::run lets nlohmann's SAX parser pull the
 * bytes through a counting iterator; SaxAdapter turns its callbacks into events, marks how far the
 * text was read and hands them to Reader::dispatch. The first event opens the target, and later
 * ones go to the newest frame on a stack, which handles an open object or array. The ReadAs
 * readers store scalars at once. A false return stops the parser, and the fault kept in the Reader
 * becomes the error.
 */
#include "service/json_value.hpp"

#include <cmath>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "service/json_reader.hpp"

namespace json_read {

namespace {

// An input iterator that tells how far the parser has read: every increment
// moves the shared cursor, so at each SAX callback `*cursor - begin` is the
// number of bytes consumed.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  // Points at a local of Reader::run: the parser works on its own copies of the iterator, so the
  // position is kept outside them. Null in the end iterator, which is not advanced.
  const char** cursor = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    if (cursor) *cursor = at;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // The cursor is left out, since the end iterator has none and must still equal the reading one
  // at the end of the text.
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

bool is_number_byte(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Translates nlohmann's SAX callbacks into events for the reader.
class SaxAdapter {
 public:
  SaxAdapter(Reader& reader, std::string_view text, const char* const& cursor)
      : reader_(reader), text_(text), cursor_(cursor) {}

  bool null() { return send({.kind = Kind::Null}); }
  bool boolean(bool value) { return send({.kind = Kind::Boolean, .boolean = value}); }
  // Whole numbers with a minus sign arrive here, the others in number_unsigned; so -0 is an
  // Integer of value 0.
  bool number_integer(std::int64_t value) {
    return send_number({.kind = Kind::Integer, .integer = value});
  }
  bool number_unsigned(std::uint64_t value) {
    return send_number({.kind = Kind::Unsigned, .unsigned_value = value});
  }
  bool number_float(double value, const std::string&) {
    return send_number({.kind = Kind::Float, .floating = value});
  }
  // Points at the parser's own buffer: a reader may move the text out, but only before this
  // callback returns.
  bool string(std::string& value) { return send({.kind = Kind::String, .text = &value}); }
  bool binary(nlohmann::json::binary_t&) { return reader_.fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return open({.kind = Kind::BeginObject}); }
  bool key(std::string& value) { return send({.kind = Kind::Key, .text = &value}); }
  bool end_object() { return close({.kind = Kind::EndObject}); }
  bool start_array(std::size_t) { return open({.kind = Kind::BeginArray}); }
  bool end_array() { return close({.kind = Kind::EndArray}); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    // nlohmann's syntax errors already name line and column; drop only the
    // "[json.exception...] " prefix.
    std::string_view message = error.what();
    if (message.starts_with('[')) {
      if (const auto end = message.find("] "); end != std::string_view::npos) {
        message.remove_prefix(end + 2);
      }
    }
    // Its number-overflow error (1e400) has no position: add one.
    if (error.id == 406) {
      // The lexer has already read past the number, so the end is corrected before the position is
      // made from it.
      mark_number();
      reader_.set_fault(fmt::format("{} {}", message, reader_.position_text(reader_.token_end())));
    } else {
      reader_.set_fault(std::string(message));
    }
    return false;
  }

 private:
  // For {"a":1} this gives 1 at the opening brace and 4 at the key.
  std::size_t consumed() const { return static_cast<std::size_t>(cursor_ - text_.data()); }

  bool send(Event event) {
    reader_.mark(consumed());
    return reader_.dispatch(event);
  }

  // Values kept as read (nlohmann::json) are copied, compared and destroyed
  // recursively, once per frame for the feed: a deeply nested value from the
  // service would overflow the stack, so depth is limited while reading.
  bool open(Event event) {
    // The outermost container is level 1, and skipped values count too. A document exactly at the
    // limit passes; the next level fails before any frame sees it.
    if (++depth_ > max_nesting_depth) {
      reader_.mark(consumed());
      return reader_.fail(fmt::format("nesting deeper than {} levels", max_nesting_depth));
    }
    return send(event);
  }
  bool close(Event event) {
    --depth_;
    return send(event);
  }

  // The lexer reads one byte past a number before it knows the number ended.
  void mark_number() {
    // In [12] the lexer has consumed 4 bytes when the number arrives; the last is a bracket, so
    // the end becomes 3. A document of just 12 stops at its last digit, and nothing is taken off.
    std::size_t end = consumed();
    if (end > 0 && !is_number_byte(text_[end - 1])) --end;
    reader_.mark(end);
  }
  bool send_number(Event event) {
    mark_number();
    return reader_.dispatch(event);
  }

  Reader& reader_;
  std::string_view text_;
  const char* const& cursor_;
  std::size_t depth_ = 0;
};

// Skips one object or array, whatever it holds.
class SkipFrame : public Frame {
 public:
  // The depth starts at 1 because the opening event went to Reader::skip. For {"a":[1]} it goes to
  // 2 at the inner bracket, back to 1 at its end and to 0 at the closing brace.
  Step on_event(Reader&, Event& event) override {
    if (event.kind == Kind::BeginObject || event.kind == Kind::BeginArray) ++depth_;
    if (event.kind == Kind::EndObject || event.kind == Kind::EndArray) --depth_;
    return depth_ == 0 ? Step::Done : Step::More;
  }

 private:
  int depth_ = 1;
};

bool is_scalar(Kind kind) { return kind != Kind::BeginObject && kind != Kind::BeginArray; }

// Moves a string out of the event, so its text must not be read again afterwards. Null takes the
// default.
nlohmann::json scalar_value(Event& event) {
  switch (event.kind) {
    case Kind::Boolean: return event.boolean;
    case Kind::Integer: return event.integer;
    case Kind::Unsigned: return event.unsigned_value;
    case Kind::Float: return event.floating;
    case Kind::String: return std::move(*event.text);
    default: return nullptr;
  }
}

// Builds any value as nlohmann::json, without recursion (deep nesting is fine).
class GenericFrame : public Frame {
 public:
  explicit GenericFrame(nlohmann::json& root) { open_.push_back(&root); }

  Step on_event(Reader&, Event& event) override {
    nlohmann::json& top = *open_.back();
    switch (event.kind) {
      case Kind::Key:
        pending_ = &top[std::move(*event.text)];  // a repeated key keeps its last value
        *pending_ = nullptr;
        return Step::More;
      case Kind::EndObject:
      case Kind::EndArray:
        open_.pop_back();
        return open_.empty() ? Step::Done : Step::More;
      case Kind::BeginObject:
      case Kind::BeginArray: {
        // The pointer kept to this value stays valid while it is open: its parent array takes no
        // further element, and so does not reallocate, until it has closed.
        nlohmann::json& inner = slot(top);
        inner = event.kind == Kind::BeginObject ? nlohmann::json::object() : nlohmann::json::array();
        open_.push_back(&inner);
        return Step::More;
      }
      default:
        slot(top) = scalar_value(event);
        return Step::More;
    }
  }

 private:
  // Where the next value goes: a new last element of an array, or the member made by the latest
  // key. Inner objects change pending_, but the outer object's next value brings its own key
  // first: in {"a":{"b":1},"c":2} it points at a, b, then c.
  nlohmann::json& slot(nlohmann::json& top) {
    if (top.is_array()) {
      top.push_back(nullptr);
      return top.back();
    }
    return *pending_;
  }

  std::vector<nlohmann::json*> open_;
  nlohmann::json* pending_ = nullptr;
};

template <class Unsigned>
bool read_unsigned(Reader& reader, Unsigned& out, const Event& event, std::string_view name) {
  constexpr auto max = std::numeric_limits<Unsigned>::max();
  if (event.kind == Kind::Unsigned) {
    // A 64-bit value cannot exceed its own maximum, so only narrower types are checked: 4294967296
    // is one too many for 32 bits.
    if constexpr (sizeof(Unsigned) < sizeof(std::uint64_t)) {
      if (event.unsigned_value > max) return reader.fail(fmt::format("{} out of range", name));
    }
    out = static_cast<Unsigned>(event.unsigned_value);
    return true;
  }
  if (event.kind == Kind::Integer) {
    // Tested before the cast below, which would turn -1 into 18446744073709551615.
    if (event.integer < 0) return reader.fail(fmt::format("expected {}, got a negative number", name));
    if (static_cast<std::uint64_t>(event.integer) > max) {
      return reader.fail(fmt::format("{} out of range", name));
    }
    out = static_cast<Unsigned>(event.integer);
    return true;
  }
  // The parser reports 1.0 and 1e2 as Float, so they are refused although their values are whole.
  if (event.kind == Kind::Float) {
    return reader.fail(fmt::format("expected {}, got a number with a fraction or exponent", name));
  }
  return reader.fail_type(name, event);
}

bool number_as_double(Reader& reader, double& out, const Event& event) {
  switch (event.kind) {
    case Kind::Integer: out = static_cast<double>(event.integer); return true;
    case Kind::Unsigned: out = static_cast<double>(event.unsigned_value); return true;
    case Kind::Float: out = event.floating; return true;
    default: return reader.fail_type("a number", event);
  }
}

}  // namespace

std::string_view kind_name(const Event& event) {
  switch (event.kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "a boolean";
    case Kind::Integer:
    case Kind::Unsigned:
    case Kind::Float: return "a number";
    case Kind::String: return "a string";
    case Kind::BeginObject: return "an object";
    case Kind::BeginArray: return "an array";
    default: return "a structural token";
  }
}

std::string Reader::position_text(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("at line {}, column {}", line, offset - line_start);
}

// Returns false so that a callback can record the fault and stop the parser in one statement. The
// position is the token end last marked, which is why the adapter marks before it dispatches.
bool Reader::fail(std::string_view what) {
  fault_ = fmt::format("{} {}", what, position_text(token_end_));
  return false;
}

bool Reader::fail_type(std::string_view wanted, const Event& event) {
  if (field_key.empty()) return fail(fmt::format("expected {}, got {}", wanted, kind_name(event)));
  return fail(fmt::format("\"{}\": expected {}, got {}", field_key, wanted, kind_name(event)));
}

// A scalar ends with this one event; a container needs a frame to swallow the rest of its events.
bool Reader::skip(const Event& event) {
  if (!is_scalar(event.kind)) push(std::make_unique<SkipFrame>());
  return true;
}

bool Reader::dispatch(Event& event) {
  if (!root_opened_) {
    root_opened_ = true;
    return open_root_(*this, target_, event);
  }
  if (frames_.empty()) return fail("unexpected content after the value");
  // on_event may push a frame for a nested value, so the last frame afterwards need not be this
  // one. The index still finds it, and a finished frame is erased without touching one above it.
  const std::size_t index = frames_.size() - 1;
  const Frame::Step step = frames_[index]->on_event(*this, event);
  if (step == Frame::Step::Fail) return false;
  if (step == Frame::Step::Done) frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// The void pointer hides the type: target must be what open_root expects. After an error it may be
// partly filled.
std::expected<void, std::string> Reader::run(Opener open_root, void* target) {
  open_root_ = open_root;
  target_ = target;
  const char* cursor = text_.data();
  SaxAdapter sax(*this, text_, cursor);
  CountingIterator first{text_.data(), &cursor};
  CountingIterator last{text_.data() + text_.size(), nullptr};
  const bool ok = nlohmann::json::sax_parse(first, last, &sax);
  if (!ok) {
    if (fault_.empty()) fault_ = "invalid JSON " + position_text(token_end_);
    return std::unexpected(fault_);
  }
  // nlohmann takes a NUL byte for the end of the input; anything after the
  // value, that byte included, makes the document invalid.
  if (const auto nul = text_.find('\0'); nul != std::string_view::npos) {
    // Adding 1 counts the NUL itself as read: after {} it has index 2 and is reported at column 3.
    return std::unexpected("unexpected NUL byte after the value " + position_text(nul + 1));
  }
  return {};
}

// ---- scalar readers --------------------------------------------------------

bool ReadAs<std::string>::open(Reader& reader, std::string& out, Event& event) {
  if (event.kind != Kind::String) return reader.fail_type("a string", event);
  out = std::move(*event.text);
  // A limit of 0 means none. The cut keeps whole characters: 43 of three bytes each, 129 bytes,
  // come down to 126 under a limit of 128.
  if (reader.field_limit != 0 && out.size() > reader.field_limit) {
    out.resize(utf8_cut(out, reader.field_limit));
    out.shrink_to_fit();
  }
  return true;
}

bool ReadAs<bool>::open(Reader& reader, bool& out, Event& event) {
  if (event.kind != Kind::Boolean) return reader.fail_type("a boolean", event);
  out = event.boolean;
  return true;
}

bool ReadAs<double>::open(Reader& reader, double& out, Event& event) {
  return number_as_double(reader, out, event);
}

bool ReadAs<float>::open(Reader& reader, float& out, Event& event) {
  double value = 0;
  if (!number_as_double(reader, value, event)) return false;
  // Beyond float's range the conversion is explicit: infinity of the same sign.
  constexpr double max = std::numeric_limits<float>::max();
  // Casting a double beyond float's range is undefined behaviour, so 1e39 takes this branch. 1e400
  // does not get here: the parser refuses it.
  if (std::abs(value) > max) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    out = value > 0 ? infinity : -infinity;
  } else {
    out = static_cast<float>(value);
  }
  return true;
}

bool ReadAs<std::uint32_t>::open(Reader& reader, std::uint32_t& out, Event& event) {
  return read_unsigned(reader, out, event, "an unsigned 32-bit integer");
}

bool ReadAs<std::uint64_t>::open(Reader& reader, std::uint64_t& out, Event& event) {
  return read_unsigned(reader, out, event, "an unsigned 64-bit integer");
}

bool ReadAs<nlohmann::json>::open(Reader& reader, nlohmann::json& out, Event& event) {
  if (is_scalar(event.kind)) {
    out = scalar_value(event);
    return true;
  }
  out = event.kind == Kind::BeginObject ? nlohmann::json::object() : nlohmann::json::array();
  // The frame writes through the address of out until the closing event, so out must stay in place
  // until then.
  reader.push(std::make_unique<GenericFrame>(out));
  return true;
}

}  // namespace json_read

// Takes any root, a bare scalar included. The nesting limit holds here too, which bounds the
// recursion when the result is copied or destroyed.
std::expected<nlohmann::json, std::string> read_json_value(std::string_view text) {
  return json_read::read_document<nlohmann::json>(text);
}
