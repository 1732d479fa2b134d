/*
 * Prints the bands of a report by looping over data, and supplies the band classes whose printing
 * such a loop drives. Control runs through Execute, which each concrete controller overrides with
 * its own loop, while lists in the base class hold the groups, neighbouring controllers and
 * clients served around it. A controller band owns its controller and leaves loop state there, so
 * the record source, pass count or string list is reached through the band but not stored in it.
 * Groups carry their last expression value from one record to the next. The remaining links are
 * mostly plain pointers, which do not keep their targets alive.
 */
#pragma once
// The data loop. A controller prints its detail band once per record of a data set (or while an
// event answers that more data follows, a fixed number of times, or once per line of a string
// list), with its groups' headers and footers and the controllers of sub-detail bands around
// it. Every report has a root controller; sub-detail, loop and strings bands own one each,
// linked to their master through Master.
#include "classlib/component/strings.h"
#include "classlib/data/dataset.h"
#include "report/core/bands.h"
#include "report/core/ev_result.h"

#include <memory>
#include <vector>

namespace report {

class TBkEvaluator;
class TBkEvElement;
class TBkGroup;
class TBkControllerBand;

// Holds what the three loops share: groups, neighbouring controllers, clients and the master link.
// A new kind of controller supplies Execute and, when its local variable has a value to report,
// LocalVarValue.
class TBkCustomController : public classlib::ComponentObject {
    Q_OBJECT
public:
    explicit TBkCustomController(classlib::TComponent* owner);
    ~TBkCustomController() override;

    virtual TBkEvResult LocalVarValue();
    virtual void BuildTree();
    virtual void Execute();
    virtual void Prepare();
    virtual void Unprepare();
    virtual void PrintAfterControllers();
    virtual void PrintBeforeControllers();
    virtual void PrintEmptyController();
    virtual void RegisterBands() {}
    // Does nothing by default. Only TBkController overrides it, so the loop and strings
    // controllers, which have no data set, register none.
    virtual void RegisterDatasets() {}
    // Virtual so that a derived controller can react to the change. Writing the public PrintBefore
    // field directly bypasses such an override.
    virtual void SetPrintBefore(bool value) { PrintBefore = value; }
    virtual void UpdateLocalVar();

    void AddNotifyClient(TBkPrintable* printable);
    void NotifyClients(TBkNotifyOperation operation);
    // Appends without looking for duplicates: a controller added twice is listed twice. The vector
    // holds a plain pointer, so the entry has to go before the controller is destroyed.
    void AddBefore(TBkCustomController* c) { BeforeControllers.push_back(c); }
    void AddAfter(TBkCustomController* c) { AfterControllers.push_back(c); }

    // Groups.
    bool CheckGroups();
    void NewPageCheckGroups();
    void PrintGroupHeaders();
    void PrintGroupFooters();
    void CheckLastGroupFooters();

    // The master: a report, a controller or a controller band (itself and others refused).
    QObject* Master() const { return master_; }
    void SetMaster(QObject* value);

    // Component pointers kept by these classes do not own their targets. A pointer member added
    // here or in a derived class needs matching treatment in that class's override, or it dangles
    // once its component is freed.
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

    classlib::TComponent* OwnerComponent = nullptr;
    // What child controllers and groups name as Master: the report, or the band.
    QObject* Identity = nullptr;
    TCustomBriskRep* ParentReport = nullptr;
    std::vector<TBkCustomController*> BeforeControllers;
    std::vector<TBkCustomController*> AfterControllers;
    // Order matters: the groups behind a broken one restart with it, so outer groups have to stand
    // before the inner ones.
    std::vector<TBkGroup*> Groups;
    std::vector<TBkPrintable*> Clients;
    bool PrintBefore = false;
    bool PrintIfEmpty = true;
    // Starts null, and a band whose LocalVarExpression is empty has no variable to link here, so
    // test it before use.
    TBkEvElement* LocalVarEntry = nullptr;

protected:
    void printBand(TBkCustomBand* band);
    // Marks every group after `from` broken and primed with a fresh value.
    void reprimeFrom(size_t from);

private:
    QObject* master_ = nullptr;
    classlib::TComponent* masterComponent_ = nullptr;
};

// The data-set controller.
class TBkController : public TBkCustomController {
    Q_OBJECT
public:
    explicit TBkController(classlib::TComponent* owner);

