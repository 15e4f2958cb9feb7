"""Session and configuration, privilege, organisation and access-control services.

State members read here (all optional; the defaults below apply):

- "systemType": number, answered as the bare text of /resourceconfigservice/api/system/1.
- "environment": {tenantId: {key: value}}; the environment request answers
  {"item": {"items": [{"key", "value"}, ...]}} for the asked ids that the tenant has.
- "application": {"securityMode" (text), "projectId", "casUrl", "oauthUrl",
  "appKey", "appSecret", "appZub" (optional, sent as it stands), "zubTable"
  (six characters, the client's substitution table; default "-+_/$=")}.
  The application load sends appZub = Base64 of "appKey|appSecret" written
  with the table inverted, so that the client's substitutions undo it.
- "uploadToken": text.
- "userSecurity": {userId: security name}.
- "resourceClasses", "operationGroups", "scpInList": arrays.
- "limitedWords": {id: [word items]}.
- "classTagCategories": {ccid: tagCategory array}, in the server's nesting:
  [{categoryKey: {categoryName: [{tagKey: tagName}, ...]}}, ...].
- "domains": {userId: domainByPidList array}; "privileges": {key: itemList}, where
  key is "domainType|groupId" (a project's own privileges; looked up first
  when the request names a group) or "domainType".
- "userPrivileges": {tenantId: {userId: itemList}}: the privilege list of one
  user (query tenantId and userIds), before "privileges" by domain type.
- "organizationTree": {tenantId: item object}; "groups", "authUsers", "roles": arrays
  of objects with "name" (and "id", roles "roleid"); the lists are answered a
  page at a time ("currentPage" from 0, "pageSize").
- "acl": {resourceId: aclContentName text}, written by the access update;
  "aclUpdates": the update bodies, appended.

Signed requests (user list, role list, and the organisation tree when it
carries a signature) are checked as the server does: "signature" must be the
lower-case hex MD5 of appKey + appSecret + the "timestamp" header, with
"appkey" equal to the application key that appZub decodes to; otherwise 401.
"""

import base64
import hashlib
import hmac

from fakecore import error_response, json_response, text_response

DEFAULT_TABLE = "-+_/$="


def _application(state):
    with state.lock:
        return dict(state.data.get("application") or {})


def _table(app):
    table = str(app.get("zubTable", DEFAULT_TABLE))
    return table if len(table) == 6 else DEFAULT_TABLE


def encode_app_zub(key, secret, table=DEFAULT_TABLE):
    text = base64.b64encode(("%s|%s" % (key, secret)).encode("utf-8")).decode("ascii")
    # The client replaces table[0]->table[1], then [2]->[3], then [4]->[5]:
    # undo them in the reverse order.
    for i in (4, 2, 0):
        text = text.replace(table[i + 1], table[i])
    return text


def decode_app_zub(zub, table=DEFAULT_TABLE):
    text = zub
    for i in (0, 2, 4):
        text = text.replace(table[i], table[i + 1])
    cleaned = "".join(c for c in text if c.isalnum() or c in "+/=")
    raw = base64.b64decode(cleaned + "=" * (-len(cleaned) % 4))
    parts = raw.split(b"\0", 1)[0].decode("utf-8").split("|")
    return (parts[0], parts[1]) if len(parts) == 2 else (None, None)


def _app_zub(app):
    if "appZub" in app:
        return str(app["appZub"])
    return encode_app_zub(app.get("appKey", "demo-app-key"), app.get("appSecret", "demo-app-secret"), _table(app))


def check_signature(request, state):
    """None when the signed headers are right, else the 401 answer."""
    app = _application(state)
    key, secret = decode_app_zub(_app_zub(app), _table(app))
    if key is None:
        return error_response(401, "no application key")
    timestamp = request.header("timestamp", "")
    if not timestamp.isdigit() or timestamp.startswith("0"):
        return error_response(401, "missing or malformed timestamp")
    expected = hashlib.md5((key + secret + timestamp).encode("utf-8")).hexdigest()
    if not hmac.compare_digest(request.header("signature", ""), expected):
        return error_response(401, "bad signature")
    if not hmac.compare_digest(request.header("appkey", ""), key):
        return error_response(401, "bad appkey")
    return None


