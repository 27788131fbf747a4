// A view of the program's steps for a test that schedules them.
//
// A test that runs several copies of the program side by side (each its
// own process) and decides in which order their steps happen sets the
// hook. Every step another process could observe calls it first: each
// durable file step (kind "file.<step>", the path), each call of the
// plug-in into its host ("host", the procedure), and whatever the program
// reports of its own states ("state", a name). Without a hook (every
// program that ships) a step costs one test of a null pointer.
//
// A nonzero answer for a file step is the errno the step then fails with,
// as the system would have failed it; other kinds ignore the answer.
#pragma once

#include <string_view>

using TStepHook = int (*)(std::string_view kind, std::string_view what);

extern constinit TStepHook GStepHook;

inline int StepPoint(std::string_view kind, std::string_view what) {
  if (GStepHook) [[unlikely]]
    return GStepHook(kind, what);
  return 0;
}

// Waits that long; under a hook the step "wait" instead (the test decides
// how much time passes), with the milliseconds as its text.
void StepWait(unsigned milliseconds);
