// rkGridFieldConfigClass: the host's storage of business-grid layouts.
// Every read or write of a grid's layout, design, caption and local layout
// strings is forwarded to an event the host assigns, keyed by module
// number; the object keeps nothing itself. It also derives the default
// column list of a kind from the field table: the fields visible in grids,
// by display order, at most twenty.
#pragma once

#include <vector>

#include "bizcontrols/rkBasicRecordAll.h"

class TFrmBasicConfig;

using TLoadGridFieldConfigEvent =
    Delegate<void(TObject* Sender, TBasicType ABasicType, Integer nMoudle, char cMode, const String& ATitle,
                  const String& AUseGridLimit, String& configstr, String& designstr, String& captionstr)>;
using TRWLocalGridFieldConfigEvent = Delegate<void(TObject* Sender, const String& sAssisTag, Integer nMoudle,
                                                   char cMode, String& configstr)>;

class TGGridFieldConfigClass : public TComponent {
 public:
  using TComponent::TComponent;

  // Hands the request to OnLoadGridFieldConfig with this object as sender;
  // without the event the three strings keep what the caller passed.
  void DoLoadGridFieldConfig(TObject* Sender, TBasicType ABasicType, Integer nMoudle, char cMode,
                             const String& ATitle, const String& AUseGridLimit, String& configstr,
                             String& designstr, String& captionstr);
  // The same for the local layout string and OnRWLocalGridFieldConfig.
  void DoRWLocalGridFieldConfig(TObject* Sender, const String& sAssisTag, Integer nMoudle, char cMode,
                                String& configstr);
  // The kind's default columns into AFields (from position 0): the fields
  // visible in grids with display orders 1 to 20, in that order, after the
  // kind's orders are made unique. Answers the number written; 0 without a
  // field table. The module number is not used.
  Integer GetGridFieldConfigList(TBasicType ABasicType, Integer nMoudle, std::vector<TFieldsList>& AFields);

  TLoadGridFieldConfigEvent OnLoadGridFieldConfig() const { return FOnLoadGridFieldConfig; }
  void SetOnLoadGridFieldConfig(const TLoadGridFieldConfigEvent& v) { FOnLoadGridFieldConfig = v; }
  TBasicRecordAll_C* BasicRecordAll_C() const { return FBasicRecordAll_C; }
  void SetBasicRecordAll_C(TBasicRecordAll_C* v) { FBasicRecordAll_C = v; }
  TRWLocalGridFieldConfigEvent OnRWLocalGridFieldConfig() const { return FOnRWLocalGridFieldConfig; }
  void SetOnRWLocalGridFieldConfig(const TRWLocalGridFieldConfigEvent& v) { FOnRWLocalGridFieldConfig = v; }

 protected:
  // Applies an order string ("caption,order,flag;" per entry; flag "T"
  // shows the field in grids) to the field table, then makes the kind's
  // display orders unique. An entry whose caption names no field, or that
  // is cut short, is skipped.
  void ReadConfigString(TBasicType ABasicType, const String& szConfig);

 private:
  TLoadGridFieldConfigEvent FOnLoadGridFieldConfig;
  TFrmBasicConfig* frm = nullptr;
  TBasicRecordAll_C* FBasicRecordAll_C = nullptr;
  TRWLocalGridFieldConfigEvent FOnRWLocalGridFieldConfig;
};
