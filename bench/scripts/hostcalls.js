function run(n) {
  var s = "the quick brown fox jumps over the lazy dog";
  var t = 0;
  for (var i = 0; i < n; i++) t += s.length + (s.indexOf("fox") + 1) + s.substring(i % 10, i % 10 + 5).length;
  return t;
}
print(run(1000000));
