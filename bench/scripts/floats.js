function run(n) {
  var h = 0.5;
  var p = 1.5;
  for (var i = 1; i <= n; i++) { h = h + 1.0 / i; p = p * 1.0000001; }
  return Math.floor(h * 1000000) + Math.floor(p * 1000000);
}
print(run(5000000));
