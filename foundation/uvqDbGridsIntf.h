// uvqDbGridsIntf: the interfaces through which other components see a
// filter tree (IgaFilterList: one group; IgaFilterItem: one node), the
// filter events, and the optional reader-writer of link objects; and the
// value readers through which printing, export and grid expressions read a
// grid's values without its painting (IgaValueReader: a cursor over rows or
// records; IgaValueField: one data field that follows the cursor or stays
// on a position of its own). The grid layer implements IgaFilterList and
// the readers; uvqFilter implements IgaFilterItem.
//
// IgaColumnTitle and IgaColumn are the grid column as the data controller,
// the filter and the print export see it; the grid layer implements them.
// The grid views (IgaCustomDbGridView, IgaDbGridView) extend the editor
// unit's IgaGridView and are declared with the grid (grids/uvqDbGrids.h).
//
// IgaFilterStream is where a filter dialog opens and saves filters (a file
// chosen by the user, or a grid's current filter under a default name).
#pragma once

#include "foundation/uvqDbDefines.h"
#include "platform/classes/StreamAdapter.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Classes.h"
#include "platform/rtl/Variant.h"

// Declared by the data controller's unit (griddata); the column only
// passes it on.
enum class TvqDataSortOrder : uint8_t;

class IgaFilterList;

class IgaFilterItem : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{C58CB7B7-A48A-4CE0-B964-1DDFDB5C8F11}");
  virtual ComPtr<IgaFilterList> GetChildFilterList() = 0;
  virtual String GetDescription() = 0;
  virtual bool GetIsItemList() = 0;
  virtual TObject* GetLinkObject() = 0;
  virtual String GetName() = 0;
  virtual TvqFilterItemOptions GetOptions() = 0;
  virtual ComPtr<IgaFilterList> GetParent() = 0;
  virtual void SetDescription(const String& value) = 0;
  virtual void SetLinkObject(TObject* value) = 0;
  virtual void SetName(const String& value) = 0;
  virtual void SetOptions(TvqFilterItemOptions value) = 0;

 protected:
  ~IgaFilterItem() = default;
};

enum class TgaFilterEventType : uint8_t { feAdd, feModify, feRemove };

class TgaFilterEventArgs : public TObject {
 public:
  TgaFilterEventType EventType = TgaFilterEventType::feAdd;
  Integer FilterItemIndex = -1;
  ComPtr<IgaFilterItem> FilterItem;
  ComPtr<IgaFilterList> FilterList;
};

using TgaFilterEvent = Delegate<void(TgaFilterEventArgs* args)>;

class IgaFilterList : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{10F2D249-C32D-40D6-A002-A35FC15668B1}");
  virtual bool GetActive() = 0;
  virtual void SetActive(bool value) = 0;
  virtual ComPtr<IgaFilterItem> AddItem(TObject* itemLink, TvqFilterOperatorKind kind, const Variant& value,
                                        const String& displayValue) = 0;
  virtual void BeginUpdate() = 0;
  virtual void Clear() = 0;
  virtual void EndUpdate() = 0;
  virtual Integer GetCount() = 0;
  virtual TvqFilterBoolOperatorKind GetBoolOperatorKind() = 0;
  virtual ComPtr<IgaFilterList> AddItemList(TvqFilterBoolOperatorKind kind) = 0;
  virtual void Delete(Integer index) = 0;
  virtual ComPtr<IgaFilterItem> GetFilterItem() = 0;
  // The whole criteria's data in a new memory stream, whichever group it is
  // asked of.
  virtual ComPtr<IStream> SaveToStream() = 0;
  virtual ComPtr<IgaFilterItem> GetItems(Integer index) = 0;
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void ReadData(TStream& stream) = 0;
  virtual void ReadData2(IStream* stream) = 0;
  virtual void Refresh() = 0;
  virtual void RegisterFilterEvent(TgaFilterEvent handler) = 0;
  virtual void RemoveByItemLink(TObject* itemLink) = 0;
  virtual void UnregisterFilterEvent(TgaFilterEvent handler) = 0;
  virtual void SetBoolOperatorKind(TvqFilterBoolOperatorKind kind) = 0;
  virtual void WriteData(TStream& stream) = 0;
  virtual void WriteData2(IStream* stream) = 0;

 protected:
  ~IgaFilterList() = default;
};

// What a filter dialog offers for a stream (buttons, closing after a save).
enum class TgaFilterDlgOption : uint8_t { fdoSaveAsBtn, fdoSaveBtn, fdoOpenBtn, fdoOkBtn, fdoCloseAfterSaved };
using TgaFilterDlgOptions = Set<TgaFilterDlgOption, 8>;

// Where a filter dialog opens and saves filters. A nil stream means the
// user cancelled.
class IgaFilterStream : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{8B822ABD-6876-4B91-A0D5-3FE3072A5889}");
  virtual String GetDefaultName() = 0;
  virtual ComPtr<IStream> GetOpenStream(String& name) = 0;
  virtual TgaFilterDlgOptions GetOptions() = 0;
  virtual ComPtr<IStream> GetSaveStream(String& name) = 0;

 protected:
  ~IgaFilterStream() = default;
};

