// The readers under fuzzing, shared by the fuzz drivers and the tests that
// replay the seeds and mutate them: each feeds bytes to one reader and
// accepts only the reader's own exceptions. Anything else escapes (and a
// crash or sanitizer report ends the run).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/uvqExpressions.h"
#include "foundation/uvqFilter.h"
#include "foundation/uvqVariant.h"
#include "platform/classes/ComponentStream.h"

// A concrete criteria for the fuzzers: identifiers "A".."Z" resolve to
// fixed link objects; everything else is dropped.
class TFuzzCriteria : public TvqFilterCriteria {
 public:
  TFuzzCriteria() {
    for (auto& l : FLinks) l = MakeOwned<TObject>();
  }
  ComPtr<IgaFilterList> CreateFilterListIntf(TvqFilterCriteriaItemList*) override { return nullptr; }
  String GetIDByItemLink(TObject* link) override {
    for (int i = 0; i < 26; ++i)
      if (FLinks[i].get() == link) return String(1, char('A' + i));
    return String();
  }
  TObject* GetItemLinkByID(const String& id) override {
    if (id.size() == 1 && id[0] >= 'A' && id[0] <= 'Z') return FLinks[id[0] - 'A'].get();
    return nullptr;
  }
  TObject* Link(int i) const { return FLinks[i].get(); }

 protected:
  bool StoresCriteriaProperty() override { return true; }

 private:
  TOwned<TObject> FLinks[26];
};

inline TOwned<TMemoryStream> FuzzStream(const uint8_t* data, size_t size) {
  auto ms = MakeOwned<TMemoryStream>();
  ms->Data().assign(data, data + size);
  return ms;
}

inline void FuzzVariantStream(const uint8_t* data, size_t size) {
  auto ms = FuzzStream(data, size);
  try {
    while (ms->Remaining() > 0) {
      Variant v = ReadVariantFunc(*ms);
      // A value read must write back.
      auto out = MakeOwned<TMemoryStream>();
      WriteVariantProc(*out, v);
    }
  } catch (const EStreamError&) {
  } catch (const EVariantError&) {
  }
}

inline void FuzzCriteriaStream(const uint8_t* data, size_t size) {
  auto ms = FuzzStream(data, size);
  TFuzzCriteria c;
  try {
    c.ReadData(*ms);
  } catch (const EStreamError&) {
    // A failed read leaves the criteria empty.
    if (!c.IsEmpty()) __builtin_trap();
    return;
  }
  // What was read renders and writes back.
  auto out = MakeOwned<TMemoryStream>();
  c.WriteData(*out);
  try {
    (void)c.GetFilterText();
    (void)c.GetFilterCaption();
  } catch (const Exception&) {
    // Field names of the fuzz criteria are abstract; texts may raise.
  }
}

inline void FuzzComponentContainer(const uint8_t* data, size_t size) {
  auto ms = FuzzStream(data, size);
  TFuzzCriteria c;
  try {
    c.LoadFromStream(*ms);
  } catch (const EStreamError&) {
    return;
  }
  auto out = MakeOwned<TMemoryStream>();
  c.SaveToStream(*out);
}

// The expression language: a formula parses or raises EExpression; a tree
// evaluates through every accessor, raising only the language's errors and
// the platform's arithmetic ones; no node outlives its tree. Identifiers
// resolve through a callback as a calculated column's do: a few names to
// values, SUM(...) to a caller's function node.
class TFuzzSumFunction : public TvqFunction {
 public:
  using TvqFunction::TvqFunction;
  double GetAsFloat() override { return ParameterCount() > 0 ? Param(0)->AsFloat() : 0; }
  TExprType GetExprType() override { return TExprType::ttFloat; }
};

struct TFuzzIdentifiers {
  TvqExpression* Resolve(const String& name, TvqParameterList* params) {
    if (name == "SUM") return Create<TFuzzSumFunction>(params);
    if (params) return nullptr;
    if (name == "A" || name == "C") return Create<TvqBooleanLiteral>(true);
    if (name == "B") return Create<TvqBooleanLiteral>(false);
    if (name == "PRICE" || name == "X") return Create<TvqFloatLiteral>(12.5);
    if (name == "QTY") return Create<TvqStringLiteral>("3");
    return nullptr;
  }
};

inline void FuzzExpression(const uint8_t* data, size_t size) {
  Integer before = InstanceCount;
  {
    TFuzzIdentifiers ids;
    TvqExpressionPtr e;
    try {
      e = CreateExpression(String(reinterpret_cast<const char*>(data), size),
                           TIdentifierFunction(&ids, &TFuzzIdentifiers::Resolve));
    } catch (const EExpression&) {
    }
    if (e) {
      (void)e->DbFieldType();
      auto ask = [&](auto get) {
        try {
          get();
        } catch (const EExpression&) {
        } catch (const EMathError&) {
        } catch (const EIntError&) {
        } catch (const EConvertError&) {
        }
      };
      ask([&] { (void)e->AsString(); });
      ask([&] { (void)e->AsFloat(); });
      ask([&] { (void)e->AsInteger(); });
      ask([&] { (void)e->AsBoolean(); });
      ask([&] { (void)e->ExprType(); });
    }
  }
  if (InstanceCount != before) __builtin_trap();
}
