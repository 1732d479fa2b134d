#pragma once
// A subset of the rich text format over QTextDocument (fonts, colours, bold, italic, underline,
// strike, size, alignment, indents, tabs, breaks, "\'hh" and "\u" characters; unknown
// destinations are skipped), and the page renderer that draws a document's lines into a twips
// rectangle from a given character.
#include "classlib/canvas/canvas.h"

#include <QTextDocument>
#include <string>

namespace report {

// Reads `rtf` into `doc` (cleared first; its default font gives unformatted text). Text that does
// not start as rich text is taken as plain lines. An unclosed group ends with the text.
void BkReadRichText(const std::string& rtf, QTextDocument& doc);
// True when `text` starts as rich text.
bool BkIsRichText(const std::string& text);
std::string BkWriteRichText(const QTextDocument& doc);

// The document's length in characters (without the closing paragraph mark).
int BkRichTextLength(const QTextDocument& doc);

// Lays `doc` out at the width of `twips` (device-independent, 1440 per inch) and, from the line
// holding character `first`, takes the lines that fit in the rectangle's height; draws them on
// `canvas` (null: only measures) with the canvas's resolution. Answers the first character not
// taken (the length when all is taken). The document is made ready for this layout on the first
// call (a layout of its own that lays out only the paragraphs asked for, at any height; margins
// in twips, fonts as the canvas resolves them): pass a copy of an editor's. A
// document that holds a run of over 1000 characters with no place to break a line (an encoded
// block) breaks its lines at any character. With `takeOne` the line holding `first` is taken
// even where it is taller than the rectangle (drawn past its end).
int BkFormatRange(QTextDocument& doc, classlib::TCanvas* canvas, const classlib::TRect& twips,
                  int first, bool takeOne = false);

} // namespace report
