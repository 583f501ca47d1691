<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corvane 账号</title>
<link rel="icon" href="/favicon.ico">
<style>
  /* Links at fixed places (the end-to-end tests click there). */
  html, body { margin: 0; height: 100%; background: #0d1626; color: #f2e3c0;
               font-family: "Noto Sans CJK SC", sans-serif; overflow: hidden; }
  #emblem { position: absolute; left: 16px; top: 16px; }
  #state { position: absolute; left: 96px; top: 20px; font-size: 16px; }
  a { position: absolute; box-sizing: border-box; height: 32px; line-height: 32px; width: 120px;
      text-align: center; border-radius: 5px; text-decoration: none; font-size: 13px;
      background: linear-gradient(#e9c46a, #b8862b); color: #2a1a05; }
</style>
</head>
<body>
<img id="emblem" src="/game/emblem.png" width="64" height="64" alt="">
<div id="state">未登录</div>
<a id="login" style="left: 96px; top: 48px" href="/game/login.php?user=player1">登录 player1</a>
<a id="play" style="left: 226px; top: 48px" href="/game/play.php?server=1">返回游戏</a>
<script>
  // Whether the site knows the player: its login cookie. The badge's address
  // says it to the site as well.
  const m = document.cookie.match(/(?:^|;\s*)player=([^;]*)/);
  const player = m ? decodeURIComponent(m[1]) : "";
  if (player) document.getElementById("state").textContent = "已登录：" + player;
  const badge = document.createElement("img");
  badge.src = "/game/state.png?player=" + encodeURIComponent(player);
  badge.style.cssText = "position: absolute; left: 60px; top: 60px";
  document.body.appendChild(badge);
</script>
</body>
</html>
