#pragma once
// Bands that print only when a condition holds: TBkPBand (which can keep its space while
// suppressed) and TBkPChildBand (which counts its prints per page and leaves out the gap after
// the last label of a label-sheet column). Both keep band-following controls in place when
// resized in the designer.
#include "report/core/bands.h"

#include <functional>
#include <string>
#include <vector>

namespace report {

class TCustomBriskRep;

// Whether an expression holds for the report's data: an empty expression and every result that
// is not a Boolean count as true.
bool BkConditionHolds(TCustomBriskRep* report, const std::string& expression);
// The text an embedded expression stands for: a string result, else nothing.
std::string BkExpressionString(TCustomBriskRep* report, const std::string& expression);

// A report that prints label sheets answers where its first sheet starts.
class IBkLabelSheet {
public:
    virtual ~IBkLabelSheet() = default;
    virtual int LabelSheetFirstLabel() const = 0;
};

// Resizing a band moves its FixBottomPosition controls and stretches its StretchHeightWithBand
// controls by the change of height.
void BkFollowBandResize(TBkCustomBand& band, int oldHeight);

class TBkPBand : public TBkBand {
    Q_OBJECT
    Q_PROPERTY(classlib::TMethod BeforePrint READ UserBeforePrint WRITE SetUserBeforePrint)
    Q_PROPERTY(bool AlwaysUseSpace READ AlwaysUseSpace WRITE SetAlwaysUseSpace)
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(bool NotOnFirstPage READ NotOnFirstPage WRITE SetNotOnFirstPage)
    Q_PROPERTY(bool NotOnLastPage READ NotOnLastPage WRITE SetNotOnLastPage)
    Q_CLASSINFO("default:AlwaysUseSpace", "false")
    Q_CLASSINFO("default:NotOnFirstPage", "false")
    Q_CLASSINFO("default:NotOnLastPage", "false")
public:
    explicit TBkPBand(classlib::TComponent* owner = nullptr);
    ~TBkPBand() override;

    classlib::TMethod UserBeforePrint() const { return userBeforePrint_; }
    void SetUserBeforePrint(const classlib::TMethod& m) { userBeforePrint_ = m; }
    bool AlwaysUseSpace() const { return alwaysUseSpace_; }
    void SetAlwaysUseSpace(bool v) { alwaysUseSpace_ = v; }
    const std::string& Expression() const { return expression_; }
    void SetExpression(const std::string& v) { expression_ = v; }
    // Stored only; printing does not consult them.
    bool NotOnFirstPage() const { return notOnFirstPage_; }
    void SetNotOnFirstPage(bool v) { notOnFirstPage_ = v; }
    bool NotOnLastPage() const { return notOnLastPage_; }
    void SetNotOnLastPage(bool v) { notOnLastPage_ = v; }

    // Code's own before-print handler, called like the streamed one.
    std::function<void(TBkCustomBand*, bool&)> OnUserBeforePrint;

    void BandBeforePrint(TBkCustomBand* sender, bool& printBand);
    void SetBounds(int left, int top, int width, int height) override;

private:
    classlib::TMethod userBeforePrint_;
    bool alwaysUseSpace_ = false;
    std::string expression_;
    bool notOnFirstPage_ = false;
    bool notOnLastPage_ = false;
    std::vector<TBkControl*> disabled_;
    bool hasDisabled_ = false;
    bool resizing_ = false;
};

class TBkPChildBand : public TBkChildBand {
    Q_OBJECT
    Q_PROPERTY(classlib::TMethod BeforePrint READ UserBeforePrint WRITE SetUserBeforePrint)
    Q_PROPERTY(int PagePrints READ PagePrints WRITE SetPagePrints)
    Q_PROPERTY(std::string Expression READ Expression WRITE SetExpression)
    Q_PROPERTY(bool NotOnFirstPage READ NotOnFirstPage WRITE SetNotOnFirstPage)
    Q_PROPERTY(bool NotOnLastPage READ NotOnLastPage WRITE SetNotOnLastPage)
    Q_CLASSINFO("default:PagePrints", "0")
    Q_CLASSINFO("default:NotOnFirstPage", "false")
    Q_CLASSINFO("default:NotOnLastPage", "false")
public:
    explicit TBkPChildBand(classlib::TComponent* owner = nullptr);

    classlib::TMethod UserBeforePrint() const { return userBeforePrint_; }
    void SetUserBeforePrint(const classlib::TMethod& m) { userBeforePrint_ = m; }
    int PagePrints() const { return pagePrints_; }
    void SetPagePrints(int v) { pagePrints_ = v; }
    const std::string& Expression() const { return expression_; }
    void SetExpression(const std::string& v) { expression_ = v; }
    bool NotOnFirstPage() const { return notOnFirstPage_; }
    void SetNotOnFirstPage(bool v) { notOnFirstPage_ = v; }
    bool NotOnLastPage() const { return notOnLastPage_; }
    void SetNotOnLastPage(bool v) { notOnLastPage_ = v; }

    std::function<void(TBkCustomBand*, bool&)> OnUserBeforePrint;

    virtual void BandBeforePrint(TBkCustomBand* sender, bool& printBand);
    void SetBounds(int left, int top, int width, int height) override;

private:
    classlib::TMethod userBeforePrint_;
    int pagePrints_ = 0;
    int lastPage_ = 0;
    std::string expression_;
    bool notOnFirstPage_ = false;
    bool notOnLastPage_ = false;
    bool resizing_ = false;
};

} // namespace report
