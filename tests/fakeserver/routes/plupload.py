"""The upload service ("/plupload/plupload/..."): file registration, chunk
records, byte offsets and chunk uploads.

Every request needs the header "X-Access-Token" equal to the state's
"uploadToken" (default "demo-upload-token"); anything else answers 403 with
{"code": 403, "msg": ...}.

State members read:

- "uploadToken": text (shared with the session routes).
- "pluploadOptions": {"statusAsNumber": bool} - addFile sends result.status as
  a JSON number instead of a text.
- "pluploadSeeds": {fileId: seed}: what the service holds of a file before its
  first addFile, applied when addFile creates the file's record. A seed has
  any of "realId", "sourceName", "chunkSize", and the data it holds:
  "heldChunks" (chunk numbers, copied from the local file "sourcePath" in
  chunks of "chunkSize") and/or "heldBytes" (the first N bytes of "sourcePath").

- "pluploadPacing": {fileId: delayMs}: each upload2 chunk of that task waits
  so long before it is taken, so that a running upload can be watched.
- "pluploadRefusals": {fileId: text}: upload2 refuses every chunk of that
  task with code 1 and the text as "msg".

State member written: "plupload" = {"files": {realId: record}, "byFileId":
{fileId: realId}, "nextId": n}. A record has "realId", "fileId" (the client's
task id), "f", "fileName", "filePath", "fileSize", "lastModified",
"storeType", "nameType", "sourceName", "chunkSize" (null until known),
"ranges" (held byte ranges [start, end), merged), "chunksHeld" (sorted chunk
numbers received whole), "complete", "dataPath" (the assembled file on disk:
each chunk is written at its offset), "duplicateChunks" (chunks received
again although the service held them already) and "sha256" (lower-case hex
of the assembled file once it is complete, else null).

addFile answers result.status "0" for a file new to the service, "1" for a
known file of which nothing is held, "2" when something (or everything) is
held. A known file whose "f" changed (other size or time) starts over under a
new realId.

Helper for other modules: complete_file(state, file_id, size) tells whether
the service holds the whole file uploaded for that task id with that size.
"""

import atexit
import hashlib
import os
import re
import shutil
import tempfile
import threading
import time

from fakecore import json_response

DEFAULT_TOKEN = "demo-upload-token"
_DISPOSITION_PARAM = re.compile(r'(\w+)="([^"]*)"')
_data_dir = None
_data_dir_lock = threading.Lock()


def _data_directory():
    global _data_dir
    with _data_dir_lock:
        if _data_dir is None:
            _data_dir = tempfile.mkdtemp(prefix="fake-plupload-")
            atexit.register(shutil.rmtree, _data_dir, True)
        return _data_dir


def _answer(code, msg, status=200, **extra):
    body = {"code": code, "msg": msg}
    body.update(extra)
    return json_response(body, status)


def _check_token(request, state):
    with state.lock:
        expected = str(state.data.get("uploadToken", DEFAULT_TOKEN))
    if request.header("X-Access-Token") != expected:
        return _answer(403, "token invalid", 403)
    return None


def parse_multipart(request):
    """[(name, filename or None, data bytes)] in body order, or None when the
    body is no multipart/form-data body of the boundary its Content-Type names
    (parameters after the boundary, such as "; charset=UTF-8", are accepted)."""
    params = [p.strip() for p in (request.header("Content-Type") or "").split(";")]
    if not params or params[0].lower() != "multipart/form-data":
        return None
    boundary = None
    for p in params[1:]:
        key, _, value = p.partition("=")
        if key.strip().lower() == "boundary":
            boundary = value.strip().strip('"')
    if not boundary:
        return None
    delim = b"--" + boundary.encode("latin-1")
    body = request.body
    if not body.startswith(delim):
        return None
    parts = []
    pos = len(delim)
    while True:
        if body[pos:pos + 2] == b"--":
            return parts
        if body[pos:pos + 2] != b"\r\n":
            return None
        pos += 2
        head_end = body.find(b"\r\n\r\n", pos)
        if head_end < 0:
            return None
        headers = body[pos:head_end].decode("utf-8", "replace").split("\r\n")
        data_start = head_end + 4
        end = body.find(b"\r\n" + delim, data_start)
        if end < 0:
            return None
        name = filename = None
        for header in headers:
            key, _, value = header.partition(":")
            if key.strip().lower() == "content-disposition":
                found = dict(_DISPOSITION_PARAM.findall(value))
                name = found.get("name")
                filename = found.get("filename")
        parts.append((name, filename, body[data_start:end]))
        pos = end + 2 + len(delim)


def _fields(parts):
    return {name: data.decode("utf-8", "replace") for name, filename, data in parts if filename is None}


def _form(request, state):
    """(parts, fields, None) of an authorised multipart request, or
    (None, None, the refusal)."""
    denied = _check_token(request, state)
    if denied:
        return None, None, denied
    parts = parse_multipart(request)
    if parts is None:
        return None, None, _answer(1, "not a multipart body", 400)
    return parts, _fields(parts), None


