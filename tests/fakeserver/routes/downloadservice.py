"""Download service ("/downloadservice/..."): download applications and the
file lists of download tasks.

State read and written:

- "downloadApplications": {applicationId: {"folderTaskId": {folderId: "t1,t2"},
  "taskId": "t3,t4"}}; the task-id look-up answers the entry (empty texts for
  an unknown id); a new application adds its task to the "taskId" text;
- "resources" (librarystate.py): the files of a resource;
- "downloadTaskFiles": {taskId: answer object} for the look-up by task; an
  unknown task answers {"status": 101, "desc": "任务不存在", "files": []}.

The application itself ("/downloadservice/downloadApplication/
addDownloadApplication", without "api/") checks its body as the server does:
an object with "application.id", a "targetid" and one entry in
"resourceList"; it answers {"item": {"success": true, "taskList": [the
entry's taskId]}}.
"""

import copy

import librarystate as lib
from fakecore import error_response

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
    ids = body.get("resourceIds") or body.get("resourceIdList") or body.get("ids") or []
    answer = {}
    with state.lock:
        for rid in ids:
            res = lib.resource_by_id(state.data, rid)
            answer[rid] = copy.deepcopy(res.get("files", [])) if res else []
    return answer


def files_by_task(request, state):
    body = request.json()
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    task = body.get("taskId") or body.get("id") or ""
    with state.lock:
        entry = (state.data.get("downloadTaskFiles") or {}).get(task)
    return copy.deepcopy(entry) if entry else {"status": 101, "desc": "任务不存在", "files": []}


def register(router):
    router.get(APP + "/loadTaskIdListByApplicationId", task_ids)
    router.post("/downloadservice/downloadApplication/addDownloadApplication", add_application)
    router.post(APP + "/loadDownloadFilesByResIds", files_by_resource)
    router.post(APP + "/loadDownloadFilesById", files_by_task)
