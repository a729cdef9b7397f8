function run(lines) {
  var total = 0;
  for (var j = 0; j < lines; j++) {
    var line = "";
    for (var k = 0; k < 100; k++) line = line + String(j * 100 + k);
    total += line.length;
  }
  return total;
}
print(run(10000));
