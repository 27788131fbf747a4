/*
 * Presents a TStream as a COM IStream: calls are passed on to FStream, and exceptions thrown by it
 * are turned into HRESULT codes, so they do not cross the interface. The adapter keeps no position
 * or buffer of its own, so the wrapped stream's position is shared with whoever else uses it.
 * Under soOwned it also frees the stream when it goes.
 */
#include "platform/classes/StreamAdapter.h"

#include <algorithm>

TStreamAdapter::TStreamAdapter(TStream* stream, TStreamOwnership ownership) : FStream(stream), FOwnership(ownership) {}

void TStreamAdapter::BeforeDestruction() {
  TInterfacedObject::BeforeDestruction();
  // The pointer is cleared before Free runs, so a second pass through here finds nothing to free.
  if (FOwnership == TStreamOwnership::soOwned && FStream) std::exchange(FStream, nullptr)->Free();
}

bool TStreamAdapter::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IStream>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

HRESULT TStreamAdapter::Read(void* buffer, uint32_t count, uint32_t* read) {
  if (!buffer) return STG_E_INVALIDPOINTER;
  try {
    Int64 n = FStream->Read(buffer, count);
    // A short read still returns S_OK; the caller sees it only in this count.
    if (read) *read = uint32_t(n);
    return S_OK;
  } catch (...) {
    if (read) *read = 0;
    return STG_E_READFAULT;
  }
}

HRESULT TStreamAdapter::Write(const void* buffer, uint32_t count, uint32_t* written) {
  if (!buffer) return STG_E_INVALIDPOINTER;
  try {
    Int64 n = FStream->Write(buffer, count);
    if (written) *written = uint32_t(n);
    return n == Int64(count) ? S_OK : STG_E_MEDIUMFULL;
  } catch (...) {
    if (written) *written = 0;
    return STG_E_WRITEFAULT;
  }
}

HRESULT TStreamAdapter::Seek(Int64 move, uint32_t origin, Int64* newPosition) {
  // Checked before the cast, so no value outside the three origins reaches TSeekOrigin.
  if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  try {
    Int64 pos = FStream->Seek(move, TSeekOrigin(origin));
    if (newPosition) *newPosition = pos;
    return S_OK;
  } catch (...) {
    return STG_E_INVALIDFUNCTION;
  }
}

HRESULT TStreamAdapter::SetSize(Int64 newSize) {
  if (newSize < 0) return STG_E_INVALIDFUNCTION;
  try {
    FStream->SetSize(newSize);
    return S_OK;
  } catch (...) {
    return STG_E_MEDIUMFULL;
  }
}

// Copies in blocks of up to 32768 bytes: 70000 go as 32768, 32768 and 4464. Reaching the end of
// the source early is still S_OK, with a smaller total. After a failure both totals are still
// reported, and read may exceed written by what the target did not take.
HRESULT TStreamAdapter::CopyTo(IStream* target, Int64 count, Int64* read, Int64* written) {
  if (!target) return STG_E_INVALIDPOINTER;
  Int64 totalRead = 0, totalWritten = 0;
  HRESULT result = S_OK;
  char buffer[32768];
  while (count > 0) {
    uint32_t want = uint32_t(std::min<Int64>(count, Int64(sizeof buffer)));
    Int64 got;
    try {
      got = FStream->Read(buffer, want);
    } catch (...) {
      result = STG_E_READFAULT;
      break;
    }
    if (got <= 0) break;
    totalRead += got;
    uint32_t put = 0;
    result = target->Write(buffer, uint32_t(got), &put);
    totalWritten += put;
    if (result != S_OK) break;
    count -= got;
  }
  if (read) *read = totalRead;
  if (written) *written = totalWritten;
  return result;
}

HRESULT TStreamAdapter::Commit(uint32_t) { return S_OK; }
HRESULT TStreamAdapter::Revert() { return STG_E_REVERTED; }
HRESULT TStreamAdapter::LockRegion(Int64, Int64, uint32_t) { return STG_E_INVALIDFUNCTION; }
HRESULT TStreamAdapter::UnlockRegion(Int64, Int64, uint32_t) { return STG_E_INVALIDFUNCTION; }

HRESULT TStreamAdapter::Stat(TStatStg* stat, uint32_t) {
  if (!stat) return STG_E_INVALIDPOINTER;
  try {
    *stat = TStatStg{};
    stat->Size = FStream->Size();
    return S_OK;
  } catch (...) {
    return STG_E_INVALIDFUNCTION;
  }
}

// The out pointer is cleared even though cloning is refused, so the caller is not left with a
// stale one.
HRESULT TStreamAdapter::Clone(IStream** clone) {
  if (clone) *clone = nullptr;
  return E_NOTIMPL;
}

// Takes over the stream at once: it is freed here if creating the adapter fails, so the caller
// must not free it in either case.
ComPtr<IStream> OwnedStreamAdapter(TStream* stream) {
  TStreamAdapter* adapter;
  try {
    adapter = Create<TStreamAdapter>(stream, TStreamOwnership::soOwned);
  } catch (...) {
    stream->Free();
    throw;
  }
  return ComPtr<IStream>(adapter);
}
