"""Building blocks of the fake resource server.

Route modules under routes/ import what they need from here: the request and
response types, the route table, the in-memory state and the file serving with
byte ranges. Nothing in this module knows about particular services.
"""

import base64
import copy
import email.utils
import hashlib
import itertools
import json
import os
import re
import threading
import time
import urllib.parse

JSON_CONTENT_TYPE = "application/json;charset=UTF-8"
# The request record keeps every body whole, except a form upload's
# (multipart/form-data: chunk uploads would otherwise keep every byte sent),
# of which it keeps the first RECORD_BODY_LIMIT bytes, where its text parts
# stand. `bodySize` still tells the whole size.
RECORD_BODY_LIMIT = 65536


# --------------------------------------------------------------------------
# Requests and responses
# --------------------------------------------------------------------------

def decode_header_value(value):
    """Header values arrive decoded as ISO-8859-1; give UTF-8 text back when the
    bytes were UTF-8 (the client sends Chinese source names that way)."""
    try:
        raw = value.encode("latin-1")
    except UnicodeEncodeError:
        return value
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return value


class Request:
    """One request as a route handler sees it."""

    def __init__(self, method, raw_path, raw_query, header_items, body):
        self.method = method
        self.raw_path = raw_path
        self.path = urllib.parse.unquote(raw_path, errors="replace")
        self.raw_query = raw_query
        # Order and repetitions kept, blank values kept ("userName=").
        self.query_items = urllib.parse.parse_qsl(
            raw_query, keep_blank_values=True, errors="replace")
        self.query = {}
        for key, value in self.query_items:
            self.query.setdefault(key, value)
        # Names as the client spelled them, values as UTF-8 text.
        self.header_items = [(name, decode_header_value(value))
                             for name, value in header_items]
        self.body = body
        self.params = {}   # filled from the route pattern
        # Set by a "shortBody" fault: files are served as if they ended after
        # this many bytes.
        self.short_body = None
        # Set by an "ignoreRange" fault: files are served whole, as by a server
        # that does not take byte ranges.
        self.ignore_range = False
        # Set by a "validators" fault: which of ETag and Last-Modified files
        # are served with ("both", "lastModified", "weakETag", "weakETagOnly",
        # "weakETagPerAnswer", "weakETagPerAnswerOnly", "none").
        self.validators = "both"
        # Set by an "ignoreIfRange" fault: If-Range is not looked at, as by a
        # server that does not know it.
        self.ignore_if_range = False
        # Set by a "replaceFileWith" fault: the served file is first replaced
        # by this file of the files directory.
        self.replace_with = None
        # With replace_with: the replacement keeps the old file's
        # modification time (replaced within the same second).
        self.keep_modified_time = False
        self.time_ms = int(time.time() * 1000)

    def header(self, name, default=None):
        """Case-insensitive header lookup (first occurrence)."""
        lower = name.lower()
        for key, value in self.header_items:
            if key.lower() == lower:
                return value
        return default

    def text(self):
        return self.body.decode("utf-8", errors="replace")

    def json(self):
        """The body parsed as JSON, or None when it is not JSON."""
        try:
            return json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None

    def record(self):
        """The request as it is kept in the request record."""
        headers = {}
        for name, value in self.header_items:
            headers[name] = value if name not in headers else headers[name] + ", " + value
        form = "multipart/form-data" in (self.header("Content-Type") or "").lower()
        truncated = form and len(self.body) > RECORD_BODY_LIMIT
        kept = self.body[:RECORD_BODY_LIMIT] if truncated else self.body
        try:
            body = kept.decode("utf-8")
            encoding = "text"
        except UnicodeDecodeError:
            body = base64.b64encode(kept).decode("ascii")
            encoding = "base64"
        return {
            "time": self.time_ms,
            "method": self.method,
            "path": self.path,
            "rawPath": self.raw_path,
            "rawQuery": self.raw_query,
            "query": dict(self.query),
            "queryItems": [[k, v] for k, v in self.query_items],
            "headers": headers,
            "headerList": [[k, v] for k, v in self.header_items],
            "body": body,
            "bodyEncoding": encoding,
            "bodySize": len(self.body),
            "bodyTruncated": truncated,
        }


