/*
 * Turns a tree of StreamObject values into indented text and parses such text back into a tree;
 * the conversions to and from the binary form go through that same tree. Writing is a recursive
 * walk that appends to one string: an object writes its properties, a property its value, and
 * lists and collections recurse again. Reading is recursive descent over one token of lookahead: a
 * parse method is entered with its first token already in tok_ and leaves tok_ on the token after
 * its construct. Both halves must agree on the notation, so a change to what the writer emits
 * needs a matching change in the tokenizer or in the value parsers.
 */
#include "classlib/component/text_stream.h"

#include "classlib/component/binary_stream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <optional>
#include <stdlib.h>

namespace classlib {

namespace {

// ---- writing ----

std::string FloatText(long double v) {
    // These spellings are fixed here because to_chars writes "nan" and "inf" in lower case, while
    // the parser compares with upper-case NAN and INF.
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same value,
    // in fixed or exponent form, so the buffer needs no room for thousands of zeros.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // A whole number comes out as "3", which the tokenizer would take for an integer; "3.0" keeps
    // it a float. Text with an exponent, such as "1e+20", is already recognised by its e.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// Formats from the float itself rather than from a widened value: 0.1f gives "0.1", where the long
// double route would print the extra digits of the float's rounding error. The caller appends the
// suffix that tells the parser which kind to rebuild.
std::string SingleText(float v) {
    if (std::isnan(v) || std::isinf(v))
        return FloatText(v);
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// Works like SingleText but with double digits, so the stored double comes back unchanged from its
// shortest form.
std::string DateText(double v) {
    if (std::isnan(v) || std::isinf(v))
        return FloatText(v);
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// The integer counts ten-thousandths: -12345 splits into 1 and 2345 and gives "-1.2345". Only
// integer arithmetic is used, so no digit is lost near the 64-bit limits.
std::string CurrencyText(int64_t v) {
    const bool neg = v < 0;
    // The magnitude is taken in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart; negating it as signed would overflow.
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string frac = std::to_string(a % 10000);
    // Zeros go in front of the remainder: a value of 5 leaves "5", which must become "0005" to
    // read as 0.0005 and not 0.5.
    frac.insert(0, 4 - frac.size(), '0');
    return (neg ? "-" : "") + std::to_string(a / 10000) + "." + frac;
}

// Decodes UTF-8 leniently: a malformed byte stands for itself.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        // The lead byte tells how many continuation bytes follow: C0 to DF one, E0 to EF two, F0
        // to F7 three. ASCII and a stray continuation byte have none and pass through as
        // themselves.
        int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // Bytes from F8 up fall into the "two more" branch of the expression above, so they are
        // reset here to stand alone.
        if (b >= 0xF8)
            extra = 0;
        // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for one, two or three
        // continuation bytes. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 29 hex = E9
        // hex.
        uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
        // A sequence cut off by the end of the string counts as malformed; the test also keeps the
        // loop below from reading past the end.
        bool ok = i + static_cast<size_t>(extra) < s.size() || extra == 0;
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Only the lead byte is consumed on failure, so the bytes after it are decoded afresh and
        // a valid character among them is not swallowed.
        if (!ok) {
            cp = b;
            extra = 0;
        }
        // Code points above FFFF need a surrogate pair: 1F600 hex less 10000 is F600, whose upper
        // bits give D83D and lower ten bits DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += 1 + static_cast<size_t>(extra);
    }
    return out;
}

// Collects the text in out, which the methods only append to. The level is the nesting depth, at
// two spaces each; Value starts in the middle of a line, so its caller must already have written
// the indentation and whatever precedes the value.
class TextEmitter {
public:
    std::string out;

    void Indent(int level) { out.append(static_cast<size_t>(level) * 2, ' '); }

    // Code units: printable ASCII between quotes, everything else as #n; long texts wrap.
    template <class Units> void Quoted(const Units& units, int level) {
        // The loop would write nothing for an empty string, and the parser would then find no
        // value after the equals sign.
        if (units.empty()) {
            out += "''";
            return;
        }
        bool inQuote = false;
        size_t lineChars = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            // Counts code units, not written characters, so a line of #n codes may grow much
            // longer than 64 columns. The break comes only when another unit follows, so a literal
            // does not end in a dangling plus.
            if (lineChars >= 64 && i < units.size()) {
                if (inQuote)
                    out += '\'';
                inQuote = false;
                out += " +\n";
                Indent(level + 1);
                lineChars = 0;
            }
            // char may be signed: byte E9 hex would widen to FFFFFFE9 and print as a huge number.
            // Masking to the unit's width gives #233.
            const uint32_t c =
                static_cast<uint32_t>(units[i]) & (sizeof(units[0]) == 1 ? 0xFFu : 0xFFFFu);
            if (c >= 32 && c < 127) {
                if (!inQuote)
                    out += '\'';
                inQuote = true;
                // A quote inside a quoted run is doubled, which the parser folds back into one.
                if (c == '\'')
                    out += '\'';
                out += static_cast<char>(c);
            } else {
                // A code must stand outside the quotes, so the run is closed first: an a, a line
                // feed and a b come out as 'a'#10'b'.
                if (inQuote)
                    out += '\'';
                inQuote = false;
                out += '#';
                out += std::to_string(c);
            }
            ++lineChars;
        }
        if (inQuote)
            out += '\'';
    }

    void Value(const StreamValue& v, int level) {
        switch (v.Type) {
        case TValueType::vaNull:
            out += "Null";
            break;
        case TValueType::vaFalse:
            out += "False";
            break;
        case TValueType::vaTrue:
            out += "True";
            break;
        case TValueType::vaNil:
            out += "nil";
            break;
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64:
            // The four integer widths share one notation, so the text does not record which one
            // the value had; reading goes through StreamValue::Integer whatever the source width.
            out += std::to_string(v.Int);
            break;
        case TValueType::vaExtended:
            // The extended kind has no suffix; an unsuffixed float is what the parser hands to
            // StreamValue::Float.
            out += FloatText(ExtendedToLongDouble(v.Extended));
            break;
        case TValueType::vaSingle:
            out += SingleText(v.Single) + "s";
            break;
        case TValueType::vaCurrency:
            out += CurrencyText(v.Int) + "c";
            break;
        case TValueType::vaDate:
            out += DateText(v.Date) + "d";
            break;
        case TValueType::vaString:
        case TValueType::vaLString:
            Quoted(v.Bytes, level);
            break;
        case TValueType::vaUTF8String:
            // Decoding first makes a non-ASCII character one #n code, or two for a surrogate pair,
            // instead of one code for each UTF-8 byte.
            Quoted(FromUtf8(v.Bytes), level);
            break;
        case TValueType::vaWString:
            Quoted(v.Wide, level);
            break;
        case TValueType::vaIdent:
            out += v.Bytes;
            break;
        case TValueType::vaSet:
            out += '[';
            for (size_t i = 0; i < v.Set.size(); ++i) {
                if (i)
                    out += ", ";
                out += v.Set[i];
            }
            out += ']';
            break;
        case TValueType::vaList:
            out += '(';
            for (const StreamValue& e : v.List) {
                out += '\n';
                Indent(level + 1);
                // Elements are separated by line breaks alone; the parser needs no commas because
                // it can tell where each value ends.
                Value(e, level + 1);
            }
            out += ')';
            break;
        case TValueType::vaBinary: {
            static const char hex[] = "0123456789ABCDEF";
            out += '{';
            for (size_t i = 0; i < v.Bytes.size(); ++i) {
                // Breaks before byte 0 and then after every 32 bytes, giving lines of 64 hex
                // digits. The reader skips blanks between digits, so the line length may change
                // freely.
                if (i % 32 == 0) {
                    out += '\n';
                    Indent(level + 1);
                }
                const auto b = static_cast<uint8_t>(v.Bytes[i]);
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += '}';
            break;
        }
        case TValueType::vaCollection:
            out += '<';
            for (const CollectionItem& item : v.Items) {
                out += '\n';
                Indent(level + 1);
                out += "item";
                if (item.Index) {
                    out += " [";
                    Value(*item.Index, level + 1);
                    out += ']';
                }
                out += '\n';
                // The properties sit two levels in because "item" and "end" already take one level
                // inside the angle brackets.
                Properties(item.Properties, level + 2);
                Indent(level + 1);
                out += "end";
            }
            out += '>';
            break;
        }
    }

    void Properties(const std::vector<StreamProperty>& props, int level) {
        for (const StreamProperty& p : props) {
            Indent(level);
            out += p.Name;
            out += " = ";
            // The value receives the level of the property line, so its own continuation lines end
            // up one step deeper than the name.
            Value(p.Value, level);
            out += '\n';
        }
    }

    // Properties are written before children, and the tree is walked in stored order. An object
    // without a name gets only its class after the keyword, which the parser recognises by the
    // missing colon.
    void Object(const StreamObject& o, int level) {
        Indent(level);
        // With both flags set, inherited wins, so only one keyword is written and the inline flag
        // does not reach the text.
        out += (o.Flags & ffInherited) ? "inherited "
               : (o.Flags & ffInline)  ? "inline "
                                       : "object ";
        if (!o.Name.empty())
            out += o.Name + ": ";
        out += o.ClassName;
        // The position is written only when the flag and the value are both there; the parser sets
        // both together.
        if ((o.Flags & ffChildPos) && o.ChildPos) {
            out += " [";
            Value(*o.ChildPos, level);
            out += ']';
        }
        out += '\n';
        Properties(o.Properties, level + 1);
        for (const StreamObject& c : o.Children)
            Object(c, level + 1);
        Indent(level);
        out += "end\n";
    }
};

// ---- reading ----

enum class Tok { End, Ident, Integer, Float, String, Symbol };

// A default token has kind End, which is how Next reports the end of the text. A literal fills
// units and leaves text empty; a number keeps its sign and $ in text, but not its suffix.
struct Token {
    Tok kind = Tok::End;
    std::string text;     // identifier (dots included), symbol, number text
    std::u16string units; // string literal
    char suffix = 0;      // float suffix: s, c, d or 0
    int line = 1;
};

// Holds a view of the caller's text, which must stay alive while the parser is used. Input that
// does not fit raises EReadError from the point of trouble, so no partly built tree is handed out.
class TextParser {
public:
    // Loads the first token, so a bad first character already raises from the constructor.
    explicit TextParser(std::string_view text) : text_(text) { Next(); }

    StreamObject Root() {
        StreamObject o = Object(0);
        if (tok_.kind != Tok::End)
            Fail("text after the last end");
        return o;
    }

private:
    // Reports the line on which the current token began; for a literal or a binary block spanning
    // several lines that is its first line, not the line with the bad character.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EReadError("Line " + std::to_string(tok_.line) + ": " + what);
    }

    static bool IdentStart(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // The only place that counts lines. Other scanning loops must not step over a line feed, or
    // the numbers in error messages would drift.
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n')
                ++line_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                ++pos_;
            else
                break;
        }
    }

