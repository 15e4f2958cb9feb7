.pragma library
// MD5 message digest (RFC 1321). Text input is encoded as UTF-8 first.

function utf8Bytes(str) {
    var s = unescape(encodeURIComponent(String(str)));
    var bytes = new Array(s.length);
    for (var i = 0; i < s.length; ++i)
        bytes[i] = s.charCodeAt(i);
    return bytes;
}

function add32(a, b) { return (a + b) | 0; }
function rol(x, c) { return (x << c) | (x >>> (32 - c)); }

var S = [7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
         5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
         4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
         6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21];

var K = (function () {
    var k = new Array(64);
    for (var i = 0; i < 64; ++i)
        k[i] = Math.floor(Math.abs(Math.sin(i + 1)) * 4294967296) | 0;
    return k;
})();

function digestBytes(bytes) {
    var msg = bytes.slice(0);
    var bitLen = bytes.length * 8;
    msg.push(0x80);
    while (msg.length % 64 !== 56)
        msg.push(0);
    // 64-bit little-endian length; lengths beyond 2^32 bits do not occur here
    // but the high word is still written correctly.
    var lo = bitLen >>> 0;
    var hi = Math.floor(bitLen / 4294967296) >>> 0;
    for (var i = 0; i < 4; ++i) msg.push((lo >>> (8 * i)) & 0xff);
    for (i = 0; i < 4; ++i) msg.push((hi >>> (8 * i)) & 0xff);

    var a0 = 0x67452301, b0 = 0xefcdab89 | 0, c0 = 0x98badcfe | 0, d0 = 0x10325476;
    var m = new Array(16);
    for (var off = 0; off < msg.length; off += 64) {
        for (var j = 0; j < 16; ++j) {
            var p = off + j * 4;
            m[j] = msg[p] | (msg[p + 1] << 8) | (msg[p + 2] << 16) | (msg[p + 3] << 24);
        }
        var a = a0, b = b0, c = c0, d = d0;
        for (i = 0; i < 64; ++i) {
            var f, g;
            if (i < 16) { f = (b & c) | (~b & d); g = i; }
            else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
            else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
            else { f = c ^ (b | ~d); g = (7 * i) % 16; }
            var tmp = d;
            d = c;
            c = b;
            b = add32(b, rol(add32(add32(a, f), add32(K[i], m[g])), S[i]));
            a = tmp;
        }
        a0 = add32(a0, a); b0 = add32(b0, b); c0 = add32(c0, c); d0 = add32(d0, d);
    }
    return [a0, b0, c0, d0];
}

function wordsToHex(words) {
    var hex = "0123456789abcdef";
    var out = "";
    for (var i = 0; i < words.length; ++i)
        for (var j = 0; j < 4; ++j) {
            var byte = (words[i] >>> (8 * j)) & 0xff;
            out += hex.charAt(byte >>> 4) + hex.charAt(byte & 0x0f);
        }
    return out;
}

// Lower-case hexadecimal MD5 of a text.
function hex_md5(str) {
    return wordsToHex(digestBytes(utf8Bytes(str)));
}
