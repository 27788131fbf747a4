#include "platform/classes/Component.h"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "platform/rtl/Format.h"

bool IsValidIdent(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Free has done all of this in BeforeDestruction; a component deleted
  // without Free (a bug) still leaves no dangling pointer in its owner.
  DestroyComponents();
  if (FOwner) FOwner->Remove(this);
}

void TComponent::Destroying() {
  if (IsDestroying()) return;
  SetComponentStateItem(TComponentStateItem::csDestroying, true);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::BeforeDestruction() {
  Destroying();
  // Tell every observer, then forget them; each removes itself from the
  // list through RemoveFreeNotification, so take one at a time.
  while (!FFreeNotifies.empty()) {
    TComponent* o = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    if (o != FOwner) o->Notification(this, TOperation::opRemove);
    o->RemoveNotification(this);
  }
  // Owned components go now, while this object is still whole: the owner's
  // overridden Notification must run on a live object (C++ destructors
  // would only reach this class's version).
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
  TPersistent::BeforeDestruction();
}

TComponent* TComponent::Components(Integer index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return FComponents[size_t(index)];
}

Integer TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& l = FOwner->FComponents;
  auto it = std::find(l.begin(), l.end(), this);
  return it == l.end() ? -1 : Integer(it - l.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  ValidateRename(component, String(), component->FName);
  Insert(component);
  if (IsLoading()) component->SetComponentStateItem(TComponentStateItem::csLoading, true);
  // Siblings hear of the newcomer, as the original's owner broadcast it.
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  Notification(component, TOperation::opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::Remove(TComponent* component) {
  component->FOwner = nullptr;
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    Remove(c);
    c->Free();
  }
}

void TComponent::SetName(const String& name) {
  if (FName == name) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError(Format("'%s' is not a valid component name", {name}));
  if (FOwner) FOwner->ValidateRename(this, FName, name);
  else ValidateRename(nullptr, FName, name);
  FName = name;
}

void TComponent::ValidateRename(TComponent* component, const String& curName, const String& newName) {
  if (component && !newName.empty() && !SameText(curName, newName)) {
    TComponent* other = FindComponent(newName);
    if (other && other != component)
      throw EComponentError(Format("A component named %s already exists", {newName}));
  }
}

void TComponent::FreeNotification(TComponent* observer) {
  if (!observer || observer == this) return;
  if (FOwner && observer->FOwner == FOwner) {
    // Siblings hear through their owner anyway; the original still listed
    // them when asked, which is harmless.
  }
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), observer) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(observer);
    observer->FreeNotification(this);
  }
  SetComponentStateItem(TComponentStateItem::csFreeNotification, true);
}

void TComponent::RemoveFreeNotification(TComponent* observer) {
  RemoveNotification(observer);
  if (observer) observer->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component) {
  // A component is listed at most once (FreeNotification sees to it), and
  // observers mostly go in the reverse order they came (a collection clears
  // from its last item): search from the back and stop at the first hit,
  // so that a thousand observers leaving one another cost linear time.
  auto it = std::find(FFreeNotifies.rbegin(), FFreeNotifies.rend(), component);
  if (it != FFreeNotifies.rend()) FFreeNotifies.erase(std::next(it).base());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) RemoveFreeNotification(component);
  for (TComponent* c : std::vector<TComponent*>(FComponents))
    if (c != component) c->Notification(component, operation);
}

void TComponent::BeginLoading() {
  SetComponentStateItem(TComponentStateItem::csLoading, true);
  for (TComponent* c : FComponents) c->BeginLoading();
}

void TComponent::Loaded() { SetComponentStateItem(TComponentStateItem::csLoading, false); }

void TComponent::SetComponentStateItem(TComponentStateItem item, bool on) {
  if (on) FComponentState.Include(item);
  else FComponentState.Exclude(item);
}

// ---- class references ----------------------------------------------------

namespace {

// Allocated on first registration, freed by ComponentFinalize (a plug-in
// library that is unloaded must leave nothing behind).
struct TClassRegistry {
  std::vector<TMetaClass*> Classes;
  std::unordered_map<std::type_index, TMetaClass*> ByType;
};
TClassRegistry* gClasses = nullptr;

}  // namespace

bool TMetaClass::InheritsFrom(const TMetaClass* ancestor) const {
  for (const TMetaClass* c = this; c; c = c->FParent)
    if (c == ancestor) return true;
  return false;
}

TComponent* TMetaClass::Create(TComponent* owner) const {
  if (!FCreate) throw EComponentError(Format("Cannot create an instance of %s", {FName}));
  return FCreate(owner);
}

TClass RegisterMetaClassRaw(const String& name, TClass parent, const std::type_info& type, TMetaClass::TCreateFn create) {
  if (!gClasses) gClasses = new TClassRegistry;
  auto it = gClasses->ByType.find(std::type_index(type));
  if (it != gClasses->ByType.end()) return it->second;
  auto* meta = new TMetaClass(name, parent, type, create);
  gClasses->Classes.push_back(meta);
  gClasses->ByType.emplace(std::type_index(type), meta);
  return meta;
}

TClass ClassOfType(const std::type_info& type) {
  if (!gClasses) return nullptr;
  auto it = gClasses->ByType.find(std::type_index(type));
  return it == gClasses->ByType.end() ? nullptr : it->second;
}

TClass ClassOf(const TObject* obj) { return obj ? ClassOfType(typeid(*obj)) : nullptr; }

TClass GetClass(std::string_view name) {
  if (!gClasses) return nullptr;
  for (TMetaClass* c : gClasses->Classes)
    if (SameText(c->ClassName(), name)) return c;
  return nullptr;
}

TClass FindClass(std::string_view name) {
  TClass c = GetClass(name);
  if (!c) throw EClassNotFound(Format("Class %s not found", {String(name)}));
  return c;
}

bool ObjectInheritsFrom(const TObject* obj, TClass cls) {
  TClass c = ClassOf(obj);
  return c && c->InheritsFrom(cls);
}

void ComponentInitialize() {
  RegisterMetaClass<TPersistent>("TPersistent");
  RegisterMetaClass<TComponent, TPersistent>("TComponent");
}

void ComponentFinalize() {
  if (!gClasses) return;
  for (TMetaClass* c : gClasses->Classes) delete c;
  delete gClasses;
  gClasses = nullptr;
}
