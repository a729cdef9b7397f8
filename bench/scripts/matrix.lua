local function run(n)
  local a = {}
  for i = 0, 999 do a[i] = i end
  local s = 0
  for r = 0, n - 1 do
    for j = 1, 999 do a[j] = (a[j] + a[j - 1]) % 1000 end
    s = s + a[999]
  end
  return s
end
print(run(1000))
