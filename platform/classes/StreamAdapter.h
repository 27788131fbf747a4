// IStream, the system's stream interface, and TStreamAdapter, which offers
// a TStream through it.
//
// IStream keeps the system's slot order (after IInterface: Read, Write,
// Seek, SetSize, CopyTo, Commit, Revert, LockRegion, UnlockRegion, Stat,
// Clone) and answers with HRESULTs: no exception leaves an IStream method,
// because callers on the other side of an interface expect none. A failure
// of the stream underneath becomes STG_E_READFAULT, STG_E_WRITEFAULT or
// STG_E_INVALIDFUNCTION. Left out: transactions (Commit does nothing,
// Revert answers STG_E_REVERTED), region locks and Clone (not
// implemented).
//
// TStreamAdapter with soOwned frees its stream when the last reference
// goes: a function can hand out an IStream over a stream it made (a file
// opened for a caller, a memory stream holding a result) and nobody has to
// free the stream.
#pragma once

#include "platform/classes/Streams.h"

constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001u);
constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009u);
constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001Eu);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070u);
constexpr HRESULT STG_E_REVERTED = HRESULT(0x80030102u);

constexpr uint32_t STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2;
constexpr uint32_t STGTY_STREAM = 2;

// What Stat tells about a stream (the fields the system's code reads).
struct TStatStg {
  uint32_t Type = STGTY_STREAM;
  Int64 Size = 0;
};

class IStream : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{0000000C-0000-0000-C000-000000000046}");
  // read/written may be null.
  virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
  virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
  virtual HRESULT Seek(Int64 move, uint32_t origin, Int64* newPosition) = 0;
  virtual HRESULT SetSize(Int64 newSize) = 0;
  virtual HRESULT CopyTo(IStream* target, Int64 count, Int64* read, Int64* written) = 0;
  virtual HRESULT Commit(uint32_t flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(Int64 offset, Int64 count, uint32_t lockType) = 0;
  virtual HRESULT UnlockRegion(Int64 offset, Int64 count, uint32_t lockType) = 0;
  virtual HRESULT Stat(TStatStg* stat, uint32_t flags) = 0;
  virtual HRESULT Clone(IStream** clone) = 0;

 protected:
  ~IStream() = default;
};

enum class TStreamOwnership : uint8_t { soReference, soOwned };

class TStreamAdapter : public TInterfacedObject, public IStream {
 public:
  explicit TStreamAdapter(TStream* stream, TStreamOwnership ownership = TStreamOwnership::soReference);
  void BeforeDestruction() override;
  TStream* Stream() const { return FStream; }
  TStreamOwnership StreamOwnership() const { return FOwnership; }

  HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override;
  HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override;
  HRESULT Seek(Int64 move, uint32_t origin, Int64* newPosition) override;
  HRESULT SetSize(Int64 newSize) override;
  HRESULT CopyTo(IStream* target, Int64 count, Int64* read, Int64* written) override;
  HRESULT Commit(uint32_t flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(Int64 offset, Int64 count, uint32_t lockType) override;
  HRESULT UnlockRegion(Int64 offset, Int64 count, uint32_t lockType) override;
  HRESULT Stat(TStatStg* stat, uint32_t flags) override;
  HRESULT Clone(IStream** clone) override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TStream* FStream;
  TStreamOwnership FOwnership;
};

// An IStream over stream that frees it with the last reference.
ComPtr<IStream> OwnedStreamAdapter(TStream* stream);
