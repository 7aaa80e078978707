#pragma once
// A fresh folder under the system's temporary directory, removed with everything in it at the end
// of the test.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Files.h"

namespace testsupport {

inline const char kSeparator = base::kPathSeparator;

// The path with "/" turned into the system's separator.
inline std::string NativePath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kSeparator;
  }
  return path;
}

// The address a package gives a local file ("file://" and the path; "file:///C:\..." on Windows).
inline std::string LocalAddress(const std::string& path) {
  return std::string(base::kFileUrlPrefix) + NativePath(path);
}

// A path of the test's (UTF-8) as the file system takes it.
inline std::filesystem::path FsPath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

class TempDir {
 public:
  TempDir() {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / ("quillark-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& Path() const { return path_; }
  // `name` may hold "/" between folders; it becomes the system's separator.
  std::string File(const std::string& name) const { return path_ + kSeparator + NativePath(name); }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(FsPath(path), std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
