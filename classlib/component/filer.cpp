/*
 * Turns live components into StreamObject trees and back, and wraps those trees in the binary,
 * text and resource formats. TWriter walks the published properties, then DefineProperties, then
 * the children. TReader takes such a tree, finds or creates the components, sets plain values at
 * once and keeps references and event handlers in fixups_ until the whole tree exists. References
 * into another root wait in a process-wide list that is tried again when a root is registered or a
 * read succeeds. Loaded runs only after the references within the tree are bound.
 */
#include "classlib/component/filer.h"

#include "classlib/component/binary_stream.h"
#include "classlib/component/class_registry.h"
#include "classlib/component/collection.h"
#include "classlib/component/text_stream.h"
#include "classlib/component/typinfo.h"
#include "platform/file_writer.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QMetaMethod>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace classlib {

namespace {

// ---- integer identifiers (colours...) ----

std::mutex constsMutex;
// Function-local, so the table exists as soon as a caller needs it, also during static
// initialisation. Callers hold constsMutex.
std::map<std::string, std::vector<std::pair<std::string, int64_t>>, std::less<>>& IntegerConsts() {
    static std::map<std::string, std::vector<std::pair<std::string, int64_t>>, std::less<>> consts;
    return consts;
}

std::optional<std::string> IntToIdent(const PropInfo& prop, int64_t value) {
    if (prop.IdentTable.empty())
        return std::nullopt;
    std::lock_guard lock(constsMutex);
    const auto it = IntegerConsts().find(prop.IdentTable);
    if (it == IntegerConsts().end())
        return std::nullopt;
    // The first match wins: of two names for one value the one listed first is written, while
    // IdentToInt still reads both.
    for (const auto& [name, v] : it->second)
        if (v == value)
            return name;
    return std::nullopt;
}

std::optional<int64_t> IdentToInt(const PropInfo& prop, std::string_view ident) {
    if (prop.IdentTable.empty())
        return std::nullopt;
    std::lock_guard lock(constsMutex);
    const auto it = IntegerConsts().find(prop.IdentTable);
    if (it == IntegerConsts().end())
        return std::nullopt;
    for (const auto& [name, v] : it->second)
        if (SameText(name, ident))
            return v;
    return std::nullopt;
}

// ---- global roots and pending references ----

struct PendingFixup {
    // Both the root and the holder are kept, so that RemoveFixupReferences can drop the entry when
    // either is destroyed.
    TComponent* holderRoot;
    TComponent* holder;
    TPersistent* instance;
    // A plain pointer that is used after the reader that stored it is gone, so property
    // descriptions have to stay where they are.
    const PropInfo* prop;
    std::string path;
};

// Recursive, because GlobalFixupReferences holds it while FindPath calls FindGlobalComponent,
// which locks it again; property setters run under it may come back here too.
std::recursive_mutex globalMutex;
std::vector<TComponent*>& GlobalRoots() {
    static std::vector<TComponent*> roots;
    return roots;
}
std::vector<PendingFixup>& PendingFixups() {
    static std::vector<PendingFixup> pending;
    return pending;
}

// Resolves a reference in the form ReferenceName writes. "Edit1" is compared with the root's own
// name, then looked for among the components the root owns. "Form2.Edit1" takes "Form2" from the
// global roots, whatever root is, and looks for "Edit1" in it; a further dot goes one owner
// deeper. Null when a step finds nothing.
TComponent* FindPath(TComponent* root, std::string_view path) {
    const auto dot = path.find('.');
    if (dot == std::string_view::npos) {
        if (!root)
            return nullptr;
        if (SameText(root->Name(), path))
            return root;
        return root->FindComponent(path);
    }
    TComponent* other = FindGlobalComponent(path.substr(0, dot));
    std::string_view rest = path.substr(dot + 1);
    while (other && !rest.empty()) {
        const auto next = rest.find('.');
        other = other->FindComponent(rest.substr(0, next));
        // After the last segment rest becomes empty, which ends the loop with other as the answer.
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    return other;
}

bool IsPersistentClass(const PropInfo& prop) {
    return prop.Kind == TTypeKind::tkClass;
}

} // namespace

void RegisterIntegerConsts(std::string_view table,
                           std::vector<std::pair<std::string, int64_t>> idents) {
    std::lock_guard lock(constsMutex);
    // Replaces an earlier table of that name as a whole.
    IntegerConsts()[std::string(table)] = std::move(idents);
}

void AddGlobalRoot(TComponent* root) {
    {
        std::lock_guard lock(globalMutex);
        auto& roots = GlobalRoots();
        if (root && std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    }
    // Runs with the lock above released, and also for a null or already known root, which gives
    // the waiting references another try.
    GlobalFixupReferences();
}

void RemoveGlobalRoot(TComponent* root) {
    std::lock_guard lock(globalMutex);
    std::erase(GlobalRoots(), root);
}

TComponent* FindGlobalComponent(std::string_view name) {
    std::lock_guard lock(globalMutex);
    for (TComponent* c : GlobalRoots())
        if (SameText(c->Name(), name))
            return c;
    return nullptr;
}

std::vector<TComponent*> GlobalRootList() {
    std::lock_guard lock(globalMutex);
    return GlobalRoots();
}

void GlobalFixupReferences() {
    std::lock_guard lock(globalMutex);
    auto& pending = PendingFixups();
    for (size_t i = 0; i < pending.size();) {
        const PendingFixup f = pending[i];
        TComponent* target = FindPath(f.holderRoot, f.path);
        QObject* obj = target ? target->Object() : nullptr;
        // An entry leaves the list only once SetObjectProp reports success. Erasing moves the next
        // entry into slot i, so i advances only when nothing was erased.
        if (obj && SetObjectProp(f.instance, *f.prop, obj))
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Called from the TComponent destructor; without it both lists would keep pointers to a destroyed
// component. Entries that merely refer to the component can stay, as they hold its path and not
// its address.
void RemoveFixupReferences(TComponent* component) {
    std::lock_guard lock(globalMutex);
    std::erase(GlobalRoots(), component);
    std::erase_if(PendingFixups(), [&](const PendingFixup& f) {
        return f.holderRoot == component || f.holder == component;
    });
}

// For an instance that is no component itself, such as a collection item or a sub-object, which
// RemoveFixupReferences does not look at.
void RemoveFixupInstance(TPersistent* instance) {
    std::lock_guard lock(globalMutex);
    std::erase_if(PendingFixups(), [&](const PendingFixup& f) { return f.instance == instance; });
}

// ---- TFiler ----

TFiler::~TFiler() = default;

// ---- TWriter ----

TWriter::TWriter() = default;
TWriter::~TWriter() = default;

StreamObject TWriter::WriteRootComponent(TComponent* root) {
    root_ = root;
    return WriteComponent(root);
}

StreamObject TWriter::WriteComponent(TComponent* component) {
    // The flag covers the component's properties and children and comes off on both ways out, so a
    // failed write does not leave it set.
    component->IncludeState(csWriting);
    StreamObject o;
    try {
        o.ClassName = component->ClassName();
        if (o.ClassName.empty())
            throw EStreamError("Cannot stream a component that is no QObject: " +
                               component->Name());
        o.Name = component->Name();
        WriteProperties(component, {}, o.Properties);
        // root_ goes along because the base GetChildren lists owned components only when asked of
        // the root itself. Children are stored in the order in which the component reports them.
        component->GetChildren(
            [&](TComponent* child) { o.Children.push_back(WriteComponent(child)); }, root_);
    } catch (...) {
        component->ExcludeState(csWriting);
        throw;
    }
    component->ExcludeState(csWriting);
    return o;
}

// Appends the properties of one instance to out, with prefix before their names. For a sub-object
// in a property "Font" the prefix is "Font.", so its size goes out as "Font.Size" in the same flat
// list.
void TWriter::WriteProperties(TPersistent* instance, const std::string& prefix,
                              std::vector<StreamProperty>& out) {
    for (const PropInfo* p : GetPropInfos(instance)) {
        if (!instance->IsPropertyStored(p->Name))
            continue;
        // Qt's own STORED clause counts besides IsPropertyStored; either of them can keep a
        // property out.
        if (p->Prop.isValid() && !p->Prop.isStored())
            continue;
        WriteProperty(instance, *p, prefix, out);
    }
    // DefineProperty gets no target argument, so the place for its values is left in these two
    // members for the length of the call and then put back.
    auto* savedTarget = defineTarget_;
    const std::string savedPrefix = definePrefix_;
    defineTarget_ = &out;
    definePrefix_ = prefix;
    instance->DefineProperties(*this);
    defineTarget_ = savedTarget;
    definePrefix_ = savedPrefix;
}

// Gives a name that FindPath can resolve later. A component of another owner becomes "Owner.Name",
// such as "Data1.Table1". An unnamed owner gives an empty result, and WriteProperty then leaves
// the property out.
std::string TWriter::ReferenceName(TComponent* component) const {
    if (component == root_)
        return component->Name();
    if (component->Owner() == root_ || !component->Owner())
        return component->Name();
    if (component->Owner()->Name().empty())
        return {};
    return component->Owner()->Name() + "." + component->Name();
}

void TWriter::WriteProperty(TPersistent* instance, const PropInfo& p, const std::string& prefix,
                            std::vector<StreamProperty>& out) {
    auto put = [&](StreamValue v) { out.push_back({prefix + p.Name, std::move(v)}); };
    switch (p.Kind) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet: {
        if (!p.Writable)
            return;
        const int64_t v = GetOrdProp(instance, p);
        // A value equal to the declared default is left out; a property without a default is
        // written even when it is 0.
        if (p.Default && *p.Default == v)
            return;
        if (p.Kind == TTypeKind::tkInteger) {
            if (auto ident = IntToIdent(p, v))
                put(StreamValue::Ident(*ident));
            else
                put(StreamValue::Integer(v));
        } else if (p.Kind == TTypeKind::tkEnumeration) {
            const std::string name = GetEnumName(p, v);
            put(name.empty() ? StreamValue::Integer(v) : StreamValue::Ident(name));
        } else if (p.Kind == TTypeKind::tkSet) {
            // For a value of 5 the elements with the masks 1 and 4 go out by name. An empty set is
            // still written, as it got here by differing from the default or by having none.
            StreamValue s = StreamValue::Of(TValueType::vaSet);
            for (const auto& [name, bit] : GetSetElements(p))
                if (v & bit)
                    s.Set.push_back(name);
            put(std::move(s));
        } else if (p.Kind == TTypeKind::tkChar) {
            put(StreamValue::AnsiString(std::string(1, static_cast<char>(v))));
        } else {
            put(StreamValue::WideString(std::u16string(1, static_cast<char16_t>(v))));
        }
        return;
    }
    case TTypeKind::tkInt64: {
        const int64_t v = GetInt64Prop(instance, p);
        // No declared default is consulted for this kind; 0 is what gets left out.
        if (p.Writable && v != 0)
            put(StreamValue::Integer(v));
        return;
    }
    case TTypeKind::tkFloat: {
        if (!p.Writable)
            return;
        const long double v = GetFloatProp(instance, p);
        // Minus zero compares equal to 0 but is still written, since leaving it out would lose the
        // sign.
        if (v == 0 && !std::signbit(v))
            return;
        if (p.FloatType == TFloatType::ftSingle) {
            StreamValue s = StreamValue::Of(TValueType::vaSingle);
            s.Single = static_cast<float>(v);
            put(std::move(s));
        } else {
            put(StreamValue::Float(v));
        }
        return;
    }
    case TTypeKind::tkLString: {
        std::string v = GetStrProp(instance, p);
        if (p.Writable && !v.empty())
            put(StreamValue::AnsiString(std::move(v)));
        return;
    }
    case TTypeKind::tkWString: {
        std::u16string v = GetWideStrProp(instance, p);
        if (p.Writable && !v.empty())
            put(StreamValue::WideString(std::move(v)));
        return;
    }
    case TTypeKind::tkMethod: {
        const TMethod m = GetMethodProp(instance, p);
        if (p.Writable && m.Assigned())
            put(StreamValue::Ident(m.Code));
        return;
    }
    case TTypeKind::tkClass: {
        QObject* obj = GetObjectProp(instance, p);
        if (!obj)
            return;
        if (TComponent* c = AsComponent(obj)) {
            // A component in a property is written as a reference by name, not as a nested object.
            // A read-only property gets an empty name and is skipped, because a reader could not
            // set it.
            const std::string name = p.Writable ? ReferenceName(c) : std::string();
            if (!name.empty())
                put(StreamValue::Ident(name));
            return;
        }
        if (auto* coll = qobject_cast<TCollection*>(obj)) {
            StreamValue v = StreamValue::Of(TValueType::vaCollection);
            for (int i = 0; i < coll->Count(); ++i) {
                CollectionItem item;
                // No prefix here, since an item carries a property list of its own.
                WriteProperties(coll->Items(i), {}, item.Properties);
                v.Items.push_back(std::move(item));
            }
            put(std::move(v));
            return;
        }
        // A sub-object is flattened into the same list even when the property is read-only: the
        // reader sets values inside the existing object and does not replace it.
        if (TPersistent* sub = AsPersistent(obj))
            WriteProperties(sub, prefix + p.Name + ".", out);
        return;
    }
    case TTypeKind::tkUnknown:
        return;
    }
}

void TWriter::DefineProperty(std::string_view name, const ReaderProc&, const WriterProc& write,
                             bool hasData) {
    if (!hasData || !write || !defineTarget_)
        return;
    // The callback writes into this local list through stack_, and the one value it has to leave
    // there becomes the property's value. Several values need a list around them: begin, 1, 2, 3,
    // end arrives here as a single vaList.
    std::vector<StreamValue> values;
    const auto depth = stack_.size();
    stack_.push_back(&values);
    write(*this);
    if (stack_.size() != depth + 1)
        throw EStreamError("Property " + std::string(name) + " wrote an unbalanced list");
    stack_.pop_back();
    if (values.size() != 1)
        throw EStreamError("Property " + std::string(name) + " wrote " +
                           std::to_string(values.size()) + " values instead of one");
    defineTarget_->push_back({definePrefix_ + std::string(name), std::move(values.front())});
}

void TWriter::DefineBinaryProperty(std::string_view name, const BinaryReadProc&,
                                   const BinaryWriteProc& write, bool hasData) {
    if (!hasData || !write || !defineTarget_)
        return;
    const std::vector<uint8_t> bytes = write();
    StreamValue v = StreamValue::Of(TValueType::vaBinary);
    v.Bytes.assign(bytes.begin(), bytes.end());
    defineTarget_->push_back({definePrefix_ + std::string(name), std::move(v)});
}

void TWriter::WriteValue(StreamValue value) {
    if (stack_.empty())
        throw EStreamError("Value written outside a property");
    stack_.back()->push_back(std::move(value));
}

void TWriter::WriteListBegin() {
    WriteValue(StreamValue::Of(TValueType::vaList));
    // Further values go into the list just added. The pointer stays good because the outer vector
    // gets nothing new until WriteListEnd has popped this entry.
    stack_.push_back(&stack_.back()->back().List);
}

void TWriter::WriteListEnd() {
    // The bottom entry belongs to DefineProperty, so a list is open only with two or more.
    if (stack_.size() < 2)
        throw EStreamError("List end without its beginning");
    stack_.pop_back();
}

void TWriter::WriteInteger(int64_t value) {
    WriteValue(StreamValue::Integer(value));
}
void TWriter::WriteFloat(long double value) {
    WriteValue(StreamValue::Float(value));
}
void TWriter::WriteSingle(float value) {
    StreamValue v = StreamValue::Of(TValueType::vaSingle);
    v.Single = value;
    WriteValue(std::move(v));
}
void TWriter::WriteCurrency(int64_t value) {
    StreamValue v = StreamValue::Of(TValueType::vaCurrency);
    // Counted in ten-thousandths, as the division in ReadPropValue shows: 12500 stands for 1.25.
    v.Int = value;
    WriteValue(std::move(v));
}
void TWriter::WriteDate(double value) {
    StreamValue v = StreamValue::Of(TValueType::vaDate);
    v.Date = value;
    WriteValue(std::move(v));
}
void TWriter::WriteString(const std::string& value) {
    WriteValue(StreamValue::AnsiString(value));
}
void TWriter::WriteWideString(const std::u16string& value) {
    WriteValue(StreamValue::WideString(value));
}
void TWriter::WriteUTF8String(const std::string& value) {
    StreamValue v = StreamValue::Of(TValueType::vaUTF8String);
    v.Bytes = value;
    WriteValue(std::move(v));
}
void TWriter::WriteIdent(const std::string& value) {
    WriteValue(StreamValue::Ident(value));
}
void TWriter::WriteBoolean(bool value) {
    WriteValue(StreamValue::Of(value ? TValueType::vaTrue : TValueType::vaFalse));
}

// ---- TReader ----

TReader::TReader() = default;
TReader::~TReader() = default;

// Raises EReadError with the closest place known: the component and property while a component is
// being read, otherwise the stream object. definedPath_ goes before propName_, because propName_
// then holds only the last segment of the name.
void TReader::Error(const std::string& message) const {
    std::string where;
    if (component_) {
        where = component_->Name().empty() ? component_->ClassName() : component_->Name();
        if (!definedPath_.empty())
            where += "." + definedPath_;
        else if (!propName_.empty())
            where += "." + propName_;
    } else if (current_) {
        where = current_->Name.empty() ? current_->ClassName : current_->Name;
    }
    throw EReadError(where.empty() ? message : "Error reading " + where + ": " + message);
}

// Reads the tree into root, or into a new instance of the class the stream names when root is
// null. owner is used only for that new instance.
TComponent* TReader::ReadRootComponent(const StreamObject& object, TComponent* root,
                                       TComponent* owner) {
    current_ = &object;
    bool createdRoot = false;
    try {
        if (!root) {
            const RegisteredClass* cls = GetClass(object.ClassName);
            if (!cls)
                Error("Class " + object.ClassName + " not found");
            root = cls->Create(owner);
            createdRoot = true;
        } else if (!root->InheritsFrom(object.ClassName)) {
            Error("Stream holds a " + object.ClassName + ", not a " + root->ClassName());
        }
        root_ = root;
        root->IncludeState(csLoading | csReading);
        // Entered first, so the root's Loaded runs before those of the components read into it.
        loaded_.push_back(root);
        if (!object.Name.empty() && root->Name() != object.Name)
            root->SetName(object.Name);
        parent_ = nullptr;
        component_ = root;
        root->ReadState(*this);
        component_ = nullptr;
        // A property may name a component that stands later in the stream, so references are bound
        // only when the whole tree has been built.
        ResolveFixups();
    } catch (const std::exception& e) {
        // Free what this read made; keep what was there before.
        fixups_.clear();
        if (createdRoot) {
            delete root; // owns everything the read made
        } else if (root) {
            // Newest first. These components were made with the root as their owner, and their
            // destructors take them off its list, so the root stays and only the additions go.
            for (auto it = created_.rbegin(); it != created_.rend(); ++it)
                delete *it;
            // The pointers in created_ are used for comparison alone here, as their objects are
            // gone. The flags come off the components that existed before.
            for (TComponent* c : loaded_)
                if (std::find(created_.begin(), created_.end(), c) == created_.end())
                    c->ExcludeState(csLoading | csReading);
        }
        created_.clear();
        loaded_.clear();
        fixups_.clear();
        // Errors of the EStreamError family pass unchanged; others, such as one thrown by a
        // property setter, become an EReadError with the same text.
        if (dynamic_cast<const EStreamError*>(&e))
            throw;
        throw EReadError(std::string(e.what()));
    }
    for (TComponent* c : loaded_)
        c->ExcludeState(csReading);
    // Loaded runs from a local list, with the reader's own lists already empty and csReading off
    // for the whole tree. csLoading goes when the base Loaded is reached.
    std::vector<TComponent*> loaded = std::move(loaded_);
    loaded_.clear();
    created_.clear();
    for (TComponent* c : loaded)
        c->Loaded();
    GlobalFixupReferences();
    return root;
}

// Finds or makes the component for one nested stream object, places it under parent and reads it.
// A component of that name that the root already owns is reused whether or not the object is
// marked as inherited; ffInherited only turns its absence into an error.
TComponent* TReader::ReadComponent(const StreamObject& object, TComponent* parent) {
    current_ = &object;
    // Cleared so that an error raised before the component is known names this stream object and
    // not the component read last.
    component_ = nullptr;
    TComponent* c = nullptr;
    if (!object.Name.empty())
        c = root_->FindComponent(object.Name);
    if (object.Flags & ffInherited) {
        if (!c)
            Error("Ancestor for '" + object.Name + "' not found");
    }
    if (c) {
        if (!c->InheritsFrom(object.ClassName))
            Error("Component " + object.Name + " is a " + c->ClassName() + ", not a " +
                  object.ClassName);
    } else {
        const RegisteredClass* cls = GetClass(object.ClassName);
        if (!cls)
            Error("Class " + object.ClassName + " not found");
        // The root owns nested components at whatever depth; parent only places them. That is why
        // a search by name on the root finds them.
        c = cls->Create(root_);
        // Recorded before SetName, which can fail: for a root that was passed in, the clean-up
        // frees only what is in created_.
        created_.push_back(c);
        c->IncludeState(csLoading | csReading);
        try {
            c->SetName(object.Name);
        } catch (const EComponentError& e) {
            Error(e.what());
        }
    }
    c->IncludeState(csLoading | csReading);
    if (std::find(loaded_.begin(), loaded_.end(), c) == loaded_.end())
        loaded_.push_back(c);
    if (parent) {
        // A name found again may be the parent itself or one of its parents: placed there, it
        // would close a loop of parents that no walk up the tree ever leaves.
        for (const TComponent* p = parent; p; p = p->GetParentComponent())
            if (p == c)
                Error("Component " + object.Name + " cannot be placed inside itself");
        c->SetParentComponent(parent);
    }
    // Comes after the placing, since the base SetChildOrder ignores a child that it does not hold.
    if ((object.Flags & ffChildPos) && object.ChildPos && parent)
        parent->SetChildOrder(c, static_cast<int>(object.ChildPos->Int));
    TComponent* savedParent = parent_;
    parent_ = parent;
    component_ = c;
    c->ReadState(*this);
    parent_ = savedParent;
    return c;
}

// Called back from TComponent::ReadState. It works on current_, which was set to this component's
// stream object before ReadState was called, and sets the properties before it reads the children.
void TReader::ReadData(TComponent* instance) {
    const StreamObject* object = current_;
    if (!object)
        return;
    component_ = instance;
    for (const StreamProperty& p : object->Properties)
        ReadProperty(instance, p);
    propName_.clear();
    for (const StreamObject& child : object->Children) {
        ReadComponent(child, instance);
        // ReadComponent moved both members on to the child. Put back, they let Error, and an
        // override that goes on after ReadData, see this component again.
        current_ = object;
        component_ = instance;
    }
}

// For "Font.Size" it looks up "Font", steps into the object there and leaves "Size" to be set on
// it. A step has to lead to an existing persistent that is no component, because a component in a
// property is a reference and not a part of the instance.
void TReader::ReadProperty(TPersistent* instance, const StreamProperty& property) {
    propName_ = property.Name;
    std::string_view path = property.Name;
    TPersistent* target = instance;
    for (auto dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
        const PropInfo* p = GetPropInfo(target, path.substr(0, dot));
        if (!p || !IsPersistentClass(*p))
            Error("Property " + property.Name + " does not exist");
        TPersistent* sub = AsPersistent(GetObjectProp(target, *p));
        if (!sub || AsComponent(GetObjectProp(target, *p)))
            Error("Property " + property.Name + " does not exist");
        target = sub;
        path.remove_prefix(dot + 1);
    }
    if (const PropInfo* p = GetPropInfo(target, path)) {
        ReadPropValue(target, *p, property.Value);
        return;
    }
    // A property the class defines itself.
    const std::string name(path);
    // The value is offered to the class through DefineProperties; DefineProperty or
    // DefineBinaryProperty claims it when the name matches and sets defineFound_. For
    // "Picture.Data" propName_ holds just "Data" for that comparison, while definedPath_ keeps the
    // full name for errors.
    defineFound_ = false;
    defineValue_ = &property.Value;
    const std::string saved = propName_;
    propName_ = name;
    definedPath_ = property.Name;
    try {
        target->DefineProperties(*this);
    } catch (...) {
        defineValue_ = nullptr;
        propName_ = saved;
        definedPath_.clear();
        throw;
    }
    defineValue_ = nullptr;
    propName_ = saved;
    definedPath_.clear();
    if (!defineFound_)
        Error("Property " + property.Name + " does not exist");
}

// Runs the callback on a list of one, so that the Read methods work the same on a single value as
// inside a list. Afterwards the cursors have to be back at this level with the value taken: a list
// left open or a value left unread is an error.
void TReader::RunDefined(const std::function<void()>& body, const StreamValue& value) {
    std::vector<StreamValue> single{value};
    const auto depth = cursors_.size();
    cursors_.push_back({&single, 0});
    body();
    if (cursors_.size() != depth + 1)
        Error("Invalid property value: list not closed");
    if (cursors_.back().pos != 1)
        Error("Invalid property value: value not read");
    cursors_.pop_back();
}

void TReader::DefineProperty(std::string_view name, const ReaderProc& read, const WriterProc&,
                             bool) {
    if (!defineValue_ || defineFound_ || !read || !SameText(name, propName_))
        return;
    defineFound_ = true;
    const StreamValue* value = defineValue_;
    // Taken away before the callback, so that a definition made from within it finds nothing to
    // claim.
    defineValue_ = nullptr;
    const auto depth = cursors_.size();
    try {
        RunDefined([&] { read(*this); }, *value);
    } catch (...) {
        // The cursors above depth may point into RunDefined's local list, which no longer exists
        // once the exception arrives here.
        cursors_.resize(depth);
        throw;
    }
}

void TReader::DefineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                                   const BinaryWriteProc&, bool) {
    if (!defineValue_ || defineFound_ || !read || !SameText(name, propName_))
        return;
    defineFound_ = true;
    if (defineValue_->Type != TValueType::vaBinary)
        Error("Invalid property value: binary data expected");
    const std::vector<uint8_t> bytes(defineValue_->Bytes.begin(), defineValue_->Bytes.end());
    defineValue_ = nullptr;
    try {
        read(bytes);
    } catch (const EStreamError&) {
        throw;
    } catch (const std::exception& e) {
        Error(e.what()); // a picture that cannot be read, named with its place
    }
}

void TReader::ReadPropValue(TPersistent* instance, const PropInfo& p, const StreamValue& v) {
    switch (p.Kind) {
    case TTypeKind::tkInteger:
        if (v.IsInteger())
            SetOrdProp(instance, p, v.Int);
        else if (v.Type == TValueType::vaIdent) {
            const auto n = IdentToInt(p, v.Bytes);
            if (!n)
                BadValue(v);
            SetOrdProp(instance, p, *n);
        } else
            BadValue(v);
        return;
    case TTypeKind::tkInt64:
        if (!v.IsInteger())
            BadValue(v);
        SetInt64Prop(instance, p, v.Int);
        return;
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
        // A character may come as its code, as a string of one byte or as a wide string of one
        // unit; longer or empty text is refused.
        if (v.IsInteger())
            SetOrdProp(instance, p, v.Int);
        else if ((v.Type == TValueType::vaString || v.Type == TValueType::vaLString) &&
                 v.Bytes.size() == 1)
            SetOrdProp(instance, p, static_cast<uint8_t>(v.Bytes[0]));
        else if (v.Type == TValueType::vaWString && v.Wide.size() == 1)
            SetOrdProp(instance, p,
                       p.Kind == TTypeKind::tkChar
                           ? static_cast<uint8_t>(platform::wideToAnsi(v.Wide)[0])
                           : v.Wide[0]);
        else
            BadValue(v);
        return;
    case TTypeKind::tkEnumeration: {
        std::optional<int64_t> n;
        if (v.Type == TValueType::vaIdent)
            n = GetEnumValue(p, v.Bytes);
        else if (p.IsBoolean && (v.Type == TValueType::vaTrue || v.Type == TValueType::vaFalse))
            n = v.Type == TValueType::vaTrue ? 1 : 0;
        if (!n)
            BadValue(v);
        SetOrdProp(instance, p, *n);
        return;
    }
    case TTypeKind::tkSet: {
        if (v.Type != TValueType::vaSet)
            BadValue(v);
        int64_t bits = 0;
        for (const std::string& name : v.Set) {
            const auto n = GetEnumValue(p, name);
            if (!n)
                Error("Invalid property value: no set element " + name);
            // What is found for a name is a mask already: 1 and 4 combine to 5.
            bits |= *n;
        }
        SetOrdProp(instance, p, bits);
        return;
    }
    case TTypeKind::tkFloat: {
        long double f = 0;
        switch (v.Type) {
        case TValueType::vaExtended:
            f = ExtendedToLongDouble(v.Extended);
            break;
        case TValueType::vaSingle:
            f = v.Single;
            break;
        case TValueType::vaDate:
            f = v.Date;
            break;
        case TValueType::vaCurrency:
            // Held in ten-thousandths, so 12500 reads as 1.25.
            f = static_cast<long double>(v.Int) / 10000;
            break;
        default:
            if (!v.IsInteger())
                BadValue(v);
            f = static_cast<long double>(v.Int);
        }
        SetFloatProp(instance, p, f);
        return;
    }
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        if (!v.IsString())
            BadValue(v);
        if (v.Type == TValueType::vaWString)
            SetWideStrProp(instance, p, v.Wide);
        else if (v.Type == TValueType::vaUTF8String)
            SetWideStrProp(instance, p, QString::fromUtf8(v.Bytes).toStdU16String());
        else
            SetStrProp(instance, p, v.Bytes);
        return;
    case TTypeKind::tkMethod:
        if (v.Type == TValueType::vaNil) {
            SetMethodProp(instance, p, TMethod{});
            return;
        }
        if (v.Type != TValueType::vaIdent)
            BadValue(v);
        // Handlers wait as well and are looked up on the root in ResolveFixups. component_ goes
        // along so that an error raised there can name the holder.
        fixups_.push_back({instance, component_, &p, v.Bytes, true});
        return;
    case TTypeKind::tkClass: {
        if (v.Type == TValueType::vaNil) {
            SetObjectProp(instance, p, nullptr);
            return;
        }
        if (v.Type == TValueType::vaCollection) {
            QObject* obj = GetObjectProp(instance, p);
            if (!qobject_cast<TCollection*>(obj))
                BadValue(v);
            ReadCollection(obj, v);
            return;
        }
        if (v.Type != TValueType::vaIdent)
            BadValue(v);
        fixups_.push_back({instance, component_, &p, v.Bytes, false});
        return;
    }
    case TTypeKind::tkUnknown:
        BadValue(v);
    }
}

void TReader::BadValue(const StreamValue& v) const {
    Error(std::string("Invalid property value (") + ValueTypeName(v.Type) + ")");
}

void TReader::ReadCollection(QObject* object, const StreamValue& value) {
    auto* collection = qobject_cast<TCollection*>(object);
    // Items already there are replaced and not merged, also when the stream holds an empty
    // collection.
    collection->Clear();
    const std::string saved = propName_;
    for (const CollectionItem& item : value.Items) {
        TCollectionItem* added = collection->Add();
        for (const StreamProperty& p : item.Properties) {
            ReadProperty(added, p);
            // ReadProperty left the name of the item's property here; the next error should name
            // the collection's own property again.
            propName_ = saved;
        }
    }
}

// Binds what ReadPropValue put aside, once the tree is complete. propName_ and component_ are set
// for an entry only so that Error can name its place.
void TReader::ResolveFixups() {
    QObject* rootObj = root_->Object();
    for (const Fixup& f : fixups_) {
        propName_ = f.prop->Name;
        component_ = f.holder;
        if (f.method) {
            bool found = false;
            const QMetaObject* meta = rootObj ? rootObj->metaObject() : nullptr;
            // methodCount includes the methods of base classes, so inherited handlers are found
            // too; the comparison ignores case.
            for (int i = 0; meta && i < meta->methodCount() && !found; ++i)
                found = SameText(meta->method(i).name().toStdString(), f.path);
            if (!found)
                Error("Method '" + f.path + "' not found");
            SetMethodProp(f.instance, *f.prop, TMethod{rootObj, f.path});
            continue;
        }
        TComponent* target = FindPath(root_, f.path);
        QObject* obj = target ? target->Object() : nullptr;
        // A dotted path that finds nothing waits for its root to appear. An undotted name that is
        // not found is passed over without an error, and the property keeps its value.
        if (obj) {
            if (!SetObjectProp(f.instance, *f.prop, obj))
                Error("Invalid property value: " + f.path + " is a " + target->ClassName());
        } else if (f.path.find('.') != std::string::npos) {
            // Another root that does not exist yet: bound once it does.
            std::lock_guard lock(globalMutex);
            PendingFixups().push_back({root_, f.holder, f.instance, f.prop, f.path});
        }
    }
    fixups_.clear();
    component_ = nullptr;
    propName_.clear();
}

// Hands out the next value of the innermost list and moves on. The reference points into the list
// being read, so it holds only during the read callback; copy what has to last longer.
const StreamValue& TReader::Take(const char* expected) {
    if (cursors_.empty())
        Error("No value to read here");
    Cursor& c = cursors_.back();
    if (c.pos >= c.list->size())
        Error(std::string(expected) + " expected at the end of a list");
    return (*c.list)[c.pos++];
}

TValueType TReader::NextValue() const {
    // The end of a list gives vaNull, which is also the type of a value that can be stored;
    // EndOfList tells the two apart.
    if (cursors_.empty() || cursors_.back().pos >= cursors_.back().list->size())
        return TValueType::vaNull;
    return (*cursors_.back().list)[cursors_.back().pos].Type;
}

bool TReader::EndOfList() const {
    // True as well when nothing is being read, so a loop that runs until the end stops.
    return cursors_.empty() || cursors_.back().pos >= cursors_.back().list->size();
}

void TReader::ReadListBegin() {
    const StreamValue& v = Take("List");
    if (v.Type != TValueType::vaList)
        Error(std::string("Invalid property value: list expected, not ") + ValueTypeName(v.Type));
    cursors_.push_back({&v.List, 0});
}

void TReader::ReadListEnd() {
    // The bottom cursor is the one that RunDefined pushed and pops itself.
    if (cursors_.size() < 2)
        Error("List end without its beginning");
    if (!EndOfList())
        Error("Invalid property value: list has more values than read");
    cursors_.pop_back();
}

const StreamValue& TReader::ReadValue() {
    return Take("Value");
}

void TReader::SkipValue() {
    Take("Value");
}

int32_t TReader::ReadInteger() {
    const StreamValue& v = Take("Integer");
    // Refused and not cut down: 3000000000 fits an int64_t but lies above INT32_MAX, which is
    // 2147483647.
    if (!v.IsInteger() || v.Int < INT32_MIN || v.Int > INT32_MAX)
        Error(std::string("Invalid property value: integer expected, not ") +
              ValueTypeName(v.Type));
    return static_cast<int32_t>(v.Int);
}

int64_t TReader::ReadInt64() {
    const StreamValue& v = Take("Integer");
    if (!v.IsInteger())
        Error(std::string("Invalid property value: integer expected, not ") +
              ValueTypeName(v.Type));
    return v.Int;
}

long double TReader::ReadFloat() {
    const StreamValue& v = Take("Float");
    if (v.Type == TValueType::vaExtended)
        return ExtendedToLongDouble(v.Extended);
    if (v.IsInteger())
        return static_cast<long double>(v.Int);
    Error(std::string("Invalid property value: float expected, not ") + ValueTypeName(v.Type));
}

float TReader::ReadSingle() {
    const StreamValue& v = Take("Single");
    if (v.Type == TValueType::vaSingle)
        return v.Single;
    if (v.IsInteger())
        return static_cast<float>(v.Int);
    Error(std::string("Invalid property value: single expected, not ") + ValueTypeName(v.Type));
}

int64_t TReader::ReadCurrency() {
    const StreamValue& v = Take("Currency");
    if (v.Type == TValueType::vaCurrency)
        return v.Int;
    // A whole number is scaled to ten-thousandths, 5 becoming 50000; the limits keep the product
    // within int64_t.
    if (v.IsInteger() && v.Int > INT64_MIN / 10000 && v.Int < INT64_MAX / 10000)
        return v.Int * 10000;
    Error(std::string("Invalid property value: currency expected, not ") + ValueTypeName(v.Type));
}

double TReader::ReadDate() {
    const StreamValue& v = Take("Date");
    if (v.Type == TValueType::vaDate)
        return v.Date;
    if (v.IsInteger())
        return static_cast<double>(v.Int);
    Error(std::string("Invalid property value: date expected, not ") + ValueTypeName(v.Type));
}

std::string TReader::ReadString() {
    const StreamValue& v = Take("String");
    switch (v.Type) {
    case TValueType::vaString:
    case TValueType::vaLString:
        return v.Bytes;
    case TValueType::vaWString:
        return platform::wideToAnsi(v.Wide);
    case TValueType::vaUTF8String:
        return platform::toAnsi(QString::fromUtf8(v.Bytes));
    default:
        Error(std::string("Invalid property value: string expected, not ") + ValueTypeName(v.Type));
    }
}

std::u16string TReader::ReadWideString() {
    const StreamValue& v = Take("String");
    switch (v.Type) {
    case TValueType::vaString:
    case TValueType::vaLString:
        return platform::ansiToWide(v.Bytes);
    case TValueType::vaWString:
        return v.Wide;
    case TValueType::vaUTF8String:
        return QString::fromUtf8(v.Bytes).toStdU16String();
    default:
        Error(std::string("Invalid property value: string expected, not ") + ValueTypeName(v.Type));
    }
}

std::string TReader::ReadIdent() {
    const StreamValue& v = Take("Identifier");
    switch (v.Type) {
    case TValueType::vaIdent:
        return v.Bytes;
    // These words have value types of their own, so they are turned back into text for the caller.
    case TValueType::vaFalse:
        return "False";
    case TValueType::vaTrue:
        return "True";
    case TValueType::vaNil:
        return "nil";
    case TValueType::vaNull:
        return "Null";
    default:
        Error(std::string("Invalid property value: identifier expected, not ") +
              ValueTypeName(v.Type));
    }
}

bool TReader::ReadBoolean() {
    const StreamValue& v = Take("Boolean");
    if (v.Type == TValueType::vaTrue || v.Type == TValueType::vaFalse)
        return v.Type == TValueType::vaTrue;
    Error(std::string("Invalid property value: boolean expected, not ") + ValueTypeName(v.Type));
}

// ---- whole trees ----

StreamObject WriteComponentObject(TComponent* root) {
    TWriter writer;
    return writer.WriteRootComponent(root);
}

std::vector<uint8_t> WriteComponentBinary(TComponent* root) {
    return WriteBinaryObject(WriteComponentObject(root));
}

std::string WriteComponentText(TComponent* root) {
    return WriteTextObject(WriteComponentObject(root));
}

// The format is told from the data itself. Both formats give the same kind of tree, so the reading
// after that does not depend on it; a null root is created from the class the stream names.
TComponent* ReadComponentData(std::span<const uint8_t> data, TComponent* root, TComponent* owner) {
    StreamObject object;
    switch (TestStreamFormat(data)) {
    case TStreamOriginalFormat::sofBinary:
        object = ReadBinaryObject(data);
        break;
    case TStreamOriginalFormat::sofText:
        object = ReadTextObject(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        break;
    default:
        throw EReadError("Invalid stream format");
    }
    TReader reader;
    return reader.ReadRootComponent(object, root, owner);
}

TComponent* ReadComponentRes(std::span<const uint8_t> data, TComponent* root, TComponent* owner) {
    // $FF, the type word 10 (RCDATA), the name up to its zero, a flags word and a size dword.
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 10 || data[2] != 0)
        throw EReadError("Invalid stream format: no component resource header");
    size_t i = 3;
    while (i < data.size() && data[i] != 0)
        ++i;
    // Seven bytes have to follow the characters of the name: its zero, two flag bytes and four
    // size bytes. A name without a zero runs i to the end of the data, which leaves 0 bytes and
    // fails here.
    if (i - 3 > 255 || data.size() - i < 7)
        throw EReadError("Invalid stream format: damaged component resource header");
    i += 1 + 2;
    // Lowest byte first: 2C 01 00 00 gives 300. The top byte is made unsigned before the shift,
    // since as an int it could run into the sign bit.
    const uint32_t size = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) |
                          (static_cast<uint32_t>(data[i + 3]) << 24);
    i += 4;
    // Compared by subtraction, so that a huge size cannot wrap an addition; the check above
    // ensures that i is not past the end. Bytes after the body are ignored.
    if (size > data.size() - i)
        throw EReadError("Invalid stream format: component resource shorter than its size");
    const auto body = data.subspan(i, size);
    TReader reader;
    return reader.ReadRootComponent(ReadBinaryObject(body), root, owner);
}

TComponent* ReadComponentResFile(const QString& fileName, TComponent* root, TComponent* owner) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EStreamError("Cannot open file " + fileName.toStdString() + ". " +
                           f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    return ReadComponentRes(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      static_cast<size_t>(bytes.size())),
                            root, owner);
}

std::vector<uint8_t> WriteComponentRes(TComponent* root) {
    const std::vector<uint8_t> body = WriteComponentBinary(root);
    std::string name = root->ClassName();
    // Folds ASCII letters only. ReadComponentRes steps over this name without comparing it with
    // the class.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    std::vector<uint8_t> out;
    // Ten bytes besides name and body: three for the marker and type, the name's zero, two of
    // flags and four of size.
    out.reserve(name.size() + 10 + body.size());
    out.push_back(0xFF);
    out.push_back(10);
    out.push_back(0);
    for (char c : name)
        out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
    out.push_back(0x30); // flags $1030: movable, pure, discardable
    out.push_back(0x10);
    const auto size = static_cast<uint32_t>(body.size());
    // Lowest byte first, the order in which ReadComponentRes puts the size together.
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>(size >> (8 * k)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void WriteComponentResFile(const QString& fileName, TComponent* root) {
    const std::vector<uint8_t> bytes = WriteComponentRes(root);
    try {
        platform::writeFileAtomically(
            fileName.toStdString(),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const platform::EFileWriteError& e) {
        // Turned into EStreamError, so that callers meet the same error family as when a stream
        // file cannot be opened.
        throw EStreamError(e.what());
    }
}

} // namespace classlib
