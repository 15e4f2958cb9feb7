#!/usr/bin/env python3
"""Writes library-fixture.json: the libraries of the fake resource server.

    python3 tests/fakeserver/make_library_fixture.py [OUT [BIG_FOLDER_OUT]]

The output is deterministic (a fixed seed), so the committed files are what
this script writes. Run it again after changing it and commit them all. It
also writes bigfolder-fixture.json (see big_folder below). What the library
fixture holds (members of the server state):

- tenants, users, groups (with "members");
- folders: the containers of the public space "_PUBLIC_DOMAIN_", the project
  space "_GROUP_DOMAIN_" (projects carry their group and a "metadata" object),
  each user's personal folders (domain id and root parent: the user id) and
  the asset library "LIBRARY_PUBLIC_DOMAIN_";
- resources: a few hundred, each with files, in those folders; clip entries
  (ccType "镜头", "画面", "片段" with rootId, in and out points, iconUrl) and a
  few items the listings exclude (resource kinds "6" and "17", classes "版面"
  and "电子报稿件");
- shares by user and by group; favourite folders ("favoriteFolders", top
  level parent "<user>_MY_FAVORITE", one linking a folder through linkResId)
  with their resource and folder links ("resourceLinks");
- downloadTargets, folderSpace, fileTypes, censorRules, appointment,
  operationDenied (see the route modules' docstrings);
- pictureSearchAnswers, faceSearchAnswers (raw answer texts keyed by the
  SHA-256 of a picture: here the two sample pictures of SAMPLE_PICTURES) and
  faceFirstPoints, for the picture and face searches (routes/imagesearch.py).
"""

import hashlib
import json
import os
import random
import sys

import librarystate

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(12)

USERS = [
    {"id": "u-1001", "tenantId": "demo-tenant", "userName": "zhangwei", "displayName": "张伟",
     "workNo": "N1001", "orgCode": "DEMO"},
    {"id": "u-1002", "tenantId": "demo-tenant", "userName": "lina", "displayName": "李娜",
     "workNo": "N1002", "orgCode": "DEMO"},
    {"id": "u-1003", "tenantId": "demo-tenant", "userName": "wangfang", "displayName": "王芳",
     "workNo": "N1003", "orgCode": "DEMO"},
]
NAMES = {u["id"]: u["displayName"] for u in USERS}

GROUPS = [
    {"id": "g-news", "name": "新闻部", "members": ["u-1001", "u-1002"]},
    {"id": "g-sport", "name": "体育部", "members": ["u-1003", "u-1001"]},
]

# (id, name, parent, domain id, domain type, group id, extra)
FOLDERS = [
    ("f-news", "新闻素材", "_PUBLIC_DOMAIN_", "_PUBLIC_DOMAIN_", 0, "", {}),
    ("f-news-city", "城市新闻", "f-news", "_PUBLIC_DOMAIN_", 0, "", {}),
    ("f-news-intl", "国际新闻", "f-news", "_PUBLIC_DOMAIN_", 0, "", {}),
    ("f-sport", "体育素材", "_PUBLIC_DOMAIN_", "_PUBLIC_DOMAIN_", 0, "", {}),
    ("f-empty", "空文件夹", "_PUBLIC_DOMAIN_", "_PUBLIC_DOMAIN_", 0, "", {}),
    ("p-election", "选举报道", "_GROUP_DOMAIN_", "g-news", 1, "g-news", {"metadata": {"选题状态": "进行中"}}),
    ("p-election-raw", "原始素材", "p-election", "g-news", 1, "g-news", {}),
    ("p-olympics", "奥运专题", "_GROUP_DOMAIN_", "g-sport", 1, "g-sport", {"metadata": {"选题状态": "已完成"}}),
    ("f-my-drafts", "我的草稿", "u-1001", "u-1001", 2, "", {}),
    ("f-my-footage", "我的素材", "u-1001", "u-1001", 2, "", {}),
    ("f-my-footage-2024", "2024 年", "f-my-footage", "u-1001", 2, "", {}),
    ("f-lina-work", "李娜的工作", "u-1002", "u-1002", 2, "", {}),
    ("a-archive", "历史资料", "LIBRARY_PUBLIC_DOMAIN_", "LIBRARY_PUBLIC_DOMAIN_", 4, "", {}),
    ("a-archive-1990s", "九十年代", "a-archive", "LIBRARY_PUBLIC_DOMAIN_", 4, "", {}),
    ("a-photos", "图片库", "LIBRARY_PUBLIC_DOMAIN_", "LIBRARY_PUBLIC_DOMAIN_", 4, "", {}),
]
ROOTS = {"_PUBLIC_DOMAIN_", "_GROUP_DOMAIN_", "LIBRARY_PUBLIC_DOMAIN_", "u-1001", "u-1002", "u-1003"}

