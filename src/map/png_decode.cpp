/*
 * Decodes a PNG held in memory into RGBA pixels in a PixelBuffer, which alone owns its mmap
 * region. Moving a buffer hands the region over and leaves the source empty, so live_buffers
 * counts regions, not objects. decode_png_rgba8 reads the header and the decoded size first, then
 * settles on a buffer, then decodes into it.
 */
#include "map/png_decode.hpp"

#include <spng.h>
#include <sys/mman.h>

#include <atomic>
#include <memory>
#include <new>
#include <utility>

namespace {
constexpr std::size_t huge_page = std::size_t(2) << 20;
std::atomic<std::size_t> live_buffers{0};
}  // namespace

std::size_t live_pixel_buffers() { return live_buffers.load(); }

PixelBuffer::PixelBuffer(std::size_t wanted) : size(wanted) {
  const std::size_t bytes = (wanted + 4095) & ~std::size_t(4095);
  // Over-allocate by one huge page and use a 2 MiB-aligned window of it.
  mapped = bytes + huge_page;
  void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(base);
  // Rounds up to the next 2 MiB boundary. With 64 MiB wanted, 66 MiB are mapped; a base at 3 MiB
  // gives a window from 4 to 68 MiB, and the 1 MiB on each side goes back.
  const std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
  if (aligned > start) ::munmap(base, aligned - start);
  const std::size_t tail = (start + mapped) - (aligned + bytes);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  mapped = bytes;
  data = reinterpret_cast<std::uint8_t*>(aligned);
  ::madvise(data, mapped, MADV_HUGEPAGE);
  ++live_buffers;
}

PixelBuffer::~PixelBuffer() {
  if (data) {
    ::munmap(data, mapped);
    --live_buffers;
  }
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)),
      mapped(std::exchange(other.mapped, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    if (data) {
      ::munmap(data, mapped);
      --live_buffers;
    }
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
    mapped = std::exchange(other.mapped, 0);
  }
  return *this;
}

std::expected<DecodedImage, std::string> decode_png_rgba8(std::span<const unsigned char> png,
                                                          PixelBuffer reuse) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32), spng_ctx_free);
  if (!ctx) return std::unexpected(std::string("out of memory"));
  auto failed = [](int code) { return std::unexpected(std::string(spng_strerror(code))); };
  int rc = spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  if (rc == 0) rc = spng_set_png_buffer(ctx.get(), png.data(), png.size());
  spng_ihdr ihdr{};
  if (rc == 0) rc = spng_get_ihdr(ctx.get(), &ihdr);
  std::size_t bytes = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes);
  if (rc != 0) return failed(rc);
  DecodedImage image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.png_color_type = ihdr.color_type;
  try {
    // The test is on mapped, not size, so a buffer that last held a smaller picture can still fit.
    // One that is too small stays mapped in the parameter while the new one is filled.
    image.rgba = reuse.mapped >= bytes ? std::move(reuse) : PixelBuffer(bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory"));
  }
  image.rgba.size = bytes;
  // RGB gets alpha 255; tRNS is not applied, these images have none.
  rc = spng_decode_image(ctx.get(), image.rgba.data, bytes, SPNG_FMT_RGBA8, 0);
  // A buffer handed in for reuse is freed here together with image; the caller does not get it
  // back.
  if (rc != 0) return failed(rc);
  return image;
}
