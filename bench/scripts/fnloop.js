function run(n) {
  var s = 0;
  for (var i = 0; i < n; i++) { if (i % 3 == 0) s += i; }
  return s;
}
print(run(10000000));