# Resources per folder; f-news-intl holds 43 so that a listing has a second page.
COUNTS = {"f-news": 6, "f-news-city": 60, "f-news-intl": 43, "f-sport": 30, "p-election": 4,
          "p-election-raw": 25, "p-olympics": 12, "f-my-drafts": 12, "f-my-footage-2024": 20,
          "f-lina-work": 15, "a-archive": 5, "a-archive-1990s": 40, "a-photos": 30}

# (type code, postfix, words)
KINDS = [
    (0, "mp4", ["采访", "现场", "航拍", "发布会", "街头"]),
    (1, "wav", ["录音", "配音", "同期声"]),
    (3, "jpg", ["照片", "剧照", "海报"]),
    (4, "docx", ["稿件", "提纲", "脚本"]),
    (17, "pdf", ["画册"]),
]
TOPICS = ["城市更新", "地铁开通", "春运", "暴雨", "马拉松", "选举", "奥运", "港口", "科技展", "老城区"]


def folder_object(fid, name, parent, domain_id, domain_type, group_id, extra, index):
    obj = {"id": fid, "domainId": domain_id, "name": name, "domainType": domain_type,
           "groupType": 1 if domain_type == 1 else 0, "groupId": group_id, "parentId": parent,
           "created": "2024-03-%02d 09:%02d:00" % (1 + index % 27, index % 60),
           "userCanOperate": True,
           "ownerId": domain_id if domain_type == 2 else ""}
    obj.update(extra)
    return obj


def path_of(fid, by_id):
    chain = []
    while fid and fid not in ROOTS:
        chain.append(fid)
        fid = by_id[fid]["parentId"]
    return list(reversed(chain))


def files_for(rid, postfix, count):
    files = []
    for i in range(count):
        main = i == 0
        name = "/2024/%s/%s_%d.%s" % (rid[-2:], rid, i, postfix if main else "mp4")
        files.append({"fileName": name, "fileType": 1 if main else 2,
                      "uncPath": "\\\\nas01.media.local\\production",
                      "streamMediaPath": "http://stream.media.local/production",
                      "isMain": 1 if main else 0, "width": 1920 if postfix == "mp4" else 0,
                      "height": 1080 if postfix == "mp4" else 0,
                      "fileSize": 1048576 * (1 + i) + len(rid)})
    return files


def resource(rid, name, folder, by_id, kind, created, creator):
    type_code, postfix, _ = kind
    chain = path_of(folder["id"], by_id)
    space_id, space_name = librarystate.space_of(folder)
    path_ids, path_names = librarystate.item_path(space_id, space_name, chain, [by_id[c]["name"] for c in chain],
                                                  rid, name)
    outpoint = 25 * rng.randint(4, 600) if type_code in (0, 1) else 0
    return {
        "id": rid, "rootId": rid, "resourceId": rid, "name": name,
        "folderId": folder["id"], "domainId": folder["domainId"], "domainType": folder["domainType"],
        "fullPathId": path_ids,
        "fullPathName": path_names,
        "type": type_code, "postfix": postfix, "status": 1, "fileStatus": 2,
        "ccid": "cc-%d" % type_code, "ccType": "", "creatorId": creator, "creatorName": NAMES[creator],
        "source": "Launcher", "created": created, "standardRate": 25, "standardScale": 1,
        "inpoint": 0, "outpoint": outpoint, "usedSpace": 1048576 * rng.randint(1, 900),
        "hasResourceLink": False, "iconUrl": "http://stream.media.local/icon/%s.jpg" % rid,
        "tags": [name.split(" ")[0]],
        "viewCount": rng.randint(0, 500), "downloadCount": rng.randint(0, 80),
        "files": files_for(rid, postfix, 1 + (rng.random() < 0.4) + (rng.random() < 0.2)),
    }


