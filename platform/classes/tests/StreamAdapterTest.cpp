// TStreamAdapter: a TStream offered as IStream, owning it or not.
#include <gtest/gtest.h>

#include "platform/classes/StreamAdapter.h"

namespace {

// A stream that fails every call and counts its frees.
class TFailingStream : public TStream {
 public:
  explicit TFailingStream(int* freed) : FFreed(freed) {}
  // Counts through a pointer to the test's variable, which must therefore outlive the stream.
  void BeforeDestruction() override { ++*FFreed; }
  Int64 Read(void*, Int64) override { throw EReadError("Stream read error"); }
  Int64 Write(const void*, Int64) override { throw EWriteError("Stream write error"); }
  Int64 Seek(Int64, TSeekOrigin) override { throw EReadError("Stream read error"); }
  void SetSize(Int64) override { throw EWriteError("Stream write error"); }

 private:
  int* FFreed;
};

}  // namespace

TEST(StreamAdapter, ReadsWritesSeeksAndCopiesThroughTheInterface) {
  TOwned<TMemoryStream> mem(Create<TMemoryStream>());
  // This adapter only refers to mem, which stays owned by the test and is inspected directly
  // below.
  ComPtr<IStream> s(Create<TStreamAdapter>(mem.get()));
  ASSERT_TRUE(Supports<IStream>(s.Get()));
  uint32_t n = 0;
  EXPECT_EQ(s->Write("abcdef", 6, &n), S_OK);
  EXPECT_EQ(n, 6u);
  Int64 pos = -1;
  // Counted back from the end: 6 - 4 = 2, leaving "cdef" to read.
  EXPECT_EQ(s->Seek(-4, STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos, 2);
  char buf[8] = {};
  EXPECT_EQ(s->Read(buf, 8, &n), S_OK);  // a short read is no error
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(String(buf, 4), "cdef");
  TStatStg stat;
  EXPECT_EQ(s->Stat(&stat, 0), S_OK);
  EXPECT_EQ(stat.Size, 6);
  EXPECT_EQ(s->SetSize(3), S_OK);
  EXPECT_EQ(mem->Size(), 3);

  // CopyTo another adapter from the current position.
  TOwned<TMemoryStream> target(Create<TMemoryStream>());
  ComPtr<IStream> t(Create<TStreamAdapter>(target.get()));
  s->Seek(1, STREAM_SEEK_SET, nullptr);
  Int64 read = 0, written = 0;
  // Asks for more than there is: the stream was cut to 3 bytes and stands at 1, so 2 bytes are
  // copied and that still counts as success.
  EXPECT_EQ(s->CopyTo(t.Get(), 100, &read, &written), S_OK);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(target->Size(), 2);

  // 7 is none of the three seek origins, which are 0 to 2.
  EXPECT_EQ(s->Seek(0, 7, nullptr), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Read(nullptr, 1, nullptr), STG_E_INVALIDPOINTER);
  // Starts out non-null so that the check below proves a failed Clone clears the pointer.
  IStream* clone = t.Get();
  EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  s.Reset();
  EXPECT_EQ(mem->Size(), 3);  // a referenced stream outlives its adapter
}

TEST(StreamAdapter, FailuresBecomeResultsAndAnOwnedStreamGoesWithTheLastReference) {
  int freed = 0;
  {
    ComPtr<IStream> s = OwnedStreamAdapter(Create<TFailingStream>(&freed));
    char b[4];
    // A value no call here would return, to show that a failed read sets the count to 0.
    uint32_t n = 99;
    // The stream's exceptions must not cross the interface; each method turns them into a result
    // code of its own.
    EXPECT_EQ(s->Read(b, 4, &n), STG_E_READFAULT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->Write(b, 4, &n), STG_E_WRITEFAULT);
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->SetSize(1), STG_E_MEDIUMFULL);
    // With a second reference the adapter survives the reset of s; the stream is freed once, when
    // second leaves the block.
    ComPtr<IStream> second = s;
    s.Reset();
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);
}
