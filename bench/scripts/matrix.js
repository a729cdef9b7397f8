function run(n) {
  var a = new Array(1000);
  for (var i = 0; i < 1000; i++) a[i] = i;
  var s = 0;
  for (var r = 0; r < n; r++) {
    for (var j = 1; j < 1000; j++) a[j] = (a[j] + a[j - 1]) % 1000;
    s += a[999];
  }
  return s;
}
print(run(1000));