def _get(state, name, default):
    with state.lock:
        value = state.data.get(name)
    return default if value is None else value


# --- session and configuration ------------------------------------------------

def system_type(request, state):
    return text_response(str(_get(state, "systemType", 1)))


def environment(request, state):
    body = request.json() or {}
    tenant = body.get("tenantId", "")
    defaults = {"DefaultTenant": {"IMAGESEARCH": "KNN"}}
    values = (_get(state, "environment", defaults) or {}).get(tenant, {})
    items = [{"key": k, "value": values[k]} for k in body.get("idList", []) if k in values]
    return {"item": {"items": items}}


def app_load(request, state):
    app = _application(state)
    apps = [{"id": "CAS", "url": app.get("casUrl", "https://cas.quelme.example/cas")},
            {"id": "OAUTH", "url": app.get("oauthUrl", "https://oauth.quelme.example/oauth"),
             "appZub": _app_zub(app)}]
    return {"securityMode": str(app.get("securityMode", "0")),
            "applicationList": apps,
            "projectId": app.get("projectId", "demo-project")}


def upload_token(request, state):
    return {"token": _get(state, "uploadToken", "demo-upload-token")}


def user_security(request, state):
    body = request.json() or {}
    names = _get(state, "userSecurity", {})
    items = [{"name": names[u]} for u in body.get("contentList", []) if u in names]
    return {"itemList": items}


def resource_classes(request, state):
    return {"ccList": _get(state, "resourceClasses", []), "tenantId": request.query.get("tenantId", "")}


def operation_groups(request, state):
    return {"operationGroupList": _get(state, "operationGroups", [])}


def scp_in_list(request, state):
    return {"scpInList": _get(state, "scpInList", [])}


def limited_word(request, state):
    word_id = request.query.get("id", "")
    words = _get(state, "limitedWords", {})
    if word_id not in words:
        return {"lwId": word_id, "wordItemList": []}
    return {"lwId": word_id, "wordItemList": words[word_id]}


def class_tag_category(request, state):
    categories = _get(state, "classTagCategories", {})
    return {"tagCategory": categories.get(request.query.get("ccid", ""), [])}


def survival_notice(request, state):
    return text_response("alive")


# --- privileges, organisation and access control --------------------------------

def domain_by_pid(request, state):
    body = request.json() or {}
    domains = _get(state, "domains", {})
    return {"item": {"domainByPidList": domains.get(body.get("userid", ""), [])}}


def user_privilege_list(request, state):
    by_tenant = _get(state, "userPrivileges", {}).get(request.query.get("tenantId", "")) or {}
    user = request.query.get("userIds", "")
    if user in by_tenant:
        return {"itemList": by_tenant[user]}
    return {"itemList": _privileges_by_domain(request, state)}


def _privileges_by_domain(request, state):
    privileges = _get(state, "privileges", {})
    domain = request.query.get("domainType", "")
    group = request.query.get("groupId")
    if group is not None and "%s|%s" % (domain, group) in privileges:
        return privileges["%s|%s" % (domain, group)]
    return privileges.get(domain, [])


def organization_tree(request, state):
    if request.header("signature") is not None:
        refused = check_signature(request, state)
        if refused:
            return refused
    trees = _get(state, "organizationTree", {})
    return {"item": trees.get(request.params["tenant"], {})}


def _int_query(request, name, default):
    try:
        return int(request.query.get(name, default))
    except ValueError:
        return default


