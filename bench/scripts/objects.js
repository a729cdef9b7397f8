function run(n) {
  var list = [];
  var total = 0;
  for (var i = 0; i < n; i++) { list.push("x"); total += list.length; }
  return total;
}
print(run(1000000));
