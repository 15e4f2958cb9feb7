// A small picture cropper on a canvas: the picture can be dragged and
// zoomed under a fixed square frame; toBase64url() gives the framed part as
// a PNG data URL, or "" when no picture is loaded.
(function () {
  "use strict";
  var canvas = document.getElementById("stage");
  var ctx = canvas.getContext("2d");
  var img = null, scale = 1, baseScale = 1, offX = 0, offY = 0, drag = null;

  function frame() {
    var side = Math.round(Math.min(canvas.width, canvas.height) * 0.7);
    return { x: (canvas.width - side) / 2, y: (canvas.height - side) / 2, side: side };
  }
  function draw() {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!img) return;
    ctx.drawImage(img, offX, offY, img.width * scale, img.height * scale);
    var f = frame();
    ctx.fillStyle = "rgba(0,0,0,0.45)";
    ctx.fillRect(0, 0, canvas.width, f.y);
    ctx.fillRect(0, f.y + f.side, canvas.width, canvas.height - f.y - f.side);
    ctx.fillRect(0, f.y, f.x, f.side);
    ctx.fillRect(f.x + f.side, f.y, canvas.width - f.x - f.side, f.side);
    ctx.strokeStyle = "#2D7FF0";
    ctx.lineWidth = 2;
    ctx.strokeRect(f.x, f.y, f.side, f.side);
  }
  function fit() {
    var f = frame();
    baseScale = Math.max(f.side / img.width, f.side / img.height);
    scale = baseScale;
    offX = (canvas.width - img.width * scale) / 2;
    offY = (canvas.height - img.height * scale) / 2;
    draw();
  }
  function zoom(factor) {
    if (!img) return;
    var cx = canvas.width / 2, cy = canvas.height / 2;
    offX = cx - (cx - offX) * factor;
    offY = cy - (cy - offY) * factor;
    scale *= factor;
    draw();
  }
  // A local path: every component encoded, so "%", "#" and "?" stay part of the name.
  function fileUrl(path) {
    var p = String(path).replace(/\\/g, "/");
    if (/^[A-Za-z]:\//.test(p)) p = "/" + p;
    return "file://" + p.split("/").map(function (c, i) {
      return i === 1 && /^[A-Za-z]:$/.test(c) ? c : encodeURIComponent(c);
    }).join("/");
  }

  window.setImg = function (path) {
    var next = new Image();
    next.onload = function () { img = next; fit(); };
    next.onerror = function () { img = null; draw(); };
    next.src = /^(file|data|https?):/.test(String(path)) ? String(path) : fileUrl(path);
  };
  window.large = function () { zoom(1.1); };
  window.small = function () { zoom(1 / 1.1); };
  window.reset = function () { if (img) fit(); };
  window.toBase64url = function () {
    if (!img) return "";
    var f = frame();
    var out = document.createElement("canvas");
    out.width = f.side;
    out.height = f.side;
    out.getContext("2d").drawImage(img, (f.x - offX) / scale, (f.y - offY) / scale, f.side / scale, f.side / scale,
                                   0, 0, f.side, f.side);
    try {
      return out.toDataURL("image/png");
    } catch (e) {
      return "";
    }
  };

  canvas.addEventListener("mousedown", function (e) { drag = { x: e.clientX - offX, y: e.clientY - offY }; });
  window.addEventListener("mouseup", function () { drag = null; });
  canvas.addEventListener("mousemove", function (e) {
    if (!drag) return;
    offX = e.clientX - drag.x;
    offY = e.clientY - drag.y;
    draw();
  });
  canvas.addEventListener("wheel", function (e) { e.preventDefault(); zoom(e.deltaY < 0 ? 1.1 : 1 / 1.1); });
  function resize() {
    canvas.width = window.innerWidth;
    canvas.height = window.innerHeight;
    if (img) fit(); else draw();
  }
  window.addEventListener("resize", resize);
  resize();
})();