    void Execute() override;
    void Prepare() override;
    void PrintEmptyController() override;
    void RegisterBands() override;
    void RegisterDatasets() override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

    classlib::TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(classlib::TDataSet* value);
    TBkCustomBand* HeaderBand() const { return headerBand_; }
    void SetHeaderBand(TBkCustomBand* v);
    TBkCustomBand* DetailBand() const { return detailBand_; }
    void SetDetailBand(TBkCustomBand* v);
    TBkCustomBand* FooterBand() const { return footerBand_; }
    void SetFooterBand(TBkCustomBand* v);

    // The event exists in two forms: this method reference, which TBkSubDetail also exposes as a
    // property, and the function object below for handlers assigned in code.
    classlib::TMethod OnNeedData;
    // The handler answers through its bool& argument, as it returns nothing. An unassigned
    // std::function throws when called, so it has to be tested first.
    std::function<void(QObject*, bool&)> OnNeedDataHandler; // set by code
    int RecordNumber = 0;
    bool ParamsFromFunctions = false;

private:
    // Yields two separate results, the return value and moreData, so a caller must not take one
    // for the other.
    bool needData(bool& moreData);
    bool eventMode() const;

    classlib::TDataSet* dataSet_ = nullptr;
    TBkCustomBand* headerBand_ = nullptr;
    TBkCustomBand* detailBand_ = nullptr;
    TBkCustomBand* footerBand_ = nullptr;
};

// Needs no data set: the number of passes comes from PrintCount alone. LocalVarValue is overridden
// so that expressions can follow the loop's progress.
class TBkLoopController : public TBkCustomController {
    Q_OBJECT
public:
    explicit TBkLoopController(classlib::TComponent* owner);
    TBkEvResult LocalVarValue() override;
    void Execute() override;
    void RegisterBands() override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

    int PrintCount = 0;
    int PassIndex = 0;
    // A public field, unlike the detail band of TBkController, which goes through a setter.
    // Assigning it does nothing beyond storing the pointer.
    TBkCustomBand* DetailBand = nullptr;
};

class TBkStringsController : public TBkCustomController {
    Q_OBJECT
public:
    explicit TBkStringsController(classlib::TComponent* owner);
    TBkEvResult LocalVarValue() override;
    void Execute() override;
    void RegisterBands() override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

    // Held by value, so a list passed by pointer to TBkStringsBand::SetItems cannot itself become
    // this one; its lines have to be copied over.
    classlib::TStringList Items;
    // -1 is not a position in the list, so no line is current yet. Code that fetches a line by
    // this index must check the range first, also because Items may be empty.
    int ItemIndex = -1;
    TBkCustomBand* DetailBand = nullptr;
};

// A group header band with its break expression and footer.
class TBkGroup : public TBkCustomBand {
    Q_OBJECT
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(report::TBkBand* FooterBand READ FooterBand WRITE SetFooterBand)
    Q_PROPERTY(QObject* Master READ Master WRITE SetMaster)
    Q_PROPERTY(bool ReprintOnNewPage READ ReprintOnNewPage WRITE SetReprintOnNewPage)
public:
    explicit TBkGroup(classlib::TComponent* owner = nullptr);
    // Has to be defined where TBkEvaluator is a complete type, since destroying the unique_ptr
    // member deletes one. This header only forward-declares the class, so the destructor cannot be
    // defaulted here.
    ~TBkGroup() override;

