"""The libraries held in the fake server's state, as the route modules of the
resource manager, the mox API and the storage and download services read and
change them. State members (library-fixture.json, written by
make_library_fixture.py, describes them): "folders", "resources", "shares",
"favoriteFolders", "resourceLinks", "groups".

Callers hold state.lock while they use these functions.
"""

import copy
import math
import uuid

SPACE_ROOTS = ("_PUBLIC_DOMAIN_", "_GROUP_DOMAIN_", "LIBRARY_PUBLIC_DOMAIN_")

# The name of a space, by its domain type, as the first part of a path.
SPACE_NAMES = {0: "公共空间", 1: "项目空间", 2: "个人空间", 4: "资源库"}


def item_path(space_id, space_name, chain_ids, chain_names, own_id, own_name):
    """An item's "fullPathId" and "fullPathName", as the server sends them:
    from its space (the domain id, the space's name) down through its folders
    to the item itself. A folder's path thus ends with the folder's own id
    (the key a folder download looks for in its resources' paths), and a
    resource's with its own id and name."""
    ids = [space_id] + list(chain_ids) + [own_id]
    names = [space_name] + list(chain_names) + [own_name]
    return "/".join(ids), "/".join(names)


def own_path_end(item):
    """Makes the last part of an item's path its own id and name (an item
    copied from another, such as a clip of a resource)."""
    for key, own in (("fullPathId", "id"), ("fullPathName", "name")):
        parts = str(item.get(key, "")).split("/")
        parts[-1] = str(item.get(own, ""))
        item[key] = "/".join(parts)


def space_of(folder):
    """The space of a folder object: its domain id and the space's name."""
    return folder.get("domainId", ""), SPACE_NAMES.get(folder.get("domainType", 0), "")


class BadRequest(Exception):
    """A body the server would refuse; answered with 400."""


# --------------------------------------------------------------------------
# Folders
# --------------------------------------------------------------------------

def folders(data):
    return data.setdefault("folders", [])


def folder_by_id(data, fid):
    for f in folders(data):
        if f.get("id") == fid:
            return f
    return None


def child_folders(data, parent_id):
    return [f for f in folders(data) if f.get("parentId") == parent_id]


def folder_node(data, folder, recursive):
    """A folder as the container answers carry it, with hasChildren and, when
    recursive, its children."""
    node = {k: v for k, v in folder.items() if k not in ("ownerId", "metadata")}
    kids = child_folders(data, folder.get("id"))
    node["hasChildren"] = bool(kids)
    if recursive and kids:
        node["children"] = [folder_node(data, k, True) for k in kids]
    return node


def chain_of(data, fid):
    """The folder ids from the top of its space down to fid."""
    chain = []
    seen = set()
    while fid and fid not in seen:
        seen.add(fid)
        f = folder_by_id(data, fid)
        if f is None:
            break
        chain.append(fid)
        fid = f.get("parentId")
    return list(reversed(chain))


def new_id(prefix):
    return "%s-%s" % (prefix, uuid.uuid4().hex[:12])


def place_in_folder(data, item, folder_id):
    """Sets the folder, domain and path members of a resource for folder_id."""
    folder = folder_by_id(data, folder_id)
    item["folderId"] = folder_id
    if folder is not None:
        item["domainId"] = folder.get("domainId", "")
        item["domainType"] = folder.get("domainType", 0)
        chain = chain_of(data, folder_id)
        space_id, space_name = space_of(folder)
        item["fullPathId"], item["fullPathName"] = item_path(
            space_id, space_name, chain, [folder_by_id(data, c).get("name", "") for c in chain],
            item.get("id", ""), item.get("name", ""))


# --------------------------------------------------------------------------
# Searchable items: the resources and the folders
# --------------------------------------------------------------------------

def resource_by_id(data, rid):
    for r in data.get("resources", []):
        if r.get("id") == rid:
            return r
    return None