class FileSlice:
    """A byte range of a file on disk, streamed rather than read into memory."""

    def __init__(self, path, offset, length):
        self.path = path
        self.offset = offset
        self.length = length

    def __len__(self):
        return self.length

    def write_to(self, out, block=65536, limit=None):
        """Write the slice, or only its first `limit` bytes."""
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            left = self.length if limit is None else min(limit, self.length)
            while left > 0:
                data = f.read(min(block, left))
                if not data:
                    break
                out.write(data)
                left -= len(data)


class Response:
    """What a handler answers. The core adds Content-Length itself."""

    def __init__(self, status=200, body=b"", headers=None, content_type=None):
        self.status = int(status)
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.body = body
        self.headers = list(headers.items() if isinstance(headers, dict) else headers or [])
        if content_type and not self.has_header("Content-Type"):
            self.headers.append(("Content-Type", content_type))

    def has_header(self, name):
        return any(k.lower() == name.lower() for k, _ in self.headers)

    def add_header(self, name, value):
        self.headers.append((name, value))

    def cut_body(self, limit):
        """Keep only the first `limit` bytes of the body (Content-Length follows)."""
        if len(self.body) <= limit:
            return
        if isinstance(self.body, FileSlice):
            self.body = FileSlice(self.body.path, self.body.offset, limit)
        else:
            self.body = self.body[:limit]


def json_response(obj, status=200, headers=None):
    body = json.dumps(obj, ensure_ascii=False).encode("utf-8")
    return Response(status, body, headers, JSON_CONTENT_TYPE)


def text_response(text, status=200, content_type="text/plain;charset=UTF-8", headers=None):
    return Response(status, text, headers, content_type)


def error_response(status, message, **extra):
    body = {"success": False, "status": status, "message": message}
    body.update(extra)
    return json_response(body, status)


# --------------------------------------------------------------------------
# Route table
# --------------------------------------------------------------------------

_PARAM = re.compile(r"^<(?:(path):)?([A-Za-z_][A-Za-z0-9_]*)>$")
_SLASHES = re.compile(r"/{2,}")


class Route:
    def __init__(self, method, pattern, handler):
        self.method = method.upper()
        self.pattern = pattern
        self.handler = handler
        self._regex = pattern if isinstance(pattern, re.Pattern) else None
        self._segments = None
        if self._regex is None:
            if not pattern.startswith("/"):
                raise ValueError("route pattern must start with '/': %r" % pattern)
            self._segments = []
            parts = pattern[1:].split("/")
            for i, part in enumerate(parts):
                m = _PARAM.match(part)
                if m and m.group(1) and i != len(parts) - 1:
                    raise ValueError("<path:...> must be the last segment: %r" % pattern)
                self._segments.append((m.group(1) or "seg", m.group(2)) if m else ("lit", part))

    def match_path(self, raw_path, decoded_path):
        """Path parameters when the path matches, else None."""
        if self._regex is not None:
            m = self._regex.fullmatch(decoded_path)
            return m.groupdict() if m else None
        # Split the raw path first so that an encoded "/" stays inside its segment.
        parts = [urllib.parse.unquote(p, errors="replace") for p in raw_path[1:].split("/")]
        params = {}
        for i, (kind, value) in enumerate(self._segments):
            if kind == "path":
                if i >= len(parts):
                    return None
                params[value] = "/".join(parts[i:])
                return params
            if i >= len(parts):
                return None
            if kind == "lit":
                if parts[i] != value:
                    return None
            else:
                params[value] = parts[i]
        return params if len(parts) == len(self._segments) else None


