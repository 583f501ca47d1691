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
</style>
</head>
<body>
<div class="hud" id="hud">Corvane 演示服 — 正在游戏</div>
<a id="account" href="/game/account.php">账号</a>
<canvas id="c"></canvas>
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
</script>
</body>
</html>
