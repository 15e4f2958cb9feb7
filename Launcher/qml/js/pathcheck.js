.pragma library
// Checks of the download folder chosen on the settings page.

// "file:///home/u/x" -> "/home/u/x" (on Windows "C:/x" keeps no leading "/").
function urlToPath(url, isWindows) {
    var path = String(url);
    if (path.indexOf("file:///") === 0)
        path = path.substring(8);
    path = decodeURIComponent(path);
    return isWindows ? path : "/" + path;
}

// Whole path components without "." and ".." (resolved), empty ones dropped.
function components(path, caseInsensitive) {
    var parts = String(path).replace(/\\/g, "/").split("/");
    var out = [];
    for (var i = 0; i < parts.length; ++i) {
        var p = parts[i];
        if (p === "" || p === ".")
            continue;
        if (p === "..") {
            if (out.length > 0)
                out.pop();
            continue;
        }
        out.push(caseInsensitive ? p.toLowerCase() : p);
    }
    return out;
}

function systemFolders(os) {
    if (os === "windows")
        return ["C:/Windows", "C:/Program Files", "C:/Program Files (x86)"];
    if (os === "osx" || os === "macos")
        return ["/System", "/Library", "/usr"];
    return ["/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/boot", "/etc", "/proc", "/sys",
            "/dev", "/run", "/var/lib", "/opt"];
}

// True when path is a system folder or lies below one, compared by whole
// components ("/usrdata" is not below "/usr").
function isSystemFolder(path, os) {
    var windows = os === "windows";
    var target = components(path, windows);
    var roots = systemFolders(os);
    for (var i = 0; i < roots.length; ++i) {
        var root = components(roots[i], windows);
        if (root.length > target.length)
            continue;
        var below = true;
        for (var j = 0; j < root.length; ++j) {
            if (root[j] !== target[j]) {
                below = false;
                break;
            }
        }
        if (below)
            return true;
    }
    return false;
}
