/*
 * Keeps the shared step hook and sleeps without one, resuming after signals with the time
 * nanosleep left over.
 */
#include "platform/os/StepHook.h"

#include <time.h>

#include <cerrno>
#include <string>

constinit TStepHook GStepHook = nullptr;

void StepWait(unsigned milliseconds) {
  if (GStepHook) {
    GStepHook("wait", std::to_string(milliseconds));
    return;
  }
  timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
