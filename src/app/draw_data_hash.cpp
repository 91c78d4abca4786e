#include "app/draw_data_hash.hpp"

#include <memory>

#include <xxhash.h>

namespace {

struct FreeState {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// XXH3 over the raw bytes: it runs every frame over every vertex, so a hash
// that takes a byte at a time would cost more than the rest of an idle frame.
struct Hasher {
  std::unique_ptr<XXH3_state_t, FreeState> state{XXH3_createState()};
  Hasher() { XXH3_64bits_reset(state.get()); }
  void bytes(const void* data, std::size_t size) { XXH3_64bits_update(state.get(), data, size); }
  template <typename T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
  std::uint64_t digest() const { return XXH3_64bits_digest(state.get()); }
};

}  // namespace

std::uint64_t draw_data_hash(const ImDrawData& draw_data, int framebuffer_width,
                             int framebuffer_height) {
  Hasher h;
  h.value(framebuffer_width);
  h.value(framebuffer_height);
  h.value(draw_data.DisplayPos.x);
  h.value(draw_data.DisplayPos.y);
  h.value(draw_data.DisplaySize.x);
  h.value(draw_data.DisplaySize.y);
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList* list = draw_data.CmdLists[n];
    h.value(list->VtxBuffer.Size);
    h.bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.size_in_bytes()));
    h.bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.size_in_bytes()));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      h.value(cmd.ClipRect.x);
      h.value(cmd.ClipRect.y);
      h.value(cmd.ClipRect.z);
      h.value(cmd.ClipRect.w);
      h.value(cmd.TextureId);
      h.value(cmd.VtxOffset);
      h.value(cmd.IdxOffset);
      h.value(cmd.ElemCount);
      h.value(cmd.UserCallback != nullptr);
    }
  }
  return h.digest();
}
