#pragma once
// Strict reading of JSON straight from nlohmann's SAX events into records.
//
// A record is described by a field table (`Record<R>::fields`): each field names
// its key, whether it is optional, defaulted or required, and the member it
// fills; the member's type decides what JSON it takes. The rules:
// - a field's key given twice in one object is a fault; unknown keys are skipped
//   with whatever they hold, at every level (a record whose table sets
//   `every_key_once` also refuses an unknown key given twice in its object);
// - optional (std::optional) fields: absent or null leave them empty;
//   defaulted fields keep their default when absent and take no null;
//   required fields must be present;
// - text only from strings; floats from any number; unsigned integers only
//   from non-negative integers in range; booleans from booleans;
//   nlohmann::json members keep any value as read (json_value.hpp);
// - a field may set a limit (`.at_most(n)`): a text keeps its first n bytes,
//   cut on a character boundary, a list its first n items (the rest are still
//   checked, then dropped), so no document grows a record without bound;
// - nothing but whitespace after the value; all or nothing;
// - objects and arrays nest at most max_nesting_depth levels.
// Every fault is one line naming what went wrong and its line and column.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace json_read {

// Objects and arrays nest at most this deep; deeper documents are rejected.
inline constexpr std::size_t max_nesting_depth = 128;

enum class Kind {
  Null, Boolean, Integer, Unsigned, Float, String,
  BeginObject, Key, EndObject, BeginArray, EndArray
};

// One SAX event; `text` points at the parser's string (String and Key) and may
// be moved from.
struct Event {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  double floating = 0;
  std::string* text = nullptr;
};

class Reader;

// Consumes the rest of one JSON value (object or array) whose first event has
// already been handled by its opener.
class Frame {
 public:
  enum class Step { More, Done, Fail };
  virtual ~Frame() = default;
  virtual Step on_event(Reader& reader, Event& event) = 0;
};

// The engine: holds the frames of the values being read and the position.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Records a fault at the current position; always returns false.
  bool fail(std::string_view what);
  // "expected <wanted>, got <what the event is>" at the current position.
  bool fail_type(std::string_view wanted, const Event& event);
  // Frames pushed here receive the following events until they are done.
  void push(std::unique_ptr<Frame> frame) { frames_.push_back(std::move(frame)); }
  // Skips one value of any kind (its first event is `event`).
  bool skip(const Event& event);

  // Key of the field being read, named in type faults.
  std::string_view field_key;
  // Limit of the field being read (0: none): bytes of a text, items of a list.
  std::size_t field_limit = 0;

  // Runs the parser; `open_root` handles the document's first event.
  using Opener = bool (*)(Reader&, void* target, Event&);
  std::expected<void, std::string> run(Opener open_root, void* target);

  // Used by the SAX adapter.
  bool dispatch(Event& event);
  void set_fault(std::string message) { fault_ = std::move(message); }
  void mark(std::size_t token_end) { token_end_ = token_end; }
  std::string position_text(std::size_t offset) const;
  std::size_t token_end() const { return token_end_; }

 private:
  std::string_view text_;
  std::vector<std::unique_ptr<Frame>> frames_;
  Opener open_root_ = nullptr;
  void* target_ = nullptr;
  bool root_opened_ = false;
  std::size_t token_end_ = 0;
  std::string fault_;
};

std::string_view kind_name(const Event& event);

// ---- value readers: ReadAs<T>::open(reader, out, first_event) -------------

template <class T>
struct ReadAs;

enum class Presence { Optional, Defaulted, Required };

template <class R>
struct Field {
  std::string_view key;
  Presence presence;
  bool (*open)(Reader&, R&, Event&);
  std::size_t limit = 0;
  constexpr Field at_most(std::size_t n) const {
    Field limited = *this;
    limited.limit = n;
    return limited;
  }
};

// Specialise with `static constexpr std::array fields{field<&R::m>("key"), ...};`
template <class R>
struct Record;

template <class R>
concept IsRecord = requires { Record<R>::fields; };

template <class M>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class P>
struct member_of;
template <class R, class M>
struct member_of<M R::*> {
  using record = R;
  using type = M;
};

template <auto Member>
bool open_member(Reader& reader, typename member_of<decltype(Member)>::record& record,
                 Event& event) {
  using M = typename member_of<decltype(Member)>::type;
  return ReadAs<M>::open(reader, record.*Member, event);
}

// A field whose presence follows its type: std::optional is optional, anything
// else keeps its default when absent.
template <auto Member>
constexpr Field<typename member_of<decltype(Member)>::record> field(std::string_view key) {
  using M = typename member_of<decltype(Member)>::type;
  return {key, is_optional<M>::value ? Presence::Optional : Presence::Defaulted,
          &open_member<Member>};
}

template <auto Member>
constexpr Field<typename member_of<decltype(Member)>::record> required(std::string_view key) {
  return {key, Presence::Required, &open_member<Member>};
}

