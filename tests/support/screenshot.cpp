/*
 * Takes pictures by running ImageMagick and xdotool through the shell and parsing the PPM files
 * they leave. shoot_overlay() ties this together: it starts the program, finds its window by
 * title, captures it until the caller's test accepts a picture, then waits for the program to end.
 */
#include "support/screenshot.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/temp_dir.hpp"

// For (10, 20, 30) and (13, 15, 30) the differences are 3, 5 and 0, so the result is 5.
int distance(Pixel p, Pixel q) {
  return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
}

// The command's exit status is not reported; one that cannot be started gives an empty string.
std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    pclose(pipe);
  }
  return out;
}

namespace {

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
std::optional<Image> read_ppm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maxval;
  if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return std::nullopt;
  in.get();  // the single whitespace before the raster
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  // A short raster is refused, so rgb holds width * height * 3 bytes, as Image::at() expects.
  if (in.gcount() != static_cast<std::streamsize>(image.rgb.size())) return std::nullopt;
  return image;
}

}  // namespace

std::optional<Image> read_image(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  // The old file goes first, so that an earlier picture is not read as this one.
  std::filesystem::remove(scratch);
  const std::string command = "convert '" + file.string() + "' -depth 8 ppm:'" + scratch.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return read_ppm(file_text(scratch));
}

std::optional<Image> capture_window(const std::string& window, const std::filesystem::path& file) {
  std::filesystem::remove(file);
  const std::string command =
      "import -window " + window + " -depth 8 ppm:'" + file.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return read_ppm(file_text(file));
}

Shot shoot_overlay(const RunOptions& options, const std::filesystem::path& scratch,
                   const std::function<bool(const Image&)>& ready) {
  Shot shot;
  Running running = start_binary(options);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline) {
    if (shot.window.empty()) {
      std::istringstream ids(
          command_output("xdotool search --name '^The Tarnwick Overlay' 2>/dev/null"));
      // Takes the first id when several windows match; with no match window stays empty and the
      // search is repeated.
      ids >> shot.window;
    }
    if (!shot.window.empty()) {
      auto image = capture_window(shot.window, scratch / "shot.ppm");
      if (image && ready(*image)) {
        shot.image = std::move(image);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // Nothing here asks the program to quit, so options must make it end by itself; otherwise it is
  // killed after 60 seconds and the result says timed_out.
  shot.result = wait_binary(running, std::chrono::seconds(60));
  return shot;
}
