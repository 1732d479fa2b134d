#pragma once
// Character properties, case mapping, canonical decomposition, Hangul composition, numeric values
// and blocks of Unicode characters, answered from the embedded character tables (loaded on first
// use, shared by all threads).
#include <cstdint>
#include <string>
#include <string_view>

struct TUNumber {
    int32_t Numerator;
    int32_t Denominator;
};

// Property tests: true when any property of the test's set holds the code point.
bool UnicodeIsAlpha(uint32_t c);
bool UnicodeIsDigit(uint32_t c);
bool UnicodeIsAlphaNum(uint32_t c);
bool UnicodeIsControl(uint32_t c);
bool UnicodeIsSpace(uint32_t c);
bool UnicodeIsWhiteSpace(uint32_t c);
bool UnicodeIsBlank(uint32_t c);
bool UnicodeIsPunctuation(uint32_t c);
bool UnicodeIsGraph(uint32_t c);
bool UnicodeIsPrintable(uint32_t c);
bool UnicodeIsUpper(uint32_t c);
bool UnicodeIsLower(uint32_t c);
bool UnicodeIsTitle(uint32_t c);
bool UnicodeIsHexDigit(uint32_t c);
bool UnicodeIsIsoControl(uint32_t c);
bool UnicodeIsFormatControl(uint32_t c);
bool UnicodeIsSymbol(uint32_t c);
bool UnicodeIsNumber(uint32_t c);
bool UnicodeIsNonSpacing(uint32_t c);
bool UnicodeIsOpenPunctuation(uint32_t c);
bool UnicodeIsClosePunctuation(uint32_t c);
bool UnicodeIsInitialPunctuation(uint32_t c);
bool UnicodeIsFinalPunctuation(uint32_t c);
bool UnicodeIsIdentifierStart(uint32_t c);
bool UnicodeIsIdentifierPart(uint32_t c);
bool UnicodeIsDefined(uint32_t c);
bool UnicodeIsUndefined(uint32_t c);
bool UnicodeIsComposite(uint32_t c);
bool UnicodeIsQuotationMark(uint32_t c);
bool UnicodeIsSymmetric(uint32_t c);
bool UnicodeIsMirroring(uint32_t c);
bool UnicodeIsNonBreaking(uint32_t c);
bool UnicodeIsRTL(uint32_t c);
bool UnicodeIsLTR(uint32_t c);
bool UnicodeIsStrong(uint32_t c);
bool UnicodeIsWeak(uint32_t c);
bool UnicodeIsNeutral(uint32_t c);
bool UnicodeIsSeparator(uint32_t c);
bool UnicodeIsMark(uint32_t c);
bool UnicodeIsModifier(uint32_t c);
bool UnicodeIsLetterNumber(uint32_t c);
bool UnicodeIsConnectionPunctuation(uint32_t c);
bool UnicodeIsDash(uint32_t c);
bool UnicodeIsMath(uint32_t c);
bool UnicodeIsCurrency(uint32_t c);
bool UnicodeIsModifierSymbol(uint32_t c);
bool UnicodeIsNonSpacingMark(uint32_t c);
bool UnicodeIsSpacingMark(uint32_t c);
bool UnicodeIsEnclosing(uint32_t c);
bool UnicodeIsPrivate(uint32_t c);
bool UnicodeIsSurrogate(uint32_t c);
bool UnicodeIsLineSeparator(uint32_t c);
bool UnicodeIsParagraphSeparator(uint32_t c);

// Fixed ranges, no tables.
bool UnicodeIsHan(uint32_t c);
bool UnicodeIsHangul(uint32_t c);

// Simple one-to-one case mapping; a code without a mapping maps to itself.
uint32_t UnicodeToUpper(uint32_t c);
uint32_t UnicodeToLower(uint32_t c);
uint32_t UnicodeToTitle(uint32_t c);

constexpr int32_t kNoNumber = -111;
// True with the value as a fraction when the code has one; (-111, -111) otherwise.
bool UnicodeGetNumber(uint32_t c, TUNumber& number);
// The value of a code whose value is a whole number 0..9; -111 otherwise.
int32_t UnicodeGetDigit(uint32_t c);

// Canonical combining class; 0 for starters and unknown codes.
uint32_t UnicodeCombiningClass(uint32_t c);
// Full canonical decomposition of one code point (Hangul syllables by arithmetic); the code
// itself when it has none.
std::u32string UnicodeDecompose(uint32_t c);

// Ordinal of the block holding the character; 67 when none of the known blocks does.
constexpr int kNoCodeBlock = 67;
int CodeBlockFromChar(char16_t c);

// Canonical decomposition with reordering of combining marks (never before the first character).
std::u16string WideDecompose(std::u16string_view text);
// Joins conjoining jamo into precomposed Hangul syllables.
std::u16string WideComposeHangul(std::u16string_view text);
// General canonical composition is not provided: the text comes back unchanged (it is
// canonically equivalent to its composed form).
std::u16string WideCompose(std::u16string_view text);
