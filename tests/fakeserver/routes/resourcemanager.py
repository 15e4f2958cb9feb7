"""Resource manager service ("/resourcemanagerservice/api/..."): the search,
folders, shares, favourites and resource operations.

State read and written (see librarystate.py and library-fixture.json):

- "folders", "resources": the search evaluates its bodies over both (folders
  as items of type 7); create and rename change "folders"; rename, copy, move
  and delete change "resources" (delete also folders);
- "shares": the share look-ups; "groups";
- "favoriteFolders", "resourceLinks": the user's folder list, adding and
  removing links;
- "censorRules" (read), "censorSubmissions" (appended);
- "operationDenied": {operation: [ids]} that the permission check refuses;
- "shareLinks" (appended by the share-link route).

The player's resource load (fixtures of the player suites):
- "operateRights": {tenantId: {userId: {resourceId: [operation, ...]}}}; when
  present it decides the edit-right answer alone: canOperate is true when the
  operation is listed for the resource ("operationDenied" decides otherwise);
- "resourceDetails": {tenantId: {resourceId: resource object}}; the detail
  request answers {"resourcesList": [...]} with the asked ids that the tenant
  has, in the order asked;
- "intelCatalog": {resourceId: {"voiceInfo": [...], "faceInfo": [...],
  "ocrInfo": [...]}}; the metadata request answers the kinds named in its
  "loadType", and with a "type" list keeps only the on-screen-text details of
  those types (items left without details are dropped), as the server does;
- "userFolders": {tenantId: {userId: [folder, ...]}}; when present it answers
  the user's folder list instead of the favourites tree;
- "containers": {tenantId: {parentId: [child, ...]}}; when present it answers
  the container request instead of the library folders (children without
  their own "children" unless "recursively"; an unknown parent gives an empty
  "containerList").
Without "resourceDetails" (the demo), the detail request answers from the
library's "resources".

The player's metadata changes (they change the state, so a reload shows them):
- "intelcatalogdata/updateIntelMetadataBatch" (PUT) applies corrected faces,
  speech items and on-screen-text details to "intelCatalog";
  "intelcatalogdata/remove" removes faces, one appearance of a face (its
  "index" is the appearance's start frame; a face left without appearances
  goes too), speech items and on-screen-text details (an item left without
  details goes too). Each is all or nothing: it answers {"success": false,
  "message": ...} and changes nothing when its "operatorId" may not edit the
  resource (the rights of the edit-right answer, in the body's "tenantId" or,
  without one, in any tenant) or an entry names nothing that exists; else an
  object whose "success" is true.
- "metadata/value" sets the attributes of each "dynamicData" in the
  resource's "metadata" ("resourceDetails" of every tenant, or the library's
  "resources"); it answers {"results": [{"id", "success"}]}, false for a
  resource it does not know. Its body names no user, so no right is checked.

The resource check and detail request ("resource/get") answers
{"success": bool, "resourcesList": [...]} with the asked ids, in the order
asked: from the tenant's "resourceDetails" where the fixture has the id (the
player's fixtures take precedence), else from "resources" (the library's and
those registered here); success is false when none is found.

The registration of uploaded resources (POST of ".../api/resource"; a PUT
entry with "files" registers again, one without renames as above):
- "registrations": list of {"id", "method", "fileIds", "resource"}, one per
  accepted registration, in order, "resource" being the entry of
  "resourceList" as received (name, folder, relative folder, tags, metadata
  and file entries with their channels); the resource itself goes into
  "resources", in the entry's "folderId" or, with a "relativeFolder" ("a\\b",
  a file's folder below an imported folder), in the folder of that path below
  it: each level found by its name in "folders" or added there, as the upload
  service keeps an imported folder's layout;
- "shareMountRoot": a local directory that stands for the share root of
  copies into the storage share; read to check files registered from a share.
A registration is accepted only when every file entry is a complete file of
its "fileSize": a file the upload service holds whole for that "fileId"
(routes/plupload.py), or a file of that size in the share: below
"shareMountRoot", the entry's "uncPath" without its host, then its "fileName".
A POST of an id that is registered already is refused.

Bodies are checked as the server would: a body that is not a JSON object, an
unknown search field or operator, or a missing member answers 400.
"""

