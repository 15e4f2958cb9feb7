"""The demo library: folders several levels deep and a few hundred resources,
made when a fixture holding a "demoLibrary" member is loaded (the demo's
fixture does), so that the repository keeps a few lines instead of a large
file and hundreds of pictures.

"demoLibrary" is an object; its "seed" (a number) makes the library
deterministic. What expand() adds to the state, all ids starting with "dl-":

- "folders": in the public space "演示资料库" with "港口纪实/2025年/春季拍摄",
  "素材墙" (130 resources: four pages of 42) and "综合素材"; in the project
  "p-city-renewal" "剪辑版本/粗剪/第二版"; in zhangwei's personal space
  "我的资料/2025年/十二月"; in the asset library "老照片";
- "resources" of every kind (video 0, audio 1, picture 3, document 4, other
  100), each with one file that the download service serves (the demo media
  of "storagePaths" "demo-store") and the share folder holding it, as the
  server sends them (a download is named "<name>_<file name>"); "综合素材" holds rows whose extraction is under way or failed
  (status 0, 2, 4, 6 and 3, 5, 7, 8), and one row whose thumbnail the server
  does not have;
- "iconUrl" of every resource: "{serverBase}/demo-thumbs/<id>.png", a small
  picture drawn from the id by the files route (thumbnail_png below);
- "favoriteFolders" "演示收藏" and "resourceLinks" to a dozen resources;
- "pictureSearchAnyAnswer": the picture search's answer for any picture
  (routes/imagesearch.py), hits on demo videos with per-cent scores, and the
  clip entries ("镜头", with key-frame thumbnails) the key-frame search finds;
- "folderSpace" of the new public and project folders, and "files" "demo-document.txt".

Names avoid the words of the fixture's own resources, so that the suites'
text searches on the demo fixture find what they found before.
"""

import json
import random
import struct
import zlib

import librarystate

PREFIX = "dl-"
THUMBS = "{serverBase}/demo-thumbs"
USER = "u-1001"
USER_NAME = "张伟"
# The share folder of the stored files, as the server names it.
SHARE = "\\\\nas01\\production\\demo"

# (id, name, parent, domain id, domain type, group id, resources)
FOLDERS = [
    ("dl-pub", "演示资料库", "_PUBLIC_DOMAIN_", "_PUBLIC_DOMAIN_", 0, "", 6),
    ("dl-pub-harbour", "港口纪实", "dl-pub", "_PUBLIC_DOMAIN_", 0, "", 12),
    ("dl-pub-harbour-2025", "2025年", "dl-pub-harbour", "_PUBLIC_DOMAIN_", 0, "", 10),
    ("dl-pub-harbour-2025-spring", "春季拍摄", "dl-pub-harbour-2025", "_PUBLIC_DOMAIN_", 0, "", 9),
    ("dl-pub-wall", "素材墙", "dl-pub", "_PUBLIC_DOMAIN_", 0, "", 130),
    ("dl-pub-mixed", "综合素材", "dl-pub", "_PUBLIC_DOMAIN_", 0, "", 30),
    ("dl-proj-cut", "剪辑版本", "p-city-renewal", "g-demo-news", 1, "g-demo-news", 16),
    ("dl-proj-cut-rough", "粗剪", "dl-proj-cut", "g-demo-news", 1, "g-demo-news", 10),
    ("dl-proj-cut-rough-v2", "第二版", "dl-proj-cut-rough", "g-demo-news", 1, "g-demo-news", 8),
    ("dl-my", "我的资料", USER, USER, 2, "", 14),
    ("dl-my-2025", "2025年", "dl-my", USER, 2, "", 10),
    ("dl-my-2025-dec", "十二月", "dl-my-2025", USER, 2, "", 8),
    ("dl-asset-photos", "老照片", "a-archive", "LIBRARY_PUBLIC_DOMAIN_", 4, "", 24),
]

# (type, postfix, served file, words)
KINDS = [
    (0, "mp4", "demo-video.mp4", ["航拍", "街景", "码头作业", "延时摄影", "空镜"]),
    (1, "m4a", "demo-audio.m4a", ["同期声", "旁白", "环境音"]),
    (3, "png", "demo-picture.png", ["剧照", "海报", "现场照"]),
    (4, "txt", "demo-document.txt", ["稿件", "提纲", "脚本"]),
    (100, "zip", "demo-document.txt", ["素材包", "工程文件"]),
]
TOPICS = ["港口", "灯塔", "渔船", "货轮", "海湾", "集装箱", "晨雾", "落日", "潮汐", "海鸥"]

