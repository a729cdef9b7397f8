var a = new Array(1000000);
for (var i = 0; i < 1000000; i++) a[i] = i;
var s = 0;
for (var j = 0; j < 1000000; j++) s += a[j];
print(s);
