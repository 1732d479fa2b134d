/*
 * Defines the tree, HTML, image, graphic and hyperlink columns on top of TVlCustomColumn. A column
 * kind sets its defaults in its constructor and names the display, play and editor classes that
 * work for it; the drawing itself is left to those classes. Property setters store the value and
 * call Refresh so that the cells follow. The hyperlink column also keeps two lists of links,
 * visited and invalidated, and marking a link in one takes it out of the other.
 */
#include "grid/engine/columns/graphic_columns.h"

#include "grid/controls/edit/vl_edit.h"
#include "grid/engine/display/graphic_displays.h"
#include "platform/text_codec.h"

namespace grid {

// ---- TVlTreeColumn ------------------------------------------------------------------------------

void TVlTreeColumn::SetHighlightButton(bool value) {
    // Stored and refreshed without comparing with the old value, so setting the same value again
    // also refreshes. The other setters here work alike.
    highlightButton_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlTreeColumn::SetShowButtons(bool value) {
    showButtons_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlTreeColumn::SetShowLines(bool value) {
    showLines_ = value;
    Refresh(TGridArea::gaNone);
}

TCellEditorClass TVlTreeColumn::GetCellEditorClass() const {
    return EditorClassOf<TVlEdit>();
}

TColumnDisplayClass TVlTreeColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TTreeColumnDisplay>();
}

TColumnPlayClass TVlTreeColumn::GetColumnPlayClass() const {
    return PlayClassOf<TTreeColumnPlay>();
}

// Builds the complete set of flags without asking the base class, so a style flag added there does
// not reach tree columns by itself.
TColumnStyle TVlTreeColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csClickable | TColumnStyleFlag::csCanEdit |
           TColumnStyleFlag::csDisableSorting | TColumnStyleFlag::csFitToLargest;
}

// Refuses the space (32) and every control character below it, such as Enter (13) and Escape (27);
// a letter such as A (65) passes.
bool TVlTreeColumn::IsKeyValid(char16_t key) {
    return key > 32;
}

void TVlTreeColumn::AdjustEditRect(int level, TRect& rect) {
    // Only the left edge moves, so the rectangle gets narrower with depth while its right edge
    // stays. A node at level 0 is still shifted by kTreeButtonSpace; one at level 2 by two indents
    // more.
    rect.Left += level * kTreeIndent + kTreeButtonSpace;
}

// ---- TVlHtmlColumn ------------------------------------------------------------------------------

std::u16string StripMarkup(const std::u16string& text) {
    std::u16string out;
    // The result cannot be longer than the input, so one reservation is enough.
    out.reserve(text.size());
    bool inTag = false;
    for (char16_t c : text) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return out;
}

TVlHtmlColumn::TVlHtmlColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetSortType(TSortType::stAlphabetic);
    SetColumnType(TColumnType::ctString);
}

void TVlHtmlColumn::SetTagAfter(const std::u16string& value) {
    tagAfter_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlHtmlColumn::SetTagBefore(const std::u16string& value) {
    tagBefore_ = value;
    Refresh(TGridArea::gaNone);
}

TColumnDisplayClass TVlHtmlColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<THtmlColumnDisplay>();
}

TColumnPlayClass TVlHtmlColumn::GetColumnPlayClass() const {
    return PlayClassOf<THtmlColumnPlay>();
}

// Cleans whatever hint text the base class supplies, since a hint would otherwise show the tags as
// plain characters.
std::u16string TVlHtmlColumn::GetHintText(TCellInfo cellInfo) {
    return StripMarkup(TVlCustomColumn::GetHintText(std::move(cellInfo)));
}

// ---- TVlImageColumn -----------------------------------------------------------------------------

TVlImageColumn::TVlImageColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    SetDefaultValue(u"0");
    // Cell values are integers, and numeric sorting places 9 before 10, where comparing them as
    // text would do the opposite. The default value "0" fits the same type.
    SetSortType(TSortType::stNumeric);
    SetColumnType(TColumnType::ctInteger);
}

TColumnDisplayClass TVlImageColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TImageColumnDisplay>();
}

TColumnStyle TVlImageColumn::GetColumnStyle() const {
    return TColumnStyleFlag::csFitToLargest;
}

// The common properties are copied from any column, but images_ only from another image column;
// with a different source the present images_ stays.
void TVlImageColumn::Assign(const TVlCustomColumn& source) {
    TVlCustomColumn::Assign(source);
    if (auto* image = dynamic_cast<const TVlImageColumn*>(&source))
        images_ = image->images_;
}

// ---- TVlGraphicColumn ---------------------------------------------------------------------------

TVlGraphicColumn::TVlGraphicColumn(classlib::TComponent* owner) : TVlCustomColumn(owner) {
    // The default value is empty, unlike the image column's "0", because the content here is of
    // type ctGraphic and not a number.
    SetDefaultValue({});
    SetSortType(TSortType::stAlphabetic);
    SetColumnType(TColumnType::ctGraphic);
}

void TVlGraphicColumn::SetBorderWidth(int value) {
    borderWidth_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlGraphicColumn::SetMargin(int value) {
    margin_ = value;
    Refresh(TGridArea::gaNone);
}

void TVlGraphicColumn::SetStretch(bool value) {
    stretch_ = value;
    Refresh(TGridArea::gaNone);
}

TColumnDisplayClass TVlGraphicColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<TGraphicColumnDisplay>();
}