# Rows of "综合素材" whose extraction is under way (0, 2, 4, 6) or failed
# (3, 5, 7, 8), one of each.
PROCESSING = [0, 2, 4, 6, 3, 5, 7, 8]
# The row whose thumbnail the server does not have.
BROKEN_THUMBNAIL = "dl-0170"


def _folder(fid, name, parent, domain_id, domain_type, group_id, index):
    return {"id": fid, "domainId": domain_id, "name": name, "domainType": domain_type,
            "groupType": 1 if domain_type == 1 else 0, "groupId": group_id, "parentId": parent,
            "created": "2025-%02d-%02d 09:%02d:00" % (1 + index % 12, 1 + index % 27, index % 60),
            "hasChildren": False, "userCanOperate": True,
            "ownerId": domain_id if domain_type == 2 else ""}


def _chain(fid, by_id):
    chain = []
    while fid in by_id:
        chain.append(fid)
        fid = by_id[fid]["parentId"]
    return list(reversed(chain))


def _resource(rng, rid, n, folder, by_id, kind):
    type_code, postfix, served, words = kind
    chain = _chain(folder["id"], by_id)
    name = "%s%s %03d" % (rng.choice(TOPICS), rng.choice(words), n)
    space_id, space_name = librarystate.space_of(folder)
    path_ids, path_names = librarystate.item_path(space_id, space_name, chain, [by_id[c]["name"] for c in chain],
                                                  rid, name)
    timed = type_code in (0, 1)
    outpoint = 25 * rng.randint(8, 900) if timed else 0
    # One file, as the server lists it: the row reads its share folder (the
    # client joins it with the file name, which names a download) and stream
    # address, the download service its storage path and name.
    f = {"fileName": served, "fileType": 2 if timed else 1, "fileTypeId": "LOW" if timed else "HIGH",
         "isMain": 1, "pathId": "demo-store", "s3Path": "", "relativePath": "",
         "uncPath": SHARE,
         "streamMediaPath": "{serverBase}/files" if timed or type_code == 3 else "",
         "width": 640 if type_code in (0, 3) else 0, "height": 360 if type_code in (0, 3) else 0}
    return {
        "id": rid, "rootId": rid, "resourceId": rid, "name": name,
        "folderId": folder["id"], "domainId": folder["domainId"], "domainType": folder["domainType"],
        "fullPathId": path_ids, "fullPathName": path_names,
        "type": type_code, "postfix": postfix, "status": 1, "fileStatus": 2,
        "ccid": "cc-demo", "ccType": "", "creatorId": USER, "creatorName": USER_NAME,
        "source": "Launcher", "sourceName": "演示媒体集团",
        "created": "2025-%02d-%02d %02d:%02d:00" % (1 + n % 12, 1 + n % 28, n % 24, (n * 7) % 60),
        "standardRate": 25, "standardScale": 1, "duration": outpoint, "inpoint": 0, "outpoint": outpoint,
        "usedSpace": 1024 * rng.randint(40, 900000), "hasResourceLink": False,
        "iconUrl": "%s/%s.png" % (THUMBS, rid), "tags": [name.split(" ")[0]],
        "viewCount": rng.randint(0, 500), "downloadCount": rng.randint(0, 80),
        "files": [f],
    }


