/*
 * Decodes a PNG held in memory to 8-bit RGBA with libpng, as a yardstick for the decoder it is
 * compared with. libpng pulls its input through a callback over a cursor, and the transforms bring
 * each colour type and bit depth to four bytes a pixel before rows are read. The caller's old
 * buffer is taken over if it is big enough. Failures inside libpng jump back to one exit that
 * frees its structs and returns an error.
 */
#include "libpng_decode.hpp"

#include <png.h>

#include <cstring>
#include <vector>

namespace {

struct Reader {
  std::span<const unsigned char> bytes;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  // `at` never passes the end, so the subtraction can't wrap, whereas `at + count` could.
  // png_error does not return, so a short input never reaches the copy.
  if (reader->bytes.size() - reader->at < count) png_error(png, "unexpected end of data");
  std::memcpy(out, reader->bytes.data() + reader->at, count);
  reader->at += count;
}

}  // namespace

std::expected<DecodedImage, std::string> decode_png_rgba8_libpng(std::span<const unsigned char> bytes,
                                                                 PixelBuffer reuse) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(std::string("out of memory"));
  }
  Reader reader{bytes, 0};
  DecodedImage image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unexpected(std::string("libpng could not decode the image"));
  }
  png_set_read_fn(png, &reader, read_bytes);
  // Chunks with a wrong CRC are used without a warning, critical and ancillary alike. The zlib
  // stream's own Adler-32 is a separate check, turned off below where libpng has the option.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  // Read before the transforms are set, so this is the file's own colour type, not that of the
  // RGBA output.
  image.png_color_type = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds an opaque alpha byte only where the image has none; alpha from the file or from a tRNS
  // chunk is kept.
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const std::size_t stride = std::size_t(image.width) * 4;
  const std::size_t size = stride * image.height;
  // A 4096 x 4096 image needs 67,108,864 bytes; a mapping at least that large is reused, else a
  // new one is made. A reused one may be larger, so `size` is set again afterwards.
  image.rgba = reuse.mapped >= size ? std::move(reuse) : PixelBuffer(size);
  image.rgba.size = size;
  rows.resize(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.rgba.data + y * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}
