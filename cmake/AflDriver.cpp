// Campaign driver for the fuzz entry points under AFL++ (./build.sh fuzz):
// GCC cannot use AFL++'s compiler wrappers, so the objects are built with
// -fsanitize-coverage=trace-pc and the hook below marks AFL's edge map the
// way AFL's own instrumentation does (previous block shifted, XOR the
// current one). Linked with AFL++'s afl-compiler-rt.o, which owns the map,
// the fork server and the persistent loop; the test case comes through
// shared memory when afl-fuzz offers it, else on standard input.
// Arguments, when given, are files run once each (to replay a finding).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" {
extern uint8_t* __afl_area_ptr;
extern uint8_t* __afl_fuzz_ptr;
extern uint32_t* __afl_fuzz_len;
int __afl_persistent_loop(unsigned int max_count);
void __afl_manual_init(void);
// Asks the runtime for test cases in shared memory.
int __afl_sharedmem_fuzzing = 1;
}

// afl-fuzz looks for these markers to use persistent mode and the deferred
// fork server.
__attribute__((used)) static const char kPersistentSignature[] = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static const char kDeferSignature[] = "##SIG_AFL_DEFER_FORKSRV##";

namespace {
constexpr uintptr_t kMapSize = 1u << 16;  // AFL's default map
uintptr_t PreviousBlock = 0;
}  // namespace

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void __sanitizer_cov_trace_pc() {
  uintptr_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  uintptr_t block = ((pc >> 4) ^ (pc << 8)) & (kMapSize - 1);
  __afl_area_ptr[block ^ PreviousBlock]++;
  PreviousBlock = block >> 1;
}

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("ran %d input(s)\n", argc - 1);
    return 0;
  }
  // One-time set-up (units, static state) happens before the fork server
  // starts, so each child does not pay for it.
  LLVMFuzzerTestOneInput(nullptr, 0);
  __afl_manual_init();
  static uint8_t stdinBuffer[1 << 20];
  while (__afl_persistent_loop(10000)) {
    PreviousBlock = 0;
    const uint8_t* data = __afl_fuzz_ptr;
    size_t size = 0;
    if (data) {
      size = *__afl_fuzz_len;
    } else {
      ssize_t n = read(0, stdinBuffer, sizeof stdinBuffer);
      data = stdinBuffer;
      size = n > 0 ? size_t(n) : 0;
    }
    // An exact-size copy, so that a read past the end is a sanitizer report.
    std::vector<uint8_t> exact(data, data + size);
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
  }
  return 0;
}