// Scalars.
template <>
struct ReadAs<std::string> {
  static bool open(Reader& reader, std::string& out, Event& event);
};
template <>
struct ReadAs<bool> {
  static bool open(Reader& reader, bool& out, Event& event);
};
template <>
struct ReadAs<float> {
  static bool open(Reader& reader, float& out, Event& event);
};
template <>
struct ReadAs<double> {
  static bool open(Reader& reader, double& out, Event& event);
};
template <>
struct ReadAs<std::uint32_t> {
  static bool open(Reader& reader, std::uint32_t& out, Event& event);
};
template <>
struct ReadAs<std::uint64_t> {
  static bool open(Reader& reader, std::uint64_t& out, Event& event);
};

template <class T>
struct ReadAs<std::optional<T>> {
  static bool open(Reader& reader, std::optional<T>& out, Event& event) {
    if (event.kind == Kind::Null) {
      out.reset();
      return true;
    }
    return ReadAs<T>::open(reader, out.emplace(), event);
  }
};

template <class T>
class ListFrame : public Frame {
 public:
  ListFrame(std::vector<T>& out, std::string_view key, std::size_t limit)
      : out_(out), key_(key), limit_(limit) {}
  Step on_event(Reader& reader, Event& event) override {
    if (event.kind == Kind::EndArray) return Step::Done;
    reader.field_key = key_;
    reader.field_limit = 0;
    if (limit_ != 0 && out_.size() >= limit_) {
      // Beyond the limit: read into one spare item, checked and then dropped.
      dropped_ = T{};
      return ReadAs<T>::open(reader, dropped_, event) ? Step::More : Step::Fail;
    }
    return ReadAs<T>::open(reader, out_.emplace_back(), event) ? Step::More : Step::Fail;
  }

 private:
  std::vector<T>& out_;
  std::string_view key_;
  std::size_t limit_;
  T dropped_{};
};

template <class T>
struct ReadAs<std::vector<T>> {
  static bool open(Reader& reader, std::vector<T>& out, Event& event) {
    if (event.kind != Kind::BeginArray) return reader.fail_type("an array", event);
    out.clear();
    reader.push(std::make_unique<ListFrame<T>>(out, reader.field_key, reader.field_limit));
    return true;
  }
};

template <class R>
class RecordFrame : public Frame {
  static constexpr std::span<const Field<R>> fields{Record<R>::fields};
  static_assert(Record<R>::fields.size() <= 64);
  static constexpr std::size_t none = 64;
  static constexpr std::size_t skipped = 65;
  static constexpr bool every_key_once = requires { requires Record<R>::every_key_once; };

 public:
  explicit RecordFrame(R& out) : out_(out) {}

  Step on_event(Reader& reader, Event& event) override {
    if (pending_ == skipped) {
      pending_ = none;
      return reader.skip(event) ? Step::More : Step::Fail;
    }
    if (pending_ != none) {
      const Field<R>& f = fields[pending_];
      pending_ = none;
      reader.field_key = f.key;
      reader.field_limit = f.limit;
      return f.open(reader, out_, event) ? Step::More : Step::Fail;
    }
    if (event.kind == Kind::Key) {
      pending_ = skipped;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != *event.text) continue;
        if (seen_ & (std::uint64_t{1} << i)) {
          reader.fail("repeated key \"" + *event.text + "\"");
          return Step::Fail;
        }
        seen_ |= std::uint64_t{1} << i;
        pending_ = i;
        break;
      }
      if constexpr (every_key_once) {
        if (pending_ == skipped && !unknown_seen_.insert(*event.text).second) {
          reader.fail("repeated key \"" + *event.text + "\"");
          return Step::Fail;
        }
      }
      return Step::More;
    }
    // EndObject: the only other event the parser can give here.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].presence == Presence::Required && !(seen_ & (std::uint64_t{1} << i))) {
        reader.fail("missing field \"" + std::string(fields[i].key) + "\"");
        return Step::Fail;
      }
    }
    return Step::Done;
  }

 private:
  R& out_;
  std::uint64_t seen_ = 0;
  std::size_t pending_ = none;
  [[no_unique_address]] std::conditional_t<every_key_once, std::set<std::string>, std::monostate> unknown_seen_;
};

template <IsRecord R>
struct ReadAs<R> {
  static bool open(Reader& reader, R& out, Event& event) {
    if (event.kind != Kind::BeginObject) return reader.fail_type("an object", event);
    reader.push(std::make_unique<RecordFrame<R>>(out));
    return true;
  }
};

// ---- whole documents -------------------------------------------------------

template <class T>
std::expected<T, std::string> read_document(std::string_view text) {
  T out{};
  const Reader::Opener open = [](Reader& reader, void* target, Event& event) {
    return ReadAs<T>::open(reader, *static_cast<T*>(target), event);
  };
  Reader reader(text);
  if (auto done = reader.run(open, &out); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace json_read
