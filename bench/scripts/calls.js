function f(a, b, c) { return a + b + c; }
var s = 0;
for (var i = 0; i < 3000000; i++) s = f(i, 1, 2);
print(s);
