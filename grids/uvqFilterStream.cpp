// Filter streams: ".flt" files chosen through the file dialogs, and the
// grid's current filter under the default name.
#include "grids/uvqFilterStream.h"

#include <algorithm>

#include "grids/uvqDbGrids.h"
#include "platform/os/Files.h"
#include "platform/ui/Dialogs.h"

namespace {
constexpr const char* CFilterExt = "flt";
// Captions and patterns alternate between the bars, so this makes two entries, "*.flt" and "*.*",
// each captioned with its own pattern.
constexpr const char* CFilterMask = "*.flt|*.flt|*.*|*.*";

// The bytes written for a chosen file, put in place whole by Commit. A
// stream released without a commit leaves the disk as it was.
class TvqFilterFileAdapter : public TStreamAdapter {
 public:
  // The base adapter owns the memory stream, so writes collect there and the file name is not used
  // until Commit.
  explicit TvqFilterFileAdapter(const String& AFileName)
      : TStreamAdapter(Create<TMemoryStream>(), TStreamOwnership::soOwned), FFileName(AFileName) {}

  // Writes the whole buffer from its start, whatever the stream position. An Exception must not
  // leave through the COM interface, so it becomes a failure code and its message stays in FError
  // for CommitFilterStream.
  HRESULT Commit(uint32_t) override {
    try {
      auto* data = static_cast<TMemoryStream*>(Stream());
      WriteFileBytes(FFileName, data->Memory(), size_t(data->Size()));
      // A retry that succeeds must not leave the message of an earlier failure behind.
      FError.clear();
      return S_OK;
    } catch (const Exception& e) {
      FError = e.Message();
      return STG_E_WRITEFAULT;
    }
  }
  const String& Error() const { return FError; }

 private:
  String FFileName;
  String FError;
};

bool ExecuteFileDialog(TOpenDialog& ADialog, String& AName) {
  ADialog.SetDefaultExt(CFilterExt);
  ADialog.SetFilter(CFilterMask);
  // On cancel AName keeps its value, and both callers return a null stream.
  if (!ADialog.Execute()) return false;
  AName = ADialog.FileName();
  return true;
}
}  // namespace

// ---- TvqFilterStream ---------------------------------------------------------------

bool TvqFilterStream::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgaFilterStream>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

String TvqFilterStream::GetDefaultName() { return String(); }

TgaFilterDlgOptions TvqFilterStream::GetOptions() { return TgaFilterDlgOptions{TgaFilterDlgOption::fdoOkBtn}; }

ComPtr<IStream> TvqFilterStream::GetOpenStream(String& AName) {
  TOwned<TOpenDialog> dialog(Create<TOpenDialog>(nullptr));
  String name;
  if (!ExecuteFileDialog(*dialog, name)) return nullptr;
  // The file is opened before AName is assigned, so if opening raises, the caller's name is
  // unchanged.
  auto* file = Create<TFileStream>(name, fmOpenRead);
  ComPtr<IStream> result = OwnedStreamAdapter(file);
  AName = name;
  return result;
}

ComPtr<IStream> TvqFilterStream::GetSaveStream(String& AName) {
  TOwned<TSaveDialog> dialog(Create<TSaveDialog>(nullptr));
  String name;
  if (!ExecuteFileDialog(*dialog, name)) return nullptr;
  ComPtr<IStream> result(Create<TvqFilterFileAdapter>(name));
  AName = name;
  return result;
}

// ---- TvqDbGridFilterStream ------------------------------------------------------------

String TvqDbGridFilterStream::GetDefaultName() { return "__DefaultGridFilter"; }

// AName is read as well as written: the default name on entry yields the grid's current filter
// without a dialog, and any other value leads to the file dialog.
ComPtr<IStream> TvqDbGridFilterStream::GetOpenStream(String& AName) {
  if (AName == GetDefaultName()) return FGrid->GetFilter()->SaveToStream();
  return TvqFilterStream::GetOpenStream(AName);
}

void CommitFilterStream(IStream* AStream) {
  // Success codes other than S_OK, such as S_FALSE (1), also pass, because only negative values
  // are failures.
  HRESULT hr = AStream->Commit(0);
  if (hr >= 0) return;
  // The adapter keeps the reason; any other stream gets the stream error.
  if (auto* file = dynamic_cast<TvqFilterFileAdapter*>(AStream)) throw EFCreateError(file->Error());
  throw EWriteError("Stream write error");
}

// ---- TvqStreamOverIStream ----------------------------------------------------------

Int64 TvqStreamOverIStream::Read(void* buffer, Int64 count) {
  Int64 total = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // IStream counts are 32-bit, so larger requests are split: 0x50000000 bytes go as 0x40000000
    // and then 0x10000000.
    uint32_t chunk = uint32_t(std::min<Int64>(count, 0x40000000));
    uint32_t got = 0;
    if (FStream->Read(p + total, chunk, &got) < 0) throw EReadError("Stream read error");
    total += got;
    count -= got;
    // A short read ends the loop without an error: 100 bytes asked with 60 left returns 60.
    if (got < chunk) break;
  }
  return total;
}

Int64 TvqStreamOverIStream::Write(const void* buffer, Int64 count) {
  Int64 total = 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    uint32_t chunk = uint32_t(std::min<Int64>(count, 0x40000000));
    uint32_t put = 0;
    if (FStream->Write(p + total, chunk, &put) < 0) throw EWriteError("Stream write error");
    total += put;
    count -= put;
    // A short write is likewise reported only through the returned total; just a failing HRESULT
    // raises.
    if (put < chunk) break;
  }
  return total;
}

Int64 TvqStreamOverIStream::Seek(Int64 offset, TSeekOrigin origin) {
  Int64 position = 0;
  // The origin is passed on as a number, so TSeekOrigin must keep the order of STREAM_SEEK_SET,
  // CUR and END (0, 1, 2).
  if (FStream->Seek(offset, uint32_t(origin), &position) < 0) throw EReadError("Stream read error");
  return position;
}

void TvqStreamOverIStream::SetSize(Int64 newSize) {
  if (FStream->SetSize(newSize) < 0) throw EWriteError("Stream write error");
}