    const std::string& Expression() const { return expression_; }
    // Stores the text only. Evaluator, LastValue and Primed keep their state, so a group that has
    // already been evaluated does not notice the change at this point.
    void SetExpression(const std::string& v) { expression_ = v; }
    TBkBand* FooterBand() const { return footerBand_; }
    void SetFooterBand(TBkBand* value);
    QObject* Master() const { return master_; }
    void SetMaster(QObject* value);
    bool ReprintOnNewPage() const { return reprintOnNewPage_; }
    void SetReprintOnNewPage(bool v) { reprintOnNewPage_ = v; }

    void SetParentReport(TCustomBriskRep* report) override;
    void SetParent(QWidget* parent) override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

    void Prepare();
    void Unprepare();
    void Check();
    void NewPageCheck();
    void PrintGroupHeader();
    void PrintGroupFooter();
    // Evaluates the expression and keeps the value (fresh start of the group).
    void Prime();

    std::unique_ptr<TBkEvaluator> Evaluator;
    // Meaningful only once the group has been primed. Before that it is a default-constructed
    // result, not a value the expression gave.
    TBkEvResult LastValue;
    bool GroupBroke = false;
    // Separates "no value kept yet" from a kept value that merely looks empty, which LastValue
    // alone could not tell apart.
    bool Primed = false;
    bool HeaderPrinted = false;
    int HeaderPage = 1;

private:
    TBkEvResult evaluate();

    std::string expression_;
    TBkBand* footerBand_ = nullptr;
    QObject* master_ = nullptr;
    classlib::TComponent* masterComponent_ = nullptr;
    bool reprintOnNewPage_ = false;
};

// A band that owns a controller of its own.
class TBkControllerBand : public TBkCustomBand {
    Q_OBJECT
    Q_PROPERTY(QObject* Master READ Master WRITE SetMaster)
    Q_PROPERTY(bool PrintBefore READ PrintBefore WRITE SetPrintBefore)
public:
    // `controller`: made by the derived class before the band itself is built.
    TBkControllerBand(classlib::TComponent* owner, TBkCustomController* controller);
    ~TBkControllerBand() override;

    TBkCustomController* Controller() const { return controller_.get(); }
    virtual void RegisterBands();
    QObject* Master() const { return master_; }
    // Refused when the chain of masters through controller bands leads back here.
    virtual void SetMaster(QObject* value);
    // Reads through controller_ without a null check, as do the PrintIfEmpty accessors, so a
    // derived class must always pass a real controller to the constructor.
    bool PrintBefore() const { return controller_->PrintBefore; }
    void SetPrintBefore(bool value);
    bool PrintIfEmpty() const { return controller_->PrintIfEmpty; }
    void SetPrintIfEmpty(bool value) { controller_->PrintIfEmpty = value; }

    virtual void CreateLocalVar();
    virtual void RemoveLocalVar();
    // The expression of the band's local variable; empty: none.
    virtual std::string LocalVarExpression() const { return {}; }

