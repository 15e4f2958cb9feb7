"""Plain file serving: GET/HEAD /files/<name>, with byte ranges.

The name is looked up in the fixture's "files" member first, then in the
directory given with --files. Names that would leave that directory are refused.
"""

from fakecore import serve_file


def get_file(request, state):
    return serve_file(request, state, request.params["name"])


def register(router):
    router.get("/files/<path:name>", get_file)
