/*
 * Makes a uniquely named scratch directory that its destructor deletes with its content, and reads
 * and writes whole files.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "base/read_file.hpp"

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "overlay-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // A destructor must not throw, so a failed removal is dropped through the error_code overload.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string file_text(const std::filesystem::path& path) { return read_file(path).value_or(""); }

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}
