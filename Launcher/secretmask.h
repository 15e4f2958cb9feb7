#pragma once

#include <QString>

// The one rule set that keeps credentials out of log text. The log handler
// (LogManager) runs it over every message, and the server client
// (NetworkHelper) over the addresses and bodies it logs; a text that went
// through both is masked the same as through one, because masking a masked
// text changes nothing.
//
// A value is replaced by "***" when its name is a credential name: the name
// ends, in any case, with password, passwd, pwd, token, tokenvalue,
// token_value, secret, cookie, cookies, authorization, access_key,
// access_key_id, accesskey, accesskeyid, signature, appzub, ticket, session,
// sessionid, session_id or sessid (newPassword, refresh_token,
// refreshTokenValue, X-Auth-Token, appSecret, accessKeyId, JSESSIONID). In a
// query or a fragment (the name right after "?", "&" or "#", or at the start
// of the text, with "="), the names code, sid, auth and key count too, alone
// or after "_", "-" or "." (api_key, x-auth).
//
// It fails closed: a value is cut short only where its end is certain, and
// otherwise everything from its start to the end of its line goes. Certain
// ends are only these:
// - a JSON member ("name": value, its quotes perhaps escaped once or more, as
//   QDebug prints a quoted string): a string to its closing quote (its
//   escaped quotes are content), an object or array to its closing bracket,
//   a number or a literal, when the rest of the line (or of the outer
//   quoting) reads as JSON from there: a "," and the next name, closing
//   brackets of the right kind. Text after the JSON, or JSON that does not
//   fit, means a quote in the value was not escaped. The value may start on
//   a later line; an object or array that breaks off on a later line hides
//   the rest of that line.
// - a value in an address (the name right after "?", "&" or "#", with "="):
//   the next "&", when no blank, quote, backslash or bracket comes first and
//   the parameters after it are name=value (an address's writer encodes "&"
//   and "#" in a value; a blank, which QUrl shows as it is, hides the rest
//   of the line).
// Every other form (name=value, name: value, a header, a cookie list, a
// quoted value after an unquoted name, two QDebug strings) hides the rest of
// its line: losing that text is the price of never guessing where a
// credential ends. An opening quote of such a value stays.
//
// One pass, linear in the text: the verdict on a line's JSON or address is
// kept for the next value on it.
//
// Text without any credential value is returned as it is (no copy).
QString maskSecretValues(const QString &text);
