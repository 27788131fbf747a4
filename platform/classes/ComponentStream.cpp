// The binary component stream writer and reader; the layout is documented
// in ComponentStream.h.
#include "platform/classes/ComponentStream.h"

#include <cstring>

namespace {

// Has no terminating zero, so it is written and compared by count, not as a C string.
const char kSignature[4] = {'T', 'P', 'F', '0'};

// [[noreturn]] lets IntegerOfTag and Value end in a default branch that calls this and returns
// nothing.
[[noreturn]] void BadFormat() { throw EReadError("Invalid stream format"); }
[[noreturn]] void BadLength() { throw EReadError("输入流错误"); }

// ---- writing --------------------------------------------------------------

void WriteTag(TStream& s, TStreamValueType t) { s.WriteValue<uint8_t>(t); }

void WriteShortString(TStream& s, const String& v) {
  if (v.size() > 255) throw EWriteError("Stream write error");
  s.WriteValue<uint8_t>(uint8_t(v.size()));
  s.WriteBuffer(v.data(), Int64(v.size()));
}

void WriteInt32Len(TStream& s, size_t n) {
  if (n > size_t(INT32_MAX)) throw EWriteError("Stream write error");
  s.WriteValue<int32_t>(int32_t(n));
}

// Tests the ranges from narrow to wide, so the first that fits is the smallest: 127 goes out as 02
// 7F, while 200 fails the first test and becomes 03 C8 00. The value's own Kind plays no part.
void WriteIntegerValue(TStream& s, Int64 v) {
  if (v >= -128 && v <= 127) {
    WriteTag(s, vaInt8);
    s.WriteValue<int8_t>(int8_t(v));
  } else if (v >= -32768 && v <= 32767) {
    WriteTag(s, vaInt16);
    s.WriteValue<int16_t>(int16_t(v));
  } else if (v >= INT32_MIN && v <= INT32_MAX) {
    WriteTag(s, vaInt32);
    s.WriteValue<int32_t>(int32_t(v));
  } else {
    WriteTag(s, vaInt64);
    s.WriteValue<int64_t>(v);
  }
}

// Declared ahead because WriteValue and WriteProperties call each other: a collection item holds
// properties, and a property holds a value.
void WriteProperties(TStream& s, const std::vector<TStreamProperty>& props);

void WriteValue(TStream& s, const TStreamValue& v) {
  switch (v.Kind) {
    case vaInt8: case vaInt16: case vaInt32: case vaInt64:
      WriteIntegerValue(s, v.Int);
      return;
    case vaExtended:
      WriteTag(s, vaExtended);
      WriteExtendedBytes(s, v.Ext);
      return;
    case vaString:
      // Text too long for one length byte falls through to the Int32 form, where the tag becomes
      // vaLString: 255 bytes start with 06 FF, 256 bytes with 0C 00 01 00 00. Text already marked
      // vaLString or vaUTF8String keeps its kind, however short.
      if (v.Str.size() <= 255) {
        WriteTag(s, vaString);
        WriteShortString(s, v.Str);
        return;
      }
      [[fallthrough]];
    case vaLString: case vaUTF8String:
      WriteTag(s, v.Kind == vaUTF8String ? vaUTF8String : vaLString);
      WriteInt32Len(s, v.Str.size());
      s.WriteBuffer(v.Str.data(), Int64(v.Str.size()));
      return;
    case vaWString:
      WriteTag(s, vaWString);
      WriteInt32Len(s, v.WStr.size());
      s.WriteBuffer(v.WStr.data(), Int64(v.WStr.size() * 2));
      return;
    case vaIdent:
      WriteTag(s, vaIdent);
      WriteShortString(s, v.Str);
      return;
    case vaFalse: case vaTrue: case vaNil: case vaNull:
      WriteTag(s, v.Kind);
      return;
    case vaBinary:
      WriteTag(s, vaBinary);
      WriteInt32Len(s, v.Bytes.size());
      s.WriteBuffer(v.Bytes.data(), Int64(v.Bytes.size()));
      return;
    case vaSet:
      WriteTag(s, vaSet);
      // A zero length byte ends the set, so members must not be empty: the reader would stop there
      // and take the rest for other data.
      for (const String& m : v.SetMembers) WriteShortString(s, m);
      s.WriteValue<uint8_t>(0);
      return;
    case vaList:
      WriteTag(s, vaList);
      for (const TStreamValue& e : v.List) WriteValue(s, e);
      WriteTag(s, vaNull);
      return;
    case vaCollection:
      WriteTag(s, vaCollection);
      for (const TStreamCollectionItem& it : v.Items) {
        // An item begins with an integer tag (its index) or straight with vaList, and the reader
        // tells the two apart by that byte. Index 5 gives 02 05 01; without an index there is just
        // 01.
        if (it.HasIndex) WriteIntegerValue(s, it.Index);
        WriteTag(s, vaList);
        WriteProperties(s, it.Properties);
      }
      WriteTag(s, vaNull);
      return;
    case vaSingle: {
      WriteTag(s, vaSingle);
      s.WriteValue<float>(float(v.Ext));
      return;
    }
    case vaCurrency:
      WriteTag(s, vaCurrency);
      // Keeps its full eight bytes: the tag stands for the type, not a width, so WriteIntegerValue
      // must not shrink it.
      s.WriteValue<int64_t>(v.Int);
      return;
    case vaDate:
      WriteTag(s, vaDate);
      s.WriteValue<double>(double(v.Ext));
      return;
  }
  throw EWriteError("Stream write error");
}

void WriteProperties(TStream& s, const std::vector<TStreamProperty>& props) {
  for (const TStreamProperty& p : props) {
    WriteShortString(s, p.Name);
    WriteValue(s, p.Value);
  }
  // Reads back as an empty name, which is what stops Properties; a property without a name would
  // end the list early.
  s.WriteValue<uint8_t>(0);
}

void WriteComponent(TStream& s, const TStreamComponent& c) {
  // Without a prefix the reader takes the class name's length byte for the
  // prefix (F0 and up) or for the end of the children (0): such names get
  // one, with no flags.
  bool ambiguous = c.ClassName.empty() || c.ClassName.size() >= 0xF0;
  if (c.Flags != 0 || ambiguous) {
    // Only the low four flag bits fit beside the F0 marker. The position follows on the same test
    // the reader makes: Flags 2 with ChildPos 3 gives F2 02 03.
    s.WriteValue<uint8_t>(uint8_t(0xF0 | (c.Flags & 0x0F)));
    if (c.Flags & 2) WriteIntegerValue(s, c.ChildPos);
  }
  WriteShortString(s, c.ClassName);
  WriteShortString(s, c.Name);
  WriteProperties(s, c.Properties);
  for (const TStreamComponent& child : c.Children) WriteComponent(s, child);
  s.WriteValue<uint8_t>(0);
}

// ---- reading --------------------------------------------------------------

// Carries the nesting depth through the recursive reader so that a hostile
// stream of nested lists cannot exhaust the call stack.
struct TImageReader {
  TStream& S;
  int Depth = 0;