def build():
    by_id = {}
    folders = []
    for i, (fid, name, parent, domain_id, domain_type, group_id, extra) in enumerate(FOLDERS):
        obj = folder_object(fid, name, parent, domain_id, domain_type, group_id, extra, i)
        by_id[fid] = obj
        folders.append(obj)

    resources = []
    n = 0
    for folder in folders:
        for i in range(COUNTS.get(folder["id"], 0)):
            n += 1
            kind = KINDS[0] if folder["id"] == "f-news-intl" else rng.choice(KINDS)
            if folder["id"] == "a-photos":
                kind = KINDS[2]
            topic = rng.choice(TOPICS)
            name = "%s %s %03d" % (topic, rng.choice(kind[2]), n)
            created = "2024-%02d-%02d %02d:%02d:00" % (1 + n % 12, 1 + n % 28, n % 24, (n * 7) % 60)
            creator = folder["domainId"] if folder["domainType"] == 2 else USERS[n % 3]["id"]
            resources.append(resource("r-%04d" % n, name, folder, by_id, kind, created, creator))

    # Clips cut from the first video resources of f-news-city: the listings
    # exclude them; the key-frame searches select them by rootId.
    clip_kinds = ["镜头", "画面", "片段"]
    videos = [r for r in resources if r["folderId"] == "f-news-city" and r["type"] == 0][:6]
    for i, parent in enumerate(videos):
        for j in range(3):
            inpoint = 250.0 * (j + 1)
            clip = dict(parent)
            clip.update({"id": "%s-c%d" % (parent["id"], j), "resourceId": "%s-c%d" % (parent["id"], j),
                         "rootId": parent["id"], "name": "%s 片段%d" % (parent["name"], j + 1),
                         "ccType": clip_kinds[(i + j) % 3], "inpoint": inpoint, "outpoint": inpoint + 125.0,
                         "iconUrl": "http://stream.media.local/keyframe/%s-c%d.jpg" % (parent["id"], j),
                         "files": []})
            librarystate.own_path_end(clip)
            resources.append(clip)

    # Items that every listing excludes.
    excluded = [("x-kind6", {"resourceType": "6"}), ("x-kind17", {"resourceType": "17"}),
                ("x-page", {"ccid": "版面"}), ("x-paper", {"ccid": "电子报稿件"}),
                ("x-textseg", {"ccType": "文本分段"})]
    for rid, extra in excluded:
        item = resource(rid, "排除项 " + rid, by_id["f-news-city"], by_id, KINDS[3], "2024-05-01 08:00:00", "u-1001")
        item.update(extra)
        resources.append(item)

    lina = [r["id"] for r in resources if r["folderId"] == "f-lina-work"]
    mine = [r["id"] for r in resources if r["folderId"] == "f-my-drafts"]
    election = [r["id"] for r in resources if r["folderId"] == "p-election-raw"]
    shares = [
        {"id": "s-1", "resourceId": lina[0], "isFolder": False, "ownerId": "u-1002", "toUsers": ["u-1001"], "toGroups": []},
        {"id": "s-2", "resourceId": lina[1], "isFolder": False, "ownerId": "u-1002", "toUsers": ["u-1001"], "toGroups": []},
        {"id": "s-3", "resourceId": "f-lina-work", "isFolder": True, "ownerId": "u-1002", "toUsers": ["u-1001"], "toGroups": []},
        {"id": "s-4", "resourceId": mine[0], "isFolder": False, "ownerId": "u-1001", "toUsers": ["u-1002"], "toGroups": []},
        {"id": "s-5", "resourceId": mine[1], "isFolder": False, "ownerId": "u-1001", "toUsers": ["u-1003"], "toGroups": []},
        {"id": "s-6", "resourceId": election[0], "isFolder": False, "ownerId": "u-1001", "ownerGroupId": "g-news",
         "toUsers": [], "toGroups": ["g-sport"]},
        {"id": "s-7", "resourceId": election[1], "isFolder": False, "ownerId": "u-1002", "ownerGroupId": "g-news",
         "toUsers": [], "toGroups": ["g-sport"]},
    ]

    favorite_folders = [
        {"id": "fav-1", "name": "常用素材", "parentId": "u-1001_MY_FAVORITE", "ownerId": "u-1001",
         "created": "2024-04-01 10:00:00"},
        {"id": "fav-1-a", "name": "片头", "parentId": "fav-1", "ownerId": "u-1001", "created": "2024-04-02 10:00:00"},
        {"id": "fav-2", "name": "选题参考", "parentId": "u-1001_MY_FAVORITE", "ownerId": "u-1001",
         "created": "2024-04-03 10:00:00"},
        {"id": "fav-3", "name": "收藏的城市新闻", "parentId": "u-1001_MY_FAVORITE", "ownerId": "u-1001",
         "created": "2024-04-04 10:00:00", "linkResId": "f-news-city"},
        {"id": "fav-9", "name": "李娜的收藏", "parentId": "u-1002_MY_FAVORITE", "ownerId": "u-1002",
         "created": "2024-04-05 10:00:00"},
    ]
    city = [r for r in resources if r["folderId"] == "f-news-city" and not r["ccType"]]
    links = []
    for i, r in enumerate(city[:7]):
        links.append({"id": "link-%d" % (i + 1), "folderId": "fav-1", "resourceId": r["id"], "type": 1,
                      "ownerId": "u-1001", "created": "2024-04-%02d 12:00:00" % (10 + i)})
    links.append({"id": "link-8", "folderId": "fav-1", "resourceId": "f-sport", "type": 1, "isFolder": True,
                  "ownerId": "u-1001", "created": "2024-04-20 12:00:00"})
    links.append({"id": "link-9", "folderId": "fav-2", "resourceId": city[8]["id"], "type": 1, "ownerId": "u-1001",
                  "created": "2024-04-21 12:00:00"})
    links.append({"id": "link-10", "folderId": "fav-2", "resourceId": city[9]["id"], "type": 2, "ownerId": "u-1001",
                  "created": "2024-04-22 12:00:00"})

    return {
        "tenants": [{"id": "demo-tenant", "name": "演示媒体集团", "orgCode": "DEMO"}],
        "users": USERS,
        "groups": GROUPS,
        "folders": folders,
        "resources": resources,
        "shares": shares,
        "favoriteFolders": favorite_folders,
        "resourceLinks": links,
        "downloadTargets": [
            {"id": "t-prod-2", "name": "生产库下载", "type": 11},
            {"id": "t-prod-1", "name": "生产库下载", "type": 11},
            {"id": "t-other", "name": "其他目标", "type": 11},
            {"id": "t-asset-1", "name": "资产库下载", "type": 1},
            {"id": "t-none", "name": "不用的目标", "type": 5},
        ],
        "folderSpace": {
            "public/f-news": [{"totalSpace": 1099511627776, "usedSpace": 274877906944}],
            "group/p-election": [{"totalSpace": 536870912000, "usedSpace": 1073741824},
                                 {"totalSpace": 2199023255552, "usedSpace": 549755813888}],
        },
        "fileTypes": ["mp4", "mov", "mxf", "wav", "mp3", "jpg", "png", "docx", "pdf", "txt"],
        "censorRules": [{"rulecode": "R01", "columncode": "C01", "columnname": "新闻联播"},
                        {"rulecode": "R02", "columncode": "C02", "columnname": "体育快讯"}],
        "appointment": {"success": True, "uncPath": "\\\\nas01.media.local\\production",
                        "path": "/production/upload", "relativePath": "upload/2024",
                        "storageType": "NAS", "isOss": False},
        "operationDenied": {"delete": ["f-news"], "edit": [], "new": [], "acl": []},
    }