def _int(text, default=None):
    try:
        return int(str(text).strip())
    except ValueError:
        return default


def _store(state):
    """The service's records; call with state.lock held."""
    store = state.data.get("plupload")
    if not isinstance(store, dict):
        store = {"files": {}, "byFileId": {}, "nextId": 1}
        state.data["plupload"] = store
    return store


def _real_name(file_name, source_name):
    dot = file_name.rfind(".")
    return source_name + file_name[dot:] if dot >= 0 else source_name


def _expected_chunk_length(rec, chunk):
    size, chunk_size = rec["fileSize"], rec["chunkSize"]
    chunks = -(-size // chunk_size)
    return chunk_size if chunk < chunks - 1 else size - (chunks - 1) * chunk_size


def _add_range(rec, start, end):
    ranges = sorted(rec["ranges"] + [[start, end]])
    merged = []
    for s, e in ranges:
        if merged and s <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], e)
        else:
            merged.append([s, e])
    rec["ranges"] = merged
    rec["complete"] = rec["fileSize"] == 0 or (
        merged[0][0] == 0 and merged[0][1] >= rec["fileSize"])


def _offset(rec):
    ranges = rec["ranges"]
    return ranges[0][1] if ranges and ranges[0][0] == 0 else 0


def _write(rec, offset, data):
    with open(rec["dataPath"], "r+b") as f:
        f.seek(offset)
        f.write(data)


