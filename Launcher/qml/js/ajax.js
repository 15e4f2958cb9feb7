.pragma library
// Small request helper over XMLHttpRequest: a signed GET and a POST with
// Basic authorization. The credentials are settings kept in G.
.import "global.js" as G
.import "md5.js" as MD5
.import "base64.js" as Base64

function signature(timestamp) {
    return MD5.hex_md5(G.signSecret + String(timestamp));
}

function basicAuthorization() {
    return "Basic " + Base64.base64encode(G.basicUser + ":" + G.basicPassword);
}

function handleResponse(xhr, success, failure) {
    if (xhr.readyState !== XMLHttpRequest.DONE)
        return;
    var text = xhr.responseText;
    console.log("userLogin handleResponse:", text);
    if (xhr.status === 200) {
        var json = {};
        try {
            json = JSON.parse(text);
        } catch (e) {
            json = {};
        }
        if (typeof success === "function")
            success(text, json);
    } else if (typeof failure === "function") {
        failure(text, xhr.status);
    }
}

function get(url, success, failure) {
    var t = Date.now();
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () { handleResponse(xhr, success, failure); };
    // QML's XMLHttpRequest has no synchronous mode; the flag is kept for the
    // peer's sake and the completion arrives through the callbacks either way.
    xhr.open("GET", url, false);
    xhr.setRequestHeader("signature", signature(t));
    xhr.setRequestHeader("appkey", G.appKey);
    xhr.setRequestHeader("timestamp", String(t));
    xhr.send();
}

function post(url, success, failure) {
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () { handleResponse(xhr, success, failure); };
    xhr.open("POST", url, true);
    xhr.setRequestHeader("ZUBINGORE", "ZUB");
    xhr.setRequestHeader("Authorization", basicAuthorization());
    xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded;");
    xhr.send();
}
