// The kelohost command line:
//
//   kelohost info LIBRARY                     every identity answer, one per line
//   kelohost call LIBRARY EXPORT [--db FILE]  start-up sequence, then the entry
//   kelohost run LIBRARY EXPORT SCRIPT [--db FILE]
//                                             the same, the entry's forms driven
//                                             by the script (HostScript.h)
//   kelohost fork LIBRARY                     starts such runs of LIBRARY on request,
//                                             loading it once (the tills simulation)
//   kelohost sql --db FILE TEXT               the rows of a statement over the
//                                             host database, tab-separated
//   kelohost demo [--db FILE]                 the main job end to end with the
//                                             libKeloPlug.so beside kelohost,
//                                             in kelohost's folder + /demo
//                                             (HostDemo.h)
//   kelohost report [DIR]                     loads the report library (from DIR or
//                                             beside the plug-in) and exports once
//   kelohost render NAME OUT.png [--size WxH] renders a demo form of the host
//                                             stand-in to a PNG (RenderForms.h)
//
// Exit codes: 0 done, 1 failure while running, 2 usage, 3 missing file,
// 4 a file that is not a loadable library, 5 a library without the
// plug-in's exports, 6 a script refused before it ran. Output is UTF-8; errors go to the error stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

constexpr int ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitMissingFile = 3, ExitNotALibrary = 4,
              ExitMissingExports = 5, ExitBadScript = 6;

// args without the program name; exePath is kelohost's own file (UTF-8),
// beside which demo looks for the plug-in and keeps its folder.
int KeloHostMain(const std::vector<std::string>& args, const std::string& exePath, std::ostream& out,
                 std::ostream& err);
