// rkClientLog: the buffered log of user-interface events (one block per
// bit-button click) and of SQL texts, reached through Logger().
//
// It writes only while IsUse, which is false when the log is made and
// nothing in this system sets it, so no file is written here; the formats
// below bind a build that switches it on. Files lie in the host program's
// folder (the running executable's, not the plug-in's), are opened only
// to append one text and closed again.
#pragma once

#include "platform/classes/StringList.h"

class TrkClientLog : public TObject {
 public:
  TrkClientLog();
  // Writes out both buffers, then frees them.
  ~TrkClientLog() override;

  // One event block of nine lines into the event log.
  void LogEvent(const TGUID& AGUID, TDateTime AStart, TDateTime AEnd, const String& AFormCaption,
                const String& AControlCaption, const String& AAction, Int64 AMilliseconds);
  // One line into the log of the buffer list (the event file for the event
  // buffer, the SQL file for any other list): at once with BufferSize 0 or
  // less, else buffered and written out after BufferSize + 1 lines.
  void AddLog(const String& ALine, TStrings* AList);
  // Writes out and empties one buffer, or with null both (events first).
  void SaveBuffer(TStrings* AList);
  // Appends the text and a line end to the file; nothing for an empty text.
  // With Datesplit the file name gets "_YYYY_MM_DD" before its first ".".
  void WriteTextToFile(const String& AText, const String& AFileName);

  bool IsUse() const { return FIsUse; }
  void SetIsUse(bool v) { FIsUse = v; }
  const String& LogEventFileName() const { return FLogEventFileName; }
  void SetLogEventFileName(const String& v) { FLogEventFileName = v; }
  const String& LogSQLFileName() const { return FLogSQLFileName; }
  void SetLogSQLFileName(const String& v) { FLogSQLFileName = v; }
  Integer BufferSize() const { return FBufferSize; }
  void SetBufferSize(Integer v) { FBufferSize = v; }
  const TGUID& CurrEventGUID() const { return FCurrEventGUID; }
  void SetCurrEventGUID(const TGUID& v) { FCurrEventGUID = v; }
  bool Datesplit() const { return FDatesplit; }
  void SetDatesplit(bool v) { FDatesplit = v; }
  TStrings* LogList() const { return FLogList; }
  TStrings* SQLList() const { return FSQLList; }

 private:
  const String& FileOf(const TStrings* AList) const {
    return AList == FLogList ? FLogEventFileName : FLogSQLFileName;
  }

  bool FIsUse = false;
  String FLogEventFileName;
  String FLogSQLFileName;
  Integer FFileSize = 0;
  Integer FBufferSize = 0;
  TStringList* FLogList;
  TStringList* FSQLList;
  TGUID FCurrEventGUID;
  bool FDatesplit = false;
};

// The one client log of this framework copy, made on the first call.
TrkClientLog* Logger();

// Frees the client log (the unit's finalisation).
void rkClientLogFinalize();
