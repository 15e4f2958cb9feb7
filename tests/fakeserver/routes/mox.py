"""The mox API ("/mox/api/..."): favourite folders and their resource links,
the whole-tree folder load, the download targets and the storage appointment
of an upload ("appoinment", the server's spelling).

State read: "favoriteFolders", "resourceLinks", "resources", "folders"
(librarystate.py); "downloadTargets": the answer of the target list as it
stands (an array, or anything else a test puts there); "appointment": the
object the appointment answers with (its "ticketList" is the request's).
"/mox/api/app/load" lives in session.py.
"""

import copy

import librarystate as lib
from fakecore import error_response, json_response


def favorite_folders(request, state):
    user, parent = request.query.get("userId", ""), request.query.get("parentId", "")
    with state.lock:
        return {"userFolderList": lib.favorite_tree(state.data, user, parent)}


def resource_links(request, state):
    q = request.query
    try:
        start, limit = int(q.get("start", "0")), int(q.get("limit", "20"))
    except ValueError:
        return error_response(400, "start and limit are numbers")
    types = [t for t in q.get("resourceType", "").split(",") if t]
    with state.lock:
        links = [l for l in state.data.get("resourceLinks", [])
                 if l.get("folderId") == q.get("folderId")
                 and ("type" not in q or str(l.get("type", 1)) == q["type"])
                 and (not types or str(lib.link_type_code(state.data, l)) in types)]
        links.sort(key=lambda l: l.get("created", ""), reverse=True)
        rows = [lib.link_row(state.data, l) for l in links[start:start + max(0, limit)]]
    answer = {"resourceLinkList": rows}
    answer.update(lib.page_numbers(len(links), start, limit))
    return answer


def folder_load(request, state):
    body = request.json()
    inner = body.get("request") if isinstance(body, dict) else None
    if not isinstance(inner, dict) or "parentFolderId" not in inner:
        return error_response(400, "request.parentFolderId expected")
    filters = inner.get("metadataFilter") or []
    parent = inner["parentFolderId"]

    def wanted(folder):
        meta = folder.get("metadata") or {}
        return all(all(meta.get(k) == v for k, v in f.items()) for f in filters if isinstance(f, dict))

    with state.lock:
        kids = [lib.folder_node(state.data, f, bool(inner.get("recursively")))
                for f in lib.child_folders(state.data, parent) if wanted(f)]
    return {"containerList": [{"id": parent, "children": kids}]}


def download_targets(request, state):
    with state.lock:
        return json_response(copy.deepcopy(state.data.get("downloadTargets", [])))


def appointment(request, state):
    body = request.json()
    if not isinstance(body, dict) or not isinstance(body.get("ticketList"), list):
        return error_response(400, "ticketList expected")
    with state.lock:
        answer = copy.deepcopy(state.data.get("appointment") or {"success": True})
    answer["ticketList"] = body["ticketList"]
    return answer


def register(router):
    router.get("/mox/api/user/folder", favorite_folders)
    router.get("/mox/api/user/folder/resourceLink", resource_links)
    router.post("/mox/api/resource/folder/load", folder_load)
    router.get("/mox/api/app/loadLocalDownloadTargetList", download_targets)
    router.post("/mox/api/app/appoinment", appointment)
