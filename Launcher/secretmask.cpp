#include "secretmask.h"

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

enum NameKind {
    NotSecret,
    Secret,
    CookieName,        // an unquoted cookie header hides the rest of its line
    AuthorizationName, // likewise an authorization header
};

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

bool endsWithWord(const ushort *s, int begin, int end, const char *word)
{
    return endsWithWord(s, begin, end, word, int(std::strlen(word)));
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

NameKind classify(const ushort *s, int begin, int end, bool queryContext)
{
    // Every name of a message is classified: a long message has thousands,
    // and most end with a letter that no credential name ends with.
    static const auto endingLengths = lengthsOf(kCredentialEndings);
    static const auto queryLengths = lengthsOf(kQueryCredentials);
    static const quint32 endingLetters = lastLettersOf(kCredentialEndings);
    static const quint32 queryLetters = lastLettersOf(kQueryCredentials);
    if (begin >= end)
        return NotSecret;
    const ushort last = s[end - 1];
    if (!mayEndWithOneOf(endingLetters, last) && !(queryContext && mayEndWithOneOf(queryLetters, last)))
        return NotSecret;
    for (std::size_t k = 0; k < endingLengths.size(); ++k) {
        if (!endsWithWord(s, begin, end, kCredentialEndings[k], endingLengths[k]))
            continue;
        if (endsWithWord(s, begin, end, "cookie") || endsWithWord(s, begin, end, "cookies"))
            return CookieName;
        if (endsWithWord(s, begin, end, "authorization"))
            return AuthorizationName;
        return Secret;
    }
    if (!queryContext)
        return NotSecret;
    for (std::size_t k = 0; k < queryLengths.size(); ++k) {
        if (!endsWithWord(s, begin, end, kQueryCredentials[k], queryLengths[k]))
            continue;
        const int start = end - queryLengths[k];
        if (start == begin || s[start - 1] == '_' || s[start - 1] == '-' || s[start - 1] == '.')
            return Secret;
    }
    return NotSecret;
}

bool isCredentialName(const ushort *s, int begin, int end)
{
    if (begin >= end)
        return false;
    for (int k = begin; k < end; ++k) {
        if (!isNameChar(s[k]))
            return false;
    }
    return classify(s, begin, end, false) != NotSecret;
}

// Quotes nest when a quoted text is quoted again (QDebug prints a string in
// quotes and escapes its quotes and backslashes). A quote preceded by `run`
// backslashes, read at nesting level `level` (0: plain text, 1: inside one
// QDebug quoting, ...), is one of:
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

QString quoteToken(int level)
{
    return QString((1 << qMin(level, 16)) - 1, QLatin1Char('\\')) + QLatin1Char('"');
}

// The end of a double-quoted string of `level` whose content starts at
// `from`. *contentEnd is where its closing token starts; *closed tells
// whether that token is its own (not the end of an outer quoting, which is
// left in place). Both ends are n when the string never closes.
int quotedEnd(const ushort *s, int n, int from, int level, int *contentEnd, bool *closed)
{
    for (int k = from; k < n; ++k) {
        if (s[k] != '"')
            continue;
        const int run = backslashesBefore(s, from, k);
        const QuoteRole role = quoteRole(run, level);
        if (role == QuoteHere) {
            *contentEnd = k - run;
            *closed = true;
            return k + 1;
        }
        if (role == OuterQuote) {
            *contentEnd = k - run;
            *closed = false;
            return k - run;
        }
    }
    *contentEnd = n;
    *closed = false;
    return n;
}

// The end of the object or array that starts at `from`, its strings quoted at
// `level`; n when it never closes.
int structureEnd(const ushort *s, int n, int from, int level)
{
    int depth = 0;
    bool inString = false;
    for (int k = from; k < n; ++k) {
        const ushort c = s[k];
        if (c == '"') {
            const QuoteRole role = quoteRole(backslashesBefore(s, from, k), level);
            if (role == OuterQuote)
                return k - backslashesBefore(s, from, k);
            if (role == QuoteHere)
                inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0)
                return k + 1;
        }
    }
    return n;
}

