// Procedure calls written as statement text, as the plug-in hands them to
// the host: "Execute name 'text', '', 12, 'it''s'". The text is parsed
// into a procedure name and arguments (single-quoted literals, a doubled
// quote standing for one; whole numbers) and run as a call of the host's
// registered procedure, its arguments named in the procedure's order. The
// text never reaches SQLite: anything that is not exactly such a call
// (other statements, a second statement, expressions, unknown procedures,
// more arguments than the procedure takes) is refused with
// EHostDatabaseError and nothing runs.
#pragma once

#include <vector>

#include "host/HostDatabase.h"

struct TExecuteStatement {
  String ProcName;
  std::vector<Variant> Args;  // texts (GBK) and Integers
};

// Raises EHostDatabaseError for a text that is no procedure call.
// A quoted text of a statement, APos at its opening quote; a doubled quote
// stands for one. False when it is not closed; else APos is past it.
// Byte-wise is safe in GBK: a quote is never a trail byte.
bool ReadQuotedText(const String& AText, size_t& APos, String& AValue);

TExecuteStatement ParseExecuteStatement(const String& ASQL);
// Parses and runs; answers the procedure's result.
Integer RunExecuteStatement(THostDatabase& db, const String& ASQL);

// The related functions of one control number, per operator:
//   rk_ControlRelateFuncs @cMode, @sParam, @ControlNo, @FIDs, @EtypeID
// 'C' lists the operator's functions (FID, Ord), or the system's default
// (EtypeID '') while the operator has stored none; 'W' replaces the
// operator's list by the comma list @FIDs (an empty list is kept as
// empty, not as "use the default"); 'B' deletes the operator's list, so
// the default applies again.
Integer rk_ControlRelateFuncs(THostDatabase& db, TProcCall& call);
void RegisterServiceProcs(THostDatabase& db);
