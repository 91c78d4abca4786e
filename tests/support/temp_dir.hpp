#pragma once
#include <filesystem>
#include <string>

// A fresh directory under the system's temporary directory, removed with its content.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The file's bytes; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
