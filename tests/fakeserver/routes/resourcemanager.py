"""Resource manager service: /resourcemanagerservice/api/...

State members read here (all optional; missing ones answer empty):

Player resource load:
- "operateRights": {tenantId: {userId: {resourceId: [operation, ...]}}}; the
  edit-right request answers {"results": [{"resourceId", "operation",
  "canOperate"}]}, one per asked resource, canOperate true when the operation
  is listed for it.
- "resourceDetails": {tenantId: {resourceId: resource object}}; the detail
  request answers {"resourcesList": [...]} with the asked ids that the tenant
  has, in the order asked.
- "intelCatalog": {resourceId: {"voiceInfo": [...], "faceInfo": [...],
  "ocrInfo": [...]}}; the metadata request answers the kinds named in its
  "loadType", and with a "type" list keeps only the on-screen-text details of
  those types (items left without details are dropped), as the server does.
- "userFolders": {tenantId: {userId: [folder, ...]}}; answered as
  {"userFolderList": [...]}.
- "containers": {tenantId: {parentId: [child, ...]}}; the container request
  answers {"containerList": [{"id": parentId, "children": [...]}]} for a known
  parent (children without their own "children" unless "recursively"), and
  an empty "containerList" otherwise.
"""

import copy

from fakecore import error_response


def _get(state, name):
    with state.lock:
        return copy.deepcopy(state.data.get(name) or {})


def _body(request):
    body = request.json()
    return body if isinstance(body, dict) else None


# --- player resource load -------------------------------------------------------

def user_can_operate(request, state):
    body = _body(request)
    if body is None:
        return error_response(400, "body is not a JSON object")
    rights = _get(state, "operateRights").get(str(body.get("tenantId", "")), {})
    rights = rights.get(str(body.get("userId", "")), {})
    operation = body.get("operation", "")
    ids = body.get("resourceIds") if isinstance(body.get("resourceIds"), list) else []
    return {"results": [{"resourceId": rid, "operation": operation,
                         "canOperate": operation in rights.get(str(rid), [])} for rid in ids]}


def resource_detail(request, state):
    body = _body(request)
    if body is None:
        return error_response(400, "body is not a JSON object")
    details = _get(state, "resourceDetails").get(str(body.get("tenantId", "")), {})
    ids = body.get("idList") if isinstance(body.get("idList"), list) else []
    return {"resourcesList": [details[rid] for rid in ids if isinstance(rid, str) and rid in details]}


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
    catalog = _get(state, "intelCatalog").get(request.params["resourceId"], {})
    kinds = [k for k in request.query.get("loadType", "").split(",") if k]
    reply = {kind: catalog.get(kind, []) for kind in kinds}
    if "ocrInfo" in reply and request.query.get("type"):
        reply["ocrInfo"] = _filter_ocr(reply["ocrInfo"], request.query["type"].split(","))
    reply["resourceId"] = request.params["resourceId"]
    return reply


def user_folder(request, state):
    folders = _get(state, "userFolders").get(request.query.get("tenantId", ""), {})
    return {"userFolderList": folders.get(request.query.get("userId", ""), [])}


def container_get(request, state):
    body = _body(request)
    if body is None:
        return error_response(400, "body is not a JSON object")
    parents = _get(state, "containers").get(str(body.get("tenantId", "")), {})
    parent = str(body.get("parentId", ""))
    if parent not in parents:
        return {"containerList": []}
    children = parents[parent]
    if body.get("recursively") is not True:
        children = [{k: v for k, v in child.items() if k != "children"} for child in children]
    return {"containerList": [{"id": parent, "children": children}]}


def register(router):
    router.post("/resourcemanagerservice/api/resource/userCanOpearte", user_can_operate)
    router.post("/resourcemanagerservice/api/resource/get", resource_detail)
    router.get("/resourcemanagerservice/api/resource/intelcatalogdata/<resourceId>/<userId>", intel_catalog_data)
    router.get("/resourcemanagerservice/api/user/folder", user_folder)
    router.post("/resourcemanagerservice/api/resource/container/get", container_get)
