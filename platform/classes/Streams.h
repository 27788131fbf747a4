// Streams: TStream with ReadBuffer/WriteBuffer that raise on a short read or
// write, a memory stream and a file stream, and the stream exceptions.
//
// Reproduced: Position/Size/Seek semantics (seeking past the end is allowed;
// a write there extends the stream, zero-filling the gap), the exception
// texts "Stream read error" and "Stream write error". File streams go
// through the GBK-to-UTF-8 file-name edge of platform/os.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/rtl/Object.h"


enum TSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  // Up to count bytes; the number read.
  virtual Int64 Read(void* buffer, Int64 count) = 0;
  virtual Int64 Write(const void* buffer, Int64 count) = 0;
  virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;
  virtual void SetSize(Int64 newSize) = 0;

  Int64 Position() { return Seek(0, soCurrent); }
  void SetPosition(Int64 pos) { Seek(pos, soBeginning); }
  Int64 Size();
  // Bytes from Position to the end (never negative).
  Int64 Remaining();

  // Exactly count bytes, else EReadError "Stream read error".
  void ReadBuffer(void* buffer, Int64 count);
  // Exactly count bytes, else EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, Int64 count);
  // Copies count bytes from source (all of it from its start when count is 0).
  Int64 CopyFrom(TStream& source, Int64 count);

  template <class T>
  T ReadValue() {
    T v;
    ReadBuffer(&v, sizeof v);
    return v;
  }
  template <class T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof v);
  }
};

class TMemoryStream : public TStream {
 public:
  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;

  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  std::vector<uint8_t>& Data() { return FData; }
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& dest);
  void LoadFromFile(std::string_view fileName);
  void SaveToFile(std::string_view fileName);

 private:
  std::vector<uint8_t> FData;
  Int64 FPosition = 0;
};

// File open modes of the original (the share flags are accepted and ignored).
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmShareDenyWrite = 0x0020;

class TFileStream : public TStream {
 public:
  // fmCreate truncates or creates; raises EFCreateError / EFOpenError.
  TFileStream(std::string_view fileName, uint16_t mode);
  ~TFileStream() override;

  Int64 Read(void* buffer, Int64 count) override;
  Int64 Write(const void* buffer, Int64 count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  void SetSize(Int64 newSize) override;
  const String& FileName() const { return FFileName; }

 private:
  String FFileName;
  std::FILE* FFile = nullptr;
};
