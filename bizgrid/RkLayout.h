// RkLayout: TSelectBasicTypeClass, the value table of the data types a
// user-defined grid column may take: text, number, optionally date and
// web address, the master-data kinds 1..13 the catalogue names (less the
// form's excluded kinds), the user-defined kinds, and optionally a
// master-data field and business data.
//
// Values: 20001 "文本", 20002 "数值", 20003 "日期", 20005 "网址", a kind's
// ordinal, a user-defined kind's id (100000..189999), 20004 "基本信息字段",
// 20006 "业务数据".
#pragma once

#include "foundation/rkTypeDefine.h"

class TRkSelfBasicTypeAccess;
class TStrings;

class TSelectBasicTypeClass : public TSelectDataClass {
 public:
  TSelectBasicTypeClass(TComponent* AOwner, bool AAllowDate, bool AAllowMatch, bool AAllowURL, bool AAllowBusiness,
                        TRkSelfBasicTypeAccess* ASelfBasicTypeAccess, bool AIncludeDeleted,
                        TStrings* AWithoutBasicType);

  static constexpr Integer ValueText = 20001;
  static constexpr Integer ValueNumber = 20002;
  static constexpr Integer ValueDate = 20003;
  static constexpr Integer ValueMatch = 20004;
  static constexpr Integer ValueURL = 20005;
  static constexpr Integer ValueBusiness = 20006;

 protected:
  void InitData() override;

 private:
  TRkSelfBasicTypeAccess* FSelfBasicTypeAccess;  // the host's, not owned
  bool FAllowDate, FAllowMatch, FAllowURL, FAllowBusiness, FIncludeDeleted;
  TStrings* FWithoutBasicType;  // the form's, not owned
};
