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
// otherwise everything from its start to the end of the text goes (a log
// message, with all its lines: a value whose end is not known may go on
// across them). Certain ends are only these:
// - a JSON member ("name": value, its quotes perhaps escaped once or more, as
//   QDebug prints a quoted string): a string to its closing quote on its
//   line (its escaped quotes are content), an object or array to its closing
//   bracket, a number or a literal, when the rest of the line (or of the
//   outer quoting) reads as JSON from there: a "," and the next name,
//   closing brackets of the right kind. Text after the JSON, or JSON that
//   does not fit, means a quote in the value was not escaped; a string that
//   does not close on its line was not written by a JSON writer.
// - a value in an address (the name right after "?", "&" or "#", with "="):
//   the next "&" or the end of the text, when no blank, line end, quote,
//   backslash or bracket comes first (nor starts it) and the parameters
//   after it are name=value (an address's writer encodes "&" and "#" in a
//   value; a blank, which QUrl shows as it is, makes the end uncertain).
// Every other form (name=value, name: value, a header, a cookie list, a
// quoted value after an unquoted name, two QDebug strings) hides the rest of
// the text: losing that text is the price of never guessing where a
// credential ends. An opening quote of such a value stays. A name with its
// separator at the end of a line takes its value from the next line.
//
// Masking a masked text changes nothing. A pass reads each verdict on the
// text it is given, and hiding the rest of the text from a later value can
// take away the JSON that made an earlier value's end certain; so the pass
// is repeated on its result until that changes nothing (each repeat that
// changes it cuts it at an earlier value: two or three passes), and should
// it not settle in four, the text is hidden from its first value on. A pass
// is linear in the text: the verdict on a line's JSON or address is kept
// for the next value on it, one per quoting level.
//
// Text without any credential value is returned as it is (no copy).
QString maskSecretValues(const QString &text);