// Reads and writes the link object of a node in the criteria stream; the
// read-writer decides the bytes.
class IgaFilterReadWriter : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{5B1E3F64-2C9A-4B8E-9D17-6A0C3E52F1A8}");
  virtual TObject* ReadLinkObject(TStream& stream) = 0;
  virtual void WriteLinkObject(TStream& stream, TObject* linkObject) = 0;

 protected:
  ~IgaFilterReadWriter() = default;
};

class IgaValueField;

// A cursor over positions (visible rows or records) that reads the value
// and display text of a data field (AItem) at a position.
class IgaValueReader : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{0975ADE2-1DCD-4D23-9422-72D4C321BEA5}");
  virtual String GetText(Integer APosition, TObject* AItem) = 0;
  virtual Variant GetValue(Integer APosition, TObject* AItem) = 0;
  virtual ComPtr<IgaValueField> GetValueField(TObject* AItem) = 0;
  virtual Integer GetPosition() = 0;
  // Back to the position saved by the last PushPosition; answers the
  // position that was current before. Raises on an empty stack.
  virtual Integer PopPosition() = 0;
  // Saves the current position and moves to APosition.
  virtual void PushPosition(Integer APosition) = 0;
  virtual void SetPosition(Integer APosition) = 0;

  Integer Position() { return GetPosition(); }

 protected:
  ~IgaValueReader() = default;
};

// A reader that walks rows: First, then read while not Eof, Next.
class IgaDataValueReader : public virtual IgaValueReader {
 public:
  static constexpr TGUID IID = MakeGUID("{0F4A4CD4-2C26-4375-B20B-C6B12999FA29}");
  virtual void First() = 0;
  virtual bool Bof() = 0;
  virtual bool Eof() = 0;
  virtual void Last() = 0;
  virtual void Next() = 0;

 protected:
  ~IgaDataValueReader() = default;
};

// One data field read through a reader, at the reader's position until a
// position of its own is set.
class IgaValueField : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{D9ECB03B-5EA3-446C-8126-43102FD839F2}");
  virtual bool AsBoolean() = 0;
  virtual double AsDatetime() = 0;
  virtual double AsFloat() = 0;
  virtual String AsString() = 0;
  virtual Integer AsInteger() = 0;
  virtual Variant GetValue() = 0;
  virtual String GetDisplayText() = 0;
  virtual Integer GetPosition() = 0;
  virtual ComPtr<IgaValueReader> GetValueReader() = 0;
  virtual void SetPosition(Integer APosition) = 0;

  String DisplayText() { return GetDisplayText(); }
  Integer Position() { return GetPosition(); }
  ComPtr<IgaValueReader> ValueReader() { return GetValueReader(); }

 protected:
  ~IgaValueField() = default;
};

// A value field that also gives the text a cell prints.
class IgaPrintValueField : public virtual IgaValueField {
 public:
  static constexpr TGUID IID = MakeGUID("{3E943ED7-740E-413B-AF7C-B46C2F2B8175}");
  virtual String GetPrintText() = 0;

  String PrintText() { return GetPrintText(); }

 protected:
  ~IgaPrintValueField() = default;
};

// The title of a grid column.
class IgaColumnTitle : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{6A3F0C21-8E4D-4B7A-9C15-2D7E5B90A4C3}");
  virtual TAlignment GetAlignment() = 0;
  virtual String GetCaption() = 0;
  virtual bool IsAlignmentStored() = 0;
  virtual bool IsCaptionStored() = 0;
  virtual void SetAlignment(TAlignment value) = 0;
  virtual void SetCaption(const String& value) = 0;

 protected:
  ~IgaColumnTitle() = default;
};

// A grid column: what the data controller, the filter and the print export
// ask of it.
class IgaColumn : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{E2B7D4A9-1F63-4C08-B5E2-7A9C31D6F0B4}");
  virtual bool CanModify() = 0;
  virtual Integer DoCompareRecord(Integer ARecordIndex1, Integer ARecordIndex2, Integer AMode) = 0;
  virtual TAlignment GetAlignment() = 0;
  virtual ComPtr<IgaColumnTitle> GetColumnTitle() = 0;
  virtual bool GetItemSortByDisplayText() = 0;
  virtual TObject* GetRelatedObject() = 0;
  virtual bool NeedCustomDisplayText() = 0;
  virtual bool CanCalcRecord(Integer ARecordIndex) = 0;
  virtual Variant GetCalcValue(Integer ARecordIndex) = 0;
  virtual String GetFieldName() = 0;
  virtual void GetFilterDataValue(Integer ARecordIndex, Variant& AValue) = 0;
  virtual TgaFilterFieldType GetFilterFieldType() = 0;
  virtual String GetFooterValue() = 0;
  virtual Variant InternalGetFootValue() = 0;
  virtual Integer GetIndex() = 0;
  virtual Integer GetParentColumnIndex() = 0;
  virtual void GetPrintText(Integer ARecordIndex, String& AText) = 0;
  virtual String GetUserFieldName() = 0;
  virtual bool IsHideContent() = 0;
  virtual void SetAlignment(TAlignment value) = 0;
  virtual void SetFieldName(const String& value) = 0;
  virtual void SetIndex(Integer value) = 0;
  virtual void SetParentColumnIndex(Integer AIndex) = 0;
  virtual void Sort(TvqDataSortOrder AOrder, bool AFlag) = 0;
  virtual bool TextStoredField() = 0;

 protected:
  ~IgaColumn() = default;
};
