var s = 0;
for (var i = 0; i < 10000000; i++) { if (i % 3 == 0) s += i; }
print(s);