# The picture and face searches. The sample pictures stand for a user's
# picture: the searches answer by the SHA-256 of the bytes sent. The hits of
# the answers are the videos with clip entries ("镜头" and "画面" at 250-375,
# 500-625 and 750-875), listed in an order that is not the ids' order; each
# key-frame time falls inside a shot or a frame of its video.
SAMPLE_PICTURES = {"picture": b"quelme sample picture", "face": b"quelme sample face"}
SAMPLE_PICTURE_ANSWER = (
    '{"r-0021": {"keyframe": {"r-0021": [510, 900]}, "score": 0.93},'
    ' "r-0007": {"keyframe": {"r-0007": [260]}, "score": 0.88},'
    ' "r-0017": {"keyframe": {"r-0017": [760]}, "score": 0.71}}')
SAMPLE_FACE_ANSWER = (
    '{"r-0021": {"faceId": "face-17", "score": 0.91},'
    ' "r-0007": {"faceId": "face-17", "score": 0.86},'
    ' "r-0017": {"faceId": "face-17", "score": 0.64}}')
FACE_FIRST_POINTS = {"r-0007": 260, "r-0017": 760, "r-0021": 510, "r-0026": -1, "r-0030": -25,
                     "r-0043": "unknown"}


def picture_key(picture):
    return hashlib.sha256(picture).hexdigest()


def image_search_members():
    return {
        "pictureSearchAnswers": {picture_key(SAMPLE_PICTURES["picture"]): SAMPLE_PICTURE_ANSWER},
        "faceSearchAnswers": {picture_key(SAMPLE_PICTURES["face"]): SAMPLE_FACE_ANSWER},
        "faceFirstPoints": FACE_FIRST_POINTS,
    }


