"""User-centre tenant list: GET /usermanager/api/v1/tenants?orgCode=..&pageSize=..

The request is signed: "signature" is the lower-case hex MD5 of the signing
secret followed by the "timestamp" header, "appkey" is the application key.
Both values come from the fixture's "userCenter" member ({"signSecret",
"appKey"}); a request with a wrong or missing signature or key gets 401.
The answer lists the fixture's tenants of that organisation code as
{"items": [{"id", "name"}, ...]}, at most pageSize of them.
"""

import hashlib
import hmac

from fakecore import error_response, json_response


def tenant_list(request, state):
    with state.lock:
        center = dict(state.data.get("userCenter") or {})
        tenants = list(state.data.get("tenants") or [])
    secret = str(center.get("signSecret", ""))
    app_key = str(center.get("appKey", ""))

    timestamp = request.header("timestamp", "")
    signature = request.header("signature", "")
    if not timestamp.isdigit():
        return error_response(401, "missing or malformed timestamp")
    expected = hashlib.md5((secret + timestamp).encode("utf-8")).hexdigest()
    if not hmac.compare_digest(signature, expected):
        return error_response(401, "bad signature")
    if not hmac.compare_digest(request.header("appkey", ""), app_key):
        return error_response(401, "bad appkey")

    org_code = request.query.get("orgCode", "")
    try:
        page_size = int(request.query.get("pageSize", "500"))
    except ValueError:
        return error_response(400, "bad pageSize")
    items = [{"id": t.get("id"), "name": t.get("name")}
             for t in tenants if t.get("orgCode") == org_code]
    return json_response({"items": items[:max(page_size, 0)], "total": len(items)})


def register(router):
    router.get("/usermanager/api/v1/tenants", tenant_list)
