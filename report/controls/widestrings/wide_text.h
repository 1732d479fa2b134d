#pragma once
// Helpers on zero-terminated UTF-16 buffers and on wide strings, code-page conversion and UTF-8.
// "Character" means one UTF-16 code unit throughout.
#include "report/controls/widestrings/locale_ids.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using WideString = std::u16string;

inline const WideString CRLF = u"\r\n";

constexpr uint32_t ReplacementCharacter = 0xFFFD;
constexpr uint32_t MaximumUCS2 = 0xFFFF;
constexpr uint32_t MaximumUTF16 = 0x10FFFF;
constexpr uint32_t MaximumUCS4 = 0x7FFFFFFF;
constexpr uint32_t SurrogateHighStart = 0xD800;
constexpr uint32_t SurrogateHighEnd = 0xDBFF;
constexpr uint32_t SurrogateLowStart = 0xDC00;
constexpr uint32_t SurrogateLowEnd = 0xDFFF;

// Zero-terminated buffers. Lengths are in characters; a null pointer stands for "none".
size_t StrLenW(const char16_t* str);
char16_t* StrEndW(const char16_t* str);
char16_t* StrMoveW(char16_t* dest, const char16_t* source, size_t count);
char16_t* StrCopyW(char16_t* dest, const char16_t* source);
char16_t* StrECopyW(char16_t* dest, const char16_t* source);
char16_t* StrLCopyW(char16_t* dest, const char16_t* source, size_t maxLen);
char16_t* StrPCopyW(char16_t* dest, std::string_view source);
char16_t* StrPLCopyW(char16_t* dest, std::string_view source, size_t maxLen);
char16_t* StrCatW(char16_t* dest, const char16_t* source);
char16_t* StrLCatW(char16_t* dest, const char16_t* source, size_t maxLen);
int StrCompW(const char16_t* str1, const char16_t* str2);
int StrICompW(const char16_t* str1, const char16_t* str2);
int StrLCompW(const char16_t* str1, const char16_t* str2, size_t maxLen);
int StrLICompW(const char16_t* str1, const char16_t* str2, size_t maxLen);
char16_t* StrScanW(const char16_t* str, char16_t chr);
char16_t* StrScanW(const char16_t* str, char16_t chr, size_t strLen);
char16_t* StrRScanW(const char16_t* str, char16_t chr);
int StrNScanW(const char16_t* s1, const char16_t* s2);
int StrRNScanW(const char16_t* s1, const char16_t* s2);
char16_t* StrPosW(const char16_t* str, const char16_t* subStr);
char16_t* StrUpperW(char16_t* str);
char16_t* StrLowerW(char16_t* str);
char16_t* StrTitleW(char16_t* str);
char16_t* StrAllocW(size_t size);
size_t StrBufSizeW(const char16_t* str);
char16_t* StrNewW(const char16_t* str);
void StrDisposeW(char16_t* str);
void StrSwapByteOrder(char16_t* str);

// Wide strings.
WideString WideAdjustLineBreaks(std::u16string_view s);
WideString WideQuotedStr(std::u16string_view s, char16_t quote);
// `src` points into a zero-terminated text.
WideString WideExtractQuotedStr(const char16_t*& src, char16_t quote);
WideString WideStringOfChar(char16_t c, size_t count);
WideString WideTrim(std::u16string_view s);
WideString WideTrimLeft(std::u16string_view s);
WideString WideTrimRight(std::u16string_view s);
// 1-based; 0 when absent or when `start` lies outside the text.
int WideCharPos(std::u16string_view s, char16_t c, int start);
WideString WideUpperCase(std::u16string_view s);
WideString WideLowerCase(std::u16string_view s);
WideString WideTitleCaseString(std::u16string_view s);
char16_t WideUpCase(char16_t c);
char16_t WideLoCase(char16_t c);
char16_t WideTitleCaseChar(char16_t c);

// Code pages. 0 stands for the active (system) ANSI code page.
int CodePageFromLocale(LCID locale);
int KeyboardCodePage();
char16_t KeyUnicode(char key);
WideString CodePageToWideString(std::string_view text, int codePage);

// Each UTF-16 unit encoded on its own (a surrogate pair gives two three-byte sequences).
std::string WideStringToUTF8(std::u16string_view s);
// Lead byte decides the length; continuation bytes are not checked. A sequence cut off by the end
// of the text gives one ReplacementCharacter.
WideString UTF8ToWideString(std::string_view s);
