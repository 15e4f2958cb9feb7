"""Picture and face search services: the picture search and the face search
of the API agent ("/apiagentservice/image/..."), and the first moments at
which a face is seen, of the resource manager's intelligent catalogue.

State read (library-fixture.json, written by make_library_fixture.py):

- "pictureSearchAnswers", "faceSearchAnswers": {SHA-256 of the decoded
  picture, as lower-case hex: the answer as raw text}. The text is answered
  byte for byte as stored, so the order of its members (the server's order of
  the hits) is kept; a picture that is not listed gets
  "pictureSearchAnyAnswer" / "faceSearchAnyAnswer" when the state has it
  (the demo, where any picture finds something), else "{}".
- "faceFirstPoints": {resource id: the time at which the face is first seen},
  any JSON value as stored (negative times and non-numbers included). The
  first-point answer holds one member per member of the body that has an
  entry here, in the order of the body.

The key-frame searches of both chains go to the search route
(resourcemanager.py), which finds the fixture's clip entries.

A body that is not a JSON object, or a picture that is missing or not Base64,
answers 400.
"""

import base64
import binascii
import hashlib
import json

from fakecore import JSON_CONTENT_TYPE, Response, error_response


def picture_key(image_data):
    """The key of a picture in the answer tables: SHA-256 of its bytes."""
    return hashlib.sha256(base64.b64decode(image_data, validate=True)).hexdigest()


def _answer_for_picture(request, state, table, fallback):
    body = request.json()
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    image = body.get("imageData")
    if not isinstance(image, str) or not image:
        return error_response(400, "imageData missing")
    try:
        key = picture_key(image)
    except (binascii.Error, ValueError):
        return error_response(400, "imageData is not Base64")
    with state.lock:
        text = (state.data.get(table) or {}).get(key)
        if text is None:
            text = state.data.get(fallback) or "{}"
    return Response(200, text, content_type=JSON_CONTENT_TYPE)


def picture_search(request, state):
    return _answer_for_picture(request, state, "pictureSearchAnswers", "pictureSearchAnyAnswer")


def face_search(request, state):
    return _answer_for_picture(request, state, "faceSearchAnswers", "faceSearchAnyAnswer")


def face_first_point(request, state):
    try:
        # Keeps the members in the order the client wrote them.
        body = json.loads(request.body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        body = None
    if not isinstance(body, dict):
        return error_response(400, "body is not a JSON object")
    with state.lock:
        points = state.data.get("faceFirstPoints") or {}
        answer = {rid: points[rid] for rid in body if rid in points}
    return Response(200, json.dumps(answer, ensure_ascii=False), content_type=JSON_CONTENT_TYPE)


def register(router):
    router.post("/apiagentservice/image/searchResource", picture_search)
    router.post("/apiagentservice/image/search", face_search)
    router.post("/resourcemanagerservice/api/resource/intelcatalogdata/getResourceFaceFirstPoint", face_first_point)
