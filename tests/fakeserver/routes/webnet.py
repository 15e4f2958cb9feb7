"""Echo routes for the server client's transport suites.

/webnet/echo answers every verb with a JSON object that names the method, the
path and the body it received; faults (delays, hangs, drops, canned bodies)
are laid over it by the suites.
"""


def echo(request, state):
    return {
        "method": request.method,
        "path": request.path,
        "body": request.text(),
    }


def register(router):
    for add in (router.get, router.post, router.put, router.delete):
        add("/webnet/echo", echo)