// An unquoted value: up to a blank, a line end, a pair separator, a quote
// (escaped or not) or a closing bracket; in an address also up to "#", where
// the fragment begins.
int bareEnd(const ushort *s, int n, int from, bool inAddress)
{
    int k = from;
    while (k < n) {
        const ushort c = s[k];
        if (isBlank(c) || isLineEnd(c) || c == '&' || c == ',' || c == ';' || c == '"' || c == '\'' || c == ')'
            || c == ']' || c == '}' || c == '>' || (inAddress && c == '#'))
            break;
        if (c == '\\') {
            int j = k;
            while (j < n && s[j] == '\\')
                ++j;
            if (j < n && (s[j] == '"' || s[j] == '\''))
                break;
            k = j;
            continue;
        }
        ++k;
    }
    return k;
}

bool isSchemeWord(const ushort *s, int begin, int end)
{
    static const char *const schemes[] = {"bearer", "basic", "digest", "negotiate", "token"};
    for (const char *word : schemes) {
        if (end - begin == int(std::strlen(word)) && endsWithWord(s, begin, end, word))
            return true;
    }
    return false;
}

// After `at`, past blanks: a pair separator?
bool separatorFollows(const ushort *s, int n, int at)
{
    while (at < n && isBlank(s[at]))
        ++at;
    return at < n && (s[at] == ':' || s[at] == '=');
}

// A bare value that is itself "name:" or "name=..." with a credential name,
// or a credential name followed by a separator, is the next pair: the value
// before it was empty.
bool bareStartsAPair(const ushort *s, int n, int begin, int end)
{
    for (int k = begin; k < end; ++k) {
        if (s[k] == ':' || s[k] == '=')
            return isCredentialName(s, begin, k);
    }
    return isCredentialName(s, begin, end) && separatorFollows(s, n, end);
}

// A value (quoted, or an object cut short by an outer quoting) whose text
// ends in a credential name and its separator ("pwd: " token="S1"), or in
// those and the opening of an object or array (token={"v":"S1"}), was ended
// by the quote that opens that name's value or the value's first string:
// where that name starts in [begin, end), or -1.
int trailingPairName(const ushort *s, int begin, int end)
{
    int k = end;
    while (k > begin && isBlank(s[k - 1]))
        --k;
    if (k > begin && (s[k - 1] == '{' || s[k - 1] == '[')) {
        --k;
        while (k > begin && isBlank(s[k - 1]))
            --k;
    }
    if (k == begin || (s[k - 1] != ':' && s[k - 1] != '='))
        return -1;
    --k;
    while (k > begin && isBlank(s[k - 1]))
        --k;
    // A quoted name: its closing quote, escaped or not.
    if (k > begin && (s[k - 1] == '"' || s[k - 1] == '\'')) {
        --k;
        while (k > begin && s[k - 1] == '\\')
            --k;
    }
    const int nameEnd = k;
    while (k > begin && isNameChar(s[k - 1]))
        --k;
    return isCredentialName(s, k, nameEnd) ? k : -1;
}

// Does a value follow the quote that starts at `at` (after its escaping
// backslashes)? A quote that closes a value is followed by a blank, a
// separator, a closing bracket, another quote (escaped or not: the end of an
// outer quoting) or the end; one that opens a value is followed by that
// value.
bool valueAfterQuote(const ushort *s, int n, int at)
{
    while (at < n && s[at] == '\\')
        ++at;
    if (at + 1 >= n || (s[at] != '"' && s[at] != '\''))
        return false;
    int next = at + 1;
    while (next < n && s[next] == '\\')
        ++next;
    if (next > at + 1 && next < n && (s[next] == '"' || s[next] == '\''))
        return false;
    const ushort c = s[at + 1];
    return !(isBlank(c) || isLineEnd(c) || c == ',' || c == ';' || c == '&' || c == ')' || c == ']' || c == '}'
             || c == '>' || c == '"' || c == '\'');
}

// After text that ends in a credential name and its separator, does the
// quote that starts at `at` (after its escaping backslashes) open that
// name's value? It does when a value follows it at once, and when the string
// it would open, whatever it starts with (a blank, "&", ",", ";"), ends where
// a value can end: at a quote not followed by a value, or at the end of the
// text. It does not when that string ends at a quote that a value follows:
// then this quote closed the text before it.
bool opensNextValue(const ushort *s, int n, int at)
{
    if (valueAfterQuote(s, n, at))
        return true;
    int quote = at;
    while (quote < n && s[quote] == '\\')
        ++quote;
    if (quote >= n)
        return false;
    int contentEnd = n;
    if (s[quote] == '\'') {
        for (int k = quote + 1; k < n; ++k) {
            if (s[k] == '\'') {
                contentEnd = k;
                break;
            }
        }
    } else if (s[quote] == '"') {
        bool closed = false;
        quotedEnd(s, n, quote + 1, levelOfRun(quote - at), &contentEnd, &closed);
    } else {
        return false;
    }
    return contentEnd >= n || !valueAfterQuote(s, n, contentEnd);
}

