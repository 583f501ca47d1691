<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corvane 演示服</title>
<link rel="icon" href="/favicon.ico">
<style>
  html, body { margin: 0; height: 100%; background: #0d1626; color: #f2e3c0;
               font-family: "Noto Sans CJK SC", sans-serif; overflow: hidden; }
  canvas { display: block; width: 100%; height: 100%; }
  .hud { position: absolute; left: 16px; top: 12px; font-size: 14px; }
  /* At a fixed place (the end-to-end tests click there). */
  #account { position: absolute; left: 16px; top: 40px; width: 80px; height: 24px; line-height: 24px;
             text-align: center; font-size: 13px; color: #9fc4ff; border: 1px solid #3a4b6a;
             border-radius: 4px; text-decoration: none; }
  /* The chat line and the music button sit at fixed places from the page's
     bottom-left corner (the end-to-end tests click there). */
  #chat { position: fixed; left: 16px; bottom: 16px; width: 240px; height: 28px; box-sizing: border-box;
          padding: 2px 8px; border: 1px solid #6b5a36; border-radius: 4px; background: #0b1424; color: #fff; }
  #music { position: fixed; left: 272px; bottom: 16px; width: 80px; height: 28px; box-sizing: border-box;
           border: 1px solid #6b5a36; border-radius: 4px; background: #2c3a55; color: #f2e3c0; }
</style>
</head>
<body>
<div class="hud" id="hud">Corvane 演示服 — 正在游戏</div>
<a id="account" href="/game/account.php">账号</a>
<canvas id="c"></canvas>
<input id="chat" placeholder="聊天" autocomplete="off">
<button id="music">音乐</button>
<script>
  const q = new URLSearchParams(location.search);
  const server = q.get("server") || "1";
  document.title = "Corvane 演示" + server + "区";
  document.getElementById("hud").textContent = "演示" + server + "区 — 正在游戏";
  const c = document.getElementById("c"), g = c.getContext("2d");
  let t = 0;
  function frame() {
    c.width = c.clientWidth; c.height = c.clientHeight;
    g.fillStyle = "#0d1626"; g.fillRect(0, 0, c.width, c.height);
    for (let i = 0; i < 40; i++) {
      const x = (i * 97 + t) % c.width, y = (i * 53 + t * 0.3 * (i % 3 + 1)) % c.height;
      g.fillStyle = "rgba(242,209,107," + (0.3 + (i % 5) / 8) + ")";
      g.beginPath(); g.arc(x, y, 2 + i % 4, 0, Math.PI * 2); g.fill();
    }
    t += 1; requestAnimationFrame(frame);
  }
  frame();

  // Chat: Enter sends the line to the site, which also hears when the line
  // takes the focus and when the music starts or stops.
  const report = (what) => fetch("/game/chat?server=" + server + "&" + what, {cache: "no-store"});
  const chat = document.getElementById("chat");
  chat.addEventListener("focus", () => report("focus"));
  chat.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" || !chat.value) return;
    report("msg=" + encodeURIComponent(chat.value));
    chat.value = "";
  });

  // Background music: a quiet tune made here (no sound file), started by
  // the button and stopped by it again. Its two bars are written out for two
  // minutes rather than looped every two seconds: WebKit's GStreamer player
  // now and then misses the end of a looped sound and falls silent there.
  let music = null;
  function tune() {
    const rate = 8000, n = rate * 120, data = new DataView(new ArrayBuffer(44 + n * 2));
    const text = (o, s) => { for (let i = 0; i < s.length; ++i) data.setUint8(o + i, s.charCodeAt(i)); };
    text(0, "RIFF"); data.setUint32(4, 36 + n * 2, true); text(8, "WAVE"); text(12, "fmt ");
    data.setUint32(16, 16, true); data.setUint16(20, 1, true); data.setUint16(22, 1, true);
    data.setUint32(24, rate, true); data.setUint32(28, rate * 2, true); data.setUint16(32, 2, true);
    data.setUint16(34, 16, true); text(36, "data"); data.setUint32(40, n * 2, true);
    const notes = [392, 440, 494, 587];
    for (let i = 0; i < n; ++i) {
      const hz = notes[Math.floor(i / (rate / 2)) % notes.length];
      data.setInt16(44 + i * 2, Math.round(8000 * Math.sin(2 * Math.PI * hz * i / rate)), true);
    }
    return URL.createObjectURL(new Blob([data.buffer], {type: "audio/wav"}));
  }
  document.getElementById("music").addEventListener("click", () => {
    if (music) {
      music.pause();
      music = null;
      report("music=off");
      return;
    }
    music = new Audio(tune());
    music.loop = true;
    music.addEventListener("playing", () => report("music=on"), {once: true});
    music.play().catch((e) => report("music=" + encodeURIComponent(e.name)));
  });
</script>
</body>
</html>
