/*
 * Condenses one frame's ImGui draw data and framebuffer size into a single 64-bit number, so a
 * caller can tell whether two frames differ without keeping the earlier one. All fields pass
 * through one running state, so their order is part of the result.
 */
#include "main/draw_data_hash.hpp"

namespace {

// FNV-1a, 64 bit, over raw bytes.
struct Fnv {
  std::uint64_t h = 14695981039346656037ull;
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  template <typename T>
  void value(const T& v) {
    // Hashes the object's raw bytes, so T must have no padding. That is why ClipRect and the
    // display vectors go in one component at a time.
    bytes(&v, sizeof v);
  }
};

}  // namespace

std::uint64_t draw_data_hash(const ImDrawData& draw_data, int framebuffer_width,
                             int framebuffer_height) {
  Fnv fnv;
  fnv.value(framebuffer_width);
  fnv.value(framebuffer_height);
  fnv.value(draw_data.DisplayPos.x);
  fnv.value(draw_data.DisplayPos.y);
  fnv.value(draw_data.DisplaySize.x);
  fnv.value(draw_data.DisplaySize.y);
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList* list = draw_data.CmdLists[n];
    // The count marks where the vertex bytes end and the index bytes begin in the hashed stream.
    fnv.value(list->VtxBuffer.Size);
    fnv.bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.size_in_bytes()));
    fnv.bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.size_in_bytes()));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      fnv.value(cmd.ClipRect.x);
      fnv.value(cmd.ClipRect.y);
      fnv.value(cmd.ClipRect.z);
      fnv.value(cmd.ClipRect.w);
      fnv.value(cmd.TextureId);
      fnv.value(cmd.VtxOffset);
      fnv.value(cmd.IdxOffset);
      fnv.value(cmd.ElemCount);
      fnv.value(cmd.UserCallback != nullptr);
    }
  }
  return fnv.h;
}
