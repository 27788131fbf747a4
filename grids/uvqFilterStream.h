// uvqFilterStream: where the filter dialog opens and saves filters.
//
// TvqFilterStream asks the user for a ".flt" file through the platform's
// file dialogs. A filter file holds the bare criteria data (no component
// container). Saving never leaves a half-written filter behind: the data
// goes to a temporary file beside the chosen one, and only Commit renames
// it over the target (an existing filter is replaced without a question);
// a stream released without Commit removes its temporary file.
//
// TvqDbGridFilterStream answers the default name "__DefaultGridFilter"
// with the grid's current filter, so the grid's dialog starts from what
// the grid shows; other names go to the file dialogs.
//
// TvqStreamOverIStream reads and writes an IStream as a TStream (the
// criteria reader and writer take TStreams).
#pragma once

#include "foundation/uvqDbGridsIntf.h"
#include "platform/classes/StreamAdapter.h"

class TgaCustomDBGrid;

class TvqFilterStream : public TInterfacedObject, public IgaFilterStream {
 public:
  TvqFilterStream() = default;

  String GetDefaultName() override;
  ComPtr<IStream> GetOpenStream(String& AName) override;
  TgaFilterDlgOptions GetOptions() override;
  ComPtr<IStream> GetSaveStream(String& AName) override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
};

class TvqDbGridFilterStream : public TvqFilterStream {
 public:
  explicit TvqDbGridFilterStream(TgaCustomDBGrid* AGrid) : FGrid(AGrid) {}

  String GetDefaultName() override;
  ComPtr<IStream> GetOpenStream(String& AName) override;

  TgaCustomDBGrid* Grid() const { return FGrid; }

 private:
  TgaCustomDBGrid* FGrid;
};

// A TStream over an IStream (held for the stream's lifetime). HRESULT
// failures become EReadError / EWriteError.
class TvqStreamOverIStream : public TStream {
 public:
  explicit TvqStreamOverIStream(ComPtr<IStream> AStream) : FStream(std::move(AStream)) {}

  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;

 private:
  ComPtr<IStream> FStream;
};

// Commits what was written to a stream from GetSaveStream; raises the
// failure (a file stream that cannot be put in place keeps the old file).
void CommitFilterStream(IStream* AStream);
