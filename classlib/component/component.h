#pragma once
// Component model of the class library, on top of Qt's meta-object system.
//
// TPersistent and TComponent are mixins: every concrete class also derives from QObject (or a
// QWidget) first and declares Q_OBJECT, so that its published properties are Q_PROPERTYs. Stream
// defaults sit beside them as class infos: Q_CLASSINFO("default:Zoom", "100"). Property access,
// streaming and design dialogs all read that one description (classlib/component/typinfo.h).
//
// Ownership is the class library's: an owner frees the components it owns; the owner's QObject
// parent is not used for that.
#include <QObject>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

class TComponent;
class TFiler;
class TReader;

class EComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An event property: the object whose invokable method handles it and that method's name. Streams
// store the name; a reader binds it to the root of what it reads.
struct TMethod {
    QObject* Data = nullptr;
    std::string Code;

    bool Assigned() const { return Data != nullptr && !Code.empty(); }
    friend bool operator==(const TMethod&, const TMethod&) = default;
};

class TPersistent {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent();

    // The QObject side of this object; null for a persistent that is no QObject (it then has no
    // published properties) and while the object is being destroyed.
    QObject* Object();
    const QObject* Object() const;
    // The class name streams and the class registry use (the meta object's, without namespaces).
    std::string ClassName() const;
    bool InheritsFrom(std::string_view className) const;

    // Properties stored besides the published ones (the class library's DefineProperties).
    virtual void DefineProperties(TFiler& filer);
    // The `stored` clause of a published property; true unless a class says otherwise.
    virtual bool IsPropertyStored(std::string_view name) const;
    virtual std::string GetNamePath() const;

private:
    friend class TComponent;
    mutable QObject* object_ = nullptr; // found once; kept so that it is known while destroyed
};

// Meta-object class name without namespace qualifiers.
std::string StreamClassName(const QMetaObject* meta);

enum TComponentStateFlag : uint32_t {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
    csAncestor = 1u << 5,
    csUpdating = 1u << 6,
    csFixups = 1u << 7,
    csFreeNotification = 1u << 8,
    csInline = 1u << 9,
};
using TComponentState = uint32_t;

enum class TOperation { opInsert, opRemove };

using TGetChildProc = std::function<void(TComponent*)>;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    // Owned component of that name, compared without regard to case; null when none.
    TComponent* FindComponent(std::string_view name) const;

    const std::string& Name() const { return name_; }
    // Raises EComponentError for a name that is no identifier or is taken in the owner.
    virtual void SetName(std::string_view newName);
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }

    TComponentState ComponentState() const { return state_; }
    bool IsLoading() const { return state_ & csLoading; }
    bool IsDesigning() const { return state_ & csDesigning; }
    bool IsDestroying() const { return state_ & csDestroying; }
    void SetDesigning(bool value, bool inclSubComponents = true);
    // Used by the stream reader and by owners; keep the flags the class library keeps.
    void IncludeState(TComponentState flags) { state_ |= flags; }
    void ExcludeState(TComponentState flags) { state_ &= ~flags; }

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();
    void Destroying();

    // `component` is told (Notification opRemove) when this one goes, and the other way round.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    // Streaming hooks.
    virtual void Loaded();
    // Reads this component's properties and children; override to act around it.
    virtual void ReadState(TReader& reader);
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* parent);
    virtual void SetChildOrder(TComponent* child, int order);

    // Told of components inserted into or removed from the owner and of free notifications. The
    // base forwards to every owned component and clears published references to a removed
    // component.
    virtual void Notification(TComponent* component, TOperation operation);

    std::string GetNamePath() const override;

    // Sets a field that refers to another component and keeps the free notification in step.
    template <class T> void SetReference(T*& field, T* value) {
        if (field == value)
            return;
        if (field)
            RemoveFreeNotification(field);
        field = value;
        if (value)
            FreeNotification(value);
    }

protected:
    virtual void ValidateRename(TComponent* component, std::string_view curName,
                                std::string_view newName);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void ClearPublishedReferences(TComponent* removed);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    std::string name_;
    int tag_ = 0;
    TComponentState state_ = 0;
};

bool IsValidIdent(std::string_view name);
// Identifier comparison without regard to (ASCII) case.
bool SameText(std::string_view a, std::string_view b);

// Ready-made QObject bases for non-visual classes.
class PersistentObject : public QObject, public TPersistent {
    Q_OBJECT
public:
    PersistentObject() = default;
};

class ComponentObject : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit ComponentObject(TComponent* owner = nullptr) : TComponent(owner) {}
};

} // namespace classlib

Q_DECLARE_METATYPE(classlib::TMethod)
