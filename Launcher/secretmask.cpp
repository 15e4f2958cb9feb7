#include "secretmask.h"

#include <QVarLengthArray>

#include <array>
#include <cstring>

namespace {

// Names whose values never reach a log, as the end of a longer name.
const char *const kCredentialEndings[] = {
    "password", "passwd", "pwd", "token", "tokenvalue", "token_value", "secret", "cookie", "cookies",
    "authorization", "access_key", "access_key_id", "accesskey", "accesskeyid", "signature", "appzub", "ticket",
    "session", "sessionid", "session_id", "sessid",
};
// Credentials only as query or fragment parameters, where they are the whole
// name or its last part: elsewhere these words name ordinary things
// (errorCode, "key" of a settings item).
const char *const kQueryCredentials[] = {"code", "sid", "auth", "key"};

inline ushort folded(ushort c)
{
    return (c >= 'A' && c <= 'Z') ? ushort(c + ('a' - 'A')) : c;
}

inline bool isNameChar(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

inline bool isBlank(ushort c)
{
    return c == ' ' || c == '\t';
}

inline bool isLineEnd(ushort c)
{
    return c == '\n' || c == '\r';
}

// Does s[begin, end) end with the len letters of word (ASCII, any case)?
// The last letter is compared first: most names end otherwise.
bool endsWithWord(const ushort *s, int begin, int end, const char *word, int len)
{
    if (end - begin < len || folded(s[end - 1]) != ushort(word[len - 1]))
        return false;
    const ushort *tail = s + end - len;
    for (int k = 0; k < len - 1; ++k) {
        if (folded(tail[k]) != ushort(word[k]))
            return false;
    }
    return true;
}

// The lengths of the names above, counted once.
template <std::size_t N>
std::array<int, N> lengthsOf(const char *const (&words)[N])
{
    std::array<int, N> lengths{};
    for (std::size_t k = 0; k < N; ++k)
        lengths[k] = int(std::strlen(words[k]));
    return lengths;
}

// The set of the last letters of words, one bit per ASCII letter.
template <std::size_t N>
quint32 lastLettersOf(const char *const (&words)[N])
{
    quint32 letters = 0;
    for (const char *word : words)
        letters |= 1u << (word[std::strlen(word) - 1] - 'a');
    return letters;
}

// Does the name end with a letter that one of the words ends with?
inline bool mayEndWithOneOf(quint32 lastLetters, ushort last)
{
    const ushort c = folded(last);
    return c >= 'a' && c <= 'z' && (lastLetters & (1u << (c - 'a'))) != 0;
}

bool isCredential(const ushort *s, int begin, int end, bool queryContext)
{
    // Every name of a message is classified: a long message has thousands,
    // and most end with a letter that no credential name ends with.
    static const auto endingLengths = lengthsOf(kCredentialEndings);
    static const auto queryLengths = lengthsOf(kQueryCredentials);
    static const quint32 endingLetters = lastLettersOf(kCredentialEndings);
    static const quint32 queryLetters = lastLettersOf(kQueryCredentials);
    if (begin >= end)
        return false;
    const ushort last = s[end - 1];
    if (!mayEndWithOneOf(endingLetters, last) && !(queryContext && mayEndWithOneOf(queryLetters, last)))
        return false;
    for (std::size_t k = 0; k < endingLengths.size(); ++k) {
        if (endsWithWord(s, begin, end, kCredentialEndings[k], endingLengths[k]))
            return true;
    }
    if (!queryContext)
        return false;
    for (std::size_t k = 0; k < queryLengths.size(); ++k) {
        if (!endsWithWord(s, begin, end, kQueryCredentials[k], queryLengths[k]))
            continue;
        const int start = end - queryLengths[k];
        if (start == begin || s[start - 1] == '_' || s[start - 1] == '-' || s[start - 1] == '.')
            return true;
    }
    return false;
}

// Quotes nest when a quoted text is quoted again (QDebug prints a string in
// quotes and escapes its quotes and backslashes): a string of level L (0:
// plain text, 1: inside one QDebug quoting, ...) opens and closes with
// 2^L - 1 backslashes and a quote. A quote preceded by `run` backslashes,
// read at level `level`, is one of:
enum QuoteRole {
    OuterQuote,   // unescaped at an outer level: the text of this level ends there
    QuoteHere,    // an unescaped quote of this level: opens or closes a string
    EscapedQuote, // an escaped quote inside a string of this level: content
};

QuoteRole quoteRole(int run, int level)
{
    for (int i = 0; i < level; ++i) {
        if (run % 2 == 0)
            return OuterQuote;
        run = (run - 1) / 2;
    }
    return run % 2 == 0 ? QuoteHere : EscapedQuote;
}

// The level a quote opens when `run` backslashes precede it: "\"" is 1, "\\\"" 2.
int levelOfRun(int run)
{
    int level = 0;
    while (run % 2 == 1) {
        run = (run - 1) / 2;
        ++level;
    }
    return level;
}

int backslashesBefore(const ushort *s, int from, int at)
{
    int run = 0;
    while (at - run - 1 >= from && s[at - run - 1] == '\\')
        ++run;
    return run;
}

// The deepest quoting read: 2^16 - 1 backslashes before a quote.
constexpr int kMaxQuoteLevel = 16;

// Passes of the masking before its fail-closed end (see maskSecretValues).
constexpr int kMaxPasses = 4;

int quoteRunOf(int level)
{
    return (1 << qMin(level, kMaxQuoteLevel)) - 1;
}

QString quoteToken(int level)
{
    return QString(quoteRunOf(level), QLatin1Char('\\')) + QLatin1Char('"');
}

// What reading a value found: where it ends, and whether that end is certain.
struct ValueEnd
{
    int end;
    bool certain;
};

ValueEnd jsonStringEnd(const ushort *s, int n, int from, int level);
ValueEnd jsonScalarEnd(const ushort *s, int n, int from);

// Is `at` the start of a string of `level` (its 2^level - 1 backslashes and
// its quote)?
bool quoteTokenAt(const ushort *s, int n, int at, int level)
{
    int quote = at;
    while (quote < n && s[quote] == '\\')
        ++quote;
    return quote < n && s[quote] == '"' && quote - at == quoteRunOf(level);
}

// A JSON string of `level` whose content starts at `from`: certain when it
// closes with its own quote on its line (JSON escapes line ends in strings).
// A string cut short by a line end or by the end of an outer quoting ends
// there, uncertain.
ValueEnd jsonStringEnd(const ushort *s, int n, int from, int level)
{
    for (int k = from; k < n; ++k) {
        if (isLineEnd(s[k]))
            return {k, false};
        if (s[k] != '"')
            continue;
        const int run = backslashesBefore(s, from, k);
        const QuoteRole role = quoteRole(run, level);
        if (role == QuoteHere)
            return {k + 1, true};
        if (role == OuterQuote)
            return {k, false};
    }
    return {n, false};
}

// The verdict on the rest of a line after a value, kept for the next value
// of the same line: a later value that ends inside the text already read
// gets the same verdict, so a long line with many credentials is read once.
struct TailVerdict
{
    int from = -1;
    int to = -1; // the end of the text read: where it ended or failed
    int level = -1;
    bool valid = false;

    bool known(int at, int atLevel) const { return atLevel == level && at >= from && at <= to; }
};

// After a member's value of `level`, does the rest of its line read as
// JSON? Its tokens are read up to the end of the line (JSON may go on on the
// next), of the text, or of the outer quoting, each where JSON allows it:
// a "," then a name and ":" in an object, a value in an array, closing
// brackets of the right kind. Past the object that holds the member, the
// kind of what holds it is not known and either reading is taken. Text after
// the JSON, a second string, or "]" closing the member's object mean the
// text is not the JSON it looked like: a quote inside the value was not
// escaped, and the member's value may go on.
bool jsonTailValid(const ushort *s, int n, int at, int level, TailVerdict *verdict)
{
    if (verdict->known(at, level))
        return verdict->valid;
    enum Expect { AfterValue, Name, NameOrClose, Colon, Value, ValueOrClose, NameOrValue };
    QVarLengthArray<char, 32> kinds; // 'o' object, 'a' array, '?' not known
    kinds.append('o');
    Expect expect = AfterValue;
    bool valid = true;
    int k = at;
    const auto skipBlanks = [&](int from) {
        while (from < n && isBlank(s[from]))
            ++from;
        return from;
    };
    for (;;) {
        k = skipBlanks(k);
        if (k >= n || isLineEnd(s[k]))
            break;
        const ushort c = s[k];
        if (c == '"' || c == '\\') {
            int quote = k;
            while (quote < n && s[quote] == '\\')
                ++quote;
            if (quote < n && s[quote] == '"' && level > 0 && quoteRole(quote - k, level) == OuterQuote)
                break; // the end of the outer quoting
            if (quote >= n || s[quote] != '"' || quote - k != quoteRunOf(level)) {
                valid = false;
                break;
            }
            const ValueEnd string = jsonStringEnd(s, n, quote + 1, level);
            if (!string.certain) {
                k = string.end;
                valid = false;
                break;
            }
            if (expect == Name || expect == NameOrClose) {
                expect = Colon;
            } else if (expect == Value || expect == ValueOrClose) {
                expect = AfterValue;
            } else if (expect == NameOrValue) {
                const int next = skipBlanks(string.end);
                expect = next < n && s[next] == ':' ? Colon : AfterValue;
            } else {
                valid = false;
                break;
            }
            k = string.end;
            continue;
        }
        if (c == ':') {
            if (expect != Colon) {
                valid = false;
                break;
            }
            expect = Value;
        } else if (c == ',') {
            if (expect != AfterValue) {
                valid = false;
                break;
            }
            const char kind = kinds.last();
            expect = kind == 'o' ? Name : kind == 'a' ? Value : NameOrValue;
        } else if (c == '}' || c == ']') {
            const char kind = kinds.last();
            if (!(expect == AfterValue || (c == '}' && expect == NameOrClose) || (c == ']' && expect == ValueOrClose))
                || kind == (c == '}' ? 'a' : 'o')) {
                valid = false;
                break;
            }
            kinds.removeLast();
            if (kinds.isEmpty())
                kinds.append('?');
            expect = AfterValue;
        } else if (c == '{' || c == '[') {
            if (expect != Value && expect != ValueOrClose && expect != NameOrValue) {
                valid = false;
                break;
            }
            kinds.append(c == '{' ? 'o' : 'a');
            expect = c == '{' ? NameOrClose : ValueOrClose;
        } else {
            const ValueEnd scalar = jsonScalarEnd(s, n, k);
            if (!scalar.certain || (expect != Value && expect != ValueOrClose && expect != NameOrValue)) {
                valid = false;
                break;
            }
            expect = AfterValue;
            k = scalar.end;
            continue;
        }
        ++k;
    }
    *verdict = {at, k, level, valid};
    return valid;
}

// Between the strings of a JSON object or array only its punctuation,
// blanks and the letters of numbers and literals appear.
inline bool isJsonStructureChar(ushort c)
{
    switch (c) {
    case '{': case '}': case '[': case ']': case ',': case ':': case ' ': case '\t': case '\n': case '\r':
    case '+': case '-': case '.': case 'e': case 'E': case 't': case 'r': case 'u': case 'f': case 'a':
    case 'l': case 's': case 'n':
        return true;
    default:
        return c >= '0' && c <= '9';
    }
}

// The JSON object or array that starts at `from`, its strings quoted at
// `level`: certain when it closes; otherwise it ends where reading it failed
// (a character JSON does not allow there, a string cut short, the end of an
// outer quoting, the end of the text).
ValueEnd jsonStructureEnd(const ushort *s, int n, int from, int level)
{
    int depth = 0;
    int k = from;
    while (k < n) {
        const ushort c = s[k];
        if (c == '"' || c == '\\') {
            int quote = k;
            while (quote < n && s[quote] == '\\')
                ++quote;
            if (quote >= n || s[quote] != '"' || quoteRole(quote - k, level) != QuoteHere)
                return {k, false};
            const ValueEnd string = jsonStringEnd(s, n, quote + 1, level);
            if (!string.certain)
                return string;
            k = string.end;
            continue;
        }
        if (!isJsonStructureChar(c))
            return {k, false};
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return {k + 1, true};
        }
        ++k;
    }
    return {n, false};
}

// A JSON number or literal (true, false, null) that starts at `from`.
ValueEnd jsonScalarEnd(const ushort *s, int n, int from)
{
    int k = from;
    bool number = true;
    while (k < n) {
        const ushort c = s[k];
        const bool digit = c >= '0' && c <= '9';
        if (!(digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.'))
            break;
        number = number && (digit || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E');
        ++k;
    }
    const auto is = [&](const char *word) {
        const int len = int(std::strlen(word));
        if (k - from != len)
            return false;
        for (int j = 0; j < len; ++j) {
            if (s[from + j] != ushort(word[j]))
                return false;
        }
        return true;
    };
    const bool certain = k > from
        && ((number && (s[from] == '-' || (s[from] >= '0' && s[from] <= '9'))) || is("true") || is("false")
            || is("null"));
    return {k, certain};
}

// Is c one an address holds as it is (its writer encodes the others)?
inline bool isAddressChar(ushort c)
{
    return c > ' ' && c != '"' && c != '\'' && c != '\\' && c != '<' && c != '>' && c != '{' && c != '}' && c != '['
        && c != ']' && c != '|' && c != '^' && c != '`' && c != 0x7f;
}

// After a value in an address, the rest of the address: "&" and further
// parameters (name characters, "=" and address characters), up to
// where the address ends (a blank, a quote, a bracket, the end of the line
// or of the text). A parameter of any other shape means the value held an
// "&" its writer did not encode.
bool addressTailValid(const ushort *s, int n, int at, TailVerdict *verdict)
{
    if (verdict->known(at, -2))
        return verdict->valid;
    int k = at;
    bool valid = true;
    while (k < n && s[k] == '&') {
        const int name = ++k;
        while (k < n && isNameChar(s[k]))
            ++k;
        if (k == name || k >= n || s[k] != '=') {
            valid = false;
            break;
        }
        ++k;
        while (k < n && s[k] != '&' && isAddressChar(s[k]))
            ++k;
    }
    *verdict = {at, k, -2, valid};
    return valid;
}

// A value in an address (the name after "?", "&" or "#"): certain when it
// reaches a "&" or the end of the text through characters an address holds
// as they are, and the parameters after it have their shape. A blank, a
// line end, a quote, a backslash or a bracket before that means the text is
// not an address as its writer writes one: the value may go on past it.
ValueEnd addressValueEnd(const ushort *s, int n, int from, TailVerdict *verdict)
{
    int k = from;
    while (k < n && s[k] != '&') {
        if (!isAddressChar(s[k]))
            return {k, false};
        ++k;
    }
    return {k, k >= n || addressTailValid(s, n, k, verdict)};
}

// One pass over the text: false when it holds no credential value, else
// true with the masked text in *masked. With allUncertain, the first value
// is taken as uncertain, whatever its form.
bool maskPass(const QString &text, QString *masked, bool allUncertain)
{
    const int n = text.size();
    const ushort *s = text.utf16();
    QString out;
    int copied = 0;
    int i = 0;
    // One verdict per quoting level (JSON quoted inside a string of JSON is
    // read at two levels in turn), each in a slot of its own: a level that
    // shared a slot would read its tail again for every value.
    TailVerdict jsonTails[kMaxQuoteLevel + 1];
    TailVerdict addressTail;
    bool found = false;
    while (i < n) {
        int p = i;
        while (p < n && s[p] != ':' && s[p] != '=')
            ++p;
        if (p >= n)
            break;
        i = p + 1;
        const ushort separator = s[p];

        // The name: blanks or line ends (a writer may break the line
        // between a name and its separator), then an optional closing quote
        // (escaped or not), then name characters, all before the separator.
        int nameEnd = p;
        while (nameEnd > copied && (isBlank(s[nameEnd - 1]) || isLineEnd(s[nameEnd - 1])))
            --nameEnd;
        bool quotedName = false;
        int nameLevel = -1; // the level of a double-quoted name
        if (nameEnd > copied && (s[nameEnd - 1] == '"' || s[nameEnd - 1] == '\'')) {
            quotedName = true;
            const int quote = nameEnd - 1;
            const int run = backslashesBefore(s, copied, quote);
            if (s[quote] == '"' && run == quoteRunOf(levelOfRun(run)))
                nameLevel = levelOfRun(run);
            nameEnd = quote - run;
        }
        int nameBegin = nameEnd;
        while (nameBegin > copied && isNameChar(s[nameBegin - 1]))
            --nameBegin;
        if (nameBegin == nameEnd)
            continue;
        // A name right after "?", "&" or "#" is a parameter of an address;
        // one at the start of the text may be (a query logged alone): its
        // name is read as a parameter's, but its value's end is not known.
        const bool inAddress = separator == '=' && !quotedName && nameBegin > 0
            && (s[nameBegin - 1] == '?' || s[nameBegin - 1] == '&' || s[nameBegin - 1] == '#');
        const bool queryName = inAddress || (separator == '=' && !quotedName && nameBegin == 0);
        if (!isCredential(s, nameBegin, nameEnd, queryName))
            continue;

        // The value may start on a later line: a name and its separator at
        // the end of a line announce it.
        const bool jsonMember = separator == ':' && nameLevel >= 0;
        int v = p + 1;
        while (v < n && (isBlank(s[v]) || isLineEnd(s[v])))
            ++v;
        if (v >= n)
            continue;

        int run = 0;
        while (v + run < n && s[v + run] == '\\')
            ++run;
        const bool quoteFirst = v + run < n && (s[v + run] == '"' || s[v + run] == '\'');

        ValueEnd value = {v, false};
        if (allUncertain) {
            // value stays uncertain
        } else if (jsonMember) {
            if (quoteTokenAt(s, n, v, nameLevel))
                value = jsonStringEnd(s, n, v + run + 1, nameLevel);
            else if (run == 0 && (s[v] == '{' || s[v] == '['))
                value = jsonStructureEnd(s, n, v, nameLevel);
            else if (run == 0)
                value = jsonScalarEnd(s, n, v);
            // nameLevel is at most kMaxQuoteLevel: a longer run of
            // backslashes opens no level (quoteRunOf).
            if (value.certain && !jsonTailValid(s, n, value.end, nameLevel, &jsonTails[nameLevel]))
                value.certain = false;
        } else if (inAddress && v == p + 1) {
            // An address value that starts with a blank or on the next line
            // is not one its writer wrote: it stays uncertain.
            value = addressValueEnd(s, n, v, &addressTail);
            if (value.certain && value.end == v)
                continue; // "?token=&x=1": nothing to mask
        }

        if (!found)
            out.reserve(n);
        found = true;
        out.append(text.constData() + copied, v - copied);
        if (!value.certain) {
            // Where the value ends is not known: nothing after its start is
            // shown, up to the end of the text (a log message, however many
            // lines it has). The quote that opens it stays, so that the
            // line reads as it did.
            if (quoteFirst)
                out.append(text.constData() + v, run + 1);
            out += QLatin1String("***");
            copied = n;
            break;
        }
        if (jsonMember)
            out += quoteToken(nameLevel) + QLatin1String("***") + quoteToken(nameLevel);
        else
            out += QLatin1String("***");
        copied = value.end;
        i = qMax(i, value.end);
    }
    if (!found)
        return false;
    out.append(text.constData() + copied, n - copied);
    *masked = out;
    return true;
}

} // namespace

QString maskSecretValues(const QString &text)
{
    // A pass decides each verdict on the text it reads, and a value it hides
    // to the end of the text can take away the tail that made an earlier
    // value certain. The next pass then hides from that earlier value on:
    // each pass that changes the text cuts it shorter, at an earlier value,
    // so the passes settle, in two or three on any text seen (the third
    // only confirms). Should they not settle within the cap, the text is
    // hidden from its first value on, which masking leaves as it is.
    QString masked;
    if (!maskPass(text, &masked, false))
        return text;
    for (int pass = 1; pass < kMaxPasses; ++pass) {
        QString again;
        if (!maskPass(masked, &again, false) || again == masked)
            return masked;
        masked = again;
    }
    QString closed;
    return maskPass(masked, &closed, true) ? closed : masked;
}