// Right after a name and its separator, is the quote that starts at `at`
// (after its escaping backslashes) the end of the string that holds them,
// not the opening of their value? It is when blanks and a quote that opens
// another string follow it (QDebug writes two strings of a message so:
// "password=" "S1"; a quote that closes a bracket's last value or the text,
// or whose string would end at a quote a value follows, closes " ", a value
// of one blank), and when it does not open a value (opensNextValue): the
// string it would open ends at a quote that a value follows.
bool closesText(const ushort *s, int n, int at)
{
    int quote = at;
    while (quote < n && s[quote] == '\\')
        ++quote;
    if (quote >= n || (s[quote] != '"' && s[quote] != '\''))
        return false;
    int next = quote + 1;
    while (next < n && isBlank(s[next]))
        ++next;
    const int second = next;
    while (next > quote + 1 && next < n && s[next] == '\\')
        ++next;
    if (next > quote + 1 && next + 1 < n && (s[next] == '"' || s[next] == '\'')) {
        const ushort c = s[next + 1];
        if (!(isLineEnd(c) || c == ')' || c == ']' || c == '}' || c == '>') && opensNextValue(s, n, second))
            return true;
    }
    return !opensNextValue(s, n, at);
}

// Does a credential pair start at `at` whose value a cookie list would not
// hold whole: "token: S", "token = S", "token= S", "token=Bearer S", or an
// object or array value ("token={"v":"S"}")? The list would end inside such
// a pair, at its blank or its first quote, and leave the rest of the value
// in the clear. A plain pair (SESSION=S, token="S") is a cookie of the list.
bool credentialPairAt(const ushort *s, int n, int at)
{
    int nameEnd = at;
    while (nameEnd < n && isNameChar(s[nameEnd]))
        ++nameEnd;
    if (!isCredentialName(s, at, nameEnd))
        return false;
    int separator = nameEnd;
    while (separator < n && isBlank(s[separator]))
        ++separator;
    if (separator >= n || (s[separator] != ':' && s[separator] != '='))
        return false;
    if (s[separator] == ':' || separator > nameEnd)
        return true;
    const int value = separator + 1;
    if (value >= n)
        return false;
    if (isBlank(s[value]) || s[value] == '{' || s[value] == '[')
        return true;
    if (s[value] == '"' || s[value] == '\'' || s[value] == '\\')
        return closesText(s, n, value); // "token=" "S": the value is the next string
    const int valueEnd = bareEnd(s, n, value, false);
    return valueEnd < n && isBlank(s[valueEnd]) && isSchemeWord(s, value, valueEnd);
}

// An unquoted cookie= value, a cookie list ("a=1; b=2"): up to a line end,
// a "&" (the next query pair), "#" in an address, or a blank that does not
// follow ";". A quote right after "=" opens a quoted cookie value, taken to
// its closing quote so that the list never ends inside it; one that never
// closes, or that an outer quoting ends, ends the list there. Any other
// quote ends the list before it (it closes an outer quoting, or opens what
// follows the list). A credential pair that the list cannot hold whole
// (credentialPairAt), first or after ";" or ",", ends the list before that
// separator: the pair is masked in turn.
int cookieEnd(const ushort *s, int n, int from, bool inAddress)
{
    bool afterSemicolon = false;
    bool atPair = true; // the next text that is not blank starts a pair
    int pairSeparator = from;
    int k = from;
    while (k < n) {
        const ushort c = s[k];
        if (isLineEnd(c) || c == '&' || (inAddress && c == '#'))
            break;
        if (isBlank(c)) {
            if (!afterSemicolon)
                break;
            ++k;
            continue;
        }
        if (atPair && credentialPairAt(s, n, k))
            return pairSeparator;
        atPair = c == ';' || c == ',';
        if (atPair)
            pairSeparator = k;
        afterSemicolon = c == ';';
        int quote = k;
        while (quote < n && s[quote] == '\\')
            ++quote;
        if (quote >= n || (s[quote] != '"' && s[quote] != '\'')) {
            k = quote > k ? quote : k + 1;
            continue;
        }
        if (!(k > from && s[k - 1] == '='))
            break;
        if (s[quote] == '\'') {
            int close = quote + 1;
            while (close < n && s[close] != '\'')
                ++close;
            if (close >= n)
                return n;
            k = close + 1;
        } else {
            int contentEnd = n;
            bool closed = false;
            const int end = quotedEnd(s, n, quote + 1, levelOfRun(quote - k), &contentEnd, &closed);
            if (!closed)
                return end;
            k = end;
        }
    }
    return k;
}