    void Next() {
        SkipBlanks();
        // The token is cleared and given its line before scanning starts, so an error raised
        // halfway through a number or a string already names the right line.
        tok_ = Token{};
        tok_.line = line_;
        if (pos_ >= text_.size())
            return;
        const char c = text_[pos_];
        if (IdentStart(c)) {
            const size_t start = pos_;
            // Dots belong to the identifier, so "Font.Name" is one token. Places that want a plain
            // name refuse the dot later, through BinaryName.
            while (pos_ < text_.size() && (IdentChar(text_[pos_]) || text_[pos_] == '.'))
                ++pos_;
            tok_.kind = Tok::Ident;
            tok_.text = std::string(text_.substr(start, pos_ - start));
            return;
        }
        if (Digit(c) || c == '-' || c == '$') {
            Number();
            return;
        }
        if (c == '\'' || c == '#') {
            String();
            return;
        }
        if (std::strchr("=:[](){}<>,+", c)) {
            tok_.kind = Tok::Symbol;
            tok_.text = std::string(1, c);
            ++pos_;
            return;
        }
        Fail(std::string("unexpected character '") + (c >= 32 && c < 127 ? c : '?') + "'");
    }

    void Number() {
        const size_t start = pos_;
        if (text_[pos_] == '-')
            ++pos_;
        // Hex returns before the suffix test below, because c and d are hex digits too: $1D is 29,
        // not $1 with a date suffix.
        if (pos_ < text_.size() && text_[pos_] == '$') {
            ++pos_;
            while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_])))
                ++pos_;
            tok_.kind = Tok::Integer;
            tok_.text = std::string(text_.substr(start, pos_ - start));
            return;
        }
        // Reached for "-INF". A bare INF starts with a letter, so it arrives as an identifier and
        // is turned into a float in Value.
        if (text_.substr(pos_, 3) == "INF") {
            pos_ += 3;
            tok_.kind = Tok::Float;
        } else {
            // The scan is loose on purpose of simplicity: "1.2.3" is taken as one token, and
            // FloatValue then refuses it because the conversion stops before its end.
            bool isFloat = false;
            while (pos_ < text_.size()) {
                const char c = text_[pos_];
                if (Digit(c)) {
                    ++pos_;
                } else if (c == '.' || c == 'e' || c == 'E') {
                    isFloat = true;
                    ++pos_;
                    // A sign belongs to the number only directly after the exponent letter, as in
                    // "1e+20"; elsewhere a plus is the symbol that joins strings.
                    if ((c == 'e' || c == 'E') && pos_ < text_.size() &&
                        (text_[pos_] == '-' || text_[pos_] == '+'))
                        ++pos_;
                } else {
                    break;
                }
            }
            tok_.kind = isFloat ? Tok::Float : Tok::Integer;
        }
        tok_.text = std::string(text_.substr(start, pos_ - start));
        // The suffix counts only when no further identifier character follows. It turns even a
        // whole number into a float token: "12c" becomes text "12" with suffix c, which FloatValue
        // reads as 120000 ten-thousandths.
        if (pos_ < text_.size() && std::strchr("scdSCD", text_[pos_]) &&
            !(pos_ + 1 < text_.size() && IdentChar(text_[pos_ + 1]))) {
            tok_.kind = Tok::Float;
            tok_.suffix = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
            ++pos_;
        }
    }

    // One literal: quoted runs and #n characters, joined by + across lines.
    void String() {
        tok_.kind = Tok::String;
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted run may not cross a line end; longer strings are joined with a
                    // plus. This also keeps line_ right, since line feeds are not counted here.
                    if (pos_ >= text_.size() || text_[pos_] == '\n')
                        Fail("unterminated string");
                    if (text_[pos_] == '\'') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            tok_.units.push_back(u'\'');
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    // Raw characters are UTF-8.
                    size_t end = pos_ + 1;
                    // Gathers the whole UTF-8 character before decoding, as FromUtf8 would see
                    // separate pieces as malformed. Neither a quote nor a line feed can be a
                    // continuation byte, so none is skipped.
                    while (end < text_.size() && (static_cast<uint8_t>(text_[end]) & 0xC0) == 0x80)
                        ++end;
                    tok_.units += FromUtf8(std::string(text_.substr(pos_, end - pos_)));
                    pos_ = end;
                }
            } else if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                const size_t start = pos_;
                uint32_t v = 0;
                // Six digits at most keep v far below the 32-bit limit, so the range test that
                // follows sees the true number; #65536 is refused.
                while (pos_ < text_.size() && Digit(text_[pos_]) && pos_ - start < 6)
                    v = v * 10 + static_cast<uint32_t>(text_[pos_++] - '0');
                if (pos_ == start || v > 0xFFFF)
                    Fail("bad character code in string");
                tok_.units.push_back(static_cast<char16_t>(v));
            } else {
                // A + joins the next part, possibly on the next line.
                const size_t save = pos_;
                const int saveLine = line_;
                SkipBlanks();
                if (pos_ < text_.size() && text_[pos_] == '+') {
                    ++pos_;
                    SkipBlanks();
                    if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#'))
                        continue;
                    Fail("string expected after +");
                }
                pos_ = save;
                line_ = saveLine;
                return;
            }
        }
    }

    bool IsSymbol(char c) const { return tok_.kind == Tok::Symbol && tok_.text[0] == c; }
    // Ignores the case of the token, but k itself must be lower case. Keywords are ordinary
    // identifier tokens, so a property named like one cannot be read as a property.
    bool IsKeyword(const char* k) const {
        return tok_.kind == Tok::Ident && tok_.text.size() == std::strlen(k) &&
               std::equal(tok_.text.begin(), tok_.text.end(), k, [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    }
    void Expect(char c) {
        if (!IsSymbol(c))
            Fail(std::string("'") + c + "' expected");
        Next();
    }
    // A name the binary form can hold: at most 255 bytes and, where dots are allowed, single
    // dots between its parts ("Font.Name", "Data1.Table9").
    static bool BinaryName(const std::string& s, bool dotted) {
        if (s.size() > 255)
            return false;
        if (!dotted)
            return s.find('.') == std::string::npos;
        return s.front() != '.' && s.back() != '.' && s.find("..") == std::string::npos;
    }
    std::string Ident(const char* what) {
        if (tok_.kind != Tok::Ident || !BinaryName(tok_.text, false))
            Fail(std::string(what) + " expected");
        std::string s = tok_.text;
        Next();
        return s;
    }
    // Bounds the recursion so that deeply nested input ends in an error rather than an exhausted
    // stack. Object and Value both call it on entry, and callers must pass a larger depth when
    // they recurse.
    void Deeper(int depth) const {
        if (depth > kMaxStreamDepth)
            Fail("nesting too deep");
    }

    // Reads sign, optional $ and digits: "-$10" gives -16. The magnitude is parsed unsigned so
    // that one limit check covers both signs.
    StreamValue IntegerValue() {
        std::string_view s = tok_.text;
        bool neg = false;
        if (!s.empty() && s[0] == '-') {
            neg = true;
            s.remove_prefix(1);
        }
        int base = 10;
        if (!s.empty() && s[0] == '$') {
            base = 16;
            s.remove_prefix(1);
        }
        uint64_t u = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
        // A negative number may reach 2^63, one more than a positive one. The checks also refuse a
        // lone "-" or "$", which the tokenizer lets through.
        if (ec != std::errc() || p != s.data() + s.size() || s.empty() ||
            u > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
            Fail("bad integer " + tok_.text);
        const int64_t v = neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
        Next();
        return StreamValue::Integer(v);
    }

    // from_chars refuses a number below the normal range, and the writer writes the extended
    // kind's subnormals that way; strtold reads them (and below them, zero). A number too large
    // comes back infinite.
    static long double TinyOrHuge(const std::string& s) {
        // Created once and kept for the life of the program. The C locale makes the decimal point
        // a dot whatever locale the program has set.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return strtold_l(s.c_str(), nullptr, c);
    }

    // Currency counts ten-thousandths: a plain decimal (as the writer writes it) is read from its
    // digits, since through a float the last digit near the limit comes back changed.
    static std::optional<int64_t> ExactCurrency(std::string_view s) {
        const bool neg = !s.empty() && s[0] == '-';
        if (neg)
            s.remove_prefix(1);
        const size_t dot = s.find('.');
        const std::string_view whole = s.substr(0, dot);
        std::string frac(dot == std::string_view::npos ? "" : s.substr(dot + 1));
        const auto digits = [](std::string_view d) {
            return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        // At most 16 digits keep stoull within range; times 10000 that can still pass 64 bits,
        // hence the 128-bit product below.
        if (whole.empty() || whole.size() > 16 || frac.size() > 4 || !digits(whole) ||
            !digits(frac))
            return std::nullopt;
        frac.resize(4, '0');
        // Every count of the 64-bit kind, down to its smallest.
        const unsigned __int128 v =
            static_cast<unsigned __int128>(std::stoull(std::string(whole))) * 10000 +
            std::stoull(frac);
        if (v > static_cast<unsigned __int128>(INT64_MAX) + (neg ? 1 : 0))
            return std::nullopt;
        return neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : static_cast<int64_t>(v);
    }

    StreamValue FloatValue() {
        std::string s = tok_.text;
        long double v = 0;
        if (s == "INF" || s == "-INF") {
            v = s[0] == '-' ? -std::numeric_limits<long double>::infinity()
                            : std::numeric_limits<long double>::infinity();
        } else {
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            // This error covers both ends of the range. A tiny value is kept as strtold reads it;
            // a huge one turns infinite and is refused by the check below, which the written INF
            // never reaches.
            if (ec == std::errc::result_out_of_range)
                v = TinyOrHuge(s);
            else if (ec != std::errc())
                Fail("bad number " + s);
            if (p != s.data() + s.size() || std::isinf(v))
                Fail("bad number " + s);
        }
        StreamValue out;
        switch (tok_.suffix) {
        case 's':
            out = StreamValue::Of(TValueType::vaSingle);
            out.Single = static_cast<float>(v);
            if (s.find_first_of("IN") == std::string::npos) {
                float f = 0;
                std::from_chars(s.data(), s.data() + s.size(), f);
                out.Single = f;
            }
            break;
        case 'c':
            out = StreamValue::Of(TValueType::vaCurrency);
            if (const std::optional<int64_t> exact = ExactCurrency(s)) {
                out.Int = *exact;
                break;
            }
            // Written as a negated comparison so that infinity fails too. The limit keeps v *
            // 10000 below 9.2e18, inside what llround can return; "1.23456" arrives here and
            // becomes 12346.
            if (!(std::fabs(v) < 9.2e14L))
                Fail("currency out of range " + s);
            out.Int = std::llround(v * 10000);
            break;
        case 'd':
            out = StreamValue::Of(TValueType::vaDate);
            out.Date = static_cast<double>(v);
            if (s.find_first_of("IN") == std::string::npos) {
                double d = 0;
                std::from_chars(s.data(), s.data() + s.size(), d);
                out.Date = d;
            }
            break;
        default:
            out = StreamValue::Float(v);
            break;
        }
        Next();
        return out;
    }

    StreamValue StringValue() {
        // The units must be taken out before Next, which resets tok_.
        std::u16string units = std::move(tok_.units);
        Next();
        bool wide = false;
        // The text does not say which string kind a literal came from, so its content decides: one
        // unit above 255 makes it wide, otherwise each unit becomes one byte, such as #233 for
        // byte E9 hex.
        for (char16_t c : units)
            wide = wide || c > 255;
        if (wide)
            return StreamValue::WideString(std::move(units));
        std::string bytes(units.size(), '\0');
        for (size_t i = 0; i < units.size(); ++i)
            bytes[i] = static_cast<char>(units[i]);
        return StreamValue::AnsiString(std::move(bytes));
    }

    // Picks the parser by the kind of the current token and, for symbols, by the opening bracket.
    // The depth counts nesting from the root object: its property values are at 1 and the elements
    // of a list there at 2.
    StreamValue Value(int depth) {
        Deeper(depth);
        switch (tok_.kind) {
        case Tok::Integer:
            return IntegerValue();
        case Tok::Float:
            return FloatValue();
        case Tok::String:
            return StringValue();
        case Tok::Ident: {
            if (tok_.text == "NAN") {
                Next();
                return StreamValue::Float(std::numeric_limits<long double>::quiet_NaN());
            }
            if (tok_.text == "INF") {
                // Relabelling the token lets FloatValue handle the bare INF together with "-INF".
                tok_.kind = Tok::Float;
                return FloatValue();
            }
            std::string name = tok_.text;
            // Dots are allowed, as the value may name something inside another object. The message
            // quotes only the first 64 bytes of an overlong name.
            if (!BinaryName(name, true))
                Fail("bad identifier " + name.substr(0, 64));
            Next();
            return StreamValue::Ident(std::move(name));
        }
        case Tok::Symbol:
            break;
        case Tok::End:
            Fail("value expected");
        }
        if (IsSymbol('[')) {
            Next();
            StreamValue v = StreamValue::Of(TValueType::vaSet);
            // A comma is required between elements, and one before the closing bracket is accepted
            // as well.
            while (!IsSymbol(']')) {
                v.Set.push_back(Ident("set element"));
                if (!IsSymbol(']'))
                    Expect(',');
            }
            Next();
            return v;
        }
        if (IsSymbol('(')) {
            Next();
            StreamValue v = StreamValue::Of(TValueType::vaList);
            while (!IsSymbol(')')) {
                if (tok_.kind == Tok::End)
                    Fail("list without its closing parenthesis");
                v.List.push_back(Value(depth + 1));
            }
            Next();
            return v;
        }
        if (IsSymbol('{')) {
            // Hex digits run to the closing brace; read them straight from the text.
            StreamValue v = StreamValue::Of(TValueType::vaBinary);
            // Holds the first digit of a pair, or -1 between bytes: 4 then A gives 4 * 16 + 10 =
            // 74. If it is still set at the closing brace, half a byte was left over.
            int high = -1;
            for (;;) {
                SkipBlanks();
                if (pos_ >= text_.size())
                    Fail("binary data without its closing brace");
                // Works because Next stops right behind the opening brace. Calling Next here
                // instead would cut the digits into numbers and identifiers.
                const char c = text_[pos_++];
                if (c == '}')
                    break;
                int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
                if (d < 0)
                    Fail("bad hex digit in binary data");
                if (high < 0) {
                    high = d;
                } else {
                    v.Bytes.push_back(static_cast<char>(high * 16 + d));
                    high = -1;
                }
            }
            if (high >= 0)
                Fail("odd number of hex digits in binary data");
            Next();
            return v;
        }
        if (IsSymbol('<')) {
            Next();
            StreamValue v = StreamValue::Of(TValueType::vaCollection);
            while (!IsSymbol('>')) {
                if (!IsKeyword("item"))
                    Fail("item expected");
                Next();
                CollectionItem item;
                if (IsSymbol('[')) {
                    Next();
                    if (tok_.kind != Tok::Integer)
                        Fail("item index expected");
                    item.Index = IntegerValue();
                    Expect(']');
                }
                // Needs no test for the end of the text: Property fails there because no name
                // follows.
                while (!IsKeyword("end"))
                    item.Properties.push_back(Property(depth + 1));
                Next();
                v.Items.push_back(std::move(item));
            }
            Next();
            return v;
        }
        Fail("value expected");
    }

    StreamProperty Property(int depth) {
        if (tok_.kind != Tok::Ident)
            Fail("property name expected");
        StreamProperty p;
        p.Name = tok_.text;
        if (!BinaryName(p.Name, true))
            Fail("bad property name " + p.Name);
        Next();
        Expect('=');
        p.Value = Value(depth + 1);
        return p;
    }

    StreamObject Object(int depth) {
        Deeper(depth);
        StreamObject o;
        if (IsKeyword("object"))
            o.Flags = 0;
        else if (IsKeyword("inherited"))
            o.Flags = ffInherited;
        else if (IsKeyword("inline"))
            o.Flags = ffInline;
        else
            Fail("object expected");
        Next();
        // One token of lookahead cannot tell a name from a class, so the first identifier is held
        // until the next token shows whether a colon follows.
        std::string first = Ident("object name or class");
        if (IsSymbol(':')) {
            Next();
            o.Name = std::move(first);
            o.ClassName = Ident("class name");
        } else {
            o.ClassName = std::move(first);
        }
        if (IsSymbol('[')) {
            Next();
            if (tok_.kind != Tok::Integer)
                Fail("child position expected");
            o.Flags |= ffChildPos;
            o.ChildPos = IntegerValue();
            Expect(']');
        }
        if (o.Name.size() > 255 || o.ClassName.size() > 255)
            Fail("name too long");
        while (!IsKeyword("end")) {
            if (tok_.kind == Tok::End)
                Fail("end expected");
            // Children and properties may be mixed in the text; each goes to its own list in the
            // order read, so writing the tree again puts the properties first.
            if (IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline"))
                o.Children.push_back(Object(depth + 1));
            else
                o.Properties.push_back(Property(depth));
        }
        Next();
        return o;
    }

    // The view is not owned. pos_ stands just behind the current token, which the binary reader
    // and the string lookahead rely on.
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    Token tok_;
};

} // namespace

StreamObject ReadTextObject(std::string_view text) {
    return TextParser(text).Root();
}

std::string WriteTextObject(const StreamObject& object) {
    TextEmitter e;
    e.Object(object, 0);
    // The explicit move is needed because out is a member of a local and would otherwise be
    // copied.
    return std::move(e.out);
}

std::string ObjectBinaryToText(std::span<const uint8_t> binary) {
    return WriteTextObject(ReadBinaryObject(binary));
}

std::vector<uint8_t> ObjectTextToBinary(std::string_view text) {
    return WriteBinaryObject(ReadTextObject(text));
}

// Looks only at the first bytes and parses nothing, so a match does not promise that the rest is
// well formed. The binary signature is tested first and must stand at the very start; only text
// may have a byte order mark or blanks before it.
TStreamOriginalFormat TestStreamFormat(std::span<const uint8_t> data) {
    if (data.size() >= 4 && std::memcmp(data.data(), "TPF0", 4) == 0)
        return TStreamOriginalFormat::sofBinary;
    size_t i = 0;
    if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        i = 3;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // Compares with the lower-case keywords as the writer emits them, and only as a prefix. i
    // never passes the size, so the subtraction below cannot wrap.
    for (const char* k : {"object", "inherited", "inline"}) {
        const size_t n = std::strlen(k);
        if (data.size() - i >= n && std::memcmp(data.data() + i, k, n) == 0)
            return TStreamOriginalFormat::sofText;
    }
    return TStreamOriginalFormat::sofUnknown;
}

} // namespace classlib