class Router:
    """Method + path pattern -> handler(request, state).

    Patterns are paths with "<name>" for one segment and "<path:name>" for the
    rest of the path, or compiled regular expressions with named groups matched
    against the decoded path. The first matching route wins; registering the
    same method and pattern again replaces the earlier handler. A GET route
    also answers HEAD. Method "*" matches every method.
    """

    def __init__(self):
        self._routes = []
        self._lock = threading.Lock()

    def add(self, method, pattern, handler):
        route = Route(method, pattern, handler)
        with self._lock:
            for i, old in enumerate(self._routes):
                if old.method == route.method and old.pattern == route.pattern:
                    self._routes[i] = route
                    return
            self._routes.append(route)

    def _decorator(self, method, pattern, handler):
        if handler is not None:
            self.add(method, pattern, handler)
            return handler

        def wrap(fn):
            self.add(method, pattern, fn)
            return fn
        return wrap

    def get(self, pattern, handler=None):
        return self._decorator("GET", pattern, handler)

    def post(self, pattern, handler=None):
        return self._decorator("POST", pattern, handler)

    def put(self, pattern, handler=None):
        return self._decorator("PUT", pattern, handler)

    def delete(self, pattern, handler=None):
        return self._decorator("DELETE", pattern, handler)

    def resolve(self, method, raw_path, decoded_path):
        """(handler, params, path_known): handler None when nothing matches;
        path_known tells a wrong method (405) from an unknown path (404).
        Repeated "/" count as one, as the server's own routing takes them
        (a base address that ends in "/" gives "//" before the path)."""
        method = method.upper()
        raw_path = _SLASHES.sub("/", raw_path)
        decoded_path = _SLASHES.sub("/", decoded_path)
        with self._lock:
            routes = list(self._routes)
        path_known = False
        for route in routes:
            params = route.match_path(raw_path, decoded_path)
            if params is None:
                continue
            path_known = True
            if route.method in (method, "*") or (method == "HEAD" and route.method == "GET"):
                return route.handler, params, True
        return None, None, path_known


# --------------------------------------------------------------------------
# In-memory state
# --------------------------------------------------------------------------

# Written in fixture texts where the server's own address belongs (stream
# addresses of files it serves): "{serverBase}/files/clip.mp4".
SERVER_BASE = "{serverBase}"


def expand(value, placeholder, replacement):
    """A copy of a JSON value with the placeholder replaced in every text."""
    if isinstance(value, str):
        return value.replace(placeholder, replacement)
    if isinstance(value, list):
        return [expand(v, placeholder, replacement) for v in value]
    if isinstance(value, dict):
        return {k: expand(v, placeholder, replacement) for k, v in value.items()}
    return value


class State:
    """The server's data, loaded from the JSON fixture.

    `data` is a plain JSON object (dict). Handlers that read or change it hold
    `lock` while they do; the lock is re-entrant.
    """

    def __init__(self, fixture_path, files_dir=None, prepare=None):
        self.lock = threading.RLock()
        # Called with each freshly read fixture, before "{serverBase}" is
        # replaced: it may add generated members (the demo library).
        self.prepare = prepare
        self.fixture_path = os.path.abspath(fixture_path)
        self.fixture_dir = os.path.dirname(self.fixture_path)
        self.files_dir = os.path.realpath(files_dir) if files_dir else None
        self.base_url = None
        self.data = {}
        self.reload()

    def reload(self):
        with open(self.fixture_path, "rb") as f:
            data = json.loads(f.read().decode("utf-8"))
        if not isinstance(data, dict):
            raise ValueError("fixture %s is not a JSON object" % self.fixture_path)
        if self.prepare:
            self.prepare(data)
        if self.base_url:
            data = expand(data, SERVER_BASE, self.base_url)
        with self.lock:
            self.data = data

    def set_base_url(self, url):
        """The server's own address, known once it listens: the fixture is
        loaded again with every "{serverBase}" in its texts replaced by it."""
        self.base_url = url
        self.reload()

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.data)

    def replace_parts(self, parts):
        """Replace the given top-level members, keep the others."""
        with self.lock:
            for key, value in parts.items():
                self.data[key] = value

    # Files ---------------------------------------------------------------

    def find_file(self, name):
        """Look a served file up by name.

        Returns ("bytes", data), ("path", real path) or None when there is no
        such file. Raises PermissionError for a name that would leave the files
        directory.
        """
        check_file_name(name)
        with self.lock:
            entry = (self.data.get("files") or {}).get(name)
        if isinstance(entry, dict):
            if "text" in entry:
                return "bytes", str(entry["text"]).encode("utf-8")
            if "base64" in entry:
                return "bytes", base64.b64decode(entry["base64"])
            if "path" in entry:
                path = os.path.join(self.fixture_dir, entry["path"])
                return ("path", path) if os.path.isfile(path) else None
        if self.files_dir is None:
            return None
        path = os.path.realpath(os.path.join(self.files_dir, *name.split("/")))
        # A symbolic link inside the directory may still point outside it.
        if os.path.commonpath([self.files_dir, path]) != self.files_dir:
            raise PermissionError(name)
        return ("path", path) if os.path.isfile(path) else None


