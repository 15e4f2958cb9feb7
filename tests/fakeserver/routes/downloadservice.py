"""Download service ("/downloadservice/..."): download applications and the
file lists of download tasks.

State read and written:

- "downloadApplications": {applicationId: {"folderTaskId": {folderId: "t1,t2"},
  "taskId": "t3,t4"}}; the task-id look-up answers the entry (empty texts for
  an unknown id); a new application adds its task to the "taskId" text;
- "resources" (librarystate.py): the files of a resource;
- "downloadTaskFiles": {taskId: answer object} for the look-up by task; an
  unknown task answers {"status": 101, "desc": "任务不存在", "files": []}; a
  listed file without "fileSize" is answered with the size of its stored
  file (see "storagePaths"), when there is one;
- "downloadResourceFiles": {resourceId: files array} for the look-up by
  resource ("idList" of the body); a resource not listed there answers the
  files of "resources", one not known at all an empty array;
- "storagePaths": {pathId: directory below the served files ("" for the
  files directory itself)}: the stored files that the size and byte-range
  routes read, at <directory>/<relativePath>/<fileName>. An unknown path id,
  or a name that would climb out, answers 404 (or 403).

The worker's routes: "getFileSizeByFullPathName" answers {"fileSize": n}
({"fileSize": 0} with 404 for a missing file); "downloadFileByFullPathName"
serves the file with byte ranges, ETag, Last-Modified and If-Range, as
/files/ does (the fault members shortBody, ignoreRange, dropAfterBytes,
stallAfterBytes, bytesPerSecond, noContentLength, validators,
ignoreIfRange and replaceFileWith shape it; "errorInfo" is a header a fault adds).

The application itself ("/downloadservice/downloadApplication/
addDownloadApplication", without "api/") checks its body as the server does:
an object with "application.id", a "targetid" and one entry in
"resourceList"; it answers {"item": {"success": true, "taskList": [the
entry's taskId]}}.
"""

import copy
import os

import librarystate as lib
from fakecore import error_response, json_response, serve_file

APP = "/downloadservice/api/downloadApplication"


def task_ids(request, state):
    app_id = request.query.get("id", "")
    with state.lock:
        entry = (state.data.get("downloadApplications") or {}).get(app_id)
    return copy.deepcopy(entry) if entry else {"folderTaskId": {}, "taskId": ""}


def add_application(request, state):
    body = request.json()
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    app = body.get("application") or {}
    resources = body.get("resourceList")
    if not app.get("id") or not body.get("targetid") or not isinstance(resources, list) or len(resources) != 1:
        return {"item": {"success": False, "taskList": []}, "message": "application.id, targetid, resourceList"}
    task = resources[0].get("taskId", "")
    with state.lock:
        apps = state.data.setdefault("downloadApplications", {})
        entry = apps.setdefault(app["id"], {"folderTaskId": {}, "taskId": ""})
        entry["taskId"] = ",".join([t for t in entry["taskId"].split(",") if t] + [task])
    return {"item": {"success": True, "taskList": [task]}}


def files_by_resource(request, state):
    body = request.json()
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    ids = body.get("idList")
    if not isinstance(ids, list):
        return error_response(400, "idList expected")
    answer = {}
    with state.lock:
        listed = state.data.get("downloadResourceFiles") or {}
        for rid in ids:
            if not isinstance(rid, str):
                continue
            if rid in listed:
                answer[rid] = copy.deepcopy(listed[rid])
                continue
            res = lib.resource_by_id(state.data, rid)
            answer[rid] = copy.deepcopy(res.get("files", [])) if res else []
    return answer


def stored_name(state, path_id, relative_path, file_name):
    """The served file's name of a storage path id, relative path and file
    name; None for an unknown path id."""
    with state.lock:
        paths = state.data.get("storagePaths") or {}
        if path_id not in paths:
            return None
        base = paths[path_id]
    parts = [base] + (relative_path or "").replace("\\", "/").split("/") + [file_name or ""]
    return "/".join(p for p in parts if p)


def stored_file_name(request, state):
    q = request.query
    return stored_name(state, q.get("pathId"), q.get("relativePath", ""), q.get("fileName", ""))


def stored_size(state, name):
    """The length of a served file; None when there is none. Raises
    PermissionError for a name that would climb out."""
    found = state.find_file(name) if name else None
    if found is None:
        return None
    kind, value = found
    return len(value) if kind == "bytes" else os.path.getsize(value)


def file_size_by_path(request, state):
    name = stored_file_name(request, state)
    try:
        size = stored_size(state, name)
    except PermissionError:
        return error_response(403, "file name refused")
    if size is None:
        return json_response({"fileSize": 0}, 404)
    return {"fileSize": size}


def download_by_path(request, state):
    name = stored_file_name(request, state)
    if not name:
        return error_response(404, "unknown storage path")
    return serve_file(request, state, name)


def files_by_task(request, state):
    body = request.json()
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    task = body.get("taskId") or body.get("id") or ""
    with state.lock:
        entry = copy.deepcopy((state.data.get("downloadTaskFiles") or {}).get(task))
    if not entry:
        return {"status": 101, "desc": "任务不存在", "files": []}
    # A listed file without a size has its stored file's, as the server knows
    # the files it lists (files made at run time, as the demo's, differ in size).
    for f in entry.get("files") or []:
        if isinstance(f, dict) and "fileSize" not in f:
            try:
                size = stored_size(state, stored_name(state, f.get("pathId"), f.get("relativePath"),
                                                      f.get("fileName")))
            except PermissionError:
                size = None
            if size is not None:
                f["fileSize"] = size
    return entry


def task_report(request, state):
    """The client's report of a finished task: recorded, answered as the
    server does."""
    body = request.json()
    if not isinstance(body, dict) or "id" not in body:
        return error_response(400, "id expected")
    return {"success": True}


def register(router):
    router.get(APP + "/loadTaskIdListByApplicationId", task_ids)
    router.post("/downloadservice/downloadApplication/addDownloadApplication", add_application)
    router.post(APP + "/loadDownloadFilesByResIds", files_by_resource)
    router.post(APP + "/loadDownloadFilesById", files_by_task)
    router.get(APP + "/getFileSizeByFullPathName", file_size_by_path)
    router.get(APP + "/downloadFileByFullPathName", download_by_path)
    router.post("/downloadservice/api/downloadTask/update", task_report)
