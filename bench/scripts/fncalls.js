function f(a, b, c) { return a + b + c; }
function run(n) {
  var t = 0;
  for (var i = 0; i < n; i++) t = t + f(i, 1, 2);
  return t;
}
print(run(3000000));
