#pragma once
// Windows locale identifiers (LCID) as the wide-string lists keep them, mapped to Qt locales and
// to their default ANSI code pages.
#include <QLocale>
#include <cstdint>

using LCID = uint32_t;

constexpr LCID kLocaleEnglishUS = 0x0409;

// The identifier of a Qt locale; en-US when the language is not known here.
LCID LocaleIdFromQLocale(const QLocale& locale);
// The Qt locale of an identifier (by full identifier, else by its primary language); the C
// locale when unknown.
QLocale QLocaleFromLocaleId(LCID locale);
// The user's default locale (from the system locale).
LCID UserDefaultLocaleId();
