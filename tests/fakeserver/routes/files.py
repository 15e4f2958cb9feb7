"""Plain file serving: GET/HEAD /files/<name>, with byte ranges.

The name is looked up in the fixture's "files" member first, then in the
directory given with --files. Names that would leave that directory are refused.

GET /demo-thumbs/<id>.png draws a thumbnail of the demo library (see
demolibrary.py) for any id starting with "dl-".
"""

import re

import demolibrary
from fakecore import Response, error_response, serve_file

_THUMBNAIL = re.compile(r"^(dl-[0-9A-Za-z-]+)\.png$")


def get_file(request, state):
    return serve_file(request, state, request.params["name"])


def demo_thumbnail(request, state):
    """GET /demo-thumbs/<id>.png: the demo library's thumbnails, drawn from
    the id (demolibrary.py); any other name is not found."""
    m = _THUMBNAIL.match(request.params["name"])
    if not m:
        return error_response(404, "no such thumbnail")
    return Response(200, demolibrary.thumbnail_png(m.group(1)), content_type="image/png")


def register(router):
    router.get("/files/<path:name>", get_file)
    router.get("/demo-thumbs/<name>", demo_thumbnail)
