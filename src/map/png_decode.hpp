#pragma once
// Decoding the embedded PNG layers to 8-bit RGBA with straight alpha.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

// Pixel memory from mmap, 2 MiB aligned and marked for huge pages: first
// touches of fresh 4 KiB pages are what a 64 MiB decode costs most here.
struct PixelBuffer {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t mapped = 0;

  PixelBuffer() = default;
  explicit PixelBuffer(std::size_t bytes);
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
};

// How many PixelBuffers hold memory right now (the loader keeps it at two).
std::size_t live_pixel_buffers();

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t png_color_type = 0;  // as stored: 2 = RGB, 6 = RGBA
  PixelBuffer rgba;                 // width × height × 4 bytes
};

// With libspng; CRC and Adler-32 checks are off (the data is our own, embedded).
// A buffer may be handed in for reuse; it is replaced when too small.
std::expected<DecodedImage, std::string> decode_png_rgba8(std::span<const unsigned char> png,
                                                          PixelBuffer reuse = {});