def check_file_name(name):
    """Refuse names that are absolute, climb out or smuggle separators."""
    if not name or "\\" in name or "\0" in name or name.startswith("/"):
        raise PermissionError(name)
    for part in name.split("/"):
        if part in ("", ".", ".."):
            raise PermissionError(name)


# --------------------------------------------------------------------------
# Byte ranges
# --------------------------------------------------------------------------

UNSATISFIABLE = "unsatisfiable"
_RANGE = re.compile(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*")


def parse_range(header, size):
    """A single "bytes=" range against a body of `size` bytes.

    Returns None to serve the whole body (no header, or one this server does not
    take, such as several ranges or last < first, which a server may ignore),
    UNSATISFIABLE, or (first, last) inclusive and clamped to the body.
    """
    if header is None:
        return None
    m = _RANGE.fullmatch(header)
    if not m or (m.group(1) == "" and m.group(2) == ""):
        return None
    first, last = m.group(1), m.group(2)
    if first == "":
        n = int(last)
        if n == 0 or size == 0:
            return UNSATISFIABLE
        return max(0, size - n), size - 1
    first = int(first)
    if last != "" and int(last) < first:
        return None
    if first >= size:
        return UNSATISFIABLE
    end = size - 1 if last == "" else min(int(last), size - 1)
    return first, end


def range_first(header):
    """The first byte of a single "bytes=N-" or "bytes=N-M" range, read as
    parse_range reads it; None for no header, a suffix range, or one that
    parse_range ignores (the whole body is served from byte 0)."""
    m = _RANGE.fullmatch(header or "")
    if not m or m.group(1) == "":
        return None
    first, last = int(m.group(1)), m.group(2)
    if last != "" and int(last) < first:
        return None
    return first


def if_range_holds(request, etag, last_modified):
    """Whether the request's If-Range (if any) names the body's current
    version: a strong entity tag equal to `etag`, or a date equal to
    `last_modified`. A weak tag never holds; without If-Range, or for a
    request whose If-Range is ignored, it holds."""
    value = request.header("If-Range")
    if value is None or request.ignore_if_range:
        return True
    value = value.strip()
    if value.startswith('"') or value.startswith("W/"):
        return etag is not None and not etag.startswith("W/") and value == etag
    return last_modified is not None and value == last_modified


def ranged_response(request, source, size, content_type="application/octet-stream", headers=None,
                    etag=None, last_modified=None):
    """Answer `request` with `source` (bytes, or a file path) honouring Range
    and If-Range: when If-Range does not name the current version (`etag`,
    `last_modified`), Range is ignored and the whole body goes out (200), as
    a real server answers after the file changed."""
    extra = list(headers or [])
    if etag is not None:
        extra.append(("ETag", etag))
    if last_modified is not None:
        extra.append(("Last-Modified", last_modified))
    if request.short_body is not None:
        size = min(size, request.short_body)   # a file cut short
    rng = None
    if not request.ignore_range and if_range_holds(request, etag, last_modified):
        rng = parse_range(request.header("Range"), size)
    if rng == UNSATISFIABLE:
        resp = error_response(416, "range not satisfiable")
        resp.add_header("Content-Range", "bytes */%d" % size)
        for name, value in extra:
            resp.add_header(name, value)
        return resp
    first, last = (0, size - 1) if rng is None else rng
    length = max(0, last - first + 1)
    if isinstance(source, (bytes, bytearray)):
        body = bytes(source[first:first + length])
    else:
        body = FileSlice(source, first, length)
    resp = Response(200 if rng is None else 206, body, extra, content_type)
    resp.add_header("Accept-Ranges", "bytes")
    if rng is not None:
        resp.add_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
    return resp


# Numbers the answers of the "weakETagPerAnswer" modes, so that no two of
# them carry the same tag.
_answer_tags = itertools.count(1)


def file_validators(kind, value, which="both"):
    """ETag and Last-Modified of a served file, as a file server makes them:
    a file on disk is tagged by its inode, size and modification time (so a
    file replaced by another of the same size gets a new tag) and dated by its
    modification time; bytes of the fixture are tagged by their digest and
    carry no date. `which` keeps "both", only the "lastModified", a
    "weakETag" (W/ before the tag), "weakETagOnly" (that tag and no date),
    "weakETagPerAnswer" (a weak tag new on every answer, for the same bytes,
    as by nodes that tag their copies apiece, beside the date),
    "weakETagPerAnswerOnly" (that tag and no date) or "none"."""
    if which == "none":
        return None, None
    if kind == "bytes":
        etag = '"%s"' % hashlib.sha1(value).hexdigest()[:20]
        last_modified = None
    else:
        st = os.stat(value)
        etag = '"%x-%x-%x"' % (st.st_ino, st.st_size, st.st_mtime_ns)
        last_modified = email.utils.formatdate(st.st_mtime, usegmt=True)
    if which == "lastModified":
        etag = None
    elif which in ("weakETag", "weakETagOnly") and etag is not None:
        etag = "W/" + etag
    elif which in ("weakETagPerAnswer", "weakETagPerAnswerOnly") and etag is not None:
        etag = 'W/"%s-%d"' % (etag.strip('"'), next(_answer_tags))
    if which in ("weakETagOnly", "weakETagPerAnswerOnly"):
        last_modified = None
    return etag, last_modified


def replace_served_file(state, name, replacement, keep_modified_time=False):
    """Puts the content of the served file `replacement` in place of the
    served file `name` (both in the files directory), as a new file whose
    modification time is at least a second past the old one's: the server's
    file has changed, for ETag and Last-Modified alike. With
    `keep_modified_time` the new file keeps the old one's modification time,
    as a file replaced within the same second: only its ETag (a new inode)
    tells."""
    found = state.find_file(name)
    source = state.find_file(replacement)
    if found is None or source is None or found[0] != "path":
        raise ValueError("replaceFileWith needs two files of the files directory")
    path = found[1]
    old_stat = os.stat(path)
    old = old_stat.st_mtime
    if source[0] == "bytes":
        data = source[1]
    else:
        with open(source[1], "rb") as f:
            data = f.read()
    tmp = path + ".replacing"
    with open(tmp, "wb") as f:
        f.write(data)
    if keep_modified_time:
        os.utime(tmp, ns=(old_stat.st_atime_ns, old_stat.st_mtime_ns))
    else:
        stamp = max(time.time(), old + 1.0)
        os.utime(tmp, (stamp, stamp))
    os.replace(tmp, path)


def serve_file(request, state, name, content_type="application/octet-stream"):
    """A file of the fixture or of the files directory, with Range and
    If-Range support and its ETag and Last-Modified (see file_validators).

    403 for a name that would leave the files directory, 404 for a missing file.
    """
    try:
        if request.replace_with:
            replace_served_file(state, name, request.replace_with, request.keep_modified_time)
        found = state.find_file(name)
    except PermissionError:
        return error_response(403, "file name refused", name=name)
    except ValueError as e:
        return error_response(500, str(e), name=name)
    if found is None:
        return error_response(404, "no such file", name=name)
    kind, value = found
    size = len(value) if kind == "bytes" else os.path.getsize(value)
    etag, last_modified = file_validators(kind, value, request.validators)
    return ranged_response(request, value, size, content_type, etag=etag, last_modified=last_modified)