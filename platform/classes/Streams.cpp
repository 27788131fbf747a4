/*
 * Moves bytes in and out of a growing memory block or a C file through the same calls. The base
 * class builds its helpers on the virtual Read, Write and Seek: size is found by seeking, and
 * ReadBuffer and WriteBuffer turn a short count into an exception, which is how CopyFrom,
 * LoadFromStream and SaveToStream stop on a failure. Reading and writing share one position per
 * stream.
 */
#include "platform/classes/Streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

Int64 TStream::Size() {
  Int64 pos = Seek(0, soCurrent);
  Int64 end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

Int64 TStream::Remaining() {
  Int64 left = Size() - Position();
  return left > 0 ? left : 0;
}

// The test comes after the read, so when a short read raises, the bytes it did get are already in
// buffer and the position has moved.
void TStream::ReadBuffer(void* buffer, Int64 count) {
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, Int64 count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

// Writes at this stream's current position. With 150000 bytes the blocks are 65536, 65536 and
// 18928; if the source ends early, ReadBuffer raises and the blocks already written stay.
Int64 TStream::CopyFrom(TStream& source, Int64 count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  Int64 done = 0;
  uint8_t buf[65536];
  while (done < count) {
    Int64 n = count - done < Int64(sizeof buf) ? count - done : Int64(sizeof buf);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += n;
  }
  return done;
}

// ---- TMemoryStream --------------------------------------------------------

Int64 TMemoryStream::Read(void* buffer, Int64 count) {
  if (count <= 0 || FPosition >= Int64(FData.size())) return 0;
  Int64 n = Int64(FData.size()) - FPosition;
  if (n > count) n = count;
  std::memcpy(buffer, FData.data() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

Int64 TMemoryStream::Write(const void* buffer, Int64 count) {
  if (count <= 0 || FPosition < 0) return 0;
  Int64 end = FPosition + count;
  // Fills any gap with zeros: with 3 bytes held and the position at 5, writing 2 bytes gives 7, of
  // which bytes 3 and 4 are zero.
  if (end > Int64(FData.size())) FData.resize(size_t(end), 0);
  std::memcpy(FData.data() + FPosition, buffer, size_t(count));
  FPosition = end;
  return count;
}

Int64 TMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: FPosition = offset; break;
    case soCurrent: FPosition += offset; break;
    case soEnd: FPosition = Int64(FData.size()) + offset; break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(Int64 newSize) {
  if (newSize < 0) throw EStreamError("Stream write error");
  FData.resize(size_t(newSize), 0);
  if (FPosition > newSize) FPosition = newSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  Int64 n = source.Size();
  FData.assign(size_t(n), 0);
  if (n) source.ReadBuffer(FData.data(), n);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) {
  if (!FData.empty()) dest.WriteBuffer(FData.data(), Int64(FData.size()));
}

void TMemoryStream::LoadFromFile(std::string_view fileName) {
  FData = ReadFileBytes(fileName);
  FPosition = 0;
}

void TMemoryStream::SaveToFile(std::string_view fileName) { WriteFileBytes(fileName, FData.data(), FData.size()); }

// ---- TFileStream ----------------------------------------------------------

TFileStream::TFileStream(std::string_view fileName, uint16_t mode) : FFileName(fileName) {
  String os = GBKToUTF8(fileName);
  // Only the high byte decides, so share flags in the low byte don't hide fmCreate: 0xFF40 still
  // masks to 0xFF00.
  if ((mode & 0xFF00) == fmCreate) {
    FFile = std::fopen(os.c_str(), "w+b");
    if (!FFile) throw EFCreateError("Cannot create file \"" + FFileName + "\". " + SysErrorMessage(errno));
    return;
  }
  // Writing modes use "r+b", which keeps the file's contents and fails on a missing file; "wb"
  // would empty it.
  const char* m = (mode & 3) == fmOpenRead ? "rb" : "r+b";
  FFile = std::fopen(os.c_str(), m);
  if (!FFile) throw EFOpenError("Cannot open file \"" + FFileName + "\". " + SysErrorMessage(errno));
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

Int64 TFileStream::Read(void* buffer, Int64 count) {
  if (count <= 0) return 0;
  return Int64(std::fread(buffer, 1, size_t(count), FFile));
}

Int64 TFileStream::Write(const void* buffer, Int64 count) {
  if (count <= 0) return 0;
  return Int64(std::fwrite(buffer, 1, size_t(count), FFile));
}

Int64 TFileStream::Seek(Int64 offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  if (std::fseek(FFile, long(offset), whence) != 0) return -1;
  return Int64(std::ftell(FFile));
}

void TFileStream::SetSize(Int64 newSize) {
  // Buffered bytes must reach the file first, or a later flush could write them past the new end.
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), off_t(newSize)) != 0)
    throw EStreamError("Stream write error");
}