def folder_item(data, folder):
    chain = chain_of(data, folder.get("id"))
    space_id, space_name = space_of(folder)
    path_ids, path_names = item_path(space_id, space_name, chain[:-1],
                                     [folder_by_id(data, c).get("name", "") for c in chain[:-1]],
                                     folder.get("id", ""), folder.get("name", ""))
    return {
        "id": folder.get("id"), "resourceId": folder.get("id"), "rootId": folder.get("id"),
        "name": folder.get("name", ""), "folderId": folder.get("parentId", ""),
        "domainId": folder.get("domainId", ""), "domainType": folder.get("domainType", 0),
        "fullPathId": path_ids,
        "fullPathName": path_names,
        "type": 7, "created": folder.get("created", ""), "ccType": "", "ccid": "", "status": 1,
        "files": [],
    }


def search_items(data):
    return list(data.get("resources", [])) + [folder_item(data, f) for f in folders(data)]


def path_set(item):
    """What FULLPATH finds an item under: its folders, its domain and itself."""
    parts = set(p for p in str(item.get("fullPathId", "")).split("/") if p)
    parts.add(str(item.get("folderId", "")))
    parts.add(str(item.get("domainId", "")))
    parts.add(str(item.get("id", "")))
    parts.discard("")
    return parts


_FIELDS = {
    "FOLDERID": "folderId", "DOMAINID": "domainId", "ID": "id", "ROOTID": "rootId",
    "TYPE": "type", "type": "type", "CCTYPE": "ccType", "RESOURCETYPE": "resourceType",
    "CCID": "ccid", "INPOINT": "inpoint", "OUTPOINT": "outpoint",
}


def _text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def _number(value, what):
    try:
        return float(value)
    except (TypeError, ValueError):
        raise BadRequest("%s is not a number: %r" % (what, value))


def _operator(cond):
    """The comparison, written as a number or as a string of digits; None when
    the condition has none."""
    if "operator" not in cond:
        return None
    op = cond["operator"]
    if isinstance(op, bool):
        raise BadRequest("operator %r" % op)
    if isinstance(op, str) and op.isdigit():
        op = int(op)
    if op not in (1, 5, 6, 7):
        raise BadRequest("unknown operator %r" % (op,))
    return op


def condition_holds(item, cond):
    if not isinstance(cond, dict) or "id" not in cond:
        raise BadRequest("a condition needs an id")
    field = cond["id"]
    value = cond.get("value")
    op = _operator(cond)
    if field == "FULLPATH":
        paths = path_set(item)
        wanted = [v for v in _text(value).split(",") if v]
        if op == 1:
            return _text(value) not in paths
        if op in (None, 5):
            return any(v in paths for v in wanted)
        raise BadRequest("operator %s on FULLPATH" % op)
    if field in ("CONTENT", "TAGUNION"):
        text = _text(value).lower()
        if field == "CONTENT":
            hay = (str(item.get("name", "")) + " " + str(item.get("content", ""))).lower()
        else:
            hay = " ".join(str(t) for t in item.get("tags", [])).lower()
        return text in hay
    if field == "RESOURCEID":
        have = _text(item.get("resourceId") or item.get("id"))
    elif field in _FIELDS:
        have = item.get(_FIELDS[field])
    else:
        raise BadRequest("unknown field %r" % field)
    if op in (6, 7):
        if have is None or have == "":
            return False
        have_n, want_n = _number(have, field), _number(value, field)
        return have_n >= want_n if op == 6 else have_n <= want_n
    if op == 5:
        return _text(have) in _text(value).split(",")
    if op == 1:
        return _text(have) != _text(value)
    return _text(have) == _text(value)


def group_set_matches(item, group_set):
    groups = group_set.get("conditionGroups") if isinstance(group_set, dict) else None
    if not isinstance(groups, list) or not groups:
        raise BadRequest("a group set needs conditionGroups")
    for group in groups:
        conds = group.get("conditions") if isinstance(group, dict) else None
        if not isinstance(conds, list):
            raise BadRequest("a group needs conditions")
        if all(condition_holds(item, c) for c in conds):
            return True
    return False


_ORDER_FIELDS = {"created": "created", "NAME": "name", "VIEWCOUNTS": "viewCount",
                 "DOWNLOADCOUNTS": "downloadCount", "_WEIGHT_": "score"}


