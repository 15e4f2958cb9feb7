"""The organisation login server (identity side), on the same origin as the fake.

- GET  /wcm/verifyids.jsp: the web login page, with the elements the client's
  login window adjusts (forgot-password link, submit button "submitLoginBtn",
  remember box "rememberUserAndPwd"). It sets an anonymous session cookie
  JSESSIONID, as a real server does before the login.
- POST /wcm/verifyids.jsp: the login form (username, password). Right
  credentials rotate JSESSIONID to a new session of that user, set a cookie
  "IDSTGC" that belongs to /ids only, and redirect to /dist/index.html; wrong
  ones show the page again with an error text.
- GET  /dist/<path>: the login-complete page.
- GET  /wcm/mlfcenter.do?methodname=getCurrUserInfo&serviceid=mlf_extuser: the
  current user of the first JSESSIONID cookie of the request (as a servlet
  container reads it): {"ID", "USERNAME", "TRUENAME", "TENANTID", "WORKNO"};
  {"ID": "", "message": ...} without a logged-in session.
- POST /ids/admin/sendVerifyCodeFor2FA.jsp: the two-factor verification form
  (loginKey, password, loginType "userName" or "email"); "NO|true" plus the
  session cookies on success, "NO|false" otherwise.

Users are the fixture's "users" ({"id", "tenantId", "userName",
"displayName", "workNo", optional "email" and "password"}). A user without
"password" has the demo password of the member "identity" {"defaultPassword"},
"demo-pass" when that is missing. Sessions live in the state member
"identitySessions" ({session id: user id}).
"""

import html
import secrets
import urllib.parse

from fakecore import Response, json_response, text_response

LOGIN_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>统一身份认证</title></head>
<body>
<form id="loginForm" method="post" action="/wcm/verifyids.jsp">
  <input type="text" id="username" name="username" value="" autofocus>
  <input type="password" id="password" name="password" value="">
  <label><input type="checkbox" id="rememberUserAndPwd" name="remember">记住我</label>
  <input type="submit" id="submitLoginBtn" value="Sign in">
  <a id="forgot" href="admin/quorbelForgetPassword.jsp?fromWeb=login">忘记密码</a>
  <div id="message">%s</div>
</form>
</body></html>
"""

DONE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>登录成功</title></head>
<body><p id="done">登录成功</p></body></html>
"""


def _users(state):
    with state.lock:
        users = [dict(u) for u in state.data.get("users") or []]
        default = str((state.data.get("identity") or {}).get("defaultPassword", "demo-pass"))
    for u in users:
        u.setdefault("password", default)
        u.setdefault("email", "%s@quelme.example" % u.get("userName", ""))
    return users


def _sessions(state):
    with state.lock:
        return state.data.setdefault("identitySessions", {})


def _new_session(state, user_id):
    sid = secrets.token_hex(16)
    with state.lock:
        _sessions(state)[sid] = user_id
    return sid


def _first_cookie(request, name):
    for part in (request.header("Cookie", "") or "").split(";"):
        key, _, value = part.strip().partition("=")
        if key == name:
            return value
    return None


def _form(request):
    return {k: v[0] for k, v in urllib.parse.parse_qs(request.text(), keep_blank_values=True).items()}


def login_page(request, state):
    sid = _new_session(state, None)
    headers = [("Set-Cookie", "JSESSIONID=%s; Path=/; HttpOnly" % sid)]
    return Response(200, LOGIN_PAGE % "", headers, "text/html;charset=UTF-8")


def login_submit(request, state):
    form = _form(request)
    for user in _users(state):
        if user.get("userName") == form.get("username") and user.get("password") == form.get("password"):
            sid = _new_session(state, user.get("id"))
            headers = [("Set-Cookie", "JSESSIONID=%s; Path=/; HttpOnly" % sid),
                       ("Set-Cookie", "IDSTGC=%s; Path=/ids" % secrets.token_hex(8)),
                       ("Location", "/dist/index.html")]
            return Response(302, b"", headers, "text/html;charset=UTF-8")
    return Response(200, LOGIN_PAGE % html.escape("用户名或密码错误"), None, "text/html;charset=UTF-8")


def done_page(request, state):
    return text_response(DONE_PAGE, content_type="text/html;charset=UTF-8")


def current_user(request, state):
    if request.query.get("methodname") != "getCurrUserInfo":
        return json_response({"ID": "", "message": "unknown method"})
    sid = _first_cookie(request, "JSESSIONID")
    with state.lock:
        user_id = _sessions(state).get(sid) if sid else None
    for user in _users(state):
        if user_id is not None and user.get("id") == user_id:
            return json_response({"ID": user.get("id"), "USERNAME": user.get("userName"),
                                  "TRUENAME": user.get("displayName", ""), "TENANTID": user.get("tenantId", ""),
                                  "WORKNO": user.get("workNo", "")})
    return json_response({"ID": "", "message": "not logged in"})


def verify_2fa(request, state):
    form = _form(request)
    field = "userName" if form.get("loginType") == "userName" else "email"
    for user in _users(state):
        if user.get(field) == form.get("loginKey") and user.get("password") == form.get("password"):
            sid = _new_session(state, user.get("id"))
            headers = [("Set-Cookie", "JSESSIONID=%s; Path=/" % sid),
                       ("Set-Cookie", "IDSTGC=%s; Path=/" % secrets.token_hex(8))]
            return Response(200, "NO|true\n", headers, "text/plain;charset=UTF-8")
    return text_response("NO|false\n")


def register(router):
    router.get("/wcm/verifyids.jsp", login_page)
    router.post("/wcm/verifyids.jsp", login_submit)
    router.get("/dist/<path:rest>", done_page)
    router.get("/wcm/mlfcenter.do", current_user)
    router.post("/ids/admin/sendVerifyCodeFor2FA.jsp", verify_2fa)
