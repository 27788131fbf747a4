/*
 * Runs the class filter dialog once: the inputs are set before ReadyData lists them, and after the
 * modal run the choice is copied out before the form goes.
 */
#include "bizgrid/RkBasicFilterUnit.h"

#include "bizgrid/rkgridsclass.h"
#include "platform/classes/StringList.h"

Integer GetBasicFilter(const String& ACaption, TRkBandGrid* AGrid, TBasicType ABasicType, TStringList* ATypeidListAll,
                       TBasicFilterDataArry& AFilterData, bool& AIsOK, TNotifyEvent AOnShow) {
  TOwned<TRkBasicFilterForm> form(Create<TRkBasicFilterForm>(nullptr));
  if (AOnShow) form->SetOnRKShow(AOnShow);
  form->FisOK = false;
  form->SetCaption(ACaption);
  TBasicFilterClass* list = form->BasicFilterClass1;
  list->SetBasicDataLocal(AGrid ? AGrid->BasicDataLocal() : nullptr);
  list->SetBasicType(ABasicType);
  list->SetTypeidListAll(ATypeidListAll);
  list->ReadyData();
  form->ShowModal();
  AIsOK = form->FisOK;
  // FilterCount must come first: it brings the marks copied by Assign and the conditions read
  // below up to date, after Cancel too.
  const Integer count = list->FilterCount();
  if (ATypeidListAll) ATypeidListAll->Assign(list->GetTypeidList());
  AFilterData.clear();
  for (Integer i = 0; i < count; ++i) AFilterData.push_back(list->FilterData(i));
  return count;
}