def _note_digest(rec):
    """Keeps the digest of what the service holds once the file is whole, so
    that a test can compare it with its source."""
    if not rec["complete"]:
        rec["sha256"] = None
        return
    digest = hashlib.sha256()
    with open(rec["dataPath"], "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    rec["sha256"] = digest.hexdigest()


def _apply_seed(rec, seed):
    """Copy what a seed says the service holds from its local source file."""
    chunk_size = _int(seed.get("chunkSize"), 0) or None
    if chunk_size:
        rec["chunkSize"] = chunk_size
    source = seed.get("sourcePath")
    if not source:
        return
    with open(source, "rb") as f:
        for chunk in seed.get("heldChunks") or []:
            length = _expected_chunk_length(rec, chunk)
            f.seek(chunk * rec["chunkSize"])
            _write(rec, chunk * rec["chunkSize"], f.read(length))
            _add_range(rec, chunk * rec["chunkSize"], chunk * rec["chunkSize"] + length)
            rec["chunksHeld"] = sorted(set(rec["chunksHeld"]) | {chunk})
        held = _int(seed.get("heldBytes"), 0)
        if held:
            f.seek(0)
            _write(rec, 0, f.read(held))
            _add_range(rec, 0, held)


def _new_record(state, store, fields, f):
    file_id = fields["fileId"]
    seed = (state.data.get("pluploadSeeds") or {}).get(file_id) or {}
    real_id = str(seed.get("realId") or "rid-%d" % store["nextId"])
    store["nextId"] += 1
    data_path = os.path.join(_data_directory(), hashlib.sha1(real_id.encode("utf-8")).hexdigest() + ".data")
    open(data_path, "wb").close()
    rec = {
        "realId": real_id, "fileId": file_id, "f": f,
        "fileName": fields["fileName"], "filePath": fields["filePath"],
        "fileSize": _int(fields["fileSize"]), "lastModified": fields["fileLastmodify"],
        "storeType": _int(fields["storeType"], 0), "nameType": _int(fields["nameType"], 0),
        "sourceName": str(seed.get("sourceName") or "src-" + real_id),
        "chunkSize": None, "ranges": [], "chunksHeld": [], "complete": False,
        "dataPath": data_path, "duplicateChunks": 0, "sha256": None,
    }
    if rec["fileSize"] == 0:
        rec["complete"] = True
    _apply_seed(rec, seed)
    _note_digest(rec)
    store["files"][real_id] = rec
    store["byFileId"][file_id] = real_id
    return rec


ADD_FILE_FIELDS = ("batchId", "userId", "storeType", "fileId", "fileName", "resourceName", "filePath",
                   "fileSize", "fileLastmodify", "nameType", "f")


def add_file(request, state):
    parts, fields, refused = _form(request, state)
    if refused:
        return refused
    missing = [k for k in ADD_FILE_FIELDS if k not in fields]
    if missing:
        return _answer(1, "missing parts: " + ",".join(missing), 400)
    if _int(fields["fileSize"], -1) < 0:
        return _answer(1, "bad fileSize")
    f = hashlib.md5((fields["filePath"] + fields["fileName"] + fields["fileSize"]
                     + fields["fileLastmodify"]).encode("utf-8")).hexdigest()
    if fields["f"] != f:
        return _answer(1, "f does not match the file")
    with state.lock:
        store = _store(state)
        rec = store["files"].get(store["byFileId"].get(fields["fileId"]))
        if rec is not None and rec["f"] != f:
            rec = None            # the file changed: it starts over
        if rec is None:
            rec = _new_record(state, store, fields, f)
            status = "2" if rec["ranges"] else "0"
        else:
            status = "2" if (rec["ranges"] or rec["complete"]) else "1"
        result = {"realId": rec["realId"], "sourceName": rec["sourceName"], "status": status}
        if (state.data.get("pluploadOptions") or {}).get("statusAsNumber"):
            result["status"] = int(status)
    return {"code": 0, "msg": "success", "result": result}


def _record_for(state, real_id):
    with state.lock:
        return _store(state)["files"].get(real_id)


def get_chunk_record(request, state):
    denied = _check_token(request, state)
    if denied:
        return denied
    with state.lock:
        rec = _record_for(state, request.query.get("fileId", ""))
        if rec is None:
            return _answer(404, "no such file", 404)
        if rec["complete"]:
            return _answer(0, "finished")
        return _answer(0, ",".join(str(c) for c in rec["chunksHeld"]))


def check_exists(request, state):
    denied = _check_token(request, state)
    if denied:
        return denied
    q = request.query
    with state.lock:
        rec = _record_for(state, q.get("fileId", ""))
        if rec is None:
            return _answer(404, "no such file", 404)
        if q.get("filePath") != rec["filePath"] or q.get("fileName") != rec["fileName"]:
            return _answer(1, "filePath or fileName does not match the file")
        chunk_size = _int(q.get("chunkSize"), 0)
        if chunk_size <= 0:
            return _answer(1, "bad chunkSize")
        if rec["chunkSize"] is None:
            rec["chunkSize"] = chunk_size
        return _answer(0, str(_offset(rec)))


def upload2(request, state):
    parts, fields, refused = _form(request, state)
    if refused:
        return refused
    files = [data for name, filename, data in parts if name == "file" and filename is not None]
    if len(files) != 1:
        return _answer(1, "one file part expected", 400)
    data = files[0]
    with state.lock:
        rec = _record_for(state, fields.get("fileId", ""))
        if rec is None:
            return _answer(404, "no such file", 404)
        chunk_size = _int(fields.get("chunkSize"), 0)
        chunk = _int(fields.get("chunk"), -1)
        chunks = _int(fields.get("chunks"), -1)
        if _int(fields.get("fileSize")) != rec["fileSize"]:
            return _answer(1, "fileSize does not match the file")
        if chunk_size <= 0 or (rec["chunkSize"] is not None and chunk_size != rec["chunkSize"]):
            return _answer(1, "chunkSize does not match the file")
        if chunks != -(-rec["fileSize"] // chunk_size) or not 0 <= chunk < chunks:
            return _answer(1, "chunk %s of %s is out of the file" % (chunk, chunks))
        if fields.get("fileName") != _real_name(rec["fileName"], rec["sourceName"]):
            return _answer(1, "fileName does not match the file")
        rec["chunkSize"] = chunk_size
        if len(data) != _expected_chunk_length(rec, chunk):
            return _answer(1, "chunk %d has %d bytes" % (chunk, len(data)))
        if chunk in rec["chunksHeld"]:
            rec["duplicateChunks"] += 1
        _write(rec, chunk * chunk_size, data)
        _add_range(rec, chunk * chunk_size, chunk * chunk_size + len(data))
        rec["chunksHeld"] = sorted(set(rec["chunksHeld"]) | {chunk})
        _note_digest(rec)
    return _answer(0, "success")


def paced_upload2(request, state):
    """upload2 behind the state's pacing and refusals (keyed by the task id)."""
    parts = parse_multipart(request)
    real_id = _fields(parts).get("fileId", "") if parts is not None else ""
    with state.lock:
        # upload2 names the service's record; the state names the task.
        rec = _record_for(state, real_id)
        task_id = rec["fileId"] if rec is not None else real_id
        refusal = (state.data.get("pluploadRefusals") or {}).get(task_id)
        delay = _int((state.data.get("pluploadPacing") or {}).get(task_id, 0), 0)
    if refusal is not None and _check_token(request, state) is None:
        return _answer(1, str(refusal))
    if delay > 0:
        time.sleep(delay / 1000.0)
    return upload2(request, state)


def complete_file(state, file_id, size):
    """True when the service holds the whole file of that task id and size."""
    with state.lock:
        store = _store(state)
        rec = store["files"].get(store["byFileId"].get(file_id))
        return rec is not None and rec["complete"] and rec["fileSize"] == size


def register(router):
    router.post("/plupload/plupload/addFile", add_file)
    router.get("/plupload/plupload/getChunkRecord", get_chunk_record)
    router.get("/plupload/plupload/checkExists", check_exists)
    router.post("/plupload/plupload/upload2", paced_upload2)