  uint8_t Byte() { return S.ReadValue<uint8_t>(); }

  // A length read from the stream, checked against what is left.
  size_t Length(Int64 n, Int64 unit) {
    // Dividing what is left avoids the overflow that n * unit could bring. With 5 bytes left and a
    // unit of 2, a count of 2 passes and 3 raises the error.
    if (n < 0 || n > S.Remaining() / unit) BadLength();
    return size_t(n);
  }

  String ShortString() {
    size_t n = Length(Byte(), 1);
    String r(n, '\0');
    S.ReadBuffer(r.data(), Int64(n));
    return r;
  }

  String LongString() {
    size_t n = Length(S.ReadValue<int32_t>(), 1);
    String r(n, '\0');
    S.ReadBuffer(r.data(), Int64(n));
    return r;
  }

  // Guard for one nesting level, given back by the destructor on return or exception. Components,
  // lists and collections draw on the same count: the root component takes the first level,
  // leaving 31 for what lies inside it.
  struct TNest {
    TImageReader& R;
    explicit TNest(TImageReader& r) : R(r) {
      if (++R.Depth > MaxStreamNesting) BadFormat();
    }
    ~TNest() { --R.Depth; }
  };

  // Also the check wherever only an integer may stand (collection index, child position). Signed
  // reads keep the sign: FE after vaInt8 gives -2.
  Int64 IntegerOfTag(uint8_t tag) {
    switch (tag) {
      case vaInt8: return S.ReadValue<int8_t>();
      case vaInt16: return S.ReadValue<int16_t>();
      case vaInt32: return S.ReadValue<int32_t>();
      case vaInt64: return S.ReadValue<int64_t>();
      default: BadFormat();
    }
  }

  TStreamValue Value(uint8_t tag) {
    TStreamValue v;
    // Set before the tag is checked, but an unknown tag leaves through the default branch as an
    // exception. So does vaNull: the list loop takes its end marker before it calls Value.
    v.Kind = TStreamValueType(tag);
    switch (tag) {
      case vaInt8: case vaInt16: case vaInt32: case vaInt64:
        v.Int = IntegerOfTag(tag);
        v.Kind = vaInt32;
        return v;
      case vaExtended: v.Ext = ReadExtendedBytes(S); return v;
      case vaString: v.Str = ShortString(); return v;
      case vaLString: case vaUTF8String: v.Str = LongString(); return v;
      case vaWString: {
        size_t n = Length(S.ReadValue<int32_t>(), 2);
        v.WStr.assign(n, u'\0');
        S.ReadBuffer(v.WStr.data(), Int64(n * 2));
        return v;
      }
      case vaIdent: v.Str = ShortString(); return v;
      case vaFalse: case vaTrue: case vaNil: return v;
      case vaBinary: {
        size_t n = Length(S.ReadValue<int32_t>(), 1);
        v.Bytes.resize(n);
        S.ReadBuffer(v.Bytes.data(), Int64(n));
        return v;
      }
      case vaSet:
        for (;;) {
          String m = ShortString();
          if (m.empty()) return v;
          v.SetMembers.push_back(std::move(m));
        }
      case vaList: {
        TNest nest(*this);
        for (;;) {
          uint8_t t = Byte();
          if (t == vaNull) return v;
          v.List.push_back(Value(t));
        }
      }
      case vaCollection: {
        TNest nest(*this);
        for (;;) {
          uint8_t t = Byte();
          if (t == vaNull) return v;
          TStreamCollectionItem item;
          if (t != vaList) {
            item.HasIndex = true;
            item.Index = IntegerOfTag(t);
            if (Byte() != vaList) BadFormat();
          }
          item.Properties = Properties();
          v.Items.push_back(std::move(item));
        }
      }
      case vaSingle: v.Ext = S.ReadValue<float>(); return v;
      case vaCurrency: v.Int = S.ReadValue<int64_t>(); return v;
      case vaDate: v.Ext = S.ReadValue<double>(); return v;
      default: BadFormat();
    }
  }

