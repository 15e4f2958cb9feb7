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
// Forms: name=value, name: value, 'value', JSON members ("name": value) with
// a string, number, literal, object or array value (the whole object or
// array goes, with any text stuck to its end), and the same with quotes
// escaped once or more, as QDebug prints a quoted string. An unquoted Cookie
// or Authorization header hides the rest of its line; an unquoted
// cookie=... value is a cookie list ("a=1; b=2") that ends at a line end, an
// "&", or a blank that does not follow ";", its quoted parts taken whole; a
// credential pair in it (first, or after ";" or ",") whose value the list
// cannot hold whole ("token: S", "token = S", "token=Bearer S", an object)
// ends the list and is masked in turn. A quoted value goes to its closing
// quote. A name and separator that end a string have their value after it
// ("password=" "S", as QDebug writes two strings). A name whose value is empty,
// followed on its line by another credential name, leaves that name to be
// masked in turn; so does a quoted value (or an object or array cut short by
// the end of an outer quoting) whose text ends in a credential name and its
// separator (and perhaps the opening of an object or array): the quote that
// ends it opens that name's value, when a value follows it at once or the
// string it opens ends where a value can end. A quoted value or a structure
// that never closes is masked to the end of the text.
//
// Text without any credential value is returned as it is (no copy).
QString maskSecretValues(const QString &text);