import copy
import os

import librarystate as lib
from fakecore import error_response, json_response
from routes import plupload

API = "/resourcemanagerservice/api"


def _result(success, zh="成功", **extra):
    entry = {"success": success, "description": {"zh": zh, "en": "ok" if success else "failed"}}
    entry.update(extra)
    return entry


def _body(request):
    body = request.json()
    if not isinstance(body, dict):
        return None, error_response(400, "body is not a JSON object")
    return body, None


# --- search ---------------------------------------------------------------------

def search(request, state):
    body = request.json()
    with state.lock:
        try:
            return lib.run_search(state.data, body)
        except lib.BadRequest as e:
            return json_response({"commonResponse": {"success": False, "message": str(e)}}, 400)


# --- folders ----------------------------------------------------------------------

def _get(state, name):
    with state.lock:
        value = state.data.get(name)
        return copy.deepcopy(value) if value is not None else None


def _fixed_containers(body, containers):
    parents = containers.get(str(body.get("tenantId", "")), {})
    parent = str(body.get("parentId", ""))
    if parent not in parents:
        return {"containerList": []}
    children = parents[parent]
    if body.get("recursively") is not True:
        children = [{k: v for k, v in child.items() if k != "children"} for child in children]
    return {"containerList": [{"id": parent, "children": children}]}


