"""Storage manager service ("/storagemanagerservice/api/storage/..."): the
space of a public or project folder and the supported file types.

State read: "folderSpace": {"<kind>/<folderId>": storageList array} (kind
"public" or "group"; a folder without an entry answers an empty list);
"fileTypes": the supported extensions, lower case, without the dot.
"""

from fakecore import error_response


def space(request, state):
    kind, folder = request.params["kind"], request.params["folder"]
    if kind not in ("public", "group"):
        return error_response(400, "unknown space kind", kind=kind)
    with state.lock:
        entries = (state.data.get("folderSpace") or {}).get("%s/%s" % (kind, folder), [])
    return {"storageList": entries}


def file_type(request, state):
    extension = request.query.get("extension", "").lstrip(".").lower()
    with state.lock:
        known = extension in (state.data.get("fileTypes") or [])
    return {"fileTypeList": [{"extension": extension}] if known and extension else []}


def register(router):
    router.get("/storagemanagerservice/api/storage/space/<kind>/<folder>", space)
    router.get("/storagemanagerservice/api/storage/space/<kind>/<folder>/<tenant>", space)
    router.get("/storagemanagerservice/api/storage/fileType", file_type)
