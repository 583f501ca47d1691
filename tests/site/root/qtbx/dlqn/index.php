<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corvane 登录</title>
<style>
  html, body { margin: 0; width: 595px; height: 370px; overflow: hidden;
               background: rgb(254, 254, 254); font-family: "Noto Sans CJK SC", sans-serif; }
  .panel { position: absolute; left: 150px; top: 40px; width: 300px; padding: 22px 26px;
           background: rgba(12, 22, 40, 0.88); border: 1px solid #c8a25a; border-radius: 10px;
           color: #f2e3c0; box-shadow: 0 0 18px rgba(0,0,0,.5); }
  h1 { margin: 0 0 14px; font-size: 20px; color: #f2d16b; text-align: center; }
  label { display: block; font-size: 13px; margin: 8px 0 4px; }
  input { width: 100%; box-sizing: border-box; padding: 6px 8px; border-radius: 4px;
          border: 1px solid #6b5a36; background: #0b1424; color: #fff; }
  .row { display: flex; gap: 10px; margin-top: 16px; }
  a.btn { flex: 1; text-align: center; padding: 8px 0; border-radius: 5px; text-decoration: none;
          background: linear-gradient(#e9c46a, #b8862b); color: #2a1a05; font-weight: bold; }
  a.btn.alt { background: linear-gradient(#4a5d7e, #2c3a55); color: #e8eefc; }
  .servers { margin-top: 12px; font-size: 12px; }
  .servers a { color: #9fc4ff; margin-right: 8px; }
</style>
</head>
<body>
<div class="panel">
  <h1>Corvane 账号登录</h1>
  <label for="user">账号</label><input id="user" value="demo">
  <label for="pass">密码</label><input id="pass" type="password" value="demo">
  <div class="row">
    <a class="btn" id="enter" href="app://LoadGame:%E6%B5%8B%E8%AF%95%E8%B4%A6%E5%8F%B7|http://127.0.0.1:18631/game/play.php?server=1">进入游戏</a>
    <a class="btn alt" id="minimize" href="app://minimize/">最小化</a>
    <a class="btn alt" id="exit" href="app://exitgame/">退出</a>
  </div>
  <div class="servers">
    快速选服：
    <a id="s2" href="app://LoadGame:%E4%BA%8C%E5%8C%BA|http://127.0.0.1:18631/game/play.php?server=2">二区</a>
    <a id="s3" href="app://LoadGame:%E4%B8%89%E5%8C%BA|http://127.0.0.1:18631/game/play.php?server=3">三区</a>
  </div>
</div>
</body>
</html>