def container_get(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    containers = _get(state, "containers")
    if containers is not None:
        return _fixed_containers(body, containers)
    parent = body.get("parentId")
    if parent is None:
        return error_response(400, "parentId missing")
    with state.lock:
        kids = [lib.folder_node(state.data, f, bool(body.get("recursively")))
                for f in lib.child_folders(state.data, parent)]
    return {"containerList": [{"id": parent, "children": kids}]}


def _container_entry(request, *members):
    """(body, containerList[0], None), or a 400 answer as the third when the
    entry lacks one of members."""
    body, refused = _body(request)
    if refused:
        return None, None, refused
    items = body.get("containerList")
    entry = items[0] if isinstance(items, list) and items and isinstance(items[0], dict) else {}
    if not all(entry.get(m) for m in members):
        return None, None, error_response(400, "containerList[0] with %s expected" % " and ".join(members))
    return body, entry, None


def container_create(request, state):
    body, entry, refused = _container_entry(request, "parentId", "name")
    if refused:
        return refused
    with state.lock:
        parent = entry["parentId"]
        if any(f.get("name") == entry["name"] for f in lib.child_folders(state.data, parent)):
            return {"results": [_result(False, "对象重名", id=entry.get("id"), name=entry["name"])]}
        created = _add_folder(state.data, entry.get("id") or lib.new_id("f"), entry["name"], parent,
                              body.get("userId", ""))
    return {"results": [_result(True, id=created["id"], name=created["name"])]}


def _add_folder(data, fid, name, parent_id, owner):
    parent = lib.folder_by_id(data, parent_id)
    if parent is not None:
        domain_id, domain_type, group_id = parent["domainId"], parent["domainType"], parent.get("groupId", "")
    elif parent_id == "_GROUP_DOMAIN_":
        domain_id, domain_type, group_id = parent_id, 1, ""
    elif parent_id in lib.SPACE_ROOTS:
        domain_id, domain_type, group_id = parent_id, 4 if parent_id.startswith("LIBRARY") else 0, ""
    else:   # a personal root: the user's id
        domain_id, domain_type, group_id = parent_id, 2, ""
    folder = {"id": fid, "domainId": domain_id, "name": name, "domainType": domain_type,
              "groupType": 1 if domain_type == 1 else 0, "groupId": group_id, "parentId": parent_id,
              "created": "2024-06-01 09:00:00", "userCanOperate": True, "ownerId": owner}
    lib.folders(data).append(folder)
    return folder


def container_rename(request, state):
    _, entry, refused = _container_entry(request, "id", "name")
    if refused:
        return refused
    with state.lock:
        folder = lib.folder_by_id(state.data, entry["id"])
        if folder is None:
            return {"results": [_result(False, "文件夹不存在", id=entry["id"])]}
        if any(f.get("name") == entry["name"] and f is not folder
               for f in lib.child_folders(state.data, folder.get("parentId"))):
            return {"results": [_result(False, "对象重名", id=entry["id"])]}
        folder["name"] = entry["name"]
    return {"results": [_result(True, id=entry["id"], name=entry["name"])]}


def same_name(request, state):
    body, entry, refused = _container_entry(request, "parentId", "name")
    if refused:
        return refused
    with state.lock:
        taken = {f.get("name") for f in lib.child_folders(state.data, entry["parentId"])}
        name, n = entry["name"], 1
        while name in taken:
            name = "%s(%d)" % (entry["name"], n)
            n += 1
        created = _add_folder(state.data, entry.get("id") or lib.new_id("f"), name, entry["parentId"],
                              body.get("userId", ""))
    return {"results": [_result(True, id=created["id"], name=name)]}


def user_folder(request, state):
    user = request.query.get("userId", "")
    fixed = _get(state, "userFolders")
    if fixed is not None:
        return {"userFolderList": fixed.get(request.query.get("tenantId", ""), {}).get(user, [])}
    with state.lock:
        return {"userFolderList": lib.favorite_tree(state.data, user, user + "_MY_FAVORITE")}


# --- shares -------------------------------------------------------------------------

def all_share_by_user(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    user = body.get("userId", "")
    with state.lock:
        shares = lib.shares(state.data)
        if body.get("shareType") == 1:
            return {"myShareResourceId": lib.ids_text(s["resourceId"] for s in shares if s.get("ownerId") == user)}
        to_me = [s for s in shares if user in s.get("toUsers", [])]
        return {"share2MeResourceId": lib.ids_text(s["resourceId"] for s in to_me if not s.get("isFolder")),
                "share2MeFolderId": lib.ids_text(s["resourceId"] for s in to_me if s.get("isFolder"))}


def group_share_folder(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    group = body.get("groupId", "")
    with state.lock:
        shares = lib.shares(state.data)
        if body.get("shareType") == 1:
            ids = [s["resourceId"] for s in shares if s.get("ownerGroupId") == group]
            return {"groupShareResourceId": lib.ids_text(ids)}
        ids = [s["resourceId"] for s in shares if group in s.get("toGroups", [])]
        return {"share2GroupResourceId": lib.ids_text(ids)}


def user_share_folder(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    user = body.get("userId", "")
    with state.lock:
        shares = [s for s in lib.shares(state.data) if s.get("isFolder")]

        def nodes(selected):
            found = (lib.folder_by_id(state.data, s["resourceId"]) for s in selected)
            return [lib.folder_node(state.data, f, False) for f in found if f is not None]

        return {"myShare": nodes(s for s in shares if s.get("ownerId") == user),
                "share2Me": nodes(s for s in shares if user in s.get("toUsers", []))}


# --- resource operations ------------------------------------------------------------

def update_resource(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    entries = body.get("resourceList")
    if not isinstance(entries, list):
        return error_response(400, "resourceList expected")
    if not all(isinstance(e, dict) for e in entries):
        return error_response(400, "resourceList entries must be objects")
    results = []
    for entry in entries:
        if "files" in entry:
            results.append(register_uploaded(state, entry, "PUT", str(body.get("userId", ""))))
            continue
        with state.lock:
            res = lib.resource_by_id(state.data, entry.get("id"))
            if res is None:
                results.append(_result(False, "资源不存在", id=entry.get("id")))
                continue
            if "name" in entry:
                res["name"] = entry["name"]
            results.append(_result(True, id=res["id"], name=res["name"]))
    return {"results": results}


def _target_folder(state, body):
    target = body.get("folderId")
    if not target:
        return None
    with state.lock:
        if lib.folder_by_id(state.data, target) is None and target not in lib.SPACE_ROOTS:
            return None
    return target


def _into_folder(request, state, act):
    """Copy and move: act(data, resource id, target folder) gives each
    entry's result."""
    body, refused = _body(request)
    if refused:
        return refused
    target = _target_folder(state, body)
    entries = body.get("resourceList")
    if target is None or not isinstance(entries, list):
        return {"results": [_result(False, "目标文件夹不存在")]}
    with state.lock:
        return {"results": [act(state.data, e.get("id") if isinstance(e, dict) else e, target) for e in entries]}


def _copy_one(data, rid, target):
    res = lib.resource_by_id(data, rid)
    if res is None:
        return _result(False, "资源不存在", id=rid)
    clone = copy.deepcopy(res)
    clone["id"] = clone["resourceId"] = clone["rootId"] = lib.new_id("r")
    lib.place_in_folder(data, clone, target)
    data["resources"].append(clone)
    return _result(True, id=clone["id"])


def _move_one(data, rid, target):
    res = lib.resource_by_id(data, rid)
    folder = lib.folder_by_id(data, rid)
    if res is not None:
        lib.place_in_folder(data, res, target)
    elif folder is not None and rid != target:
        folder["parentId"] = target
    else:
        return _result(False, "资源不存在", id=rid)
    return _result(True, id=rid)


def copy_resources(request, state):
    return _into_folder(request, state, _copy_one)


def move_resources(request, state):
    return _into_folder(request, state, _move_one)


def delete_resources(request, state):
    ids = [v for k, v in request.query_items if k == "id"]
    if not ids or not request.query.get("userId"):
        return error_response(400, "id and userId expected")
    results = []
    with state.lock:
        for rid in ids:
            res = lib.resource_by_id(state.data, rid)
            folder = lib.folder_by_id(state.data, rid)
            if res is not None:
                state.data["resources"].remove(res)
            elif folder is not None:
                lib.folders(state.data).remove(folder)
            else:
                results.append(_result(False, "资源不存在", id=rid))
                continue
            results.append(_result(True, id=rid))
    return {"results": results}


def censor_rules(request, state):
    with state.lock:
        return {"success": True, "rules": copy.deepcopy(state.data.get("censorRules", []))}


def submit_censor(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    if not body.get("resourceId") or not body.get("ruleCode"):
        return {"success": False, "message": "resourceId and ruleCode expected"}
    with state.lock:
        state.data.setdefault("censorSubmissions", []).append(body)
    return {"success": True}


def add_links(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    folder, entries = body.get("folderId"), body.get("resourceLinkList")
    if not folder or not isinstance(entries, list):
        return error_response(400, "folderId and resourceLinkList expected")
    results = []
    with state.lock:
        links = state.data.setdefault("resourceLinks", [])
        for entry in entries:
            rid = entry.get("resourceId") if isinstance(entry, dict) else None
            if any(l.get("folderId") == folder and l.get("resourceId") == rid for l in links):
                results.append(_result(False, "已收藏", resourceId=rid))
                continue
            links.append({"id": lib.new_id("link"), "folderId": folder, "resourceId": rid,
                          "type": body.get("type", 1), "ownerId": body.get("userId", ""),
                          "isFolder": lib.folder_by_id(state.data, rid) is not None,
                          "created": "2024-06-01 10:00:00"})
            results.append(_result(True, resourceId=rid))
    return {"results": results}


def delete_links(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    ids = body.get("resourceIds", body.get("id"))
    if not isinstance(ids, list):
        return error_response(400, "resourceIds or id expected")
    with state.lock:
        links = state.data.setdefault("resourceLinks", [])
        user = body.get("userId", "")
        keep = [l for l in links
                if not ((l.get("resourceId") in ids or l.get("id") in ids) and l.get("ownerId") in ("", user))]
        removed = len(links) - len(keep)
        state.data["resourceLinks"] = keep
    return {"results": [_result(removed > 0, "成功" if removed else "未找到收藏")]}


def share_link(request, state):
    body = request.json() or {}
    tenant, user, rid = request.params["tenant"], request.params["user"], request.params["resource"]
    with state.lock:
        if lib.resource_by_id(state.data, rid) is None:
            return {"success": False, "message": "资源不存在"}
        token = lib.new_id("share")
        state.data.setdefault("shareLinks", []).append(
            {"token": token, "tenantId": tenant, "userId": user, "resourceId": rid, "request": body})
    return {"success": True, "shareUrl": "%s/share/%s" % (body.get("requestUrl", ""), token)}


def _may(data, tenant, user, operation, rid):
    """Whether user may do operation on rid: by "operateRights" when present
    (in the given tenant, or in any when tenant is None), else unless
    "operationDenied" lists rid for the operation."""
    rights = data.get("operateRights")
    if rights is not None:
        tenants = [rights.get(tenant, {})] if tenant is not None else list(rights.values())
        return any(operation in t.get(user, {}).get(str(rid), []) for t in tenants)
    return rid not in set((data.get("operationDenied") or {}).get(operation, []))


def user_can_operate(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    ids = body.get("resourceIds")
    if not isinstance(ids, list) or not body.get("operation"):
        return error_response(400, "operation and resourceIds expected")
    tenant, user = str(body.get("tenantId", "")), str(body.get("userId", ""))
    with state.lock:
        results = [{"id": rid, "canOperate": _may(state.data, tenant, user, body["operation"], rid), "success": True}
                   for rid in ids]
    return {"results": results}


# --- the player's resource load ---------------------------------------------------

def resource_get(request, state):
    """The player's detail request and the upload worker's check share it."""
    body, refused = _body(request)
    if refused:
        return refused
    ids = body.get("idList") if isinstance(body.get("idList"), list) else []
    details = (_get(state, "resourceDetails") or {}).get(str(body.get("tenantId", "")), {})
    found = []
    with state.lock:
        for rid in ids:
            if not isinstance(rid, str):
                continue
            if rid in details:
                found.append(details[rid])
                continue
            res = lib.resource_by_id(state.data, rid)
            if res is not None:
                found.append(copy.deepcopy(res))
    return {"success": bool(found), "resourcesList": found}


def _filter_ocr(items, types):
    kept = []
    for item in items:
        details = [d for d in item.get("ocrDetails", []) if d.get("type") in types]
        if details:
            item = dict(item)
            item["ocrDetails"] = details
            kept.append(item)
    return kept


def intel_catalog_data(request, state):
    catalog = (_get(state, "intelCatalog") or {}).get(request.params["resourceId"], {})
    kinds = [k for k in request.query.get("loadType", "").split(",") if k]
    reply = {kind: catalog.get(kind, []) for kind in kinds}
    if "ocrInfo" in reply and request.query.get("type"):
        reply["ocrInfo"] = _filter_ocr(reply["ocrInfo"], request.query["type"].split(","))
    reply["resourceId"] = request.params["resourceId"]
    return reply


# --- the player's metadata changes ---------------------------------------------------

class _Missing(Exception):
    """An entry of a change names nothing that exists."""


def _by_id(items, item_id):
    for item in items:
        if item.get("id") == item_id:
            return item
    raise _Missing("%s 不存在" % item_id)


def _correct_faces(catalog, entries):
    for entry in entries:
        _by_id(catalog.setdefault("faceInfo", []), entry.get("id")).update(entry)


def _correct_voices(catalog, entries):
    for entry in entries:
        item = _by_id(catalog.setdefault("voiceInfo", []), entry.get("id"))
        for member, change in (("inPoint", "inPointChange"), ("outPoint", "outPointChange"),
                               ("content", "contentChange")):
            if change in entry:
                item[member] = entry[change]


def _correct_ocr(catalog, entries):
    for entry in entries:
        item = _by_id(catalog.setdefault("ocrInfo", []), entry.get("id"))
        details = [d for d in item.get("ocrDetails", []) if d.get("index") == entry.get("index")]
        if not details:
            raise _Missing("%s/%s 不存在" % (entry.get("id"), entry.get("index")))
        for detail in details:
            detail["content"] = entry.get("contentChange", detail.get("content"))


def _remove_faces(catalog, entries):
    faces = catalog.setdefault("faceInfo", [])
    for entry in entries:
        face = _by_id(faces, entry.get("id"))
        if "index" in entry:
            kept = [d for d in face.get("faceDetails", []) if d.get("startFrame") != entry["index"]]
            if len(kept) == len(face.get("faceDetails", [])):
                raise _Missing("%s@%s 不存在" % (entry.get("id"), entry["index"]))
            face["faceDetails"] = kept
            if kept:
                continue
        faces.remove(face)


def _remove_voices(catalog, entries):
    voices = catalog.setdefault("voiceInfo", [])
    for entry in entries:
        voices.remove(_by_id(voices, entry.get("id")))


def _remove_ocr(catalog, entries):
    items = catalog.setdefault("ocrInfo", [])
    for entry in entries:
        item = _by_id(items, entry.get("id"))
        details = item.get("ocrDetails", [])
        kept = [d for d in details if d.get("index") != entry.get("index")]
        if len(kept) == len(details):
            raise _Missing("%s/%s 不存在" % (entry.get("id"), entry.get("index")))
        item["ocrDetails"] = kept
        if not kept:
            items.remove(item)


_CORRECTIONS = {"ResourceInfoFace": _correct_faces, "ResourceInfoVoice": _correct_voices,
                "ResourceInfoOcr": _correct_ocr}
_REMOVALS = {"ResourceInfoFace": _remove_faces, "ResourceInfoVoice": _remove_voices,
             "ResourceInfoOcr": _remove_ocr}


def _change_catalog(request, state, actions):
    body, refused = _body(request)
    if refused:
        return refused
    groups, rid = body.get("datalist"), body.get("resourceId")
    if (not isinstance(groups, list) or not isinstance(rid, str) or not rid
            or not all(isinstance(g, dict) and g.get("type") in actions and isinstance(g.get("datalist"), list)
                       and all(isinstance(e, dict) for e in g["datalist"]) for g in groups)):
        return error_response(400, "resourceId and datalist of typed entry lists expected")
    tenant = body.get("tenantId")
    with state.lock:
        if not _may(state.data, None if tenant is None else str(tenant), str(body.get("operatorId", "")), "edit", rid):
            return {"success": False, "message": "no edit right on %s" % rid}
        catalogs = state.data.setdefault("intelCatalog", {})
        if rid not in catalogs:
            return {"success": False, "message": "%s 不存在" % rid}
        changed = copy.deepcopy(catalogs[rid])
        try:
            for group in groups:
                actions[group["type"]](changed, group["datalist"])
        except _Missing as e:
            return {"success": False, "message": str(e)}
        catalogs[rid] = changed
    return _result(True)


def update_intel_metadata(request, state):
    return _change_catalog(request, state, _CORRECTIONS)


def remove_intel_metadata(request, state):
    return _change_catalog(request, state, _REMOVALS)


def _set_attributes(resource, values):
    metadata = resource.setdefault("metadata", [])
    for attribute, value in values.items():
        entry = next((m for m in metadata if m.get("attributeId") == attribute), None)
        if entry is None:
            metadata.append({"attributeId": attribute, "value": value})
        else:
            entry["value"] = value


def metadata_value(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    entries = body.get("resourceDynamicDataList")
    if (not isinstance(entries, list)
            or not all(isinstance(e, dict) and isinstance(e.get("resourceIdList"), list)
                       and isinstance(e.get("dynamicData"), dict) for e in entries)):
        return error_response(400, "resourceDynamicDataList of resourceIdList and dynamicData expected")
    results = []
    with state.lock:
        details = state.data.get("resourceDetails")
        for entry in entries:
            for rid in entry["resourceIdList"]:
                if details is None:
                    found = [r for r in [lib.resource_by_id(state.data, rid)] if r is not None]
                else:
                    found = [t[rid] for t in details.values() if rid in t]
                for resource in found:
                    _set_attributes(resource, entry["dynamicData"])
                results.append({"id": rid, "success": bool(found)})
    return {"results": results}
# --- registration of uploaded resources ----------------------------------------------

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


def _folder_below(data, parent_id, relative, owner):
    """The folder that relative ("a\\b", as a folder import names a file's
    folder below the import root) stands for below parent_id: each level taken
    by its name, or made when missing, as the upload service keeps an imported
    folder's layout."""
    for name in [p for p in str(relative).replace("/", "\\").split("\\") if p]:
        same = [f for f in lib.child_folders(data, parent_id) if f.get("name") == name]
        parent_id = same[0]["id"] if same else _add_folder(data, lib.new_id("f"), name, parent_id, owner)["id"]
    return parent_id


def register_uploaded(state, resource, method, owner=""):
    """One entry of a registration: accepted only when every file arrived whole."""
    resource_id = resource.get("id")
    files = resource.get("files")
    if not isinstance(resource_id, str) or not resource_id:
        return _result(False, "资源id为空", id=resource_id)
    if not isinstance(files, list) or not files:
        return _result(False, "没有文件", id=resource_id)
    for entry in files:
        if not isinstance(entry, dict) or not _file_complete(state, entry):
            return _result(False, "文件不完整", id=resource_id,
                           fileName=entry.get("fileName") if isinstance(entry, dict) else None)
    with state.lock:
        existing = lib.resource_by_id(state.data, resource_id)
        if existing is not None and method == "POST":
            return _result(False, "资源已存在", id=resource_id)
        folder_id = resource.get("folderId", "")
        if resource.get("relativeFolder"):
            folder_id = _folder_below(state.data, folder_id, resource["relativeFolder"], owner)
        stored = {
            "id": resource_id, "rootId": resource_id, "resourceId": resource_id,
            "name": resource.get("name", ""), "folderId": folder_id,
            "type": resource.get("resourceType", 0), "source": resource.get("source", ""),
            "ccid": resource.get("ccid", ""), "files": files,
        }
        resources = state.data.setdefault("resources", [])
        if existing is not None:
            resources.remove(existing)
        resources.append(stored)
        state.data.setdefault("registrations", []).append(
            {"id": resource_id, "method": method, "fileIds": [str(e.get("fileId", "")) for e in files],
             "resource": copy.deepcopy(resource)})
    return _result(True, id=resource_id)


def register_resources(request, state):
    body, refused = _body(request)
    if refused:
        return refused
    entries = body.get("resourceList")
    if not isinstance(entries, list) or not all(isinstance(e, dict) for e in entries):
        return error_response(400, "resourceList expected")
    return {"results": [register_uploaded(state, e, "POST", str(body.get("userId", ""))) for e in entries]}


def register(router):
    router.post(API + "/search", search)
    router.post(API + "/resource/container/get", container_get)
    router.post(API + "/resource/container", container_create)
    router.put(API + "/resource/container", container_rename)
    router.post(API + "/resource/container/addSameResourceToNewName", same_name)
    router.get(API + "/user/folder", user_folder)
    router.post(API + "/resource/getAllShareByUser", all_share_by_user)
    router.post(API + "/resource/getGroupShareFolder", group_share_folder)
    router.post(API + "/resource/getUserShareFolder", user_share_folder)
    router.put(API + "/resource", update_resource)
    router.delete(API + "/resource", delete_resources)
    router.post(API + "/resource/copy", copy_resources)
    router.post(API + "/resource/move", move_resources)
    router.get(API + "/resource/censor", censor_rules)
    router.post(API + "/resource/censor", submit_censor)
    router.post(API + "/user/folder/resourceLink", add_links)
    router.post(API + "/user/folder/resourceLink/deleteResourceLinkByPost", delete_links)
    router.post(API + "/resource/shareFile/addShareFile/<tenant>/<user>/<resource>", share_link)
    router.post(API + "/resource/userCanOpearte", user_can_operate)
    router.post(API + "/resource/get", resource_get)
    router.get(API + "/resource/intelcatalogdata/<resourceId>/<userId>", intel_catalog_data)
    router.put(API + "/resource/intelcatalogdata/updateIntelMetadataBatch", update_intel_metadata)
    router.post(API + "/resource/intelcatalogdata/remove", remove_intel_metadata)
    router.post(API + "/metadata/value", metadata_value)
    router.post(API + "/resource", register_resources)
