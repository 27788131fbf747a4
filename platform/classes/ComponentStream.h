// ComponentStream: the platform's binary component stream ("TPF0" form), as
// a plain image of one component: class name, name, properties with typed
// values (binary properties included), child components.
//
// Users build a TStreamComponent with the properties they publish (those
// that differ from their defaults, in declaration order, nested persistent
// properties as "Sub.Prop") and write it; a reader gets the image back and
// applies the properties it knows. Nothing here creates objects by class
// name.
//
// Layout (all integers little-endian):
//   image     := "TPF0" component
//   component := [prefix] ShortString(ClassName) ShortString(Name)
//                property* 00  component* 00
//   prefix    := F0|flags (flags: 1 inherited, 2 child position, 4 inline),
//                followed by an integer value when flag 2 is set
//   property  := ShortString(Name) value
//   ShortString := 1 length byte, then the bytes
//   value     := tag byte, then by tag:
//     00 vaNull     (only as an end marker of lists)
//     01 vaList     value* 00
//     02 vaInt8     1 signed byte      03 vaInt16  2 bytes   04 vaInt32 4 bytes
//     13 vaInt64    8 bytes
//     05 vaExtended 10 bytes, the x87 80-bit float
//     06 vaString   1 length byte, bytes    0C vaLString Int32 length, bytes
//     14 vaUTF8String Int32 length, bytes   12 vaWString Int32 count, 2*count bytes
//     07 vaIdent    ShortString
//     08 vaFalse, 09 vaTrue, 0D vaNil: no payload
//     0A vaBinary   Int32 size, bytes
//     0B vaSet      ShortString(member)* 00
//     0E vaCollection item* 00, item := [integer value] 01 property* 00
//     0F vaSingle 4 bytes   10 vaCurrency 8 bytes (amount*10000)   11 vaDate 8-byte double
// Integers are one kind here (vaInt32): the writer picks the smallest of
// vaInt8, vaInt16, vaInt32 and vaInt64 that holds the value, the reader
// gives any of them back as vaInt32 with the value in Int.
//
// The reader trusts nothing: a length or count that is negative or larger
// than the bytes left raises EReadError "输入流错误" before anything is
// allocated; a wrong signature, an unknown tag or nesting deeper than
// MaxStreamNesting raises EReadError "Invalid stream format"; a short read
// raises the stream's own EReadError. The target image is only produced
// when the whole component was read.
#pragma once

#include <vector>

#include "platform/classes/Streams.h"

enum TStreamValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
  vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
  vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20
};

constexpr int MaxStreamNesting = 32;

struct TStreamProperty;
struct TStreamCollectionItem;

struct TStreamValue {
  TStreamValueType Kind = vaNil;
  Int64 Int = 0;                         // vaInt32 (any integer), vaCurrency (scaled)
  Extended Ext = 0;                      // vaExtended, vaSingle, vaDate
  String Str;                            // vaString, vaLString, vaIdent, vaUTF8String
  WideString WStr;                       // vaWString
  std::vector<uint8_t> Bytes;            // vaBinary
  std::vector<String> SetMembers;        // vaSet
  std::vector<TStreamValue> List;        // vaList
  std::vector<TStreamCollectionItem> Items;  // vaCollection

  static TStreamValue Integer(Int64 v);
  static TStreamValue Float(Extended v);
  static TStreamValue Text(const String& v);  // vaString when it fits 255 bytes, else vaLString
  static TStreamValue Char(char c) { return Text(String(1, c)); }
  static TStreamValue Boolean(bool v);
  static TStreamValue Ident(const String& v);
  static TStreamValue Binary(std::vector<uint8_t> bytes);
  static TStreamValue SetOf(std::vector<String> members);

  bool IsInteger() const { return Kind == vaInt32; }
  bool IsText() const { return Kind == vaString || Kind == vaLString || Kind == vaUTF8String; }
  bool IsBoolean() const { return Kind == vaTrue || Kind == vaFalse; }
};

struct TStreamProperty {
  String Name;
  TStreamValue Value;
};

struct TStreamCollectionItem {
  bool HasIndex = false;
  Int64 Index = 0;
  std::vector<TStreamProperty> Properties;
};

struct TStreamComponent {
  uint8_t Flags = 0;  // 1 inherited, 2 child position, 4 inline
  Int64 ChildPos = 0;
  String ClassName;
  String Name;
  std::vector<TStreamProperty> Properties;
  std::vector<TStreamComponent> Children;

  const TStreamProperty* FindProperty(std::string_view name) const;
};

// The 10 bytes of an x87 80-bit extended float (the payload of vaExtended,
// also used by the framework's own stream formats).
void WriteExtendedBytes(TStream& stream, Extended value);
Extended ReadExtendedBytes(TStream& stream);

// Writes "TPF0" and the component. Names longer than 255 bytes raise
// EWriteError "Stream write error".
void WriteComponentImage(TStream& stream, const TStreamComponent& component);
// Reads "TPF0" and one component (the stream may hold more after it).
TStreamComponent ReadComponentImage(TStream& stream);