  // Takes no nesting level of its own; recursion through Value is bounded by the level each
  // collection takes.
  std::vector<TStreamProperty> Properties() {
    std::vector<TStreamProperty> props;
    for (;;) {
      String name = ShortString();
      if (name.empty()) return props;
      TStreamProperty p;
      p.Name = std::move(name);
      p.Value = Value(Byte());
      props.push_back(std::move(p));
    }
  }

  TStreamComponent Component() {
    TNest nest(*this);
    TStreamComponent c;
    // The optional prefix shares its place with the class name's length byte, so one byte is read
    // ahead: F0 to FF is a prefix, and for anything else the position goes back to start. A 7-byte
    // name begins with 07 and is read again as a length. The stream must therefore support
    // seeking.
    Int64 start = S.Position();
    uint8_t first = Byte();
    if ((first & 0xF0) == 0xF0) {
      c.Flags = first & 0x0F;
      if (c.Flags & 2) c.ChildPos = IntegerOfTag(Byte());
    } else {
      S.SetPosition(start);
    }
    c.ClassName = ShortString();
    c.Name = ShortString();
    c.Properties = Properties();
    for (;;) {
      // A nonzero byte belongs to the next child, so the position goes back before Component reads
      // it.
      Int64 at = S.Position();
      if (Byte() == 0) break;
      S.SetPosition(at);
      c.Children.push_back(Component());
    }
    return c;
  }
};

}  // namespace

void WriteExtendedBytes(TStream& stream, Extended value) {
  static_assert(sizeof(Extended) >= 10, "Extended is the x87 80-bit float");
  uint8_t b[sizeof(Extended)] = {};
  // Only the first 10 bytes carry the value; the type may be larger in memory, and its padding
  // must not reach the stream.
  std::memcpy(b, &value, 10);
  stream.WriteBuffer(b, 10);
}

Extended ReadExtendedBytes(TStream& stream) {
  uint8_t b[10];
  stream.ReadBuffer(b, 10);
  Extended e = 0;  // the padding bytes beyond the 10 stay zero
  std::memcpy(&e, b, 10);
  return e;
}

// Kind is vaInt32 even for values beyond 32 bits, since IsInteger tests for that one kind; the
// width is chosen on writing.
TStreamValue TStreamValue::Integer(Int64 v) {
  TStreamValue r;
  r.Kind = vaInt32;
  r.Int = v;
  return r;
}

TStreamValue TStreamValue::Float(Extended v) {
  TStreamValue r;
  r.Kind = vaExtended;
  r.Ext = v;
  return r;
}

TStreamValue TStreamValue::Text(const String& v) {
  TStreamValue r;
  r.Kind = v.size() <= 255 ? vaString : vaLString;
  r.Str = v;
  return r;
}

TStreamValue TStreamValue::Boolean(bool v) {
  TStreamValue r;
  r.Kind = v ? vaTrue : vaFalse;
  return r;
}

TStreamValue TStreamValue::Ident(const String& v) {
  TStreamValue r;
  r.Kind = vaIdent;
  r.Str = v;
  return r;
}

TStreamValue TStreamValue::Binary(std::vector<uint8_t> bytes) {
  TStreamValue r;
  r.Kind = vaBinary;
  r.Bytes = std::move(bytes);
  return r;
}

TStreamValue TStreamValue::SetOf(std::vector<String> members) {
  TStreamValue r;
  r.Kind = vaSet;
  r.SetMembers = std::move(members);
  return r;
}

// Ignores case and returns the first match. The pointer leads into Properties, so it holds only
// while that vector is alive and unchanged.
const TStreamProperty* TStreamComponent::FindProperty(std::string_view name) const {
  for (const TStreamProperty& p : Properties)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

void WriteComponentImage(TStream& stream, const TStreamComponent& component) {
  stream.WriteBuffer(kSignature, 4);
  WriteComponent(stream, component);
}

TStreamComponent ReadComponentImage(TStream& stream) {
  char sig[4];
  stream.ReadBuffer(sig, 4);
  if (std::memcmp(sig, kSignature, 4) != 0) BadFormat();
  // A new reader for each image, so nesting counts from zero. Afterwards the stream stands just
  // behind the component's last zero byte.
  TImageReader r{stream};
  return r.Component();
}
