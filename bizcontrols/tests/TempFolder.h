// A fresh folder under the temporary folder for one test, removed with
// everything in it afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/SysUtils.h"

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = std::filesystem::temp_directory_path() / "kelo-biz-XXXXXX";
    if (mkdtemp(tmpl.data())) FPath = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool Made() const { return !FPath.empty(); }
  // With the trailing delimiter; ASCII, so GBK and UTF-8 agree.
  String Path() const { return FPath + "/"; }
  size_t FileCount() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FPath)) ++n;
    return n;
  }

 private:
  std::string FPath;
};
