// Files and folders. Every file-system access of the system goes through
// here: names are GBK in the system and UTF-8 on Linux, converted at this
// edge both ways.
//
// Reproduced: the original's FileExists/DirectoryExists/ForceDirectories
// family, whole-file reads and writes, folder listing by a mask matched
// case-insensitively ("*.TXT" finds "a.txt"), the module's own file name.
// Writes of whole files are atomic (a temporary beside the target, then a
// rename), so a file is written whole or not at all. Appending writes in
// place: the file keeps its mode and owner, and one the process may not
// write raises instead of being replaced.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

// A GBK name as the file system spells it (UTF-8), and back; ASCII names
// pass unconverted.
String OsFileName(std::string_view gbk);
String FromOsFileName(std::string_view utf8);

bool FileExists(std::string_view fileName);
bool DirectoryExists(std::string_view dir);
// Creates the folder with its missing parents; false when it cannot, with
// errno saying why (ENOTDIR when a file stands in its place).
bool ForceDirectories(std::string_view dir);
bool CreateDir(std::string_view dir);
bool DeleteFile(std::string_view fileName);
bool RenameFile(std::string_view oldName, std::string_view newName);
Int64 FileSize(std::string_view fileName);  // -1 when missing

// Whole-file reads and writes; raise EFOpenError / EFCreateError / EReadError
// / EWriteError with the original's texts and the system's reason. A write
// is the durable layer's whole-file save (DurableFiles.h): a temporary of
// its own, synced, renamed over the name, the folder synced.
std::vector<uint8_t> ReadFileBytes(std::string_view fileName);
String ReadFileText(std::string_view fileName);
void WriteFileBytes(std::string_view fileName, const void* data, size_t size);
void WriteFileText(std::string_view fileName, std::string_view text);
// Appends to the file in place, creating it when missing; raises
// EFOpenError / EWriteError with the system's reason.
void AppendFileText(std::string_view fileName, std::string_view text);

// File names (not paths) in dir matching mask ('*' and '?', case-insensitive),
// sorted by name; folders only when wantDirs.
std::vector<String> ListFiles(std::string_view dir, std::string_view mask, bool wantDirs = false);
bool MatchesMask(std::string_view name, std::string_view mask);

// The full file name of the module (executable or shared library) holding
// the given address; GetModuleFullFileName in the plug-in passes one of its
// own functions, so it names the library, not the host program.
String GetModuleFileNameOf(const void* addressInModule);
// The full file name of the running program (the host's, also when asked
// from inside a plug-in); the original's ParamStr(0). Empty when the
// system cannot tell.
String GetExeFileName();

// The system's message text for an errno value, in GBK.
String SysErrorMessage(int error);
// Temporary folder for tests and scratch files.
String GetTempDir();
