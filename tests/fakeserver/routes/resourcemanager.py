"""The resource service ("/resourcemanagerservice/api/resource..."): the
resource check and detail request, and the registration of uploaded
resources (POST; PUT registers again or, without files, renames).

State members read and written:

- "resources": list of resource objects (the fixture's, and those registered
  here); "resource/get" answers {"success": true, "resourcesList": [...]}
  with the asked ids that are in it, and success false when none is.
- "registrations": list of {"id", "method", "fileIds"}, one per accepted
  registration, in order.
- "shareMountRoot": a local directory that stands for the share root of
  copies into the storage share; read to check files registered from a share.

A registration is accepted only when every file entry is a complete file of
its "fileSize": a file the upload service holds whole for that "fileId"
(routes/plupload.py), or a file of that size in the share: below
"shareMountRoot", the entry's "uncPath" without its host, then its "fileName".
A POST of an id that is registered already is refused. Answers:
{"results": [{"success": bool, "id": ..., "description": {"zh": ..., "en": ...}}]}.
"""

import os

from fakecore import json_response
from routes import plupload


def _resources(state):
    resources = state.data.get("resources")
    if not isinstance(resources, list):
        resources = []
        state.data["resources"] = resources
    return resources


def _find(state, resource_id):
    for resource in _resources(state):
        if isinstance(resource, dict) and resource.get("id") == resource_id:
            return resource
    return None


def resource_get(request, state):
    body = request.json()
    ids = body.get("idList") if isinstance(body, dict) else None
    if not isinstance(ids, list):
        return json_response({"success": False, "message": "idList missing"}, 400)
    with state.lock:
        found = [dict(r) for r in (_find(state, i) for i in ids if isinstance(i, str)) if r is not None]
    return {"success": bool(found), "resourcesList": found}


def _share_file(state, entry):
    root = state.data.get("shareMountRoot")
    if not root:
        return None
    unc = str(entry.get("uncPath", "")).replace("/", "\\")
    if not unc.endswith("\\"):
        unc += "\\"
    unc = unc.replace("\\\\", "").replace("\\", "/")
    parts = [p for p in unc[unc.find("/"):].split("/") if p]
    if not parts or ".." in parts or "/" in str(entry.get("fileName", "")):
        return None
    return os.path.join(root, *parts, str(entry.get("fileName", "")))


def _file_complete(state, entry):
    size = entry.get("fileSize")
    if not isinstance(size, (int, float)) or isinstance(size, bool) or size < 0:
        return False
    if plupload.complete_file(state, str(entry.get("fileId", "")), int(size)):
        return True
    path = _share_file(state, entry)
    return path is not None and os.path.isfile(path) and os.path.getsize(path) == int(size)


def _result(resource_id, success, zh="", en=""):
    result = {"success": success, "id": resource_id}
    if not success:
        result["description"] = {"zh": zh, "en": en}
    return result


def _register(state, resource, method):
    resource_id = resource.get("id")
    files = resource.get("files")
    if not isinstance(resource_id, str) or not resource_id:
        return _result(resource_id, False, "资源id为空", "resource id missing")
    if not isinstance(files, list) or not files:
        return _result(resource_id, False, "没有文件", "no files")
    for entry in files:
        if not isinstance(entry, dict) or not _file_complete(state, entry):
            name = entry.get("fileName") if isinstance(entry, dict) else None
            return _result(resource_id, False, "文件不完整", "file %s is not complete" % name)
    with state.lock:
        existing = _find(state, resource_id)
        if existing is not None and method == "POST":
            return _result(resource_id, False, "资源已存在", "resource exists")
        stored = {
            "id": resource_id, "rootId": resource_id, "resourceId": resource_id,
            "name": resource.get("name", ""), "folderId": resource.get("folderId", ""),
            "type": resource.get("resourceType", 0), "source": resource.get("source", ""),
            "ccid": resource.get("ccid", ""), "files": files,
        }
        if existing is not None:
            _resources(state).remove(existing)
        _resources(state).append(stored)
        state.data.setdefault("registrations", []).append(
            {"id": resource_id, "method": method, "fileIds": [str(e.get("fileId", "")) for e in files]})
    return _result(resource_id, True)


def _rename(state, resource):
    with state.lock:
        existing = _find(state, resource.get("id"))
        if existing is None:
            return _result(resource.get("id"), False, "资源不存在", "no such resource")
        existing["name"] = resource.get("name", existing.get("name", ""))
    return _result(resource.get("id"), True)


def _resource_list(request):
    body = request.json()
    resources = body.get("resourceList") if isinstance(body, dict) else None
    if not isinstance(resources, list) or not all(isinstance(r, dict) for r in resources):
        return None
    return resources


def resource_register(request, state):
    resources = _resource_list(request)
    if resources is None:
        return json_response({"results": [], "message": "resourceList missing"}, 400)
    return {"results": [_register(state, r, "POST") for r in resources]}


def resource_update(request, state):
    resources = _resource_list(request)
    if resources is None:
        return json_response({"results": [], "message": "resourceList missing"}, 400)
    return {"results": [_register(state, r, "PUT") if "files" in r else _rename(state, r) for r in resources]}


def register(router):
    router.post("/resourcemanagerservice/api/resource/get", resource_get)
    router.post("/resourcemanagerservice/api/resource", resource_register)
    router.put("/resourcemanagerservice/api/resource", resource_update)
