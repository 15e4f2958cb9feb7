.pragma library
// Base64 (RFC 4648, standard alphabet, "=" padding). Text input is encoded as UTF-8 first.

var ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

function base64encode(str) {
    var s = unescape(encodeURIComponent(String(str)));
    var out = "";
    for (var i = 0; i < s.length; i += 3) {
        var b0 = s.charCodeAt(i);
        var has1 = i + 1 < s.length;
        var has2 = i + 2 < s.length;
        var b1 = has1 ? s.charCodeAt(i + 1) : 0;
        var b2 = has2 ? s.charCodeAt(i + 2) : 0;
        out += ALPHABET.charAt(b0 >> 2);
        out += ALPHABET.charAt(((b0 & 3) << 4) | (b1 >> 4));
        out += has1 ? ALPHABET.charAt(((b1 & 15) << 2) | (b2 >> 6)) : "=";
        out += has2 ? ALPHABET.charAt(b2 & 63) : "=";
    }
    return out;
}