def expand(data):
    """Adds the demo library to a freshly loaded fixture that asks for it."""
    spec = data.get("demoLibrary")
    if not isinstance(spec, dict):
        return
    rng = random.Random(spec.get("seed", 21))
    folders = data.setdefault("folders", [])
    by_id = {f["id"]: f for f in folders if isinstance(f, dict) and "id" in f}
    new_folders = []
    for i, (fid, name, parent, domain_id, domain_type, group_id, _) in enumerate(FOLDERS):
        obj = _folder(fid, name, parent, domain_id, domain_type, group_id, i)
        by_id[fid] = obj
        new_folders.append(obj)
    folders.extend(new_folders)

    resources = data.setdefault("resources", [])
    n = 0
    made = []
    for fid, _, _, _, domain_type, _, count in FOLDERS:
        for i in range(count):
            n += 1
            kind = KINDS[2] if domain_type == 4 else KINDS[i % len(KINDS)]
            made.append(_resource(rng, "dl-%04d" % n, n, by_id[fid], by_id, kind))
    for status, row in zip(PROCESSING, [r for r in made if r["folderId"] == "dl-pub-mixed"][::3]):
        row["status"] = status
    for row in made:
        if row["id"] == BROKEN_THUMBNAIL:
            row["iconUrl"] = "%s/missing/%s.png" % (THUMBS, row["id"])
    resources.extend(made)

    _favourites(data, made)
    _picture_search(data, made, resources)

    # The used-space line under the tree, for the public and project folders.
    space = data.setdefault("folderSpace", {})
    for i, (fid, _, _, _, domain_type, _, _) in enumerate(FOLDERS):
        kind = {0: "public", 1: "group"}.get(domain_type)
        if kind:
            space.setdefault("%s/%s" % (kind, fid),
                             [{"totalSpace": 1099511627776, "usedSpace": 1073741824 * (3 + 5 * i)}])
    data.setdefault("files", {}).setdefault(
        "demo-document.txt", {"text": "演示资料库的稿件。\n港口纪实：清晨的码头作业。\n"})


def _favourites(data, made):
    data.setdefault("favoriteFolders", []).append(
        {"id": "dl-fav", "name": "演示收藏", "ownerId": USER, "parentId": USER + "_MY_FAVORITE",
         "created": "2025-06-01 10:00:00"})
    links = data.setdefault("resourceLinks", [])
    for i, row in enumerate(made[:60:5]):
        links.append({"id": "dl-link-%d" % (i + 1), "folderId": "dl-fav", "ownerId": USER,
                      "resourceId": row["id"], "type": 1, "created": "2025-06-%02d 12:00:00" % (2 + i)})


def _picture_search(data, made, resources):
    """Any picture finds five demo videos; each has a clip whose key frame
    the key-frame search returns."""
    hits = [r for r in made if r["type"] == 0 and r["folderId"] == "dl-pub-wall"][:5]
    answer = {}
    for i, row in enumerate(hits):
        frame = 50 * (i + 2)
        answer[row["id"]] = {"keyframe": {row["id"]: [frame]}, "score": "%.1f%%" % (96.5 - 7.25 * i)}
        clip = dict(row)
        clip.update({"id": "%s-c1" % row["id"], "resourceId": "%s-c1" % row["id"], "rootId": row["id"],
                     "name": "%s 镜头1" % row["name"], "ccType": "镜头", "inpoint": float(frame),
                     "outpoint": float(frame + 50), "iconUrl": "%s/%s-c1.png" % (THUMBS, row["id"]),
                     "files": []})
        librarystate.own_path_end(clip)
        resources.append(clip)
    data["pictureSearchAnyAnswer"] = json.dumps(answer, ensure_ascii=False)


# --------------------------------------------------------------------------
# Thumbnails
# --------------------------------------------------------------------------

def _chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def thumbnail_png(name, width=160, height=90):
    """A small landscape drawn from a name: a sky gradient in the name's hue,
    a horizon and a sun. The same name always gives the same bytes."""
    seed = zlib.crc32(name.encode("utf-8"))
    rng = random.Random(seed)
    hue = [rng.randint(40, 220) for _ in range(3)]
    horizon = rng.randint(height // 2, height * 3 // 4)
    sun_x, sun_y, sun_r = rng.randint(20, width - 20), rng.randint(10, horizon - 10), rng.randint(6, 14)
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            if (x - sun_x) ** 2 + (y - sun_y) ** 2 <= sun_r ** 2:
                px = (250, 235, 170)
            elif y < horizon:
                t = y / float(horizon)
                px = tuple(int(c * (0.45 + 0.55 * t)) for c in hue)
            else:
                t = (y - horizon) / float(height - horizon)
                px = tuple(int(c * (0.35 - 0.2 * t)) for c in reversed(hue))
            rows.extend(px)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(rows), 6))
            + _chunk(b"IEND", b""))
