/*
 * Translates between Windows locale identifiers and Qt locales and derives the ANSI code page for
 * text or a typed character. Each lookup scans one constant table in order, so an entry's position
 * decides ties. Identifiers go through findLocale, which falls back from the full value to the
 * primary language; Qt locales are matched by name, then by the language part alone. The keyboard
 * functions chain these steps: input locale to identifier, identifier to code page, code page to
 * wide character.
 */
#include "report/controls/widestrings/locale_ids.h"

#include "report/controls/widestrings/wide_text.h"

#include "platform/text_codec.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace {
struct LocaleEntry {
    LCID id;
    const char* name;
    int codePage; // 0: the locale has no ANSI code page of its own
};

// Specific locales first; a lookup by primary language takes the first entry of that language.
constexpr LocaleEntry kLocales[] = {
    {0x0401, "ar_SA", 1256}, {0x0402, "bg_BG", 1251}, {0x0403, "ca_ES", 1252},
    {0x0404, "zh_TW", 950},  {0x0405, "cs_CZ", 1250}, {0x0406, "da_DK", 1252},
    {0x0407, "de_DE", 1252}, {0x0408, "el_GR", 1253}, {0x0409, "en_US", 1252},
    {0x040A, "es_ES", 1252}, {0x040B, "fi_FI", 1252}, {0x040C, "fr_FR", 1252},
    {0x040D, "he_IL", 1255}, {0x040E, "hu_HU", 1250}, {0x040F, "is_IS", 1252},
    {0x0410, "it_IT", 1252}, {0x0411, "ja_JP", 932},  {0x0412, "ko_KR", 949},
    {0x0413, "nl_NL", 1252}, {0x0414, "nb_NO", 1252}, {0x0415, "pl_PL", 1250},
    {0x0416, "pt_BR", 1252}, {0x0418, "ro_RO", 1250}, {0x0419, "ru_RU", 1251},
    {0x041A, "hr_HR", 1250}, {0x041B, "sk_SK", 1250}, {0x041C, "sq_AL", 1250},
    {0x041D, "sv_SE", 1252}, {0x041E, "th_TH", 874},  {0x041F, "tr_TR", 1254},
    {0x0420, "ur_PK", 1256}, {0x0421, "id_ID", 1252}, {0x0422, "uk_UA", 1251},
    {0x0423, "be_BY", 1251}, {0x0424, "sl_SI", 1250}, {0x0425, "et_EE", 1257},
    {0x0426, "lv_LV", 1257}, {0x0427, "lt_LT", 1257}, {0x0429, "fa_IR", 1256},
    {0x042A, "vi_VN", 1258}, {0x042B, "hy_AM", 0},    {0x042D, "eu_ES", 1252},
    {0x042F, "mk_MK", 1251}, {0x0436, "af_ZA", 1252}, {0x0437, "ka_GE", 0},
    {0x0438, "fo_FO", 1252}, {0x0439, "hi_IN", 0},    {0x043E, "ms_MY", 1252},
    {0x043F, "kk_KZ", 1251}, {0x0441, "sw_KE", 1252}, {0x0456, "gl_ES", 1252},
    {0x0804, "zh_CN", 936},  {0x0807, "de_CH", 1252}, {0x0809, "en_GB", 1252},
    {0x080A, "es_MX", 1252}, {0x080C, "fr_BE", 1252}, {0x0810, "it_CH", 1252},
    {0x0813, "nl_BE", 1252}, {0x0814, "nn_NO", 1252}, {0x0816, "pt_PT", 1252},
    {0x081A, "sr_RS", 1250}, {0x081D, "sv_FI", 1252}, {0x0C04, "zh_HK", 950},
    {0x0C07, "de_AT", 1252}, {0x0C09, "en_AU", 1252}, {0x0C0A, "es_ES", 1252},
    {0x0C0C, "fr_CA", 1252}, {0x0C1A, "sr_RS", 1251}, {0x1004, "zh_SG", 936},
    {0x1009, "en_CA", 1252}, {0x100C, "fr_CH", 1252}, {0x1409, "en_NZ", 1252},
    {0x1809, "en_IE", 1252},
};

// The low ten bits hold the primary language: 0x0C01 has no entry, masks to 0x001 and so gets the
// entry of 0x0401. The result is null when no entry shares the language, and callers must handle
// that.
const LocaleEntry* findLocale(LCID id) {
    for (const auto& e : kLocales)
        if (e.id == id)
            return &e;
    for (const auto& e : kLocales)
        if ((e.id & 0x3FF) == (id & 0x3FF))
            return &e;
    return nullptr;
}
} // namespace

// "de_LU" has no entry, so its "de" finds 0x0407. Where two entries share a name the first wins:
// 0x0C0A gives es_ES, which comes back as 0x040A.
LCID LocaleIdFromQLocale(const QLocale& locale) {
    const QString name = locale.name();
    for (const auto& e : kLocales)
        if (name == QLatin1String(e.name))
            return e.id;
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    for (const auto& e : kLocales)
        if (QString::fromLatin1(e.name).section(QLatin1Char('_'), 0, 0) == language)
            return e.id;
    return kLocaleEnglishUS;
}

QLocale QLocaleFromLocaleId(LCID locale) {
    const LocaleEntry* e = findLocale(locale);
    return e ? QLocale(QString::fromLatin1(e->name)) : QLocale::c();
}

LCID UserDefaultLocaleId() {
    return LocaleIdFromQLocale(QLocale::system());
}

// A known locale without an ANSI page gives 0, while an unknown identifier gives the active code
// page.
int CodePageFromLocale(LCID locale) {
    const LocaleEntry* e = findLocale(locale);
    return e ? e->codePage : platform::activeCodePage();
}

int KeyboardCodePage() {
    QLocale keyboard = QLocale::system();
    // Without a QGuiApplication instance there is no input method to ask, so the system locale
    // stays in use.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        keyboard = app->inputMethod()->locale();
    return CodePageFromLocale(LocaleIdFromQLocale(keyboard));
}

char16_t KeyUnicode(char key) {
    std::u16string wide = platform::ansiToWide(std::string_view(&key, 1), KeyboardCodePage());
    // A single UTF-16 unit is kept; a conversion that yields nothing gives 0.
    return wide.empty() ? char16_t(0) : wide[0];
}

std::u16string CodePageToWideString(std::string_view text, int codePage) {
    return platform::ansiToWide(text, codePage);
}
