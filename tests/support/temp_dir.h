// A fresh folder for one test's fixture files, removed again when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "system/system_paths.h"

namespace zarnak::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "zarnak-";
    if (info != nullptr) name += std::string(info->name()) + "-";
    name += std::to_string(random());
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Paths as the program takes them: UTF-8 text on every system.
  std::string str() const { return Utf8(path_); }
  std::string File(std::string_view name) const { return Utf8(path_ / PathOf(name)); }

  static std::filesystem::path PathOf(std::string_view utf8) { return PathOfUtf8(utf8); }
  static std::string Utf8(const std::filesystem::path& path) { return Utf8OfPath(path); }

  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / PathOf(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(std::string_view name) const { return ReadFile(File(name)); }

  // In one read where the size is known (fast also in an unoptimised build), else a character
  // at a time (a FIFO, a file under /proc).
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size > 0) {
      std::string bytes(static_cast<std::size_t>(size), '\0');
      in.seekg(0);
      if (in.read(bytes.data(), size) && in.peek() == std::ifstream::traits_type::eof())
        return bytes;
    }
    in.clear();
    in.seekg(0);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zarnak::testing
