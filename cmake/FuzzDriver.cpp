// File-input driver for the fuzz entry points: GCC builds everything (the
// GBK literals need -fexec-charset), so a campaign runs the same
// LLVMFuzzerTestOneInput through this driver: each argument is a file (or a
// folder of files) fed to the entry point once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) RunFile(e.path());
    } else {
      RunFile(p);
    }
  }
  std::printf("ran %d input(s)\n", argc - 1);
  return 0;
}
