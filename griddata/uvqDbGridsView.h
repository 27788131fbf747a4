// uvqDbGridsView: the value readers of a data controller and their value
// fields.
//
// TgaDataRowValueReader walks the visible rows of a dataset-bound
// controller and reads what the grid shows (the controller's cell text and
// cell value); TgaDataRecordValueReader addresses records and reads their
// stored values, with position -1 standing for the footer (the field's own
// footer summary). TgaValueField reads one data field through a reader: at
// the reader's position, or at a position of its own once one is set. A
// value field holds its reader; a reader holds no fields.
//
// Both readers keep a stack of positions, so nested evaluations return to
// the outer position. All three are reference-counted and freed with their
// last interface reference.
#pragma once

#include <vector>

#include "foundation/uvqDbGridsIntf.h"
#include "griddata/uvqDbGridsHelper.h"

class TgaValueField;

// The class through which readers make their value fields, so that a
// descendant's readers can hand out a descendant of TgaValueField.
using TgaValueFieldClass = TgaValueField* (*)(const ComPtr<IgaValueReader>& AReader, TObject* AItem);

// The position and its stack, shared by both readers.
class TgaPositionStack {
 public:
  Integer Position = 0;
  void Push(Integer APosition);
  // Raises "不正确的PopPosition调用" with nothing changed on an empty stack.
  Integer Pop();

 private:
  std::vector<Integer> FPositionList;
};

class TgaDataRowValueReader : public TInterfacedObject, public IgaDataValueReader {
 public:
  // AFieldClass nil means TgaValueField.
  TgaDataRowValueReader(TvqDbDataController* ADataController, TgaValueFieldClass AFieldClass);

  String GetText(Integer APosition, TObject* AItem) override;
  Variant GetValue(Integer APosition, TObject* AItem) override;
  ComPtr<IgaValueField> GetValueField(TObject* AItem) override;
  Integer GetPosition() override { return FPosition.Position; }
  Integer PopPosition() override { return FPosition.Pop(); }
  void PushPosition(Integer APosition) override { FPosition.Push(APosition); }
  void SetPosition(Integer APosition) override { FPosition.Position = APosition; }

  void First() override { FPosition.Position = 0; }
  bool Bof() override;
  bool Eof() override;
  void Last() override;
  void Next() override { ++FPosition.Position; }

  TvqDbDataController* DataController() const { return FDataController; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TvqDbDataController* FDataController;
  TgaValueFieldClass FFieldClass;
  TgaPositionStack FPosition;
};

class TgaDataRecordValueReader : public TInterfacedObject, public IgaValueReader {
 public:
  // AFieldClass nil means TgaValueField.
  TgaDataRecordValueReader(TvqCustomDataController* ADataController, TgaValueFieldClass AFieldClass);

  String GetText(Integer APosition, TObject* AItem) override;
  Variant GetValue(Integer APosition, TObject* AItem) override;
  ComPtr<IgaValueField> GetValueField(TObject* AItem) override;
  Integer GetPosition() override { return FPosition.Position; }
  Integer PopPosition() override { return FPosition.Pop(); }
  void PushPosition(Integer APosition) override { FPosition.Push(APosition); }
  void SetPosition(Integer APosition) override { FPosition.Position = APosition; }

  TvqCustomDataController* DataController() const { return FDataController; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  // Raises "记录索引超出范围" for a position that is no record.
  void CheckPosition(Integer APosition);

  TvqCustomDataController* FDataController;
  TgaValueFieldClass FFieldClass;
  TgaPositionStack FPosition;
};

class TgaValueField : public TInterfacedObject, public virtual IgaValueField {
 public:
  TgaValueField(const ComPtr<IgaValueReader>& AReader, TObject* AItem) : FReader(AReader), FItem(AItem) {}

  bool AsBoolean() override;
  double AsDatetime() override;
  double AsFloat() override;
  String AsString() override;
  // 0 for a value that does not convert.
  Integer AsInteger() override;
  Variant GetValue() override;
  String GetDisplayText() override;
  Integer GetPosition() override;
  ComPtr<IgaValueReader> GetValueReader() override { return FReader; }
  void SetPosition(Integer APosition) override { FPos = APosition; }

  TObject* Item() const { return FItem; }
  const ComPtr<IgaValueReader>& Reader() const { return FReader; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  // MaxInt while the field follows the reader's position.
  static constexpr Integer CFollowReader = 2147483647;

  ComPtr<IgaValueReader> FReader;
  TObject* FItem;
  Integer FPos = CFollowReader;
};
