local function run(n)
  local s = "the quick brown fox jumps over the lazy dog"
  local t = 0
  for i = 0, n - 1 do
    t = t + #s + string.find(s, "fox", 1, true) + #string.sub(s, i % 10 + 1, i % 10 + 5)
  end
  return t
end
print(run(1000000))