// One pass over the text: false when it holds no credential value, else
// true with the masked text in *masked.
bool maskOnce(const QString &text, QString *masked)
{
    const int n = text.size();
    const ushort *s = text.utf16();
    QString out;
    int copied = 0;
    int i = 0;
    while (i < n) {
        int p = i;
        while (p < n && s[p] != ':' && s[p] != '=')
            ++p;
        if (p >= n)
            break;
        i = p + 1;
        const ushort separator = s[p];

        // The name: blanks, then an optional closing quote (escaped or
        // not), then name characters, all before the separator.
        int nameEnd = p;
        while (nameEnd > copied && isBlank(s[nameEnd - 1]))
            --nameEnd;
        bool quotedName = false;
        int nameLevel = 0;
        if (nameEnd > copied && (s[nameEnd - 1] == '"' || s[nameEnd - 1] == '\'')) {
            quotedName = true;
            const int quote = nameEnd - 1;
            const int run = backslashesBefore(s, copied, quote);
            nameLevel = s[quote] == '"' ? levelOfRun(run) : 0;
            nameEnd = quote - run;
        }
        int nameBegin = nameEnd;
        while (nameBegin > copied && isNameChar(s[nameBegin - 1]))
            --nameBegin;
        if (nameBegin == nameEnd)
            continue;
        const bool inAddress = !quotedName && nameBegin > 0
            && (s[nameBegin - 1] == '?' || s[nameBegin - 1] == '&' || s[nameBegin - 1] == '#');
        const bool queryContext = separator == '=' && !quotedName && (nameBegin == 0 || inAddress);
        const NameKind kind = classify(s, nameBegin, nameEnd, queryContext);
        if (kind == NotSecret)
            continue;

        // The value starts after blanks; a quoted (JSON) name may have its
        // value on the next line, a header's value ends with its line.
        int v = p + 1;
        while (v < n && (isBlank(s[v]) || (quotedName && isLineEnd(s[v]))))
            ++v;
        if (v >= n || isLineEnd(s[v]))
            continue;
        if (closesText(s, n, v)) {
            // The name and separator end a string ("password=" "S1", as
            // QDebug writes two strings): the value follows that string.
            while (s[v] == '\\')
                ++v;
            ++v;
            while (v < n && isBlank(s[v]))
                ++v;
            if (v >= n || isLineEnd(s[v]))
                continue;
        }

        int run = 0;
        while (v + run < n && s[v + run] == '\\')
            ++run;
        const bool doubleQuoted = v + run < n && s[v + run] == '"';
        const bool singleQuoted = run == 0 && s[v] == '\'';

        int valueEnd = v;
        QString replacement = QStringLiteral("***");
        if (!quotedName && separator == ':' && (kind == CookieName || kind == AuthorizationName)) {
            while (valueEnd < n && !isLineEnd(s[valueEnd]))
                ++valueEnd;
        } else if (!quotedName && separator == '=' && kind == CookieName && !doubleQuoted && !singleQuoted
                   && !(run == 0 && (s[v] == '{' || s[v] == '['))) {
            // A quoted cookie value goes to its closing quote and an object
            // or array to its end (below).
            valueEnd = cookieEnd(s, n, v, inAddress);
            if (valueEnd == v)
                continue;
            if (isSchemeWord(s, v, valueEnd)) {
                int next = valueEnd;
                while (next < n && isBlank(s[next]))
                    ++next;
                const int credentialEnd = next > valueEnd ? cookieEnd(s, n, next, inAddress) : next;
                if (credentialEnd > next)
                    valueEnd = credentialEnd;
            }
        } else {
            if (doubleQuoted || singleQuoted) {
                const int contentBegin = v + run + 1;
                int contentEnd = n;
                bool closed = false;
                if (singleQuoted) {
                    valueEnd = n;
                    for (int k = contentBegin; k < n; ++k) {
                        if (s[k] == '\'') {
                            contentEnd = k;
                            valueEnd = k + 1;
                            closed = true;
                            break;
                        }
                    }
                } else {
                    valueEnd = quotedEnd(s, n, contentBegin, levelOfRun(run), &contentEnd, &closed);
                }
                if (closed && isCredentialName(s, contentBegin, contentEnd) && separatorFollows(s, n, valueEnd)) {
                    i = v; // an empty value: the quoted text is the next name
                    continue;
                }
                const QString token = text.mid(v, run + 1);
                // Ended by its own quote or by the end of an outer quoting,
                // with a value right after that quote.
                const int nextName = contentEnd < n && opensNextValue(s, n, contentEnd)
                    ? trailingPairName(s, contentBegin, contentEnd)
                    : -1;
                if (nextName >= 0) {
                    // That quote opens the next name's value: this value
                    // ends before that name, which is masked in turn; blanks
                    // alone before it: the value was empty.
                    int before = nextName;
                    while (before > contentBegin && isBlank(s[before - 1]))
                        --before;
                    if (before == contentBegin) {
                        i = v;
                        continue;
                    }
                    // Closed where it now ends, so that masking the result
                    // again changes nothing.
                    valueEnd = before;
                    closed = true;
                }
                replacement = token + QLatin1String("***") + (closed ? token : QString());
            } else if (run == 0 && (s[v] == '{' || s[v] == '[')) {
                // Its strings are quoted as its first quote is; the name's
                // quoting may differ from its value's.
                int level = quotedName ? nameLevel : 0;
                for (int k = v; k < n; ++k) {
                    if (s[k] == '"') {
                        level = levelOfRun(backslashesBefore(s, v, k));
                        break;
                    }
                }
                valueEnd = structureEnd(s, n, v, level);
                // One that never closed, ended by the end of an outer
                // quoting: a name and separator just before that quote take
                // it as their value's opening, as a quoted value does.
                const int nextName =
                    valueEnd < n && opensNextValue(s, n, valueEnd) ? trailingPairName(s, v, valueEnd) : -1;
                if (nextName > v) {
                    valueEnd = nextName;
                    while (valueEnd > v + 1 && isBlank(s[valueEnd - 1]))
                        --valueEnd;
                } else if (valueEnd > v && (s[valueEnd - 1] == '}' || s[valueEnd - 1] == ']')) {
                    // Text stuck to its end ([a]S1) is part of the value.
                    valueEnd = !quotedName && separator == '=' && kind == CookieName
                        ? cookieEnd(s, n, valueEnd, inAddress)
                        : bareEnd(s, n, valueEnd, inAddress);
                }
                if (quotedName)
                    replacement = quoteToken(nameLevel) + QLatin1String("***") + quoteToken(nameLevel);
            } else {
                valueEnd = bareEnd(s, n, v, inAddress);
                if (valueEnd == v)
                    continue;
                if (bareStartsAPair(s, n, v, valueEnd)) {
                    i = v;
                    continue;
                }
                if (isSchemeWord(s, v, valueEnd)) {
                    int next = valueEnd;
                    while (next < n && isBlank(s[next]))
                        ++next;
                    const int credentialEnd = next > valueEnd ? bareEnd(s, n, next, inAddress) : next;
                    if (credentialEnd > next)
                        valueEnd = credentialEnd;
                }
                if (quotedName)
                    replacement = quoteToken(nameLevel) + QLatin1String("***") + quoteToken(nameLevel);
            }
        }

        if (copied == 0)
            out.reserve(n);
        out.append(text.constData() + copied, v - copied);
        out += replacement;
        copied = valueEnd;
        i = qMax(i, valueEnd);
    }
    if (copied == 0)
        return false;
    out.append(text.constData() + copied, n - copied);
    *masked = out;
    return true;
}

// A pass reads each value in its context; the "***" it leaves can read
// otherwise in the next pass (an array with text stuck to it, a quote left
// without its partner), and a second pass then masks more. Passes go on
// until one changes nothing, so that masking a masked text changes nothing;
// a line with credentials takes two passes, rarely three.
const int kMaxPasses = 8;

} // namespace

QString maskSecretValues(const QString &text)
{
    QString current = text;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        QString next;
        if (!maskOnce(current, &next) || next == current)
            break;
        current = next;
    }
    return current;
}
