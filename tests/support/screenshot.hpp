#pragma once
// Screenshots of the real overlay window on the test X server.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

struct Pixel {
  int r = 0, g = 0, b = 0;
};

// Largest channel difference.
int distance(Pixel p, Pixel q);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  Pixel at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Output of a shell command.
std::string command_output(const std::string& command);

// A picture file (PNG and the like) as 8-bit RGB, converted through
// ImageMagick into the scratch file.
std::optional<Image> read_image(const std::filesystem::path& file, const std::filesystem::path& scratch);

// The window's content as 8-bit RGB, through ImageMagick's import.
std::optional<Image> capture_window(const std::string& window, const std::filesystem::path& file);

struct Shot {
  std::optional<Image> image;  // the first capture that satisfied `ready`
  std::string window;          // X window id, empty when none appeared
  RunResult result;            // the program's end
};

// Starts the program (whose title begins "The Tarnwick Overlay"), captures its
// window until `ready` accepts a capture or a generous deadline passes (start-up
// uploads large textures and the machine may be busy), then waits for it to end.
Shot shoot_overlay(const RunOptions& options, const std::filesystem::path& scratch,
                   const std::function<bool(const Image&)>& ready);
