<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corvane 登录</title>
<style>
  /* rgb(254, 254, 254) is the client's see-through colour: the launcher's
     picture shows wherever the page has exactly that colour, so nothing
     blends into it (no shadows or rounded corners on its edge). Every link
     has a fixed place (the end-to-end tests click there). */
  html, body { margin: 0; width: 595px; height: 370px; overflow: hidden;
               background: rgb(254, 254, 254); font-family: "Noto Sans CJK SC", sans-serif; }
  .panel { position: absolute; left: 140px; top: 20px; width: 320px; height: 300px;
           background: rgb(22, 31, 48); border: 1px solid #c8a25a; color: #f2e3c0; }
  h1 { position: absolute; left: 0; top: 14px; width: 320px; margin: 0; font-size: 20px;
       color: #f2d16b; text-align: center; }
  label { position: absolute; left: 26px; font-size: 13px; }
  input { position: absolute; left: 80px; width: 200px; height: 26px; box-sizing: border-box;
          padding: 2px 8px; border-radius: 4px; border: 1px solid #6b5a36; background: #0b1424; color: #fff; }
  a { position: absolute; box-sizing: border-box; height: 32px; line-height: 32px; text-align: center;
      border-radius: 5px; text-decoration: none; font-size: 13px; }
  a.main { background: linear-gradient(#e9c46a, #b8862b); color: #2a1a05; font-weight: bold; }
  a.alt { background: linear-gradient(#4a5d7e, #2c3a55); color: #e8eefc; }
  a.small { height: 26px; line-height: 26px; color: #9fc4ff; border: 1px solid #3a4b6a; font-size: 12px; }
</style>
</head>
<body>
<div class="panel">
  <h1>Corvane 账号登录</h1>
  <label style="top: 62px">账号</label><input id="user" style="top: 56px" value="demo">
  <label style="top: 100px">密码</label><input id="pass" style="top: 94px" type="password" value="demo">
  <!-- Commands, left to right: the game (caption 测试账号), minimise, exit. -->
  <a class="main" id="enter" style="left: 26px; top: 140px; width: 120px"
     data-command="app://LoadGame:%E6%B5%8B%E8%AF%95%E8%B4%A6%E5%8F%B7" data-server="1">进入游戏</a>
  <a class="alt" id="minimize" style="left: 156px; top: 140px; width: 64px" href="app://minimize/">最小化</a>
  <a class="alt" id="exit" style="left: 230px; top: 140px; width: 64px" href="app://exitgame/">退出</a>
  <!-- Quick server choice: captions that need decoding, a caption with a
       space written as +, no caption (the tab follows the page title), a
       game without an address, and a command in the wrong letter case (the
       client ignores it). -->
  <a class="small" id="s2" style="left: 26px; top: 190px; width: 56px"
     data-command="app://LoadGame:%E4%BA%8C%E5%8C%BA" data-server="2">二区</a>
  <a class="small" id="s3" style="left: 92px; top: 190px; width: 56px"
     data-command="app://xLOADGAME:player+3" data-server="3">三区</a>
  <a class="small" id="anon" style="left: 158px; top: 190px; width: 56px"
     data-command="app://loadgame:" data-server="4">游客</a>
  <a class="small" id="noaddr" style="left: 224px; top: 190px; width: 70px"
     href="app://loadgame:nobody">无地址</a>
  <a class="small" id="upper" style="left: 26px; top: 230px; width: 122px"
     href="app://MINIMIZE">MINIMIZE (无效)</a>
</div>
<script>
  // The game lives on this same site, wherever it is served.
  for (const a of document.querySelectorAll("a[data-command]"))
    a.setAttribute("href", a.dataset.command + "|" + location.origin + "/game/play.php?server=" + a.dataset.server);
</script>
</body>
</html>
