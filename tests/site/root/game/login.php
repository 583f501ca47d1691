<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Corvane 登录中</title>
</head>
<body style="background: #0d1626; color: #f2e3c0">
<script>
  // The site logs the player in for a day and goes back to the account page.
  const user = new URLSearchParams(location.search).get("user") || "player1";
  document.cookie = "player=" + encodeURIComponent(user) + "; max-age=86400; path=/";
  location.replace("/game/account.php");
</script>
</body>
</html>