# A folder of a few thousand resources in nested sub-folders, for the folder
# expansion of a download (pages of 1000): "f-big" in the public space with
# BIG_FANOUT sub-folders, each with BIG_FANOUT sub-folders of its own, the
# resources spread over all levels; among them clip entries and excluded
# kinds, which the expansion must leave out. A fixture of its own, so that
# the listings of the library fixture stay small.
BIG_RESOURCES = 2500
BIG_FANOUT = 3
# Entries whose names would lead out of the folder a download writes to:
# paths with "..", "." and empty parts, and files named ".." on resources
# whose files are partly stored (the asset library takes the server's file
# name for those). They are the newest, so the first ten hits of the first
# page (newest first) are these ten.
BIG_DOT_PATHS = (250, 750, 1250, 1750, 2250)
BIG_DOT_FILES = (100, 600, 1100, 1600, 2100)
BIG_SPACE_NAME = "公共空间"


def big_folder():
    big_rng = random.Random(14)
    by_id = {}
    folders = []

    def add(fid, name, parent):
        obj = folder_object(fid, name, parent, "_PUBLIC_DOMAIN_", 0, "", {}, len(folders))
        by_id[fid] = obj
        folders.append(obj)

    add("f-big", "大型专题", "_PUBLIC_DOMAIN_")
    for i in range(BIG_FANOUT):
        add("f-big-%d" % i, "分集 %d" % (i + 1), "f-big")
        for j in range(BIG_FANOUT):
            add("f-big-%d-%d" % (i, j), "场次 %d-%d" % (i + 1, j + 1), "f-big-%d" % i)

    resources = []
    for n in range(1, BIG_RESOURCES + 1):
        folder = folders[n % len(folders)]
        kind = big_rng.choice(KINDS)
        name = "%s %s %04d" % (big_rng.choice(TOPICS), big_rng.choice(kind[2]), n)
        created = "2023-%02d-%02d %02d:%02d:%02d" % (1 + n % 12, 1 + n % 28, n % 24, (n * 7) % 60, n % 60)
        res = resource("b-%04d" % n, name, folder, by_id, kind, created, USERS[n % 3]["id"])
        res["outpoint"] = 25 * big_rng.randint(4, 600) if kind[0] in (0, 1) else 0
        resources.append(res)
    # What the expansion's body keeps out.
    for n, (field, value) in enumerate([("ccType", "镜头"), ("ccType", "画面"), ("ccType", "片段"),
                                        ("resourceType", "6"), ("ccid", "版面")]):
        item = dict(resources[n])
        item.update({"id": "b-x%d" % n, "resourceId": "b-x%d" % n, field: value, "files": []})
        librarystate.own_path_end(item)
        resources.append(item)
    # A search hit's path runs from its space down to the resource itself
    # (librarystate.item_path), as the folder expansion reads it: the
    # folder's key at position 1 or later, the resource's own name last.
    for k, n in enumerate(BIG_DOT_PATHS):
        res = resources[n - 1]
        res["fullPathName"] = "%s/大型专题/../../逃逸/.//%s" % (BIG_SPACE_NAME, res["name"])
        res["created"] = "2024-02-01 08:00:%02d" % k
    for k, n in enumerate(BIG_DOT_FILES):
        res = resources[n - 1]
        res["fileStatus"] = 3
        res["files"] = [dict(f, fileName="..") for f in res["files"]]
        res["created"] = "2024-02-02 08:00:%02d" % k
    return {"folders": folders, "resources": resources}


def write_lines(path, obj):
    """One member a line and one array element a line: a large generated
    file that still diffs by item."""
    with open(path, "w", encoding="utf-8") as f:
        f.write("{\n")
        keys = sorted(obj)
        for k, key in enumerate(keys):
            f.write(" %s: [\n" % json.dumps(key))
            items = obj[key]
            for i, item in enumerate(items):
                f.write("  %s%s\n" % (json.dumps(item, ensure_ascii=False, sort_keys=True, separators=(",", ":")),
                                      "," if i + 1 < len(items) else ""))
            f.write(" ]%s\n" % ("," if k + 1 < len(keys) else ""))
        f.write("}\n")


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(HERE, "library-fixture.json")
    big_out = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(out)),
                                                         "bigfolder-fixture.json")
    data = build()
    data.update(image_search_members())
    with open(out, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1, sort_keys=True)
        f.write("\n")
    write_lines(big_out, big_folder())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
