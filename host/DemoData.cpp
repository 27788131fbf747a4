#include "host/DemoData.h"

TvqMemDataset* MakeFruitData(TComponent* AOwner, Integer ACount) {
  auto* ds = Create<TvqMemDataset>(AOwner);
  ds->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
  ds->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  ds->CreateDataset();
  const char* names[] = {"苹果", "香蕉", "橙子", "葡萄", "西瓜", "桃子", "梨", "樱桃", "芒果", "柠檬"};
  for (Integer i = 0; i < ACount; ++i) {
    ds->Append();
    ds->Fields().Fields(0)->SetAsInteger(i + 1);
    ds->Fields().Fields(1)->SetAsString(names[i % 10]);
    ds->Fields().Fields(2)->SetAsFloat(i * 1.5);
    ds->Post();
  }
  ds->First();
  return ds;
}
