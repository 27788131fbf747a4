// rkdatasetplus: see the header.
#include "bizcontrols/rkdatasetplus.h"

#include "griddata/uvqMemDataset.h"

String GetFenLevelId(const String& AId, TFenLevel ALevel) {
  if (ALevel == TFenLevel::flAllYeZi) return AId;
  return AId.substr(0, size_t(5) * (size_t(ALevel) + 1));
}

struct TDataSetPlus::TIndexes {};

TDataSetPlus::TDataSetPlus(TComponent* AOwner)
    : TComponent(AOwner),
      FieldsBasic(MakeOwned<TStringList>()),
      FieldsNumber(MakeOwned<TStringList>()),
      FieldsSum(MakeOwned<TStringList>()),
      ShowTypeIDList(MakeOwned<TStringList>()),
      FFenBuTypeidLists(MakeOwned<TStringList>()),
      FTypeIDToRec(MakeOwned<TStringList>()),
      FIndexes(std::make_unique<TIndexes>()) {
  iniBSType(FBS);
}

TDataSetPlus::~TDataSetPlus() = default;

void TDataSetPlus::DoPlus() {}
String TDataSetPlus::GetSourceBasicValue(Integer, Integer, TStrings*, TDataSet*, TDataSourceMode) { return {}; }
Extended TDataSetPlus::GetSourceNumberValue(Integer, Integer, TStrings*, TDataSet*, TDataSourceMode) { return 0; }
String TDataSetPlus::GetColorTagValue(Integer, TDataSet*, TDataSourceMode) { return "F"; }
void TDataSetPlus::ReadyData(TStrings*) {}
String TDataSetPlus::GetFenShowTypeID(const String& AId) const { return AId; }
void TDataSetPlus::DoFenBuBiao(TDataSet*, TvqMemDataset*) {}
void TDataSetPlus::DoFenZhuBiao(TDataSet*, TvqMemDataset*, TStrings*, TStrings*, TStrings*, TDataSourceMode) {}
void TDataSetPlus::DoCoalitionTreeBiao(TDataSet*, TvqMemDataset*, TStrings*, TStrings*, TStrings*, TDataSourceMode) {}
void TDataSetPlus::DoFenBuZhuBiao() {}
void TDataSetPlus::DoCreateNodeValue(TDataSet*) {}
