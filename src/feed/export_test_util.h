// What the export's tests share: the code page table loaded as the
// commands load it, output caught in a string, and a directory of their own
// that goes when they end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "forms/output.h"

namespace pkt {

inline const Cp437& test_cp437() {
  static const Cp437 table = [] {
    Cp437 t;
    const SysError err = load_cp437(t);
    EXPECT_FALSE(err) << error_text(err);
    return t;
  }();
  return table;
}

struct StringOutput {
  std::string text;
  Output out;

  StringOutput() {
    out.ctx = &text;
    out.write = [](void* ctx, std::string_view bytes) { static_cast<std::string*>(ctx)->append(bytes); };
  }
  const std::string& done() {
    out.flush();
    return text;
  }
};

struct TempDir {
  std::filesystem::path path;

  TempDir() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("pktexport-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(std::string_view name) const { return (path / name).string(); }
};

}  // namespace pkt