    void SetName(std::string_view newName) override;
    void SetParent(QWidget* parent) override;
    void SetParentReport(TCustomBriskRep* report) override;
    void Notification(classlib::TComponent* component, classlib::TOperation operation) override;

private:
    // Takes over the raw pointer given to the constructor, so nobody else may delete it. As a
    // member it is destroyed before the TBkCustomBand part, and code running in the base
    // destructor can no longer reach it.
    std::unique_ptr<TBkCustomController> controller_;
    // The controller has a master_ of its own. A change of master has to go through SetMaster so
    // that band and controller do not end up naming different masters.
    QObject* master_ = nullptr;
    classlib::TComponent* masterComponent_ = nullptr;
    bool localVar_ = false;
};

// Declared ahead because the two classes refer to each other: TBkSubDetail embeds the class below
// by value and needs its full definition first, while that class needs only a pointer back.
class TBkSubDetail;

// Has no flags of its own, only the owner, so both answers must be derived from the sub-detail.
// That is why the properties are marked STORED false: the sub-detail's HeaderBand and FooterBand
// properties already carry the links.
class TBkSubDetailGroupBands : public classlib::PersistentObject {
    Q_OBJECT
    Q_PROPERTY(bool HasHeader READ HasHeader WRITE SetHasHeader STORED false)
    Q_PROPERTY(bool HasFooter READ HasFooter WRITE SetHasFooter STORED false)
public:
    explicit TBkSubDetailGroupBands(TBkSubDetail* owner) : owner_(owner) {}
    bool HasHeader() const;
    void SetHasHeader(bool value);
    bool HasFooter() const;
    void SetHasFooter(bool value);

private:
    TBkSubDetail* owner_;
};

class TBkSubDetail : public TBkControllerBand {
    Q_OBJECT
    Q_PROPERTY(report::TBkSubDetailGroupBands* Bands READ Bands)
    Q_PROPERTY(classlib::TDataSet* DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(classlib::TMethod OnNeedData READ OnNeedData WRITE SetOnNeedData)
    Q_PROPERTY(report::TBkCustomBand* HeaderBand READ HeaderBand WRITE SetHeaderBand)
    Q_PROPERTY(report::TBkCustomBand* FooterBand READ FooterBand WRITE SetFooterBand)
    Q_PROPERTY(bool PrintIfEmpty READ PrintIfEmpty WRITE SetPrintIfEmpty)
public:
    explicit TBkSubDetail(classlib::TComponent* owner = nullptr);

    // Gives the controller as a TBkController, since Controller() returns the base type, which
    // lacks DataSet, OnNeedData and the band setters. The band keeps ownership.
    TBkController* DataController() const;
    // Points at a member of this band: never null, not to be deleted, and invalid once the band is
    // gone.
    TBkSubDetailGroupBands* Bands() { return &bands_; }
    classlib::TDataSet* DataSet() const;
    void SetDataSet(classlib::TDataSet* value);
    classlib::TMethod OnNeedData() const;
    void SetOnNeedData(const classlib::TMethod& m);
    TBkCustomBand* HeaderBand() const;
    void SetHeaderBand(TBkCustomBand* band);
    TBkCustomBand* FooterBand() const;
    void SetFooterBand(TBkCustomBand* band);
    void AddNotifyClient(TBkPrintable* printable);
    void RegisterBands() override;

private:
    // Receives `this` while the band is still under construction. That works because its
    // constructor only stores the address and calls nothing on it.
    TBkSubDetailGroupBands bands_{this};
};

class TBkLoopBand : public TBkControllerBand {
    Q_OBJECT
    Q_PROPERTY(int PrintCount READ GetPrintCount WRITE SetPrintCount)
public:
    explicit TBkLoopBand(classlib::TComponent* owner = nullptr);
    int GetPrintCount() const;
    void SetPrintCount(int value);
    // The current pass.
    int GetCount() const;
    std::string BandTypeName() const override { return "LoopBand"; }
    std::string BandComponentName() const override { return "Loop Band"; }
    std::string LocalVarExpression() const override;
};

class TBkStringsBand : public TBkControllerBand {
    Q_OBJECT
    Q_PROPERTY(classlib::TStringList* Items READ GetItems WRITE SetItems)
public:
    explicit TBkStringsBand(classlib::TComponent* owner = nullptr);
    classlib::TStringList* GetItems() const;
    void SetItems(classlib::TStringList* value);
    int GetIndex() const;
    std::string GetItem() const;
    std::string BandTypeName() const override { return "StringsBand"; }
    std::string BandComponentName() const override { return "Strings Band"; }
    // Two quote characters, not an empty result. Returning an empty string would mean that the
    // band has no local variable, and the current line could not be offered through one.
    std::string LocalVarExpression() const override { return "''"; }
};

} // namespace report