def _sort(items, order_by):
    parts = str(order_by or "created desc").split()
    field = _ORDER_FIELDS.get(parts[0], parts[0]) if parts else "created"
    descending = len(parts) < 2 or parts[1].lower() != "asc"

    def key(item):
        v = item.get(field)
        if isinstance(v, (int, float)) and not isinstance(v, bool):
            return (0, float(v), "")
        return (1, 0.0, "" if v is None else str(v))

    items.sort(key=lambda r: str(r.get("id", "")))   # ties keep id order
    items.sort(key=key, reverse=descending)


def page_numbers(total, start, limit):
    limit = max(0, int(limit))
    return {"currentPage": (start // limit + 1) if limit else 1,
            "totalPage": int(math.ceil(total / float(limit))) if limit else 0,
            "totalCount": total}


def run_search(data, body):
    """The search service's answer to a body: every condition holds, every
    group set matches (one of its groups suffices), then order and page."""
    if not isinstance(body, dict):
        raise BadRequest("the body is not a JSON object")
    conditions = body.get("conditions", [])
    group_sets = body.get("conditionGroups", [])
    if not isinstance(conditions, list) or not isinstance(group_sets, list):
        raise BadRequest("conditions and conditionGroups are arrays")
    start = body.get("start", 0)
    limit = body.get("limit", 20)
    if isinstance(start, bool) or isinstance(limit, bool) or not isinstance(start, (int, float)) \
            or not isinstance(limit, (int, float)):
        raise BadRequest("start and limit are numbers")
    start, limit = int(start), int(limit)
    hits = []
    for item in search_items(data):
        tenant = body.get("tenantId")
        if tenant and item.get("tenantId") and item.get("tenantId") != tenant:
            continue
        if all(condition_holds(item, c) for c in conditions) \
                and all(group_set_matches(item, g) for g in group_sets):
            hits.append(item)
    text = body.get("queryVectorTextValue")
    if body.get("queryVectorSort") == "knn" and text:
        # Nearest neighbours of a text, as far as a stand-in can tell.
        hits = [h for h in hits if text.lower() in str(h.get("name", "")).lower()]
    _sort(hits, body.get("orderBy"))
    page = [copy.deepcopy(h) for h in hits[max(0, start):max(0, start) + max(0, limit)]]
    if body.get("needFileInfo") is False:
        for p in page:
            p.pop("files", None)
    answer = {"commonResponse": {"success": True}, "itemList": page}
    answer.update(page_numbers(len(hits), start, limit))
    return answer


# --------------------------------------------------------------------------
# Shares and favourites
# --------------------------------------------------------------------------

def shares(data):
    return data.setdefault("shares", [])


def ids_text(ids):
    return ",".join(ids)


def favorite_tree(data, owner, parent_id):
    nodes = []
    for f in data.get("favoriteFolders", []):
        if f.get("parentId") == parent_id and (not owner or f.get("ownerId") == owner):
            node = dict(f)
            kids = favorite_tree(data, owner, f.get("id"))
            node["hasChildren"] = bool(kids)
            if kids:
                node["children"] = kids
            nodes.append(node)
    return nodes


def link_row(data, link):
    """One entry of a resource-link listing."""
    row = {"id": link.get("id"), "resourceId": link.get("resourceId"), "folderId": link.get("folderId"),
           "addTime": link.get("created", ""), "created": link.get("created", "")}
    if link.get("isFolder"):
        folder = folder_by_id(data, link.get("resourceId")) or {}
        row.update({"name": folder.get("name", ""), "isCollectFolder": True, "fileInfo": []})
        return row
    res = resource_by_id(data, link.get("resourceId")) or {}
    info = {k: v for k, v in res.items() if k != "files"}
    info["resourceType"] = res.get("type", 0)
    info["fullPath"] = {"name": res.get("fullPathName", "")}
    # The linked resource's thumbnail stands on the link itself, where the
    # client reads it.
    row.update({"name": res.get("name", ""), "resourceInfo": info, "fileInfo": copy.deepcopy(res.get("files", [])),
                "domainId": res.get("domainId", ""), "iconUrl": res.get("iconUrl", "")})
    return row


def link_type_code(data, link):
    if link.get("isFolder"):
        return 7
    res = resource_by_id(data, link.get("resourceId")) or {}
    return res.get("type", 0)
