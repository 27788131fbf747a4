// kelohost run and kelohost demo: a plug-in's entry driven by a script
// (HostScript.h) after the host's start-up sequence, and the main job end to
// end over a fresh demo database.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/HostScript.h"

// Starts the library up as the host does (database dbFile, UTF-8), calls
// the entry with the runner driving its forms. False, with the failed step
// written to err as "kelohost: SCRIPT: line N: STEP: reason", when a step
// failed. formShown: whether the entry showed any modal form. more, when
// given, hands out steps after the script's (THostScriptRunner::More).
bool RunScript(const std::string& library, const std::string& entry, const std::vector<THostStep>& steps,
               const std::string& dbFile, std::ostream& out, std::ostream& err, const std::string& scriptName,
               bool* formShown = nullptr,
               std::function<bool(const std::string& shown, THostStep& next)> more = nullptr);

// kelohost demo: the main job over a fresh database and fresh folders under
// DEMODIR (kelohost's folder + "/demo"): the export form queries, ticks the
// lines of two bills of one buyer, sets the options and folders and exports
// (a generated script, kept as DEMODIR/export.script); the invoicing
// client's stand-in issues the files; a second run's "导出数据" imports the
// results (DEMODIR/writeback.script); then the files and the bills'
// summaries are printed. dbFile empty: DEMODIR/host.db, made afresh.
// Answers the exit code: 1 when a part could not be done, which it names.
int RunDemo(const std::string& library, const std::string& demoDir, const std::string& dbFile, std::ostream& out,
            std::ostream& err);
