/*
 * Collects log lines in two lists, one for events and one for SQL texts, and appends them to two
 * text files. Each line passes through AddLog, which writes it at once or buffers it until
 * SaveBuffer joins the list into one text for WriteTextToFile. FIsUse gates both AddLog and
 * SaveBuffer, so a buffer has to be saved before logging is switched off.
 */
#include "bizcontrols/rkClientLog.h"

#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"

namespace {

constinit TrkClientLog* GLogger = nullptr;

constexpr const char* SLineEnd = "\r\n";

String Underscores() { return String(64, '_'); }

String LogTime(TDateTime ATime) { return FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", ATime); }

}  // namespace

TrkClientLog::TrkClientLog() : FLogList(Create<TStringList>()), FSQLList(Create<TStringList>()) {
  String folder = ExtractFilePath(GetExeFileName());
  FLogEventFileName = folder + "logClient.txt";
  FLogSQLFileName = folder + "logSQL.txt";
}

TrkClientLog::~TrkClientLog() {
  // A failing write must not keep the buffers from being freed.
  try {
    SaveBuffer(nullptr);
  } catch (...) {
  }
  FreeObject(FLogList);
  FreeObject(FSQLList);
}

void TrkClientLog::LogEvent(const TGUID& AGUID, TDateTime AStart, TDateTime AEnd, const String& AFormCaption,
                            const String& AControlCaption, const String& AAction, Int64 AMilliseconds) {
  if (!FIsUse) return;
  AddLog(Underscores(), FLogList);
  AddLog(AGUID.ToString(), FLogList);
  AddLog(IntToStr(AMilliseconds), FLogList);
  AddLog(LogTime(AStart), FLogList);
  AddLog(LogTime(AEnd), FLogList);
  AddLog(AFormCaption, FLogList);
  AddLog(AControlCaption, FLogList);
  AddLog(AAction, FLogList);
  AddLog(Underscores(), FLogList);
}

void TrkClientLog::AddLog(const String& ALine, TStrings* AList) {
  if (!FIsUse || !AList) return;
  if (FBufferSize <= 0) {
    WriteTextToFile(ALine, FileOf(AList));
    return;
  }
  Integer index = AList->Add(ALine);
  // Add answers a zero-based index: with FBufferSize 2 the lines at 0 and 1 wait, and the third,
  // at 2, writes out all three.
  if (index >= FBufferSize) SaveBuffer(AList);
}

void TrkClientLog::SaveBuffer(TStrings* AList) {
  if (!FIsUse) return;
  if (!AList) {
    SaveBuffer(FLogList);
    SaveBuffer(FSQLList);
    return;
  }
  String text;
  for (Integer i = 0; i < AList->Count(); ++i) {
    // Line ends go only between the lines, since WriteTextToFile adds the last one.
    if (i > 0) text += SLineEnd;
    text += AList->Get(i);
  }
  WriteTextToFile(text, FileOf(AList));
  // Emptied only after the write: should that raise, the lines stay for the next attempt.
  AList->Clear();
}

void TrkClientLog::WriteTextToFile(const String& AText, const String& AFileName) {
  if (AText.empty()) return;
  String fileName = AFileName;
  if (FDatesplit) {
    // The date goes into the file's own name: a "." in a folder name
    // must not split the folder.
    String folder = ExtractFilePath(fileName), name = ExtractFileName(fileName);
    Integer dot = Pos(".", name);
    String stamp = FormatDateTime("_yyyy_mm_dd", Date());
    // For "logClient.txt" dot is 10, so the first nine characters, the stamp and ".txt" give
    // "logClient_2024_01_05.txt"; a name without a dot gets the stamp at its end.
    name = dot > 0 ? Copy(name, 1, dot - 1) + stamp + Copy(name, dot, MaxInt) : name + stamp;
    fileName = folder + name;
  }
  AppendFileText(fileName, AText + SLineEnd);
}

TrkClientLog* Logger() {
  if (!GLogger) GLogger = Create<TrkClientLog>();
  return GLogger;
}

void rkClientLogFinalize() { FreeAndNil(GLogger); }