// ---- TVlHyperlinkColumn -------------------------------------------------------------------------

namespace {

// Both lists are set up sorted and told to ignore duplicates, so that marking the same link
// repeatedly keeps a single entry. removeLink depends on this, as it deletes one entry only.
std::unique_ptr<classlib::TStringList> newLinkList() {
    auto list = std::make_unique<classlib::TStringList>();
    list->SetSorted(true);
    list->SetDuplicates(classlib::TDuplicates::dupIgnore);
    return list;
}

// A link that is not in the list is passed over silently, so callers need not ask first.
void removeLink(classlib::TStringList& list, const std::string& link) {
    if (const int at = list.IndexOf(link); at >= 0)
        list.Delete(at);
}

} // namespace

TVlHyperlinkColumn::TVlHyperlinkColumn(classlib::TComponent* owner)
    : TVlCustomColumn(owner), invalidated_(newLinkList()), visited_(newLinkList()) {
    SetSortType(TSortType::stAlphabetic);
    SetColumnType(TColumnType::ctString);
    // The set does not contain coAutoSize, so with these options the column takes no part when the
    // collection shares out the free width; its width counts among the fixed ones.
    SetOptions(TColumnOption::coCanClick | TColumnOption::coCanInput | TColumnOption::coCanSort |
               TColumnOption::coEditing | TColumnOption::coPublicUsing |
               TColumnOption::coShowTextFitHint);
    // Changes of the column's font: the grid's font is no longer copied into it.
    Font().SetColor(11757056);
    Font().SetStyle(classlib::fsUnderline);
}

TVlHyperlinkColumn::~TVlHyperlinkColumn() = default;

// The link is converted once and the same key serves both lists. Adding, removing and asking all
// go through wideToAnsi, which is what makes them agree; a new method on these lists must convert
// in the same way.
void TVlHyperlinkColumn::AddInvalidatedHyperlink(const std::u16string& link) {
    const std::string ansi = platform::wideToAnsi(link);
    invalidated_->Add(ansi);
    removeLink(*visited_, ansi);
}

// The mirror image of AddInvalidatedHyperlink: a link that was invalidated and is then visited
// counts as visited from here on.
void TVlHyperlinkColumn::AddVisitedHyperlink(const std::u16string& link) {
    const std::string ansi = platform::wideToAnsi(link);
    visited_->Add(ansi);
    removeLink(*invalidated_, ansi);
}

// Forgets the invalidated marks only. Links dropped here do not become visited, and the visited
// list is untouched.
void TVlHyperlinkColumn::ClearInvalidatedHyperlinks() {
    invalidated_->Clear();
}

void TVlHyperlinkColumn::ClearVisitedHyperlinks() {
    visited_->Clear();
}

bool TVlHyperlinkColumn::HyperlinkHasBeenInvalidated(const std::u16string& link) const {
    return invalidated_->IndexOf(platform::wideToAnsi(link)) >= 0;
}

bool TVlHyperlinkColumn::HyperlinkHasBeenVisited(const std::u16string& link) const {
    return visited_->IndexOf(platform::wideToAnsi(link)) >= 0;
}

// Works on the invalidated list alone. Only the two Add methods move a link from one list to the
// other; loading does not compare the lists.
void TVlHyperlinkColumn::LoadInvalidatedHyperlinksFromFile(const QString& fileName) {
    invalidated_->LoadFromFile(fileName);
}

void TVlHyperlinkColumn::LoadInvalidatedHyperlinksFromStream(QIODevice& stream) {
    invalidated_->LoadFromStream(stream);
}

void TVlHyperlinkColumn::LoadVisitedHyperlinksFromFile(const QString& fileName) {
    visited_->LoadFromFile(fileName);
}

void TVlHyperlinkColumn::LoadVisitedHyperlinksFromStream(QIODevice& stream) {
    visited_->LoadFromStream(stream);
}

// Takes the mark away without giving the other one, so the link ends up in neither list unless the
// visited list already had it.
void TVlHyperlinkColumn::RemoveInvalidatedHyperlink(const std::u16string& link) {
    removeLink(*invalidated_, platform::wideToAnsi(link));
}

void TVlHyperlinkColumn::RemoveVisitedHyperlink(const std::u16string& link) {
    removeLink(*visited_, platform::wideToAnsi(link));
}

// Each list is saved separately, so keeping the full state of the links takes two files or
// streams, read back by the matching Load methods.
void TVlHyperlinkColumn::SaveInvalidatedHyperlinksToFile(const QString& fileName) const {
    invalidated_->SaveToFile(fileName);
}

void TVlHyperlinkColumn::SaveInvalidatedHyperlinksToStream(QIODevice& stream) const {
    invalidated_->SaveToStream(stream);
}

void TVlHyperlinkColumn::SaveVisitedHyperlinksToFile(const QString& fileName) const {
    visited_->SaveToFile(fileName);
}

void TVlHyperlinkColumn::SaveVisitedHyperlinksToStream(QIODevice& stream) const {
    visited_->SaveToStream(stream);
}

TColumnDisplayClass TVlHyperlinkColumn::GetColumnDisplayClass() const {
    return DisplayClassOf<THyperlinkColumnDisplay>();
}

TColumnPlayClass TVlHyperlinkColumn::GetColumnPlayClass() const {
    return PlayClassOf<THyperlinkColumnPlay>();
}

} // namespace grid
