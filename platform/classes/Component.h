// TComponent: ownership, names and removal notifications.
//
// A component has exactly one lifetime holder: its owner (which frees its
// components when it is freed), or, for one without owner, a TOwned
// pointer. Everything else only observes it and is told through
// Notification(opRemove) when it goes, after FreeNotification or as a
// sibling under the same owner.
//
// Free runs BeforeDestruction: the destroying state, removal notices,
// then the owned components are freed and the owner forgets this one, all
// while the object is still whole. An override of BeforeDestruction does
// its own work first and calls the inherited one last; a destructor must
// not reach owned components (they are gone by then).
//
// Reproduced: Name rules ("A component named %s already exists", "'%s' is
// not a valid component name"), FindComponent ignoring case, the loading
// state with Loaded, the destroying state set by BeforeDestruction.
#pragma once

#include <typeinfo>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/rtl/Set.h"

enum class TComponentStateItem : uint8_t {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
  csFreeNotification, csInline, csDesignInstance
};
using TComponentState = Set<TComponentStateItem, 16>;

enum class TOperation : uint8_t { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  void BeforeDestruction() override;

  TComponent* Owner() const { return FOwner; }
  Integer ComponentCount() const { return Integer(FComponents.size()); }
  TComponent* Components(Integer index) const;
  Integer ComponentIndex() const;
  TComponent* FindComponent(std::string_view name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  // Frees every owned component, last first.
  void DestroyComponents();

  const String& Name() const { return FName; }
  virtual void SetName(const String& name);
  Integer Tag() const { return FTag; }
  void SetTag(Integer tag) { FTag = tag; }

  const TComponentState& ComponentState() const { return FComponentState; }
  bool IsLoading() const { return FComponentState.Contains(TComponentStateItem::csLoading); }
  bool IsDestroying() const { return FComponentState.Contains(TComponentStateItem::csDestroying); }

  // The observer is told when this component goes.
  void FreeNotification(TComponent* observer);
  void RemoveFreeNotification(TComponent* observer);

  // The loading protocol of forms built in code: enter the loading state,
  // set properties, then Loaded on every component.
  void BeginLoading();
  virtual void Loaded();

  virtual void Notification(TComponent* component, TOperation operation);

 protected:
  void SetComponentStateItem(TComponentStateItem item, bool on);
  virtual void ValidateRename(TComponent* component, const String& curName, const String& newName);
  void Destroying();

 private:
  void Insert(TComponent* component);
  void Remove(TComponent* component);
  void RemoveNotification(TComponent* component);

  TComponent* FOwner = nullptr;
  String FName;
  Integer FTag = 0;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
};

bool IsValidIdent(std::string_view ident);

// ---- class references ----------------------------------------------------
//
// The original's class references (TComponentClass, TClass) become
// metaclass objects: a name, the parent class's metaclass and, for
// components, a way to create an instance with an owner. They are made and
// registered in each unit's Initialize (RegisterMetaClass), never by static
// initialisers; ClassOf finds an object's metaclass by its dynamic type.
class TMetaClass {
 public:
  using TCreateFn = TComponent* (*)(TComponent* owner);
  TMetaClass(String name, const TMetaClass* parent, const std::type_info& type, TCreateFn create)
      : FName(std::move(name)), FParent(parent), FType(&type), FCreate(create) {}

  const String& ClassName() const { return FName; }
  const TMetaClass* ClassParent() const { return FParent; }
  const std::type_info& Type() const { return *FType; }
  bool InheritsFrom(const TMetaClass* ancestor) const;
  // Creates an instance owned by owner (Create<T>, so AfterConstruction
  // runs); raises EComponentError for a class that cannot be created.
  TComponent* Create(TComponent* owner) const;

 private:
  String FName;
  const TMetaClass* FParent;
  const std::type_info* FType;
  TCreateFn FCreate;
};
using TClass = const TMetaClass*;
using TComponentClass = const TMetaClass*;

// Registers a metaclass (kept for the life of the process); later
// registrations of the same type return the first one.
TClass RegisterMetaClassRaw(const String& name, TClass parent, const std::type_info& type, TMetaClass::TCreateFn create);
// The metaclass registered for the dynamic type of obj, or for a type;
// nullptr when none was registered.
TClass ClassOf(const TObject* obj);
TClass ClassOfType(const std::type_info& type);
// By name, ignoring case; nullptr (FindClass: EClassNotFound) when unknown.
TClass GetClass(std::string_view name);
TClass FindClass(std::string_view name);
// obj's class is cls or derives from it (false for unregistered classes).
bool ObjectInheritsFrom(const TObject* obj, TClass cls);

template <class T>
TClass ClassOf() {
  return ClassOfType(typeid(T));
}

template <class T, class Parent = void>
TClass RegisterMetaClass(const String& name) {
  TMetaClass::TCreateFn create = nullptr;
  if constexpr (std::is_constructible_v<T, TComponent*> && std::is_base_of_v<TComponent, T>)
    create = [](TComponent* owner) -> TComponent* { return ::Create<T>(owner); };
  TClass parent = nullptr;
  if constexpr (!std::is_void_v<Parent>) parent = ClassOf<Parent>();
  return RegisterMetaClassRaw(name, parent, typeid(T), create);
}

// The classes of this unit (TComponent); called from PlatformInitialize.
void ComponentInitialize();
// Frees every registered metaclass; the last step of PlatformFinalize.
void ComponentFinalize();