def _paged(request, state, member):
    """One page of the matching principals: "currentPage" counts from 0,
    "pageSize" (default 10) principals a page; "totalNumber" (and "total")
    counts every match."""
    name = request.query.get("name", "")
    items = [x for x in _get(state, member, []) if name in str(x.get("name", ""))]
    page, size = _int_query(request, "currentPage", 0), _int_query(request, "pageSize", 10)
    shown = items[page * size:(page + 1) * size] if page >= 0 and size > 0 else []
    return {"item": {"list": shown, "total": len(items), "totalNumber": len(items),
                     "currentPage": request.query.get("currentPage", ""),
                     "pageSize": request.query.get("pageSize", "")}}


def group_list(request, state):
    return _paged(request, state, "groups")


def user_list(request, state):
    return check_signature(request, state) or _paged(request, state, "authUsers")


def role_list(request, state):
    return check_signature(request, state) or _paged(request, state, "roles")


def _principal_names(state):
    """Names by principal id: users, roles ("roleid"), projects and the
    organisation units of every tenant's tree."""
    names = {}
    for member, key in (("authUsers", "id"), ("roles", "roleid"), ("groups", "id")):
        for x in _get(state, member, []):
            names[str(x.get(key, ""))] = str(x.get("name", ""))

    def walk(nodes):
        for n in nodes or []:
            names[str(n.get("id", ""))] = str(n.get("name", ""))
            walk(n.get("children"))
    for tree in _get(state, "organizationTree", {}).values():
        walk(tree.get("children"))
    return names


def update_acl(request, state):
    """Stores each resource's entries in "acl" in the read form
    "id:name,type,group;" (names from the principal lists; the id where none
    is known) and appends the body to "aclUpdates"."""
    body = request.json()
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    entries = body.get("resourceList")
    if not isinstance(entries, list) or not all(isinstance(r, dict) and r.get("id") for r in entries):
        return error_response(400, "resourceList of entries with an id expected")
    names = _principal_names(state)
    with state.lock:
        acl = state.data.get("acl")
        if not isinstance(acl, dict):
            acl = state.data["acl"] = {}
        for r in entries:
            text = ""
            for part in str(r.get("aclContent", "")).split(";"):
                fields = part.split(",")
                if len(fields) == 3:
                    text += "%s:%s,%s,%s;" % (fields[0], names.get(fields[0], fields[0]), fields[1], fields[2])
            acl[r["id"]] = text
        state.data.setdefault("aclUpdates", []).append(body)
    return {"results": [{"id": r.get("id"), "success": True} for r in entries]}


def get_acl(request, state):
    acl = _get(state, "acl", {})
    resource = request.query.get("resourceId", "")
    if resource not in acl:
        return {"success": True}
    return {"aclContentName": acl[resource], "needParent": request.query.get("needParent")}


def register(router):
    router.get("/resourceconfigservice/api/system/1", system_type)
    router.post("/resourceconfigservice/api/environment/value", environment)
    router.post("/mox/api/app/load", app_load)
    router.get("/resourceconfigservice/api/resource/file/getSuperUploadToken", upload_token)
    router.post("/authorizeservice/api/security/getUserSecurity", user_security)
    router.get("/resourcemanagerservice/api/resource/class", resource_classes)
    router.get("/resourcemanagerservice/api/operationGroupManager", operation_groups)
    router.get("/resourcemanagerservice/resource/config/in", scp_in_list)
    router.get("/resourcemanagerservice/api/limitedWord", limited_word)
    router.get("/resourcemanagerservice/api/resource/classTagCategory", class_tag_category)
    router.get("/api/survivalNotice", survival_notice)
    router.post("/authorizeservice/api/loadDomainByPid", domain_by_pid)
    router.get("/authorizeservice/api/userPrivilegeList", user_privilege_list)
    router.get("/authorizeservice/api/organizationTree/<tenant>", organization_tree)
    router.get("/groupservice/api/groupList", group_list)
    router.get("/authorizeservice/api/userList", user_list)
    router.get("/authorizeservice/api/role", role_list)
    router.post("/resourcemanagerservice/api/resource/updateAclContent", update_acl)
    router.get("/resourcemanagerservice/api/resource/getAclContent", get_acl)
