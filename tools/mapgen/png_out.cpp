/*
 * Streams an image to disk through libpng one row at a time, so the extra memory is a single row
 * buffer. The file handle is owned by a smart pointer that outlives the libpng structs and closes
 * the file on each return path.
 */
#include "png_out.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace mapgen {

bool write_png(const std::string& path, const Image& img, bool with_alpha, int level, bool filters) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng reports errors by jumping back here, so this must be set up before the first call that
  // writes; the structs are then freed in one place.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fprintf(stderr, "%s: PNG write failed\n", path.c_str());
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, img.size, img.size, 8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters ? PNG_ALL_FILTERS : PNG_FILTER_NONE);
  png_write_info(png, info);
  std::vector<png_byte> row(std::size_t(img.size) * (with_alpha ? 4 : 3));
  for (int y = 0; y < img.size; ++y) {
    const std::uint8_t* src = &img.px[std::size_t(y) * img.size * 4];
    if (with_alpha) {
      std::copy(src, src + row.size(), row.begin());
    } else {
      // Opaque output drops the alpha byte without blending, so colours are stored as they are,
      // whatever their alpha.
      for (int x = 0; x < img.size; ++x)
        for (int c = 0; c < 3; ++c) row[std::size_t(x) * 3 + c] = src[x * 4 + c];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace mapgen
